// Puts the Linux host in force: every group of calls filled in, then installed.
#include "platform/linux/linux_host.h"

namespace acctinfo {

void InstallLinuxHost(int argc, char** argv) {
  HostServices services{};
  FillLinuxFileServices(services);
  FillLinuxTerminalServices(services);
  FillLinuxClockServices(services);
  FillLinuxProcessServices(services, argc, argv);
  InstallHost(services);
}

}  // namespace acctinfo
