// The shared file access's start-up step and its state, one record owned by this module:
// whether region locking is on, the DOS version that region locks need, and the empty
// shared file record that the user file is made from. The start-up step asks DOS for
// its version, turns locking off until the BBS configuration has said how many nodes
// share the files, and prepares that empty record; the BBS files then hand over the
// node count's switch through SetLockingEnabled.
//
// Error rule: nothing here fails; an old DOS is only found out at the first region lock.
#pragma once

#include <cstdint>

#include "sharedio/region_lock.h"
#include "sharedio/shared_file.h"

namespace acctinfo {

struct SharedAccessState {
  // Off at start-up; on for a BBS of more than one node. While it is off every
  // LockRegion call succeeds without asking DOS.
  bool LockingEnabled = false;
  // The DOS version as function 30h gave it at start-up: 3.30 is major 3, minor 30.
  uint8_t dosVersionMajor = 0;
  uint8_t dosVersionMinor = 0;
  // An empty shared file record that a shared file is made from: closed, nothing locked,
  // no record size or data offset, a zeroed header. Prepared at start-up; the user file
  // copies it before naming its file.
  SharedFile SharedFileTemplate;
};

extern SharedAccessState SharedAccess;

// The module's start-up step, before the user file's, which copies the template, and so
// before any open of the configuration can turn locking on.
void StartSharedFileAccess();

// Locking on or off for the rest of the run, as the BBS configuration's node count says.
void SetLockingEnabled(bool enabled);

}  // namespace acctinfo
