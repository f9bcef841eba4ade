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

echo "== clang-tidy"
run-clang-tidy -quiet -p "$build" -j "$(nproc)" $sources 2>&1 | grep -v '^[0-9]* warnings* generated' \
  | tee "$build/clang-tidy.log" | grep -E 'warning:|error:' && status=1 || status=0

echo "== cppcheck"
cppcheck --quiet --std=c++20 --language=c++ --enable=warning,performance,portability \
  --inline-suppr --error-exitcode=1 -I . --suppress=missingIncludeSystem $sources || status=1

exit $status
