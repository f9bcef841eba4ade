// The Samba on this machine, as the check sees it: the shares that testparm lists, which
// of them hold the BBS folder or the data folder, and whether their locking settings let
// SMB clients and the door keep each other out of locked bytes. smbd turns its clients'
// byte-range locks into Linux locks only with posix locking on, and it checks a client's
// reads and writes against the door's locks only with strict locking = yes, or under
// Samba's default (Auto) while the client holds no oplock or lease. testparm gives the
// settings as smbd reads them, includes and defaults resolved, so smb.conf is never read
// here. Only a Samba on this machine is seen: a server elsewhere that shares the folder
// to this machine is a mount, judged with the file's other sharing findings.
//
// Error rule: asking never fails; a testparm that cannot be run, ends in failure or
// takes too long is recorded as such in the facts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace acctinfo {

struct Finding;
struct NodeFacts;

// testparm is asked for Samba's settings with this configuration file as its argument
// when the variable is set; else it reads Samba's own.
inline constexpr const char* kSambaConfigVariable = "ACCTINFO_SMB_CONF";
inline constexpr int kSambaBoundMilliseconds = 10000;

// One share's settings that bear on locking, as testparm gives them (Samba's defaults
// where it does not mention one).
struct SambaShareFacts {
  std::string name;
  std::string path;           // as written; may hold substitutions such as %U
  std::string canonicalPath;  // on this machine, when the folder could be opened
  bool printable = false;
  bool posixLocking = true;
  std::string strictLocking = "auto";  // "yes", "no" or "auto", in lower case
  bool oplocks = true;
  bool level2Oplocks = true;
};

// A folder of the BBS's that a share may hold, with its canonical path.
struct SambaFolder {
  std::string label;  // "the BBS folder", "the data folder"
  std::string path;
};

enum class SambaLookup : uint8_t {
  NotInstalled,  // no testparm on PATH: no Samba to judge
  Read,
  Failed,    // testparm could not be started, or ended with an exit code (status)
  TimedOut,  // it gave no full answer within the bound, and was killed
};

struct SambaFacts {
  SambaLookup lookup = SambaLookup::NotInstalled;
  std::string config;  // the configuration file testparm was given; empty: Samba's own
  int status = 0;      // testparm's exit code, or the errno of a start that failed
  int boundMilliseconds = 0;
  std::vector<SambaShareFacts> shares;
  std::vector<SambaFolder> folders;
};

// The shares of testparm -s -v's output, each with the [global] section's share settings
// as its defaults. [global] itself is no share.
std::vector<SambaShareFacts> ParseTestparmShares(const std::string& text);

// The folder's path with every symbolic link resolved, or empty when it cannot be opened.
std::string CanonicalFolder(const std::string& path);

// The BBS folder and the data folder of a node whose facts are gathered this far, as the
// check runs in the node folder.
std::vector<SambaFolder> SambaFoldersOf(const NodeFacts& facts);

// Takes testparm's output as the answer: its shares, each path resolved on this machine.
void ReadTestparmShares(const std::string& output, SambaFacts& facts);

// Runs testparm -s -v (with the configuration kSambaConfigVariable names) within the
// bound, and resolves each share's path. The folders are those to look for.
SambaFacts AskSamba(const std::vector<SambaFolder>& folders, int boundMilliseconds);

// One finding for each share that holds one of the folders, or for a testparm that gave
// no answer; none without Samba. nodeCount is the BBS's.
std::vector<Finding> JudgeSamba(const SambaFacts& facts, int16_t nodeCount);

}  // namespace acctinfo
