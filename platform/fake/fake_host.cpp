// Installs every fake facet; see fake_host.h.
#include "platform/fake/fake_host.h"

#include "platform/console_internal.h"
#include "platform/dos/dos_files.h"
#include "platform/runtime.h"
#include "platform/runtime_internal.h"

namespace acctinfo {

FakeHostScope::FakeHostScope() : previous(Host()), previousPc(Pc()) {
  ResetFakeDisk();
  ResetFakeProcess();
  ResetFakeTerminal();
  ResetFakePc();
  HostServices services{};
  FillFakeDiskServices(services);
  FillFakeProcessServices(services);
  FillFakeTerminalServices(services);
  InstallHost(services);
  InstallFakePc();
  ResetDosFiles();
  StartDosClock();
  ResetConsoleState();
  ResetRuntimeServices();
}

// The fakes' state goes with the scope, so that a run leaves nothing behind for the next
// (a fuzz run's allocations are then all freed by the run itself).
FakeHostScope::~FakeHostScope() {
  ResetFakeDisk();
  ResetFakeProcess();
  ResetFakeTerminal();
  ResetFakePc();
  SetExitHandler(nullptr);
  InstallHost(previous);
  Pc() = previousPc;
}

}  // namespace acctinfo
