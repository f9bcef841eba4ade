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

FakeHostScope::~FakeHostScope() {
  SetExitHandler(nullptr);
  InstallHost(previous);
  Pc() = previousPc;
}

}  // namespace acctinfo
