// The scripted PC services; see fake_pc.h.
#include "tests/support/fake_pc.h"

namespace acctinfo {

namespace {
// Every service call and every script helper works on this one shared object. A request passes the
// call limit check, takes its answer from the script or from the DOS layer, and is then logged, so
// the counting functions at the end simply read the log. Scripts have to be added after
// ResetFakePc, which drops rules, queued readings and log together.
FakePc gPc;

void CountCall() {
  // Each service logs one entry per completed call, so the log's size serves as the call counter.
  if (gPc.calls.size() >= gPc.callLimit) throw FakePcRunaway{gPc.calls.size()};
}

void Apply(const FakePcReply& reply, PcRegisters& registers) {
  if (reply.ax) registers.ax = *reply.ax;
  // AL goes in after AX, so a reply that sets both takes AH from `ax` and AL from `al`.
  if (reply.al) registers.ax = MakeWord(HighByte(registers.ax), *reply.al);
  if (reply.bx) registers.bx = *reply.bx;
  if (reply.cx) registers.cx = *reply.cx;
  if (reply.dx) registers.dx = *reply.dx;
}

FakePcRule* MatchingRule(uint8_t number, const PcRegisters& registers) {
  for (FakePcRule& rule : gPc.rules) {
    // A count of -1 never equals 0, so such a rule is never spent and hides later rules for the
    // same requests.
    if (rule.timesLeft == 0 || rule.number != number) continue;
    if ((registers.ax & rule.axMask) == rule.ax) return &rule;
  }
  return nullptr;
}

void Interrupt(uint8_t number, PcRegisters& registers) {
  CountCall();
  // The registers are copied before the answer overwrites them; `answered` is only a placeholder
  // until the request returns.
  FakePcCall call{FakePcCallKind::Interrupt, number, registers, registers, 0};
  if (FakePcRule* rule = MatchingRule(number, registers)) {
    Apply(rule->reply, registers);
    if (rule->timesLeft > 0) --rule->timesLeft;
  } else {
    DosInterrupt(number, registers);
  }
  call.answered = registers;
  gPc.calls.push_back(call);
}

uint32_t ReadTickCount() {
  CountCall();
  uint32_t count = 0;
  if (!gPc.tickCounts.empty()) {
    count = gPc.tickCounts.front();
    gPc.tickCounts.pop_front();
  } else if (gPc.machineClocks) {
    count = DosReadTickCount();
  } else {
    // Thrown before the logging below, so the failed reading is not counted by FakePcCountOf.
    throw FakePcRunaway{gPc.calls.size()};
  }
  gPc.calls.push_back(FakePcCall{FakePcCallKind::TickCount, 0, {}, {}, count});
  return count;
}

void EnableInterrupts() {
  CountCall();
  gPc.calls.push_back(FakePcCall{FakePcCallKind::EnableInterrupts, 0, {}, {}, 0});
}
}  // namespace

FakePc& TheFakePc() { return gPc; }
void ResetFakePc() { gPc = FakePc{}; }

// What a wait expects is no request of the PC: the scripted machine takes no note of it,
// and a release it hands on sleeps through one change only, unless the machine's clocks
// are in force.
void InstallFakePc() {
  // The services read gPc at each call, so a later reset or a change of machineClocks takes effect
  // without installing again.
  Pc() = PcServices{Interrupt, ReadTickCount, EnableInterrupts, [](int32_t changes) {
                      if (gPc.machineClocks) DosExpectClockChanges(changes);
                    }};
}

void FakePcAnswerFunction(uint8_t number, uint8_t ah, FakePcReply reply, int times) {
  // For example, `ah` 0x2C is stored as 0x2C00, and the mask lets any AL from 0x00 to 0xFF match.
  gPc.rules.push_back(FakePcRule{number, MakeWord(ah, 0), 0xFF00, reply, times});
}

void FakePcAnswerAx(uint8_t number, uint16_t ax, FakePcReply reply, int times) {
  gPc.rules.push_back(FakePcRule{number, ax, 0xFFFF, reply, times});
}

void FakePcScriptBiosClock(std::initializer_list<FakeBiosClockReading> readings) {
  for (const FakeBiosClockReading& reading : readings) {
    FakePcReply reply;
    reply.al = reading.flag;
    reply.cx = 0;
    reply.dx = reading.low;
    // One single-use rule per reading: as each is spent, the search moves on to the next, which
    // keeps the readings in order.
    FakePcAnswerFunction(0x1A, 0x00, reply, 1);
  }
}

void FakePcScriptHundredths(std::initializer_list<uint8_t> hundredths) {
  for (uint8_t value : hundredths) {
    FakePcReply reply;
    reply.dx = value;  // DH, the seconds, stays 0
    FakePcAnswerFunction(0x21, 0x2C, reply, 1);
  }
}

void FakePcScriptTickCounts(std::initializer_list<uint32_t> counts) {
  gPc.tickCounts.insert(gPc.tickCounts.end(), counts.begin(), counts.end());
}

std::vector<FakePcCall> FakePcInterrupts(uint8_t number) {
  std::vector<FakePcCall> found;
  for (const FakePcCall& call : gPc.calls) {
    if (call.kind == FakePcCallKind::Interrupt && (number == 0 || call.number == number)) {
      found.push_back(call);
    }
  }
  return found;
}

size_t FakePcCount(uint8_t number, uint16_t ax, uint16_t axMask) {
  size_t count = 0;
  for (const FakePcCall& call : FakePcInterrupts(number)) {
    // Compares the AX passed in, not the one answered; a bit of `ax` outside the mask would make
    // the count 0.
    if ((call.given.ax & axMask) == ax) ++count;
  }
  return count;
}

size_t FakePcCountOf(FakePcCallKind kind) {
  size_t count = 0;
  for (const FakePcCall& call : gPc.calls) {
    if (call.kind == kind) ++count;
  }
  return count;
}

}  // namespace acctinfo
