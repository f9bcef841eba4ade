#!/bin/sh
# The system calls of one whole run of the door, to its final key, on a small sample
# BBS on the local disk, counted by strace (strace -f -c): with the keys through a pipe
# (64 of them, so that every abort check finds one and reads it), and on a
# pseudo-terminal with the key typed once the prompt is there, as a caller does; beside
# the floor program (bench/floor_program.c) with the same keys, and, given a second
# build folder, that build's door in both settings. Prints each program's table and its
# total, and writes the door's full list of calls on the pipe (strace -f) to LIST_FILE,
# so that each remaining call can be accounted for. Needs strace and python3; run by
# hand, never by ctest.
#
# Usage: bench/syscall_count.sh [BUILD_DIR] [LIST_FILE] [OTHER_BUILD_DIR]
#        (default: build, no list; the tests' target builds BUILD_DIR/bench/floor_program)
set -eu

HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$HERE/../build}" && pwd)
LIST=${2:-}
OTHER=
if [ -n "${3:-}" ]; then OTHER=$(cd "$3" && pwd); fi
DOOR=$BUILD/acctinfo
FLOOR=$BUILD/bench/floor_program
for program in "$DOOR" "$FLOOR" ${OTHER:+"$OTHER/acctinfo"}; do
  [ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }
done
command -v strace >/dev/null || { echo "strace is needed (apt-get install strace)" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$BUILD/make_sample_bbs" "$WORK/bbs" --bbs benchmark >/dev/null
cd "$WORK/bbs/BBS/NODE1"
export ACCTINFO_DRIVE_C="$WORK/bbs"

KEYS=$(head -c 64 /dev/zero | tr '\0' x)
# shellcheck disable=SC1003  # a DOS directory ends with its backslash
MES='C:\BBS\ACCTINFO\'

# strace's summary, then the total of calls alone on a line.
report() {
  echo "== $1"
  cat "$2"
  echo "$1: $(awk '$NF == "total" { print $4 }' "$2") calls"
}

# The program with the keys through a pipe.
on_pipe() {
  name=$1
  shift
  printf %s "$KEYS" | strace -f -c -o "$WORK/count" "$@" >/dev/null
  report "$name" "$WORK/count"
}

# The door on a pseudo-terminal of its own; the key is typed once the prompt has come.
on_terminal() {
  name=$1
  shift
  python3 - "$WORK/count" "$@" <<'EOF'
import os, pty, select, sys
out, argv = sys.argv[1], sys.argv[2:]
master, slave = pty.openpty()
pid = os.fork()
if pid == 0:
    os.setsid()
    for fd in (0, 1, 2):
        os.dup2(slave, fd)
    os.close(master)
    os.execvp("strace", ["strace", "-f", "-c", "-o", out] + argv)
os.close(slave)
seen, typed = b"", False
while True:
    ready, _, _ = select.select([master], [], [], 10)
    if not ready:
        sys.exit("the door went silent")
    try:
        data = os.read(master, 65536)
    except OSError:
        break
    if not data:
        break
    seen = (seen + data)[-64:]
    if not typed and b"RETURN" in seen:
        os.write(master, b"x")
        typed = True
os.waitpid(pid, 0)
EOF
  report "$name" "$WORK/count"
}

on_pipe "door, keys through a pipe" "$DOOR" C "$MES"
on_terminal "door, on a pseudo-terminal" "$DOOR" C "$MES"
on_pipe "floor program" "$FLOOR" CONFIG.SL2 ../DATA/NODES.SL2 ../DATA/USER.SL2
if [ -n "$OTHER" ]; then
  on_pipe "other build's door, keys through a pipe" "$OTHER/acctinfo" C "$MES"
  on_terminal "other build's door, on a pseudo-terminal" "$OTHER/acctinfo" C "$MES"
fi
if [ -n "$LIST" ]; then
  printf %s "$KEYS" | strace -f -o "$LIST" "$DOOR" C "$MES" >/dev/null
  # The scratch folder's name changes from run to run; the list shows it as $BBS.
  sed -i "s|$WORK/bbs|\$BBS|g" "$LIST"
  echo "the door's calls, one a line: $LIST"
fi
