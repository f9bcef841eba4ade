// The Linux host: the services of host.h as this machine provides them. Each group of
// services is filled in by its own file (files and locks, the terminal, the PC services,
// the process); InstallLinuxHost puts them all in force at the program's start.
#pragma once

#include "platform/host.h"

namespace acctinfo {

void FillLinuxFileServices(HostServices& services);
void FillLinuxTerminalServices(HostServices& services);
void FillLinuxPcServices(HostServices& services);
void FillLinuxProcessServices(HostServices& services, int argc, char** argv);

void InstallLinuxHost(int argc, char** argv);

}  // namespace acctinfo
