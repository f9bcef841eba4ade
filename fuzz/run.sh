#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build over its seed corpus, one after the other, with
# its dictionary (fuzz/<target>.dict) where it has one, and fails on the first crash,
# hang or sanitizer report; libFuzzer leaves the input that did it in <build>/artifacts/.
# Inputs found on the way go to <build>/corpus/<target>/, so the committed seeds in
# fuzz/corpus/ stay as they are. FUZZ_WORKERS (default 1) runs that many fuzzing
# processes of each target side by side on the one corpus (libFuzzer's -fork).
# AddressSanitizer keeps 5 frames of each allocation's stack instead of 30, unless
# ASAN_OPTIONS says otherwise: the door allocates a few hundred times a run, and the deep
# stacks cost a fifth of the fuzzer's speed. Replay a finding with ASAN_OPTIONS= for the
# whole stacks.
#
# Usage: fuzz/run.sh FUZZ_BUILD_DIR time SECONDS   each target for that long
#        fuzz/run.sh FUZZ_BUILD_DIR runs COUNT     each target for that many inputs
set -euo pipefail
build=$1 mode=$2 amount=$3
here="$(cd "$(dirname "$0")" && pwd)"
export ASAN_OPTIONS="${ASAN_OPTIONS-malloc_context_size=5}"

case "$mode" in
  time) limit=(-max_total_time="$amount") ;;
  runs) limit=(-runs="$amount") ;;
  *) echo "usage: $0 BUILD time SECONDS | BUILD runs COUNT" >&2; exit 2 ;;
esac

mkdir -p "$build/artifacts"
shopt -s nullglob
targets=("$build"/fuzz/*_fuzz)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $build/fuzz" >&2
  exit 1
fi
for target in "${targets[@]}"; do
  name=$(basename "$target")
  found="$build/corpus/$name"
  mkdir -p "$found"
  corpora=("$found")
  [ -d "$here/corpus/$name" ] && corpora+=("$here/corpus/$name")
  options=()
  [ -f "$here/$name.dict" ] && options+=(-dict="$here/$name.dict")
  [ "${FUZZ_WORKERS:-1}" -gt 1 ] && options+=(-fork="$FUZZ_WORKERS" -ignore_crashes=0)
  echo "== $name (${mode} ${amount})"
  # A door input holds up to two whole 6858-byte configurations and the other files.
  set +e
  "$target" "${corpora[@]}" "${limit[@]}" "${options[@]}" -max_len=20480 -timeout=10 \
    -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" 2>&1 |
    grep -Ev '^#[0-9]+.*(NEW|REDUCE|pulse)'
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" -ne 0 ]; then
    echo "$name failed (status $status); the input is in $build/artifacts/" >&2
    exit "$status"
  fi
done
