// The whole fake host of the tests and fuzz targets, with the runtime over it started
// afresh: one FakeHostScope installs the in-memory disk, the scripted terminal and the
// fake process with its clock (platform/fake), each reset for each test, and puts the
// scripted machine of fake_pc.h in place of the PC services, which hands every request it
// does not script to the DOS layer's own answers. A test reaches each fake's state
// through its own accessor (TheFakeDisk(), ...).
#pragma once

#include "platform/dos/dos_machine.h"
#include "platform/fake/fake_disk.h"
#include "platform/fake/fake_process.h"
#include "platform/fake/fake_terminal.h"
#include "platform/host.h"
#include "tests/support/fake_pc.h"

namespace acctinfo {

// Every facet's fake in force for the scope's life, each reset to its empty state, the
// environment holding the drive variables (each drive letter X is the folder /X, so that
// tests may name files in DOS form), the DOS handle table empty, the PC's clocks started
// on the fake clock and the runtime's services as at start-up; the host and the PC
// services that were in force before come back at the end.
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
