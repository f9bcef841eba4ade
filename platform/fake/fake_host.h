// The whole fake host for tests: an in-memory disk, a scripted terminal, a fake process
// with its clock, all installed by one FakeHostScope and reset for each test, together
// with a scripted machine in place of the PC services (fake_pc.h), which hands every
// request it does not script to the DOS layer's own answers. A test reaches each fake's
// state through its own accessor (TheFakeDisk(), ...).
#pragma once

#include "platform/fake/fake_disk.h"
#include "platform/dos/dos_machine.h"
#include "platform/fake/fake_process.h"
#include "platform/host.h"

namespace acctinfo {

// Terminal and PC facets: their records live in fake_terminal.h and fake_pc.h.
void FillFakeTerminalServices(HostServices& services);
void ResetFakeTerminal();
void InstallFakePc();
void ResetFakePc();

// Every facet's fake in force for the scope's life, each reset to its empty state, the
// DOS handle table empty and the PC's clocks started on the fake clock; the host and the
// PC services that were in force before come back at the end.
struct FakeHostScope {
  FakeHostScope();
  ~FakeHostScope();
  FakeHostScope(const FakeHostScope&) = delete;
  FakeHostScope& operator=(const FakeHostScope&) = delete;
  HostServices previous;
  PcServices previousPc;
};

// Runs body and returns the exit code it ended the program with, or -1 when it returned.
template <typename Body>
int RunUntilExit(Body&& body) {
  try {
    body();
  } catch (const FakeProgramExit& exit) {
    return exit.code;
  }
  return -1;
}

}  // namespace acctinfo
