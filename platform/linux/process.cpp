// The process services of the Linux host: the command line as the BBS passed it, the
// environment, the heap and the end of the process.
#include <cstdlib>
#include <string>

#include "platform/linux/linux_host.h"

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
}

}  // namespace acctinfo
