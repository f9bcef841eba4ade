// Installs every fake facet and starts the runtime over them; see fake_host.h.
#include "tests/support/fake_host.h"

#include <map>
#include <string>
#include <utility>

#include "platform/console_internal.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_names.h"
#include "platform/runtime.h"
#include "platform/runtime_internal.h"

namespace acctinfo {

namespace {
// The fake process reset, its environment then holding the drive variables alone. They
// are made once, and the environment is brought back to them entry by entry: a fuzz run
// installs the fakes for every input, and most inputs change one variable or none.
void ResetFakeProcessWithDrives() {
  static const std::map<std::string, std::string> kDrives = [] {
    std::map<std::string, std::string> drives;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      drives[DriveVariableName(letter)] = std::string("/") + letter;
    }
    return drives;
  }();
  std::map<std::string, std::string> environment = std::move(TheFakeProcess().environment);
  ResetFakeProcess();
  for (auto entry = environment.begin(); entry != environment.end();) {
    auto drive = kDrives.find(entry->first);
    if (drive == kDrives.end()) {
      entry = environment.erase(entry);
      continue;
    }
    if (entry->second != drive->second) entry->second = drive->second;
    ++entry;
  }
  if (environment.size() != kDrives.size()) {
    for (const auto& [name, value] : kDrives) environment.try_emplace(name, value);
  }
  TheFakeProcess().environment = std::move(environment);
}
}  // namespace

FakeHostScope::FakeHostScope() : previous(Host()), previousPc(Pc()) {
  ResetFakeDisk();
  ResetFakeProcessWithDrives();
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
  ResetFakeProcessWithDrives();
  ResetFakeTerminal();
  ResetFakePc();
  SetExitHandler(nullptr);
  InstallHost(previous);
  Pc() = previousPc;
}

}  // namespace acctinfo
