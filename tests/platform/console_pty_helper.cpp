// A tiny program that the terminal tests start in a pseudo-terminal or between pipes:
// it puts the Linux terminal services in force, reads or writes as told, and reports
// what it saw on standard output (directly, so the report also gets out after a
// hang-up, when the services themselves no longer write).
//
//   console_pty_helper read <count> <timeoutMs>   count reads, one report line each:
//       "BYTE xx", "TIMEOUT" or "CLOSED". Exit 1 when a hang-up signal was seen,
//       3 when the input closed without one, 0 otherwise.
//   console_pty_helper hang                        one read, then never ends by itself
//       (a stuck program); only the watchdog or a second signal can end it.
//   console_pty_helper write                       writes to standard output until the
//       services say the caller is gone; exit 0 when they did, 2 when they never did.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host.h"
#include "platform/linux/linux_host.h"

namespace {

using acctinfo::HostServices;
using acctinfo::InputResult;
using acctinfo::InputStatus;

void Report(const std::string& line) {
  const std::string text = line + "\n";
  (void)::write(STDOUT_FILENO, text.data(), text.size());
}

std::string Describe(const InputResult& result) {
  switch (result.status) {
    case InputStatus::Byte: {
      char hex[16];
      std::snprintf(hex, sizeof hex, "BYTE %02x", result.byte);
      return hex;
    }
    case InputStatus::Timeout: return "TIMEOUT";
    case InputStatus::Closed: return "CLOSED";
  }
  return "?";
}

int RunReads(HostServices& services, int count, int timeoutMs) {
  bool closed = false;
  for (int i = 0; i < count; ++i) {
    const InputResult result = services.readInput(timeoutMs);
    closed = closed || result.status == InputStatus::Closed;
    Report(Describe(result));
  }
  services.restoreTerminal();
  if (services.hangupRequested()) return 1;
  return closed ? 3 : 0;
}

int RunHang(HostServices& services) {
  Report(Describe(services.readInput(-1)));
  for (;;) pause();
}

int RunWrites(HostServices& services) {
  const std::string block(4096, 'x');
  for (int i = 0; i < 4096; ++i) {
    if (!services.writeOutput(block.data(), block.size())) {
      std::fprintf(stderr, "writeOutput false after %d blocks\n", i);
      return 0;
    }
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  HostServices services{};
  acctinfo::FillLinuxTerminalServices(services);
  services.startTerminal();
  const std::string mode = argv[1];
  if (mode == "write") return RunWrites(services);
  Report("READY");
  if (mode == "hang") return RunHang(services);
  if (mode == "read" && argc == 4) return RunReads(services, std::atoi(argv[2]), std::atoi(argv[3]));
  return 64;
}
