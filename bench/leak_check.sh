#!/bin/sh
# Runs the door under valgrind's memcheck over whole runs on sample BBSes: the normal end,
# the caller's abort, a hang-up, the help screen, and the error ends (no CONFIG.SL2, no
# USER.SL2, a version mismatch, a user record past the end, a missing message file).
# Each run must end with its own exit code and text, and memcheck must find no error and
# no leak (definite, indirect or possible); memory still reachable at the end is the
# globals' and is not counted. A door built with the sanitizers (ACCTINFO_SANITIZE) runs
# on its own instead, and LeakSanitizer makes the same check at its end. Run by hand,
# never by ctest.
#
# Usage: bench/leak_check.sh [BUILD_DIR]   (default: build)
set -eu

HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$HERE/../build}" && pwd)
DOOR=$BUILD/acctinfo
[ -x "$DOOR" ] || { echo "no door at $DOOR" >&2; exit 1; }
if nm "$DOOR" 2>/dev/null | grep -q __asan_init; then
  TOOL=sanitizers
else
  TOOL=memcheck
  command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }
  # memcheck finds leaks by taking over malloc in the shared C library; a door linked
  # statically (every release and debug build) keeps its own, and memcheck would see
  # no heap at all.
  if ! readelf -l "$DOOR" 2>/dev/null | grep -q 'program interpreter'; then
    echo "$DOOR is linked statically, so memcheck cannot see its heap;" >&2
    echo "use the sanitizer build instead: bench/leak_check.sh build-asan" >&2
    exit 1
  fi
fi

WORK=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$WORK"' EXIT
MEMCHECK_FAILED=99
KEYS=$(head -c 64 /dev/zero | tr '\0' x)

# The benchmark BBS under $WORK/$1, changed by the options after it.
bbs() {
  root=$WORK/$1
  shift
  "$BUILD/make_sample_bbs" "$root" --bbs benchmark "$@" >/dev/null
}
bbs good
bbs nouser
rm "$WORK/nouser/BBS/DATA/USER.SL2"
bbs short
head -c 6857 "$WORK/short/BBS/NODE1/CONFIG.SL2" >"$WORK/short.cfg"
mv "$WORK/short.cfg" "$WORK/short/BBS/NODE1/CONFIG.SL2"
bbs pastend --users 10 --caller 11
bbs nomessage
rm "$WORK/nomessage/BBS/ACCTINFO/ACCTINFO.MES"
mkdir -p "$WORK/noconfig/BBS/NODE1"

failures=0
# check NAME EXPECTED_EXIT BBS KEYS TEXT ARG...: one run from node 1 of the BBS under
# $WORK, which must end with the exit code and write the text, so that each case is known
# to have taken its own road.
check() {
  name=$1 expected=$2 root=$WORK/$3 keys=$4 text=$5
  shift 5
  set +e
  if [ "$TOOL" = memcheck ]; then
    (cd "$root/BBS/NODE1" && printf '%b' "$keys" | env -u REVIV ACCTINFO_DRIVE_C="$root" \
      valgrind -q --error-exitcode=$MEMCHECK_FAILED --leak-check=full \
      --errors-for-leak-kinds=definite,indirect,possible --log-file="$WORK/$name.log" \
      "$DOOR" "$@" >"$WORK/$name.out" 2>&1)
  else
    # The sanitizers write their report to $name.log.PID, and only when they find a fault.
    (cd "$root/BBS/NODE1" && printf '%b' "$keys" | env -u REVIV ACCTINFO_DRIVE_C="$root" \
      ASAN_OPTIONS=detect_leaks=1:log_path="$WORK/$name.log" "$DOOR" "$@" \
      >"$WORK/$name.out" 2>&1)
  fi
  code=$?
  set -e
  if [ "$code" -eq "$expected" ] && [ -z "$(cat "$WORK/$name".log* 2>/dev/null)" ] &&
    grep -aqF "$text" "$WORK/$name.out"; then
    echo "ok    $name (exit $code)"
  else
    echo "FAIL  $name: exit $code, expected $expected with \"$text\""
    cat "$WORK/$name".log* 2>/dev/null || true
    failures=$((failures + 1))
  fi
}

# shellcheck disable=SC1003  # a DOS directory ends with its backslash
MES='C:\BBS\ACCTINFO\'
check normal_end       0 good      "$KEYS" "Press [" C "$MES"
check plain_text       0 good      "$KEYS" "Press [RETURN]:" N "$MES"
check abort            1 good      " "     "ABORTED!" C "$MES"
check hang_up          1 good      "x"     "ACCTINFO v.1.6" C "$MES"
check help_screen      0 good      "\r"    "Press [RETURN]:" "?"
check no_config        0 noconfig  "$KEYS" "Could not find CONFIG.SL2" C "$MES"
check no_user_file     0 nouser    "$KEYS" "Could not find CONFIG.SL2" C "$MES"
check version_mismatch 1 short     "$KEYS" "Version mismatch" C "$MES"
check record_past_end  2 pastend   "$KEYS" "READ Error 100 on file" C "$MES"
check no_message_file  2 nomessage "$KEYS" "Runtime error 002" C "$MES"

[ "$failures" -eq 0 ] && echo "$TOOL clean over all runs" || echo "$failures run(s) failed"
[ "$failures" -eq 0 ]
