// The processes on this machine that hold the BBS's files open while their program takes
// no locks at all: a DOS emulator whose drives know no file sharing, whose DOS nodes and
// this door then write over each other's records unseen. The check finds them through the
// open descriptors that /proc lists for each process, and judges what it found.
//
// Error rule: looking never fails; a process folder that may not be read, or a proc
// folder that cannot be listed, is kept in the facts with its errno.
#pragma once

#include <string>
#include <vector>

#include "check/check_facts.h"
#include "check/check_findings.h"

namespace acctinfo {

// A BBS file to look for: its name in the findings and its path as the kernel names it in
// /proc/PID/fd (absolute, every link resolved).
struct WatchedFile {
  std::string label;
  std::string kernelPath;
};

// Whether a program, by its name in /proc/PID/comm, is an emulator known to take no locks.
bool IsNoLockEmulator(const std::string& program);

// The path under which the kernel shows the file at path to every process, as it shows it
// to this one through /proc/self/fd; empty when it cannot be opened.
std::string KernelPathOf(const std::string& path);

// The BBS files of the facts that the door opens: CONFIG.SL2, USER.SL2 and the NODES.SL2
// it uses, each where it is a file.
std::vector<WatchedFile> WatchedBbsFiles(const NodeFacts& facts);

// Every process under procRoot ("/proc"; a folder of the same shape in tests) whose
// program is such an emulator and that holds one of the files open, or whose open files
// may not be looked at.
ProcessScanFacts FindNoLockEmulators(const std::string& procRoot,
                                     const std::vector<WatchedFile>& files);

std::vector<Finding> JudgeNoLockEmulators(const ProcessScanFacts& scan);

}  // namespace acctinfo
