// The fake process services; see fake_process.h.
#include "platform/fake/fake_process.h"

#include <cstdlib>

namespace acctinfo {

namespace {
FakeProcess gProcess;

int ParameterCount() { return static_cast<int>(gProcess.parameters.size()); }

std::string Parameter(int n) {
  if (n < 1 || n > ParameterCount()) return std::string();
  return gProcess.parameters[n - 1];
}

std::string EnvironmentValue(const std::string& name) {
  auto found = gProcess.environment.find(name);
  return found == gProcess.environment.end() ? std::string() : found->second;
}

CalendarDate Today() { return gProcess.today; }

void* Allocate(size_t bytes) {
  if (gProcess.heapExhausted) return nullptr;
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void Release(void* block) { std::free(block); }

void ExitProcess(int code) {
  gProcess.exitCodes.push_back(code);
  throw FakeProgramExit{code};
}
}  // namespace

FakeProcess& TheFakeProcess() { return gProcess; }
void ResetFakeProcess() { gProcess = FakeProcess{}; }

void FillFakeProcessServices(HostServices& services) {
  services.parameterCount = ParameterCount;
  services.parameter = Parameter;
  services.environmentValue = EnvironmentValue;
  services.today = Today;
  services.allocate = Allocate;
  services.release = Release;
  services.exitProcess = ExitProcess;
}

}  // namespace acctinfo
