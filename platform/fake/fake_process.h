// A fake of the process services: the command line, the environment, today's date, a
// heap that can be told to run out, and an end of the program that throws
// FakeProgramExit instead of leaving the test.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/host.h"

namespace acctinfo {

// Thrown by the fake exitProcess; carries the code the program would return to the BBS.
struct FakeProgramExit {
  int code;
};

struct FakeProcess {
  std::vector<std::string> parameters;  // parameter 1 first
  std::map<std::string, std::string> environment;
  CalendarDate today{1996, 2, 28};
  bool heapExhausted = false;
  std::vector<int> exitCodes;  // every exitProcess call
};

FakeProcess& TheFakeProcess();
void ResetFakeProcess();
void FillFakeProcessServices(HostServices& services);

}  // namespace acctinfo
