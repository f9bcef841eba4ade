// How a failed Linux call becomes the DOS error code that the layers above expect. The
// same errno means different things depending on what was being done (EACCES is "access
// denied" for an open but "lock violation" for a lock), so the caller names the kind of
// call.
//
// Error rule: these are pure lookups; they never fail. An errno that the table does not
// name gets the default code of its kind of call.
#pragma once

#include "platform/host.h"

namespace acctinfo {

enum class ErrnoContext : uint8_t { Open, Read, Write, Lock };

DosCode DosCodeForErrno(int error, ErrnoContext context);

// A write that meets one of these has run out of room: it is reported as a short write
// (fewer bytes than asked, code 0), which the runtime turns into its "short write" code.
bool ErrnoMeansDiskFull(int error);

// The file system keeps no locks at all (or the kernel knows no open-file-description
// locks): no peer can hold one either.
bool ErrnoMeansNoLocking(int error);

}  // namespace acctinfo
