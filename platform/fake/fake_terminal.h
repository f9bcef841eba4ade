// A scripted fake of the caller's terminal: every byte written is captured, the bytes
// the caller types come from a script (each after a delay in fake milliseconds, and the
// line optionally closed after the last), the line can drop at a chosen moment, and
// each call is logged so that a test can see what came in which order.
//
// Error rule: a read that would wait for ever on a script that has run dry answers
// Closed, as a caller who is gone would, so that a test cannot hang.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace acctinfo {

struct FakeKeystroke {
  uint8_t byte;
  int delayMilliseconds;  // after the previous byte was taken (or the script began)
};

struct FakeTerminal {
  std::string output;                 // every byte written, in order
  std::deque<FakeKeystroke> input;    // bytes still to arrive
  // The input ends once the script is spent, as a pipe's does when its writer closes
  // after the bytes.
  bool closedAfterInput = false;
  bool outputIsTerminal = true;
  bool hangupRequested = false;
  // Above 0: the caller hangs up at that look at hangupRequested, counted from 1 (the
  // reads look too), so that a test can drop the line at any moment of a run.
  int hangupAtLook = 0;
  std::string hangupCause;  // what hangupCause answers
  // Writes that succeed before the line breaks (EIO or EPIPE on Linux); -1 never.
  int writesBeforeFailure = -1;
  int64_t nowMilliseconds = 0;        // fake time that reads have waited through
  // "start", "restore", "write N", "read T byte B", "read T timeout", "read T closed".
  std::vector<std::string> log;
  bool keepLog = true;  // the fuzz target, which looks only at `raw`, keeps none
  bool raw = false;     // started and not yet restored
};

FakeTerminal& TheFakeTerminal();
void ResetFakeTerminal();
void FillFakeTerminalServices(HostServices& services);

// Appends typed bytes to the script, the first after delayMilliseconds, the rest at once.
void FakeType(std::string_view bytes, int delayMilliseconds = 0);
// A delay for a key that the door's polls, which never wait, do not see: the first read
// that waits, the final prompt's, takes it.
inline constexpr int kLaterKeyMilliseconds = 1000;
// The caller's line drops now, as a pseudo-terminal's does when its other side closes:
// the keys not yet read are lost, the caller counts as gone, every read answers Closed
// and every write fails. Whichever of these or the script's end of input comes first,
// hangupCause answers kLineDroppedCause, as the Linux host does, unless a cause was set.
void DropFakeLine();
// The log entries that start with prefix, in order.
std::vector<std::string> FakeTerminalLog(const std::string& prefix);

}  // namespace acctinfo
