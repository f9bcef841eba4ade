#!/bin/sh
# The cost of one run of the door, side by side with the plainest programs that touch the
# same files: a whole run to the final key against cat reading CONFIG.SL2, NODES.SL2 and
# USER.SL2; the same run with a million users; the lengthening of the node file to 32767
# nodes against dd writing the same records one 128-byte block a write, and head writing
# the bytes at once; and the peak resident memory of a run, and of one that lengthens,
# against cat's. Given a second build (another tree's, say the main branch's), its door
# runs side by side with this one's on the same BBS, whole runs and peaks. Needs
# hyperfine and /usr/bin/time; run by hand, never by ctest.
#
# Usage: bench/run_cost.sh [BUILD_DIR] [OTHER_BUILD_DIR]
#        (default: build; Release builds are meant)
set -eu

HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$HERE/../build}" && pwd)
DOOR=$BUILD/acctinfo
[ -x "$DOOR" ] || { echo "no door at $DOOR" >&2; exit 1; }
OTHER_DOOR=
if [ -n "${2:-}" ]; then
  OTHER_DOOR=$(cd "$2" && pwd)/acctinfo
  [ -x "$OTHER_DOOR" ] || { echo "no door at $OTHER_DOOR" >&2; exit 1; }
fi
command -v hyperfine >/dev/null || { echo "hyperfine is needed (apt-get install hyperfine)" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# The benchmark BBS under $1, changed by the options after it.
bbs() {
  root=$1
  shift
  "$BUILD/make_sample_bbs" "$root" --bbs benchmark "$@" >/dev/null
}
bbs "$WORK/small"
bbs "$WORK/users" --users 1000000
bbs "$WORK/nodes" --node-count 32767 --node-records 2
bbs "$WORK/empty" --node-count 32767 --node-records 0

# Every poll for an abort takes a key that is already waiting, so the pipe carries more
# keys than the screen has polls; the one left over for the final prompt ends the run.
KEYS=$(head -c 64 /dev/zero | tr '\0' x)
DATA_FILES="CONFIG.SL2 ../DATA/NODES.SL2 ../DATA/USER.SL2"

# The door (the second argument, this build's by default) on the BBS under $1, from its
# node directory, its key through a pipe.
door() {
  printf "cd %s/BBS/NODE1 && printf %s | ACCTINFO_DRIVE_C=%s %s C 'C:\\\\BBS\\\\ACCTINFO\\\\' >/dev/null" \
    "$1" "$KEYS" "$1" "${2:-$DOOR}"
}
cat_files() {
  printf "cd %s/BBS/NODE1 && printf %s | cat %s >/dev/null" "$1" "$KEYS" "$DATA_FILES"
}

echo "== a whole run against cat of the same three files (ten users)"
hyperfine --warmup 50 --min-runs 1000 -n door "$(door "$WORK/small")" -n cat "$(cat_files "$WORK/small")"

if [ -n "$OTHER_DOOR" ]; then
  echo "== a whole run, this build's door against the other build's, side by side"
  hyperfine --warmup 50 --min-runs 1000 -n "door ($BUILD)" "$(door "$WORK/small")" \
    -n "door ($OTHER_DOOR)" "$(door "$WORK/small" "$OTHER_DOOR")" \
    -n cat "$(cat_files "$WORK/small")"
fi

echo "== ten users against a million, the caller the last of them"
hyperfine --warmup 50 --min-runs 1000 -n "10 users" "$(door "$WORK/small")" \
  -n "1000000 users" "$(door "$WORK/users")"

echo "== NODES.SL2 lengthened to 32767 nodes (32766 records of 128 bytes written)"
NODES=$WORK/nodes/BBS/DATA/NODES.SL2
OUT=$WORK/written
hyperfine --warmup 3 --min-runs 30 \
  -n "door, 2 records to 32768" --prepare "truncate -s 256 $NODES" "$(door "$WORK/nodes")" \
  -n "door, 10 users, no lengthening" --prepare true "$(door "$WORK/small")" \
  -n "dd 128-byte blocks" --prepare "rm -f $OUT" \
  "dd if=/dev/zero of=$OUT bs=128 count=32766 status=none" \
  -n "head -c" --prepare "rm -f $OUT" "head -c 4194048 /dev/zero >$OUT"

# From an empty file node 1's record is one of the zero records, whose user number 0 lies
# before record 1: the run ends with the READ report of USER.SL2 (exit code 2) right
# after the lengthening, which is what this measures.
echo "== NODES.SL2 lengthened from empty (the run stops on user number 0)"
EMPTY=$WORK/empty/BBS/DATA/NODES.SL2
hyperfine --warmup 3 --min-runs 30 -i \
  -n "door, empty to 32768" --prepare "truncate -s 0 $EMPTY" "$(door "$WORK/empty")"

# The median of 21 runs of the peak resident set, in kilobytes, of the program run in
# the node directory of the BBS under $1 with its keys through a pipe; the command in
# PREPARE, if any, runs before each.
peak() {
  root=$1
  shift
  i=0
  while [ $i -lt 21 ]; do
    eval "${PREPARE:-:}"
    (cd "$root/BBS/NODE1" && printf %s "$KEYS" |
      ACCTINFO_DRIVE_C=$root /usr/bin/time -f %M -o "$WORK/rss" "$@" >/dev/null) || true
    tail -1 "$WORK/rss"
    i=$((i + 1))
  done | sort -n | sed -n 11p
}
echo "== peak resident memory, KB (median of 21)"
# shellcheck disable=SC1003  # a DOS directory ends with its backslash
MES='C:\BBS\ACCTINFO\'
echo "door: $(peak "$WORK/small" "$DOOR" C "$MES")"
if [ -n "$OTHER_DOOR" ]; then
  echo "the other build's door: $(peak "$WORK/small" "$OTHER_DOOR" C "$MES")"
fi
# shellcheck disable=SC2086  # the file names are meant to be split
echo "cat:  $(peak "$WORK/small" cat $DATA_FILES)"
echo "door, 1000000 users: $(peak "$WORK/users" "$DOOR" C "$MES")"
echo "door, lengthening 2 to 32768 records: $(PREPARE="truncate -s 256 $NODES" peak "$WORK/nodes" "$DOOR" C "$MES")"
