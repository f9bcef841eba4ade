// The rules by which the BBS's files are found and accepted; see bbs_path.h.
#include "bbsfiles/bbs_path.h"

namespace acctinfo {

namespace {
constexpr size_t kRevivLength = 60;
}  // namespace

void AddBackslash(std::string& path) {
  if (path.empty()) return;  // the current folder
  const char last = path.back();
  // "C:" is a drive-relative prefix; a backslash there would mean the drive's root.
  if (last == ':' || last == '\\') return;
  path.push_back('\\');
}

std::string ConfigFileName(const std::string& bbsPath) { return bbsPath + "CONFIG.SL2"; }

std::string BbsPathFromReviv(const std::string& reviv) {
  std::string path = reviv.substr(0, kRevivLength);
  AddBackslash(path);
  return path;
}

bool ConfigSizeAccepted(int64_t bytes) { return bytes == static_cast<int64_t>(kConfigRecordSize); }

bool ConfigVersionAccepted(int16_t configVersion) {
  return configVersion >= kFirstAcceptedConfigVersion;
}

bool LockingWanted(int16_t nodeCount) { return nodeCount > 1; }

std::array<std::string, 2> NodeFileNames(const ConfigRecord& config, const std::string& bbsPath) {
  // The data path is the node file's proper place; the BBS folder serves a BBS that
  // keeps it beside its configuration.
  return {config.dataPath + "NODES.SL2", bbsPath + "NODES.SL2"};
}

int32_t NodeRecordsWanted(int16_t nodeCount) { return int32_t{nodeCount} + 1; }

}  // namespace acctinfo
