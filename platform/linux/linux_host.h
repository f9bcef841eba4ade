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

// The DOS date, from the same clock as the BIOS tick count and its midnight flag, so that
// the two never disagree. DOS and the BIOS share one midnight flag, and DOS moves its
// date on only when it reads the flag itself: each flag that the BIOS tick service
// handed to the program is a day change that the DOS date does not make (the program
// makes it in DOS's place).
CalendarDate LinuxDosDate();

// Sleeps up to the time given in one poll, which a hang-up signal or a line that drops
// ends early; typed keys do not. What ended it is for the hang-up check to judge.
void PauseWatchingForHangup(int timeoutMilliseconds);

}  // namespace acctinfo
