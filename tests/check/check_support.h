// Helpers for the tests of the sysop's check: a small node folder on the disk (the
// BBS's CONFIG.SL2 in the node's folder, USER.SL2 and NODES.SL2 in a data folder named
// by its Linux path, and a message folder), the door's Linux file and process services
// in force for one test, the current folder and the system calls put back after it, the
// findings as lines, and the names of table cases.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bbsfiles/layouts.h"
#include "check/check_findings.h"
#include "check/check_gather.h"
#include "platform/host.h"
#include "platform/linux/file_system_rules.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/syscalls.h"
#include "tests/scratch_files.h"
#include "tests/syscall_faults.h"
#include "tools/bbs_writer.h"

namespace acctinfo {

inline void PutFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  WriteBytes(path, std::string(bytes.begin(), bytes.end()));
}

// A test case's name for gtest: the letters and digits of its description.
inline std::string CaseName(const char* what) {
  std::string name;
  for (const char* p = what; *p; ++p) {
    if (isalnum(static_cast<unsigned char>(*p))) name += *p;
  }
  return name;
}

// A BBS of four nodes with node 1's folder: user 2 of three, of level 20, is online on
// node 1, and level 20 has a message file of its own.
struct ScratchNode {
  ScratchDir scratch;
  std::string root = scratch.path;
  std::string node;      // root/NODE1, the node folder
  std::string data;      // root/DATA/, the data path as CONFIG.SL2 gives it
  std::string messages;  // root/MSG/, the message folder as the door line gives it

  ScratchNode() {
    node = root + "/NODE1";
    data = root + "/DATA/";
    messages = root + "/MSG/";
    mkdir(node.c_str(), 0755);
    mkdir(data.c_str(), 0755);
    mkdir(messages.c_str(), 0755);
    PutFile(node + "/CONFIG.SL2", EncodeConfigRecord(Config()));
    PutFile(data + "USER.SL2", UserFileOf(Plan()));
    PutFile(data + "NODES.SL2", NodeFileOf(Plan()));
    const std::string text = "Welcome!\r\n";
    PutFile(messages + "ACCTINFO.MES", std::vector<uint8_t>(text.begin(), text.end()));
    PutFile(messages + "ACCTINFO.20", std::vector<uint8_t>(text.begin(), text.end()));
  }

  ConfigRecord Config() const {
    ConfigRecord config;
    config.bbsName = "Scratch";
    config.nodeNumber = 1;
    config.nodeCount = 4;
    config.configVersion = 210;
    config.dataPath = data;
    config.levelTable[0].levelName = "New User";
    config.levelTable[0].profile.mainLevel = 10;
    config.levelTable[1].levelName = "Validated User";
    config.levelTable[1].profile.mainLevel = 20;
    return config;
  }

  // Its users and nodes, with records of the length given.
  BbsPlan Plan(uint16_t recordSize = 256) const {
    BbsPlan bbs;
    bbs.config = Config();
    bbs.header.recordSize = recordSize;
    for (int i = 1; i <= 3; ++i) bbs.users.emplace_back().userName = "User " + std::to_string(i);
    bbs.users[1].profile.mainLevel = 20;
    bbs.callers = {2};
    bbs.nodeFolders = 1;  // the other nodes are idle
    return bbs;
  }

  CheckArguments Arguments() const { return CheckArguments{node, true, messages}; }
};

// The Linux file and process services in force, REVIV and drive C unset, no device's
// sharing rules kept from an earlier test (so that the door's first open on a device asks
// its type through this test's stand-ins), and the host, the current folder and the real
// system calls back afterwards.
struct CheckScope {
  HostServices saved = Host();
  SyscallScope syscalls;
  char folder[PATH_MAX] = {};
  CheckScope() {
    if (getcwd(folder, sizeof folder) == nullptr) folder[0] = '\0';
    ForgetDecidedDevicesForTests();
    HostServices services{};
    FillLinuxFileServices(services);
    FillLinuxProcessServices(services, 0, nullptr);
    InstallHost(services);
    unsetenv("REVIV");
    unsetenv("ACCTINFO_DRIVE_C");
  }
  ~CheckScope() {
    syscalls.Restore();
    InstallHost(saved);
    if (folder[0] != '\0') (void)!chdir(folder);
  }
};

inline std::vector<std::string> Lines(const std::vector<Finding>& findings) {
  std::vector<std::string> lines;
  for (const Finding& finding : findings) lines.push_back(FindingLine(finding));
  return lines;
}

inline std::string Joined(const std::vector<Finding>& findings) {
  std::string text;
  for (const std::string& line : Lines(findings)) text += line + "\n";
  return text;
}

// Whether some finding has this verdict and contains the text.
inline bool HasFinding(const std::vector<Finding>& findings, Verdict verdict,
                       const std::string& text) {
  for (const Finding& finding : findings) {
    if (finding.verdict == verdict && finding.text.find(text) != std::string::npos) return true;
  }
  return false;
}

inline int CountOf(const std::vector<Finding>& findings, Verdict verdict) {
  int count = 0;
  for (const Finding& finding : findings) count += finding.verdict == verdict ? 1 : 0;
  return count;
}

}  // namespace acctinfo
