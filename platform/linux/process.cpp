// The process services of the Linux host: the command line as the BBS passed it, the
// environment, the heap, the end of the process, the current folder and the system log.
#include <limits.h>
#include <syslog.h>

#include <cstdlib>
#include <string>

#include "platform/linux/linux_host.h"
#include "platform/linux/signals.h"
#include "platform/linux/syscalls.h"

namespace acctinfo {

namespace {

int gArgumentCount = 0;
char** gArguments = nullptr;

int ParameterCount() { return gArgumentCount > 0 ? gArgumentCount - 1 : 0; }

// Parameter 0 is the program's own name, as argv gives it.
std::string Parameter(int n) {
  if (n < 0 || n >= gArgumentCount || gArguments == nullptr || gArguments[n] == nullptr) {
    return std::string();
  }
  return std::string(gArguments[n]);
}

std::string EnvironmentValue(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value != nullptr ? std::string(value) : std::string();
}

// malloc(0) may give nullptr, which the runtime would take for an exhausted heap.
void* Allocate(size_t bytes) { return std::malloc(bytes > 0 ? bytes : 1); }

void Release(void* block) { std::free(block); }

// exit rather than _exit: the runtime has run its own exit handlers and flushed the
// console, and this lets the C library and any coverage or sanitizer tooling finish.
[[noreturn]] void ExitProcess(int code) { std::exit(code); }

std::string CurrentFolder() {
  char buffer[PATH_MAX];
  return Syscalls().getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

// Under the program's own name, among the user-level messages, as any Debian tool logs.
// syslog(3) sends on a blocking socket: a log daemon that takes nothing would hold the
// node there, so the call is bounded (a blocked send is broken off after a second, and
// glibc's one try on a new connection after another).
void SystemLog(LogSeverity severity, const std::string& line) {
  StartBoundedCall();
  Syscalls().systemLog("acctinfo", LOG_USER, severity == LogSeverity::Error ? LOG_ERR : LOG_NOTICE,
                       line.c_str());
  EndBoundedCall();
}

}  // namespace

void FillLinuxProcessServices(HostServices& services, int argc, char** argv) {
  gArgumentCount = argc;
  gArguments = argv;
  services.parameterCount = ParameterCount;
  services.parameter = Parameter;
  services.environmentValue = EnvironmentValue;
  services.allocate = Allocate;
  services.release = Release;
  services.exitProcess = ExitProcess;
  services.currentFolder = CurrentFolder;
  services.systemLog = SystemLog;
}

}  // namespace acctinfo
