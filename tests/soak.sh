#!/bin/bash
# Runs the built test suites of both builds (build and build-asan) round after round, each
# ctest with twice as many jobs as the machine has processors, so that a test that depends
# on how fast something runs fails here, under load, rather than now and then elsewhere.
# It builds nothing: `make test` builds the suites first. It stops at the first round
# that has a failure, prints each failing test's output and the list of failures, and
# exits 1; 0 when every round passed.
#
#   tests/soak.sh [ROUNDS]          3 rounds when not given
#   SOAK_JOBS=N tests/soak.sh       N jobs instead of twice the processors
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-3}
cores=$(nproc)
jobs=${SOAK_JOBS:-$((2 * cores))}
builds=(build build-asan)

if ! [[ $rounds =~ ^[1-9][0-9]*$ && $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: tests/soak.sh [ROUNDS], with SOAK_JOBS a number of jobs if set" >&2
  exit 64
fi
for build in "${builds[@]}"; do
  if [ ! -f "$root/$build/CTestTestfile.cmake" ] || [ ! -x "$root/$build/acctinfo" ]; then
    echo "soak: $build/ holds no built suite; run make test first" >&2
    exit 2
  fi
done

logs=$(mktemp -d "${TMPDIR:-/tmp}/acctinfo-soak.XXXXXX")
trap 'rm -rf "$logs"' EXIT

# The lines of one failing test: from its result line up to the next result or start
# line of any test, which is how ctest --output-on-failure sets a failure's output apart
# when tests run side by side.
print_failures() {
  awk '
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { showing = ($0 !~ / Passed /) }
    /^ *Start +[0-9]+: / { showing = 0 }
    /^The following tests FAILED:/ { showing = 1 }
    /^Errors while running CTest/ { showing = 0 }
    showing { print }
  ' "$1"
}

echo "soak: $rounds rounds of ${builds[*]}, $jobs jobs each on $cores processors, $(date -u '+%Y-%m-%d %H:%M UTC')"
for ((round = 1; round <= rounds; ++round)); do
  for build in "${builds[@]}"; do
    log="$logs/$build-$round.log"
    start=$SECONDS
    if (cd "$root/$build" && ctest --output-on-failure -j "$jobs") > "$log" 2>&1; then
      echo "soak: round $round, $build: $(grep -E '^[0-9]+% tests passed' "$log") ($((SECONDS - start)) s)"
    else
      echo "soak: round $round, $build: FAILED ($((SECONDS - start)) s)"
      print_failures "$log"
      echo "soak: stopped at round $round of $rounds"
      exit 1
    fi
  done
done
echo "soak: all $rounds rounds passed"
