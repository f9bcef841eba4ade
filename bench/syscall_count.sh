#!/bin/sh
# The system calls of one whole run of the door, to its final key, on a small sample
# BBS, counted by strace side by side with cat reading the same three data files behind
# the same pipe of keys. Prints each program's table (strace -f -c) and its total, and
# writes the door's full list of calls (strace -f) to the file given as the second
# argument, so that each remaining call can be accounted for. Needs strace; run by hand,
# never by ctest.
#
# Usage: bench/syscall_count.sh [BUILD_DIR] [LIST_FILE]   (default: build, no list)
set -eu

HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$HERE/../build}" && pwd)
LIST=${2:-}
DOOR=$BUILD/acctinfo
[ -x "$DOOR" ] || { echo "no door at $DOOR" >&2; exit 1; }
command -v strace >/dev/null || { echo "strace is needed (apt-get install strace)" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$BUILD/make_sample_bbs" "$WORK/bbs" --bbs benchmark >/dev/null
cd "$WORK/bbs/BBS/NODE1"

# Every poll for an abort takes a key that is already waiting, so the pipe carries more
# keys than the screen has polls; the one left over for the final prompt ends the run.
KEYS=$(head -c 64 /dev/zero | tr '\0' x)
# shellcheck disable=SC1003  # a DOS directory ends with its backslash
MES='C:\BBS\ACCTINFO\'

# strace's summary of the program given, then its total of calls alone on a line.
count() {
  name=$1
  shift
  printf %s "$KEYS" | ACCTINFO_DRIVE_C="$WORK/bbs" strace -f -c -o "$WORK/$name.count" "$@" >/dev/null
  echo "== $name"
  cat "$WORK/$name.count"
  echo "$name: $(awk '$NF == "total" { print $4 }' "$WORK/$name.count") calls"
}

count door "$DOOR" C "$MES"
count cat cat CONFIG.SL2 ../DATA/NODES.SL2 ../DATA/USER.SL2
if [ -n "$LIST" ]; then
  printf %s "$KEYS" | ACCTINFO_DRIVE_C="$WORK/bbs" strace -f -o "$LIST" "$DOOR" C "$MES" >/dev/null
  # The scratch folder's name changes from run to run; the list shows it as $BBS.
  sed -i "s|$WORK/bbs|\$BBS|g" "$LIST"
  echo "the door's calls, one a line: $LIST"
fi
