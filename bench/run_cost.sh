#!/bin/sh
# What a run costs as the BBS grows, side by side in one hyperfine run each: a whole run
# to the final key with ten users and with a million (the caller the last of them); and
# the lengthening of the node file to 32767 nodes against dd writing the same records
# one 128-byte block a write and head writing the bytes at once, and from an empty node
# file. The whole run against the floor program is run_against_floor's, the memory of
# many doors doors_memory.py's. Needs hyperfine; run by hand, never by ctest.
#
# Usage: bench/run_cost.sh [BUILD_DIR]   (default: build; a Release build is meant)
set -eu

HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$HERE/../build}" && pwd)
DOOR=$BUILD/acctinfo
[ -x "$DOOR" ] || { echo "no door at $DOOR" >&2; exit 1; }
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

# The door on the BBS under $1, from its node directory, its keys through a pipe.
door() {
  printf "cd %s/BBS/NODE1 && printf %s | ACCTINFO_DRIVE_C=%s %s C 'C:\\\\BBS\\\\ACCTINFO\\\\' >/dev/null" \
    "$1" "$KEYS" "$1" "$DOOR"
}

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
