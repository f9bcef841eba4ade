// The Linux host: the calls of host.h as this machine provides them. Each group of calls
// is filled in by its own file (files and folders, the terminal, the clocks, the
// process); InstallLinuxHost puts them all in force at the program's start.
#pragma once

#include "platform/host.h"

namespace acctinfo {

void FillLinuxFileServices(HostServices& services);
void FillLinuxTerminalServices(HostServices& services);
// The clocks, and the idle pause, which watches the terminal for a hang-up.
void FillLinuxClockServices(HostServices& services);
void FillLinuxProcessServices(HostServices& services, int argc, char** argv);

void InstallLinuxHost(int argc, char** argv);

// Sleeps up to the time given in one poll, which a hang-up signal or a line that drops
// ends early; typed keys do not. What ended it is for the hang-up check to judge.
void PauseWatchingForHangup(int timeoutMilliseconds);

}  // namespace acctinfo
