// A scripted machine in place of the PC services (Pc(), dos_machine.h), for the tests of
// the multitasker and wait code: interrupt requests answered from a table of rules,
// tick-count readings taken from a queue, and a log of every call with the registers it
// was given and gave back. A request that no rule answers is handed to the DOS layer's
// own answers, over the fake clock: a plain DOS 7.10 machine. With machineClocks the
// DOS layer's clocks answer the tick-count readings too, once the script has run dry,
// and a release sleeps through the changes a wait says it needs, as on the Linux host:
// every wait method then runs on the fake clock alone.
//
// Error rule: a script that runs dry (no tick-count reading left, without machineClocks)
// or a run of more calls than callLimit throws FakePcRunaway, so that a wait which would
// never end fails its test instead of hanging it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <vector>

#include "platform/dos/dos_machine.h"

namespace acctinfo {

// The registers a rule puts in place of those the program passed; AL alone keeps AH.
struct FakePcReply {
  std::optional<uint8_t> al = std::nullopt;
  std::optional<uint16_t> ax = std::nullopt, bx = std::nullopt, cx = std::nullopt,
                          dx = std::nullopt;
};

// Answers the requests of interrupt `number` whose (AX & axMask) equals `ax`.
struct FakePcRule {
  uint8_t number;
  uint16_t ax;
  uint16_t axMask;  // 0xFF00: by function (AH); 0xFFFF: by the whole AX; 0: any request
  FakePcReply reply;
  int timesLeft;  // -1 answers every request; otherwise the rule is spent at 0
};

enum class FakePcCallKind : uint8_t { Interrupt, TickCount, EnableInterrupts };

struct FakePcCall {
  FakePcCallKind kind;
  uint8_t number = 0;    // the interrupt
  PcRegisters given;     // as the program passed them
  PcRegisters answered;  // as they came back
  uint32_t tickCount = 0;
};

struct FakePcRunaway {
  size_t calls;  // calls made when the fake gave up
};

struct FakePc {
  std::vector<FakePcRule> rules;    // the first matching rule that is not spent answers
  std::deque<uint32_t> tickCounts;  // answers of readTickCount, in turn
  std::vector<FakePcCall> calls;
  size_t callLimit = 100000;
  bool machineClocks = false;
};

FakePc& TheFakePc();
void ResetFakePc();
void InstallFakePc();  // the scripted machine in force in Pc()

// Rules by function (AH) or by the whole AX; times -1 answers every such request.
void FakePcAnswerFunction(uint8_t number, uint8_t ah, FakePcReply reply, int times = -1);
void FakePcAnswerAx(uint8_t number, uint16_t ax, FakePcReply reply, int times = -1);

// INT 1Ah AH = 00h readings in turn: the midnight flag in AL and the low word in DX
// (the high word in CX stays 0).
struct FakeBiosClockReading {
  uint8_t flag;
  uint16_t low;
};
void FakePcScriptBiosClock(std::initializer_list<FakeBiosClockReading> readings);
// DOS function 2Ch readings in turn: the hundredths in DL.
void FakePcScriptHundredths(std::initializer_list<uint8_t> hundredths);
void FakePcScriptTickCounts(std::initializer_list<uint32_t> counts);

// The interrupt requests in the log, in order; `number` 0 gives the whole log.
std::vector<FakePcCall> FakePcInterrupts(uint8_t number);
// How many logged requests of that interrupt had (AX & axMask) equal to ax.
size_t FakePcCount(uint8_t number, uint16_t ax, uint16_t axMask = 0xFFFF);
size_t FakePcCountOf(FakePcCallKind kind);

}  // namespace acctinfo
