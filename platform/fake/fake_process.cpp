// The fake process services and clocks; see fake_process.h.
#include "platform/fake/fake_process.h"

#include <cstdlib>

#include "platform/dos/dos_names.h"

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

void* Allocate(size_t bytes) {
  if (gProcess.heapExhausted) return nullptr;
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void Release(void* block) { std::free(block); }

void ExitProcess(int code) {
  gProcess.exitCodes.push_back(code);
  throw FakeProgramExit{code};
}

bool MonotonicNow(int64_t& microseconds) {
  microseconds = gProcess.clockMicroseconds;
  return true;
}

bool WallClockNow(HostWallTime& time) {
  time = HostWallTime{0, 0};
  return true;
}

// The fake has no time zone: the wall clock's start is midnight of `today`.
bool LocalTime(const HostWallTime&, HostLocalTime& local) {
  local = HostLocalTime{gProcess.today.year, gProcess.today.month, gProcess.today.day, 0, 0, 0};
  return true;
}

std::string CurrentFolder() { return gProcess.currentFolder; }

void SystemLog(LogSeverity severity, const std::string& line) {
  gProcess.systemLog.push_back((severity == LogSeverity::Error ? "error " : "notice ") + line);
}

void Idle(int milliseconds) {
  gProcess.idles.push_back(milliseconds);
  if (milliseconds > 0) gProcess.clockMicroseconds += int64_t{milliseconds} * 1000;
}
}  // namespace

FakeProcess& TheFakeProcess() { return gProcess; }

void ResetFakeProcess() {
  gProcess = FakeProcess{};
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    gProcess.environment[DriveVariableName(letter)] = std::string("/") + letter;
  }
}

void FillFakeProcessServices(HostServices& services) {
  services.parameterCount = ParameterCount;
  services.parameter = Parameter;
  services.environmentValue = EnvironmentValue;
  services.allocate = Allocate;
  services.release = Release;
  services.exitProcess = ExitProcess;
  services.monotonicNow = MonotonicNow;
  services.wallClockNow = WallClockNow;
  services.localTime = LocalTime;
  services.idle = Idle;
  services.currentFolder = CurrentFolder;
  services.systemLog = SystemLog;
}

}  // namespace acctinfo
