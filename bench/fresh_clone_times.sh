#!/usr/bin/env bash
# The time a newcomer waits, on a fresh clone of the committed tree pinned to a few
# processors: `make demo` to the door's screen (its standard input empty, so the door
# ends at once as for a caller who hung up), then `make test`. For each: the wall time
# and the processor time (user + system of make and everything under it), which other
# load on the machine disturbs less; the load average before and after. For `make test`
# also where its time goes: the processor time of each build's steps, the test sources
# apart, and the wall time of each build's ctest. The packages must be in place
# (tools/ensure-deps.sh). Run by hand, never by ctest; the clone is removed at the end,
# unless a step fails.
#
# Usage: bench/fresh_clone_times.sh [PROCESSORS]   (default 0,1: two processors)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
processors=${1:-0,1}
jobs=$(taskset -c "$processors" nproc)
work=$(mktemp -d)
# Open to every user, as a clone is: tests run the built programs as another user too.
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
git clone -q "$here" "$work/clone"
cd "$work/clone"
echo "commit $(git rev-parse --short HEAD), processors $processors ($jobs jobs), $(date -u '+%F %T') UTC"

timed() {  # timed NAME COMMAND...: runs it pinned, its output to NAME.log
  local name=$1 load_before status=0; shift
  load_before=$(cut -d' ' -f1 /proc/loadavg)
  local TIMEFORMAT='%R %U %S'
  { time taskset -c "$processors" "$@" </dev/null >"$work/$name.log" 2>&1 || status=$?; } 2>"$work/$name.time"
  if [ "$status" -ne 0 ]; then
    trap - EXIT
    echo "$name failed; its log ends (the clone and the whole log stay in $work):"
    tail -20 "$work/$name.log"
    exit 1
  fi
  read -r wall user sys <"$work/$name.time"
  awk -v name="$name" -v wall="$wall" -v user="$user" -v sys="$sys" -v before="$load_before" \
      -v after="$(cut -d' ' -f1 /proc/loadavg)" \
      'BEGIN { printf "%-10s wall %7.1f s   processor %7.1f s   load %s -> %s\n", name, wall, user + sys, before, after }'
}

timed "make demo" make demo JOBS="$jobs"
grep -q 'the door ended with exit code' "$work/make demo.log" || { echo "the demo showed no door"; exit 1; }
demo_steps=$(wc -l <build/.ninja_log)
timed "make test" make test JOBS="$jobs"

# The compile steps of make test alone: those of build/ after the demo's.
for build in build build-asan; do
  skip=1; [ "$build" = build ] && skip=$demo_steps
  tail -n +"$((skip + 1))" "$build/.ninja_log" | awk -v build="$build" '{
      step = ($2 - $1) / 1000; all += step
      if ($4 ~ /^tests\//) tests += step
    }
    END { printf "%-10s compile and link: processor %6.1f s, of which test sources %6.1f s\n", build, all, tests }'
done
grep 'Total Test time' "$work/make test.log" | sed 's/^/ctest      /'
