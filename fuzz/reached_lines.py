#!/usr/bin/env python3
"""Tallies the door target's report (ACCTINFO_FUZZ_REPORT, see fuzz/door_fuzz.cpp): for
each error line and exit code of the README's tables, how many runs reached it (libFuzzer
runs an empty input too), and the numbers each numbered line was seen with. Exits 1
when a README line or exit code was reached by no run.

Usage: fuzz/reached_lines.py REPORT
"""
import collections
import re
import sys

# The rows of the README's "What the error lines mean" table, as patterns of a row the
# door writes, and the rows of its "Exit codes" table.
ERROR_LINES = [
    ("Error!  Could not find CONFIG.SL2 file in path.", r"Error!  Could not find CONFIG\.SL2 file in path\.$"),
    ("Version mismatch -- Please run CONFIG program", r"Version mismatch -- Please run CONFIG program$"),
    ("READ Error N on file NAME", r"READ Error (\d+) on file .+"),
    ("WRITE Error N on file NAME", r"WRITE Error (\d+) on file .+"),
    ("LOCK Error 33 on file NAME", r"LOCK Error (33) on file .+"),
    ("UNLOCK Error N on file NAME", r"UNLOCK Error (\d+) on file .+"),
    ("Share not detected.  Load SHARE.EXE or equivalent.", r"Share not detected\.  Load SHARE\.EXE or equivalent\.$"),
    ("SHARE buffer overflow", r"SHARE buffer overflow$"),
    ("Runtime error NNN at OPERATION of FILE.", r"Runtime error (\d{3}) at \w[\w ]* of .+\.$"),
]
EXIT_CODES = ["0", "1", "2", "other"]


def main():
    reached = collections.Counter()
    numbers = collections.defaultdict(collections.Counter)
    exits = collections.Counter()
    runs = 0
    for line in open(sys.argv[1], encoding="latin-1"):
        fields = line.rstrip("\n").split("\t")
        runs += 1
        code = fields[0]
        exits[code if code in ("0", "1", "2") else "other"] += 1
        for row in fields[1:]:
            for name, pattern in ERROR_LINES:
                match = re.fullmatch(pattern, row)
                if match:
                    reached[name] += 1
                    if match.groups():
                        numbers[name][int(match.group(1))] += 1
    print(f"\n{runs} runs")
    print(f"{'README error line':<54} {'runs':>7}  numbers seen")
    missing = 0
    for name, _ in ERROR_LINES:
        seen = " ".join(str(n) for n in sorted(numbers[name]))
        print(f"{name:<54} {reached[name]:>7}  {seen}")
        missing += reached[name] == 0
    print(f"{'exit code':<54} {'runs':>7}")
    for code in EXIT_CODES:
        print(f"{code:<54} {exits[code]:>7}")
        missing += exits[code] == 0
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
