// A fake of the process services and the clocks: the command line, the environment, a
// heap that can be told to run out, an end of the program that throws FakeProgramExit
// instead of leaving the test, and clocks that start at a chosen local time, can be told
// to fail, and move only when the program idles or a test moves them.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/host.h"

namespace acctinfo {

// A day of the local calendar.
struct FakeDate {
  int year;   // e.g. 1996
  int month;  // 1 to 12
  int day;    // 1 to 31
};

// Thrown by the fake exitProcess; carries the code the program would return to the BBS.
struct FakeProgramExit {
  int code;
};

struct FakeProcess {
  std::vector<std::string> parameters;  // parameter 1 first
  std::map<std::string, std::string> environment;  // empty after a reset
  // Every allocation fails, as malloc's does under an address-space limit (ulimit -v).
  bool heapExhausted = false;
  // The heap's blocks not yet released: the end of the fake process (its reset) frees
  // them, as the end of a real one does after a stop in the middle of a piece of work.
  std::set<void*> heapBlocks;
  std::vector<int> exitCodes;  // every exitProcess call
  // The local calendar: the clock starts `startSecond` seconds after midnight of `today`,
  // read when the program first asks for a date or a clock.
  FakeDate today{1996, 2, 28};
  int startSecond = 0;                  // 0 to 86399
  int64_t clockMicroseconds = 0;        // the monotonic clock
  std::vector<int> idles;               // every idle pause, in milliseconds
  // Clocks that cannot be read: their calls answer false, as a failed clock_gettime
  // (which the Linux tests make through the system-call table) or a time that
  // localtime_r cannot convert does.
  bool monotonicFails = false, wallClockFails = false, localTimeFails = false;
  std::string currentFolder = "/node";
  // Every line sent to the system log, after "error " or "notice " for its severity.
  std::vector<std::string> systemLog;
};

FakeProcess& TheFakeProcess();
void ResetFakeProcess();
void FillFakeProcessServices(HostServices& services);

}  // namespace acctinfo
