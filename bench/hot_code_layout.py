#!/usr/bin/env python3
"""Writes app/hot_code.ld: the linker script that gathers the code a run executes.

The kernel maps a program's file pages in 64 KB windows around each page it touches, so
the door's peak resident set is the number of windows that hold any code or constant a
run uses. Linked statically, the door is mostly the C library, and the pieces of it that
every run executes (its start, the string functions' resolvers and variants, malloc,
stdio, the time zone) lie spread over the whole program: nearly every window is touched,
and a few hundred bytes more or less anywhere move a piece across a window boundary and
the peak by 64 KB. The script lists, from profiled runs, the library members whose
code runs, and the linker script puts their code, then the door's own code, at the end
of the text and their constants at the start of the read-only data, one dense run of
windows with the cold library code before it.

It runs the door of BUILD_DIR under valgrind's callgrind on a sample BBS, maps every
executed instruction to the archive member that holds it (through a link map made here),
and adds each string function's other variants, since the processor decides which one
runs. A member that later moves or goes away costs memory only: the script's patterns
then match nothing and the code stays where the linker would put it anyway.

Usage: bench/hot_code_layout.py [BUILD_DIR]   (default: build; needs valgrind)
Run by hand after a compiler or C library upgrade, then commit app/hot_code.ld.
"""
import bisect
import os
import re
import shlex
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
OUT = os.path.join(ROOT, "app", "hot_code.ld")
# The processor picks a variant of each of these at start; all of a family go together.
VARIANT = re.compile(r"^([a-z0-9_]+?)-(avx|evex|sse|ssse)")
# Members that run at start on the real processor but not under valgrind's; strcmp's
# variants go with its resolver.
REAL_PROCESSOR_ONLY = ("dl-object.o", "pthread_mutex_lock.o", "strcmp.o")


def link_with_map(work):
    """Relinks the door with a link map, as the build links it, into WORK."""
    command = subprocess.run(["ninja", "-C", BUILD, "-t", "commands", "acctinfo"],
                             capture_output=True, text=True, check=True).stdout.splitlines()[-1]
    words = [w for w in shlex.split(command.replace(": && ", "").replace(" && :", ""))
             if not w.startswith("-Wl,-T,")]
    out = words.index("-o")
    words[out + 1] = os.path.join(work, "door")
    words.append("-Wl,-Map=" + os.path.join(work, "door.map"))
    subprocess.run(words, cwd=BUILD, check=True)
    return os.path.join(work, "door"), os.path.join(work, "door.map")


# The runs profiled: a whole run to the final key, and one that lengthens the node file
# on the way (the run that every node makes after the sysop raises the node count).
PROFILED_RUNS = ([], ["--node-count", "32767", "--node-records", "2"])


def executed_addresses(door, work):
    """Every instruction address that the profiled runs, each to its final key, execute."""
    addresses = set()
    for number, options in enumerate(PROFILED_RUNS):
        bbs = os.path.join(work, "bbs%d" % number)
        subprocess.run([os.path.join(BUILD, "make_sample_bbs"), bbs, "--bbs", "benchmark"]
                       + options, check=True, stdout=subprocess.DEVNULL)
        profile = os.path.join(work, "callgrind%d.out" % number)
        subprocess.run(["valgrind", "--tool=callgrind", "--dump-instr=yes",
                        "--callgrind-out-file=" + profile, door, "C", "C:\\BBS\\ACCTINFO\\"],
                       cwd=os.path.join(bbs, "BBS", "NODE1"), input=b"x" * 64,
                       env=dict(os.environ, ACCTINFO_DRIVE_C=bbs),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        current = 0
        with open(profile) as lines:
            for line in lines:
                match = re.match(r"^(0x[0-9a-f]+|[+-]\d+)\s", line)
                if not match:
                    continue
                token = match.group(1)
                current = int(token, 16) if token.startswith("0x") else current + int(token)
                addresses.add(current)
    return addresses


def hot_library_members(link_map, addresses):
    """The (archive, member) pairs of the C and compiler libraries whose code runs."""
    ranges = []
    with open(link_map) as lines:
        for line in lines:
            match = re.match(r"^ (?:\.\S+)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+\.a)\((\S+)\)\s*$",
                             line)
            if match and int(match.group(2), 16):
                start = int(match.group(1), 16)
                ranges.append((start, start + int(match.group(2), 16),
                               os.path.basename(match.group(3)), match.group(4)))
    ranges.sort()
    starts = [r[0] for r in ranges]
    hot = []
    for address in sorted(addresses):
        i = bisect.bisect_right(starts, address) - 1
        if i >= 0 and address < ranges[i][1]:
            member = ranges[i][2:]
            if not member[0].startswith("libacctinfo") and member not in hot:
                hot.append(member)
    return hot


def with_variants(hot):
    libc = subprocess.run(["gcc", "-print-file-name=libc.a"], capture_output=True, text=True,
                          check=True).stdout.strip()
    members = sorted(set(subprocess.run(["ar", "t", libc], capture_output=True, text=True,
                                        check=True).stdout.split()))
    # Only the families whose variants run: every resolver runs at start, but most of the
    # functions they choose for are never called.
    families = {m.group(1) for archive, name in hot if archive == "libc.a"
                for m in [VARIANT.match(name)] if m}
    families |= {name[:-len(".o")] for name in REAL_PROCESSOR_ONLY}
    for name in members:
        match = VARIANT.match(name)
        if match and match.group(1) in families and ("libc.a", name) not in hot:
            hot.append(("libc.a", name))
    return hot


def script(hot):
    def rules(kinds):
        lines = ["    *crt1.o(%s)" % kinds, "    *main.cpp.o(%s)" % kinds,
                 "    *libacctinfo_*.a:*(%s)" % kinds]
        lines += ["    *%s:%s(%s)" % (archive, name, kinds) for archive, name in hot]
        return "\n".join(lines)
    return f"""/* Made by bench/hot_code_layout.py from profiled runs; do not edit by hand.
   The code and constants a run uses, gathered into one dense run of 64 KB windows:
   the library members' code that every run executes and the door's own code at the end
   of the text, their constants at the start of the read-only data right after it. See
   the script for why, and bench/README.md for what it saves. */
SECTIONS
{{
  .text.hot :
  {{
{rules(".text .text.*")}
  }}
}}
INSERT AFTER .text;
SECTIONS
{{
  .rodata.hot :
  {{
{rules(".rodata .rodata.*")}
  }}
}}
INSERT BEFORE .rodata;
"""


def main():
    with tempfile.TemporaryDirectory() as work:
        door, link_map = link_with_map(work)
        hot = hot_library_members(link_map, executed_addresses(door, work))
    for name in REAL_PROCESSOR_ONLY:
        if ("libc.a", name) not in hot:
            hot.append(("libc.a", name))
    hot = with_variants(hot)
    with open(OUT, "w") as out:
        out.write(script(hot))
    print("%s: %d library members" % (OUT, len(hot)))


if __name__ == "__main__":
    main()
