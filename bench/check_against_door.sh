#!/bin/sh
# Holds acctinfo-check against the door on many damaged node folders, the long run of the
# test that make test runs on 300 (tests/e2e/test_check_against_door.py): COUNT folders
# made from the fixed seed, starting at folder FIRST, the check and then the door run on
# each. Prints the count of false OKs (the check passed, the door stopped) and of false
# FAILs (the check named a stop for the caller online, the door showed the screen), every
# 1000 folders and at the end, with the report of the first faulty folders. Exit code 1
# when any folder shows a fault. Run by hand, never by ctest.
#
# Usage: bench/check_against_door.sh [BUILD_DIR] [COUNT] [FIRST]   (build, 10000, 0)
set -eu

HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$HERE/../build}" && pwd)
for program in acctinfo acctinfo-check make_sample_bbs; do
  [ -x "$BUILD/$program" ] || { echo "no $program in $BUILD" >&2; exit 1; }
done
ACCTINFO_BUILD_DIR=$BUILD exec /usr/bin/python3 "$HERE/../tests/e2e/damaged_node_folders.py" \
  "${2:-10000}" "${3:-0}"
