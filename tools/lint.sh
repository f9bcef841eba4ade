#!/usr/bin/env bash
# Static checks over the door's and the check tool's own sources (not the tests):
# clang-tidy with the checks in .clang-tidy, and cppcheck. Findings the team has judged
# and kept are suppressed where they stand, with the reason beside them.
# Usage: lint.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
sources=$(git ls-files 'app/*.cpp' 'bbsfiles/*.cpp' 'sharedio/*.cpp' 'multitask/*.cpp' 'platform/*.cpp' \
          'platform/dos/*.cpp' 'platform/linux/*.cpp' 'check/*.cpp' 'tools/*.cpp')
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json: run make first" >&2; exit 1; }

status=0
echo "== clang-tidy"
# The log keeps every line; a finding is any warning or error line in it, and so is a
# run that fails on its own (a file that does not compile, a check that crashes). The
# findings are looked for apart from the run, so that neither answer hides the other.
tidy_status=0
run-clang-tidy -quiet -p "$build" -j "$(nproc)" $sources >"$build/clang-tidy.log" 2>&1 \
  || tidy_status=$?
if grep -E 'warning:|error:' "$build/clang-tidy.log"; then status=1; fi
if [ "$tidy_status" -ne 0 ]; then
  echo "run-clang-tidy ended with $tidy_status (see $build/clang-tidy.log)" >&2
  status=1
fi

echo "== cppcheck"
cppcheck --quiet --std=c++20 --language=c++ --enable=warning,performance,portability \
  --inline-suppr --error-exitcode=1 -I . --suppress=missingIncludeSystem $sources || status=1

exit $status
