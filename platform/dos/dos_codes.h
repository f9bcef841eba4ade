// The one table that turns a host's error number (an errno) into the DOS code that the
// layers above act on (the codes themselves are dos_vocabulary.h's), and each code's
// meaning in words. The same errno means different things depending on what was being
// done (EACCES is "access denied" for an open but "lock violation" for a lock), so the
// caller names the kind of call.
//
// Error rule: these are pure lookups; they never fail. An errno that the table does not
// name gets the default code of its kind of call.
#pragma once

#include <cstdint>

#include "platform/dos/dos_vocabulary.h"

namespace acctinfo {

enum class ErrnoContext : uint8_t { Open, Read, Write, Lock };

DosCode DosCodeForErrno(int error, ErrnoContext context);

// What a code means, in a few words for the sysop ("access denied"); "error" for a code
// that dos_vocabulary.h does not name.
const char* DosCodeMeaning(DosCode code);

}  // namespace acctinfo
