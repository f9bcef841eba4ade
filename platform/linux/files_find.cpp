// The DOS directory search (find first) for one name, with its attribute mask. On Linux
// a name beginning with a dot is the hidden file; directories and hidden entries are
// found only when the mask asks for them, and what is neither a file nor a directory
// (devices, sockets, FIFOs) never: those are not files a BBS keeps its data in.
#include <cerrno>

#include "platform/linux/dos_paths.h"
#include "platform/dos/dos_codes.h"
#include "platform/linux/files_internal.h"
#include "platform/linux/syscalls.h"

namespace acctinfo {

namespace {

bool IsHiddenName(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return !base.empty() && base[0] == '.' && base != "." && base != "..";
}

}  // namespace

HostFoundFile LinuxFindFirst(const std::string& dosName, uint8_t attributeMask) {
  HostPath mapped = MapDosName(dosName);
  if (mapped.code != 0) return {mapped.code, 0};
  // The mapping has mostly looked the name up already: it is not asked twice.
  if (mapped.last == LastPart::Missing) return {kFileNotFound, 0};
  // stat, never open: looking at a FIFO must not wait for its writer.
  struct stat status = mapped.status;
  if (mapped.last != LastPart::Found && Syscalls().stat(mapped.path.c_str(), &status) != 0) {
    DosCode code = DosCodeForErrno(errno, ErrnoContext::Open);
    return {code == kPathNotFound ? kPathNotFound : kFileNotFound, 0};
  }
  bool directory = S_ISDIR(status.st_mode);
  if (!directory && !S_ISREG(status.st_mode)) return {kFileNotFound, 0};
  // As in DOS, every special attribute of the entry must be in the mask; read-only and
  // archive never keep an entry out.
  uint8_t special = directory ? kAttrDirectory : 0;
  if (IsHiddenName(mapped.path)) special |= kAttrHidden;
  if ((special & ~attributeMask) != 0) return {kFileNotFound, 0};
  // DOS gives a directory the size 0, not the size of its listing.
  return {0, directory ? 0 : static_cast<int64_t>(status.st_size)};
}

}  // namespace acctinfo
