#!/usr/bin/env bash
# Removes what `make install` put under DESTDIR/PREFIX, and nothing else: the install
# rules of the build are run again into an empty folder, and each file they write there
# is removed from the real place. The folders named after the program (its documents'
# share/doc/acctinfo) are its own and go too once empty; shared ones such as bin/ stay.
# Usage: uninstall.sh BUILD_DIR PREFIX [DESTDIR]
set -euo pipefail
build=${1:?usage: uninstall.sh BUILD_DIR PREFIX [DESTDIR]}
prefix=${2:?usage: uninstall.sh BUILD_DIR PREFIX [DESTDIR]}
destdir=${3:-}

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" >/dev/null

while IFS= read -r -d '' staged; do
  installed="$destdir${staged#"$stage"}"
  if [ -e "$installed" ] || [ -L "$installed" ]; then
    echo "-- Removing: $installed"
    rm -f "$installed"
  fi
done < <(find "$stage" ! -type d -print0)

while IFS= read -r -d '' staged; do
  installed="$destdir${staged#"$stage"}"
  if [ -d "$installed" ]; then rmdir --ignore-fail-on-non-empty "$installed"; fi
done < <(find "$stage" -depth -type d -name acctinfo -print0)
