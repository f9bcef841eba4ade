// The whole fake host for tests: an in-memory disk, a scripted terminal, scripted PC
// services and a fake process, all installed by one FakeHostScope and reset for each
// test. A test reaches each fake's state through its own accessor (TheFakeDisk(), ...).
#pragma once

#include "platform/fake/fake_disk.h"
#include "platform/fake/fake_process.h"
#include "platform/host.h"

namespace acctinfo {

// Terminal and PC facets: their records live in fake_terminal.h and fake_pc.h.
void FillFakeTerminalServices(HostServices& services);
void ResetFakeTerminal();
void FillFakePcServices(HostServices& services);
void ResetFakePc();

// Every facet's fake in force for the scope's life, each reset to its empty state; the
// host that was in force before comes back at the end.
struct FakeHostScope {
  FakeHostScope();
  ~FakeHostScope();
  FakeHostScope(const FakeHostScope&) = delete;
  FakeHostScope& operator=(const FakeHostScope&) = delete;
  HostServices previous;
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
