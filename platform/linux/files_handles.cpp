// The table of DOS handles that the Linux file services hand out. Handles are small
// numbers from 5 up; a closed handle's number is given out again, lowest first, as DOS
// does.
#include <cstddef>

#include "platform/linux/files_internal.h"

namespace acctinfo {

namespace {

constexpr size_t kMaxHandles = 0x10000 - kFirstFileHandle;

std::vector<OpenHandle>& HandleTable() {
  static std::vector<OpenHandle> table;
  return table;
}

}  // namespace

OpenHandle* FindOpenHandle(uint16_t handle) {
  std::vector<OpenHandle>& table = HandleTable();
  if (handle < kFirstFileHandle) return nullptr;
  size_t index = handle - kFirstFileHandle;
  if (index >= table.size() || !table[index].inUse) return nullptr;
  return &table[index];
}

uint16_t AddOpenHandle(int fd, int guardFd, FileAccess access, const FileSystemRules& rules) {
  std::vector<OpenHandle>& table = HandleTable();
  size_t index = 0;
  while (index < table.size() && table[index].inUse) ++index;
  if (index == table.size()) {
    if (table.size() >= kMaxHandles) return 0;
    table.emplace_back();
  }
  OpenHandle& entry = table[index];
  entry.inUse = true;
  entry.fd = fd;
  entry.guardFd = guardFd;
  entry.access = access;
  entry.rules = rules;
  entry.flockWorks = true;
  entry.regions.clear();
  return static_cast<uint16_t>(index + kFirstFileHandle);
}

void RemoveOpenHandle(uint16_t handle) {
  if (OpenHandle* entry = FindOpenHandle(handle)) *entry = OpenHandle{};
}

}  // namespace acctinfo
