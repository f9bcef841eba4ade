// The fake process services and clocks; see fake_process.h.
#include "platform/fake/fake_process.h"

#include <cstdlib>

namespace acctinfo {

namespace {
// Backs the process and clock services with one shared record, gProcess, so that a test can set
// what the program sees and read back what it did. FillFakeProcessServices puts the functions into
// a service table, and the program reaches them through Host(). The clocks read fields of the
// record, and of these Idle moves only the monotonic one. An exit becomes an exception that
// unwinds to the test.
FakeProcess gProcess;

int ParameterCount() { return static_cast<int>(gProcess.parameters.size()); }

std::string Parameter(int n) {
  // Parameters count from 1: n = 1 reads index 0, and 0 or a number past the count gives an empty
  // string.
  if (n < 1 || n > ParameterCount()) return std::string();
  return gProcess.parameters[n - 1];
}

// A process's environment is C strings: a value ends at its first NUL, as getenv gives it.
std::string EnvironmentValue(const std::string& name) {
  auto found = gProcess.environment.find(name);
  return found == gProcess.environment.end() ? std::string() : found->second.c_str();
}

void* Allocate(size_t bytes) {
  if (gProcess.heapExhausted) return nullptr;
  // malloc(0) may answer null, which HeapGet would take for a heap that has run out.
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block != nullptr) gProcess.heapBlocks.insert(block);
  return block;
}

void Release(void* block) {
  // Forgotten before it is freed, or the next reset would free the block a second time.
  gProcess.heapBlocks.erase(block);
  std::free(block);
}

void ExitProcess(int code) {
  gProcess.exitCodes.push_back(code);
  throw FakeProgramExit{code};
}

bool MonotonicNow(int64_t& microseconds) {
  microseconds = gProcess.clockMicroseconds;
  return !gProcess.monotonicFails;
}

bool WallClockNow(HostWallTime& time) {
  time = HostWallTime{gProcess.startSecond, 0};
  return !gProcess.wallClockFails;
}

// The fake has no time zone: the wall clock's seconds are those of `today`.
bool LocalTime(const HostWallTime& time, HostLocalTime& local) {
  // 3725 seconds give 01:02:05; the date stays `today` even when the seconds run past a day.
  const int second = static_cast<int>(time.seconds % 86400);
  local = HostLocalTime{gProcess.today.year, gProcess.today.month, gProcess.today.day,
                        second / 3600, second / 60 % 60, second % 60};
  return !gProcess.localTimeFails;
}

std::string CurrentFolder() { return gProcess.currentFolder; }

void SystemLog(LogSeverity severity, const std::string& line) {
  gProcess.systemLog.push_back((severity == LogSeverity::Error ? "error " : "notice ") + line);
}

void Idle(int milliseconds) {
  gProcess.idles.push_back(milliseconds);
  // Widened before multiplying: 3000000 ms is 3000000000 microseconds, too many for a 32-bit int.
  if (milliseconds > 0) gProcess.clockMicroseconds += int64_t{milliseconds} * 1000;
}
}  // namespace

FakeProcess& TheFakeProcess() { return gProcess; }

void ResetFakeProcess() {
  // Freed first, because the assignment below drops the only list of these blocks.
  for (void* block : gProcess.heapBlocks) std::free(block);
  gProcess = FakeProcess{};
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
