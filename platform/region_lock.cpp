// DOS function 5Ch, the region lock that nodes of a multinode BBS use to keep each other
// out of a shared file's header while they read it.
#include "platform/runtime.h"

namespace acctinfo {

DosCode DosLockRegion(uint8_t operation, const RecordFile& file, uint32_t offset,
                      uint32_t length) {
  // A closed file variable still holds its last handle number, which may by now belong
  // to another file: DOS would refuse the stale handle, and so does this.
  if (!file.isOpen) return kInvalidHandle;
  return Host().lockRegion(operation, file.handle, offset, length);
}

}  // namespace acctinfo
