// The scripted PC services and a fake process (for the DOS date) in force for one test,
// with the multitasker and wait state put back to their start-up values; and the call log
// written out as short strings ("21/2B01", "sti", "ticks") that read like the requests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "multitask/multitasker.h"
#include "multitask/waits.h"
#include "platform/fake/fake_process.h"
#include "platform/runtime.h"
#include "tests/support/fake_pc.h"

namespace acctinfo {

class PcTest : public ::testing::Test {
 protected:
  PcTest() : previous_(Host()), previousPc_(Pc()) {
    ResetFakePc();
    ResetFakeProcess();
    HostServices services{};
    FillFakeProcessServices(services);
    services.hangupRequested = [] { return false; };
    InstallHost(services);
    InstallFakePc();
    StartDosClock();
    SetDate(CalendarDate{1996, 2, 28});
    Multitasking = MultitaskState{};
  }
  ~PcTest() override {
    InstallHost(previous_);
    Pc() = previousPc_;
  }

  // The machine's date and the DOS date both, so that no offset is left over; the clock
  // starts again on the machine's new day.
  static void SetDate(const CalendarDate& date) {
    TheFakeProcess().today = FakeDate{date.year, date.month, date.day};
    StartDosClock();
    SetDosDate(date);
  }

  // The multiplex release works: every release is one INT 2Fh AX = 1680h.
  static void ReleaseAnswersDone() { FakePcAnswerAx(0x2F, 0x1680, FakePcReply{.al = 0x00}); }

  static std::vector<std::string> Trace() {
    std::vector<std::string> trace;
    for (const FakePcCall& call : TheFakePc().calls) {
      char text[16];
      switch (call.kind) {
        case FakePcCallKind::Interrupt:
          std::snprintf(text, sizeof text, "%02X/%04X", call.number, call.given.ax);
          break;
        case FakePcCallKind::TickCount:
          std::snprintf(text, sizeof text, "ticks");
          break;
        case FakePcCallKind::EnableInterrupts:
          std::snprintf(text, sizeof text, "sti");
          break;
      }
      trace.push_back(text);
    }
    return trace;
  }

  // Every scripted answer was taken: the wait read exactly as far as its script goes.
  static bool ScriptUsedUp() {
    for (const FakePcRule& rule : TheFakePc().rules) {
      if (rule.timesLeft > 0) return false;
    }
    return TheFakePc().tickCounts.empty();
  }

 private:
  HostServices previous_;
  PcServices previousPc_;
};

}  // namespace acctinfo
