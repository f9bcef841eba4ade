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

// DOS and the BIOS share one midnight flag, and DOS moves its date on only when it reads
// the flag itself. Each flag that the BIOS tick service handed to the program is a day
// change that the DOS date does not make (the program makes it in DOS's place); the date
// service subtracts them from the machine's date.
int DayChangesTakenFromDos();

}  // namespace acctinfo
