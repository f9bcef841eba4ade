#!/usr/bin/env bash
# Writes the sample BBS under the build folder and runs the door in it, in this terminal,
# as node 1 would run it for the caller online there. Usage: run-demo.sh BUILD_DIR [USER]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
caller=${2:-2}
root="$build/demo-bbs"

rm -rf "$root"
"$build/make_sample_bbs" "$root" --caller "$caller"

# The sample's configuration names its folders the DOS way (C:\BBS\DATA\); drive C is
# the sample's root folder.
export ACCTINFO_DRIVE_C="$root"
case "${LC_ALL:-${LC_CTYPE:-${LANG:-}}}" in
  *UTF-8*|*utf8*|*UTF8*|*utf-8*) export ACCTINFO_CHARSET=utf-8 ;;
esac

cd "$root/BBS/NODE1"
set +e
"$build/acctinfo" C 'C:\BBS\ACCTINFO\'
code=$?
set -e
echo
echo "(the door ended with exit code $code)"
