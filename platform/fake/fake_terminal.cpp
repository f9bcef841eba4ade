// The scripted terminal; see fake_terminal.h.
#include "platform/fake/fake_terminal.h"

namespace acctinfo {

namespace {
// Plays the caller's side of a terminal from one shared record, gTerminal. A test queues keys with
// FakeType and sets when the line fails; the program then reads and writes through the service
// table that FillFakeTerminalServices fills. Reads never really wait: they add the time they would
// have taken to nowMilliseconds. Output and the log gather in the same record for the test to
// inspect afterwards.
FakeTerminal gTerminal;

// As on Linux, the line's end has one cause whichever call meets it first.
void NoteLineDropped() {
  if (gTerminal.hangupCause.empty()) gTerminal.hangupCause = kLineDroppedCause;
}

// The entry is made only when the log is kept: making it costs more than the call.
template <typename MakeEntry>
void Log(MakeEntry make) {
  if (gTerminal.keepLog) gTerminal.log.push_back(make());
}

void StartTerminal() {
  gTerminal.raw = true;
  Log([] { return std::string("start"); });
}

void RestoreTerminal() {
  gTerminal.raw = false;
  Log([] { return std::string("restore"); });
}
bool OutputIsTerminal() { return gTerminal.outputIsTerminal; }
bool HangupRequested() {
  // Counts down one per look: with 3, two looks answer as before and the third sets the flag,
  // which then stays set while the count rests at 0.
  if (gTerminal.hangupAtLook > 0 && --gTerminal.hangupAtLook == 0) gTerminal.hangupRequested = true;
  return gTerminal.hangupRequested;
}
std::string HangupCause() { return gTerminal.hangupCause; }

bool WriteOutput(const char* bytes, size_t length) {
  Log([&] { return "write " + std::to_string(length); });
  // With 2, two writes succeed and the third fails, capturing nothing; a negative count is never
  // lowered, so it never reaches 0.
  if (gTerminal.writesBeforeFailure == 0) {
    NoteLineDropped();
    return false;
  }
  if (gTerminal.writesBeforeFailure > 0) --gTerminal.writesBeforeFailure;
  gTerminal.output.append(bytes, length);
  return true;
}

bool WriteLastOutput(const char* bytes, size_t length) {
  Log([&] { return "last write " + std::to_string(length); });
  // Fails on a broken line as WriteOutput does, but neither uses up the count nor notes a cause.
  if (gTerminal.writesBeforeFailure == 0) return false;
  gTerminal.output.append(bytes, length);
  return true;
}

// Each return of ReadInput passes through here, so one read leaves one log entry, such as "read 0
// byte 65".
InputResult Answer(int timeout, InputResult result) {
  Log([&] {
    const std::string what = result.status == InputStatus::Byte      ? "byte " + std::to_string(result.byte)
                             : result.status == InputStatus::Timeout ? "timeout"
                                                                     : "closed";
    return "read " + std::to_string(timeout) + " " + what;
  });
  return result;
}

InputResult ReadInput(int timeout) {
  // As on Linux, a read after a hang-up answers Closed, typed bytes or not. The check in
  // force is asked, so that a test's own hang-up check takes part.
  if (Host().hangupRequested()) return Answer(timeout, {InputStatus::Closed, 0});
  if (gTerminal.input.empty()) {
    // A negative timeout means wait without end, and on an empty script no key would ever end that
    // wait.
    if (gTerminal.closedAfterInput || timeout < 0) {
      NoteLineDropped();
      return Answer(timeout, {InputStatus::Closed, 0});
    }
    gTerminal.nowMilliseconds += timeout;
    return Answer(timeout, {InputStatus::Timeout, 0});
  }
  FakeKeystroke& next = gTerminal.input.front();
  // A key not yet due keeps the rest of its delay for later reads. With a delay of 1000 and reads
  // of 300, three time out, leaving 700, 400 and 100, and the fourth takes the key at 1000. A poll
  // with timeout 0 moves neither the delay nor the time.
  if (timeout >= 0 && next.delayMilliseconds > timeout) {
    next.delayMilliseconds -= timeout;
    gTerminal.nowMilliseconds += timeout;
    return Answer(timeout, {InputStatus::Timeout, 0});
  }
  // Only the delay still left is added, not the whole timeout.
  gTerminal.nowMilliseconds += next.delayMilliseconds;
  uint8_t byte = next.byte;
  gTerminal.input.pop_front();
  return Answer(timeout, {InputStatus::Byte, byte});
}
}  // namespace

FakeTerminal& TheFakeTerminal() { return gTerminal; }
void ResetFakeTerminal() { gTerminal = FakeTerminal{}; }

void FillFakeTerminalServices(HostServices& services) {
  services.startTerminal = StartTerminal;
  services.restoreTerminal = RestoreTerminal;
  services.outputIsTerminal = OutputIsTerminal;
  services.writeOutput = WriteOutput;
  services.writeLastOutput = WriteLastOutput;
  services.readInput = ReadInput;
  services.hangupRequested = HangupRequested;
  services.hangupCause = HangupCause;
}

void FakeType(std::string_view bytes, int delayMilliseconds) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    gTerminal.input.push_back(
        FakeKeystroke{static_cast<uint8_t>(bytes[i]), i == 0 ? delayMilliseconds : 0});
  }
}

void DropFakeLine() {
  gTerminal.input.clear();
  gTerminal.hangupRequested = true;
  NoteLineDropped();
  gTerminal.writesBeforeFailure = 0;
}

std::vector<std::string> FakeTerminalLog(const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& entry : gTerminal.log) {
    // An entry shorter than the prefix doesn't match, and an empty prefix matches every entry;
    // "write" leaves out the "last write" entries.
    if (entry.compare(0, prefix.size(), prefix) == 0) found.push_back(entry);
  }
  return found;
}

}  // namespace acctinfo
