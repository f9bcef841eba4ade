// Start-up hooks of the runtime that only the runtime itself and the test fakes call.
#pragma once

namespace acctinfo {

// Forgets the date the program set, the exit handlers, the open mode and the last I/O
// result: the state of a runtime that has just started.
void ResetRuntimeServices();

}  // namespace acctinfo
