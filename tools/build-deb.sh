#!/usr/bin/env bash
# Builds the Debian package with Debian's own tooling (dpkg-buildpackage and debhelper,
# from debian/) in a copy of the source tree, so that the package build leaves nothing
# in the tree and everything it makes lands in one folder, then has lintian check it.
# Usage: build-deb.sh OUT_DIR   (OUT_DIR/acctinfo_<version>_<arch>.deb)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:?usage: build-deb.sh OUT_DIR}

rm -rf "$out"
mkdir -p "$out/source"
out=$(cd "$out" && pwd)
# The tree as it stands, edits included, without the build folders and the history.
tar --exclude=./.git --exclude=./build --exclude='./build-*' -cf - . | tar -xf - -C "$out/source"
(cd "$out/source" && dpkg-buildpackage --build=binary --no-sign)
rm -rf "$out/source"

# Errors fail the build; warnings and notes are shown for the developer to judge.
lintian --fail-on error --display-info "$out"/acctinfo_*.changes
ls "$out"/acctinfo_*.deb
