// Start-up hooks of the runtime that only the runtime itself and the test fakes call, and
// the look at a hang-up that its file operations share.
#pragma once

#include "platform/dos/dos_vocabulary.h"

namespace acctinfo {

// Forgets the date the program set, the exit handlers, the open mode, the last I/O
// result and whether a stop was traced: the state of a runtime that has just started.
void ResetRuntimeServices();
void ResetStopTrace();
void ForgetSetDate();

// A file operation that failed because a hang-up interrupted it ends the program on the
// hang-up road; any other code is answered as it is.
DosCode EndIfHungUp(DosCode code);

}  // namespace acctinfo
