#!/usr/bin/env bash
# Builds the fuzz targets with clang's source-based coverage (no sanitizers), runs each
# target once over every input of its corpora, and prints the line and branch coverage
# of the product's code per folder: every source file the targets hold but the fake host
# (platform/fake), the tests' support over it (tests/support) and the targets
# themselves. The Linux host is not in the targets, so it is not in the figures. With the
# door target's report on, it also prints which of the README's error lines and exit
# codes the inputs reached (see door_fuzz.cpp).
#
# Usage: fuzz/coverage.sh [BUILD_DIR] [CORPUS_ROOT]
#   BUILD_DIR    the coverage build (default build-coverage)
#   CORPUS_ROOT  a folder of corpora by target name, as fuzz/run.sh grows them in
#                build-fuzz/corpus (default); fuzz/corpus/<target> is always added.
# Needs clang and LLVM's llvm-profdata and llvm-cov (Debian: llvm).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source="$(dirname "$here")"
build=${1:-build-coverage}
corpora=${2:-build-fuzz/corpus}

profdata=$(command -v llvm-profdata || true)
cov=$(command -v llvm-cov || true)
if [ -z "$profdata" ] || [ -z "$cov" ]; then
  echo "llvm-profdata and llvm-cov are missing: apt-get install -y llvm" >&2
  exit 1
fi

if [ ! -f "$build/build.ninja" ]; then
  CXX=clang++ cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DACCTINFO_FUZZ=ON -DACCTINFO_FUZZ_COVERAGE=ON -DACCTINFO_TESTS=OFF > /dev/null
fi
cmake --build "$build" -j "${JOBS:-4}" --target acctinfo_fuzzers > /dev/null

profiles="$build/coverage"
rm -rf "$profiles"
mkdir -p "$profiles"
objects=()
for target in "$build"/fuzz/*_fuzz; do
  name=$(basename "$target")
  inputs=()
  [ -d "$corpora/$name" ] && inputs+=("$corpora/$name")
  inputs+=("$here/corpus/$name")
  # -runs=0 runs every input of the corpora once and stops; the report of the door
  # target goes to a file of its own.
  LLVM_PROFILE_FILE="$profiles/$name.profraw" ACCTINFO_FUZZ_REPORT="$profiles/$name.report" \
    "$target" -runs=0 -timeout=20 -rss_limit_mb=4096 "${inputs[@]}" > "$profiles/$name.log" 2>&1
  objects+=(-object "$target")
done
"$profdata" merge -sparse "$profiles"/*.profraw -o "$profiles/all.profdata"
"$cov" export -summary-only -instr-profile="$profiles/all.profdata" "${objects[@]:1}" \
  -ignore-filename-regex="^($source/(platform/fake|tests/support|fuzz)/|/usr/)" > "$profiles/summary.json"

python3 - "$profiles/summary.json" "$source" <<'EOF'
import collections, json, sys
summary, source = json.load(open(sys.argv[1])), sys.argv[2].rstrip("/") + "/"
folders = collections.defaultdict(lambda: [0, 0, 0, 0])
for data in summary["data"]:
    for entry in data["files"]:
        name = entry["filename"].replace(source, "")
        folder = name.rsplit("/", 1)[0]
        s = entry["summary"]
        total = folders[folder]
        total[0] += s["lines"]["covered"]; total[1] += s["lines"]["count"]
        total[2] += s["branches"]["covered"]; total[3] += s["branches"]["count"]
print(f"{'folder':<16} {'lines':>15} {'branches':>15}")
def row(name, t):
    line = 100.0 * t[0] / t[1] if t[1] else 100.0
    branch = 100.0 * t[2] / t[3] if t[3] else 100.0
    print(f"{name:<16} {t[0]:>5}/{t[1]:<5} {line:5.1f}% {t[2]:>5}/{t[3]:<5} {branch:5.1f}%")
all_ = [0, 0, 0, 0]
for folder in sorted(folders):
    row(folder, folders[folder])
    all_ = [a + b for a, b in zip(all_, folders[folder])]
row("product", all_)
EOF

report="$profiles/door_fuzz.report"
[ -s "$report" ] && python3 "$here/reached_lines.py" "$report"
exit 0
