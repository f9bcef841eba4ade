// The end of the program: exit handlers run newest first and each hands on to the one
// it replaced, also when one of them ends the program again; the runtime-error line
// names the operation and the file; the terminal is restored before the process ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake_terminal.h"
#include "platform/runtime.h"
#include "tests/support/fake_host.h"

namespace acctinfo {
namespace {

std::vector<std::string> gRan;
ExitHandler gSavedByFirst = nullptr;
ExitHandler gSavedBySecond = nullptr;
ExitHandler gSavedByThird = nullptr;

void FirstHandler() {
  SetExitHandler(gSavedByFirst);
  gRan.push_back("first");
}
void SecondHandler() {
  SetExitHandler(gSavedBySecond);
  gRan.push_back("second");
}
void ThirdHandlerThatFails() {
  SetExitHandler(gSavedByThird);
  gRan.push_back("third");
  EndProgram(2);  // as a failed transfer while a file is closed would
}

void InstallChain(ExitHandler third) {
  gRan.clear();
  gSavedByFirst = CurrentExitHandler();
  SetExitHandler(FirstHandler);
  gSavedBySecond = CurrentExitHandler();
  SetExitHandler(SecondHandler);
  gSavedByThird = CurrentExitHandler();
  SetExitHandler(third);
}

TEST(ProgramEnd, HandlersRunNewestFirstThenTheTerminalIsRestored) {
  FakeHostScope fakes;
  InstallChain(ThirdHandlerThatFails);
  SetExitHandler(gSavedByThird);  // only the first two
  EXPECT_EQ(RunUntilExit([] { EndProgram(0); }), 0);
  EXPECT_EQ(gRan, (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(FakeTerminalLog("restore").size(), 1u);
  EXPECT_EQ(CurrentExitHandler(), nullptr);
}

TEST(ProgramEnd, HandlerThatEndsTheProgramLetsTheRestRunWithItsCode) {
  FakeHostScope fakes;
  InstallChain(ThirdHandlerThatFails);
  EXPECT_EQ(RunUntilExit([] { EndProgram(0); }), 2);
  EXPECT_EQ(gRan, (std::vector<std::string>{"third", "second", "first"}));
}

TEST(ProgramEnd, RuntimeErrorLineNamesOperationAndFile) {
  struct Case {
    DosCode code;
    const char* operation;
    const char* file;
    const char* line;
  };
  const Case cases[] = {
      {2, "open", "CONFIG.SL2", "Runtime error 002 at open of CONFIG.SL2.\r\n"},
      {100, "read", "C:\\BBS\\NODE1\\CONFIG.SL2",
       "Runtime error 100 at read of C:\\BBS\\NODE1\\CONFIG.SL2.\r\n"},
      {3, "open", "X:\\MSG\\ACCTINFO.MES", "Runtime error 003 at open of X:\\MSG\\ACCTINFO.MES.\r\n"},
  };
  for (const Case& c : cases) {
    FakeHostScope fakes;
    TheFakeTerminal().outputIsTerminal = false;  // plain text, no colour sequences
    ConsoleUseBiosOutput(ConsoleRendering::PlainText);
    EXPECT_EQ(RunUntilExit([&] { StopOnIoError(c.code, c.operation, c.file); }), c.code);
    EXPECT_EQ(TheFakeTerminal().output, c.line);
  }
}

TEST(ProgramEnd, SuccessfulOperationDoesNotStop) {
  FakeHostScope fakes;
  EXPECT_EQ(RunUntilExit([] { StopOnIoError(0, "open", "X"); }), -1);
}

TEST(ProgramEnd, HeapThatCannotSupplyABlockStopsWith203) {
  FakeHostScope fakes;
  ConsoleUseBiosOutput(ConsoleRendering::PlainText);
  TheFakeProcess().heapExhausted = true;
  EXPECT_EQ(RunUntilExit([] { HeapGet(70000); }), 203);
  EXPECT_NE(TheFakeTerminal().output.find("Runtime error 203 at "), std::string::npos);
}

TEST(DosDate, SetDateIsKeptInTheProcessAndMovesWithTheMachine) {
  FakeHostScope fakes;
  TheFakeProcess().today = FakeDate{1996, 2, 28};
  SetDosDate(CalendarDate{1996, 3, 1});
  TheFakeProcess().clockMicroseconds += int64_t{86400} * 1000000;  // the machine's day goes on
  const CalendarDate date = GetDosDate();
  EXPECT_EQ(date.year, 1996);
  EXPECT_EQ(date.month, 3);
  EXPECT_EQ(date.day, 2);
}

TEST(DosDate, DateThatDosWouldRefuseLeavesTheDate) {
  FakeHostScope fakes;
  TheFakeProcess().today = FakeDate{1995, 4, 30};
  for (CalendarDate refused : {CalendarDate{1995, 2, 29}, CalendarDate{1995, 13, 1},
                               CalendarDate{1995, 4, 31}, CalendarDate{1979, 1, 1}}) {
    SetDosDate(refused);
    EXPECT_EQ(GetDosDate().day, 30);
    EXPECT_EQ(GetDosDate().month, 4);
  }
}

}  // namespace
}  // namespace acctinfo
