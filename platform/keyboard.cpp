// The runtime's keyboard: bytes from the caller's terminal, decoded into PC key codes and
// queued, so that an extended key gives 0 to one read and its scan code to the next.
// Decoding waits for further bytes only while a key is unfinished (an escape sequence, a
// CR that a LF or NUL may follow, a UTF-8 character), and never longer than a terminal
// takes between the bytes of one key.
#include <string>

#include "platform/console_internal.h"
#include "platform/host.h"
#include "platform/key_decoder.h"
#include "platform/runtime.h"

namespace acctinfo {

namespace {
constexpr size_t kLongestLine = 255;

struct KeyboardInput {
  std::string bytes;  // arrived, not yet decoded
  std::string codes;  // decoded, not yet read
  bool lineGone = false;  // the line closed right after an Enter key
};

KeyboardInput gKeyboard;

enum class WhenGone : uint8_t { EndTheProgram, EndTheKey };

// One more byte within the time given; false when none came. A caller who is gone ends
// the program here. The read itself answers Closed after a hang-up signal or a dropped
// line, so a key check costs one look at the line, not a hang-up check and then a read.
// A CR is the whole Enter key even though a LF or NUL may follow it: when the line ends
// while the door waits for them, the Enter key still counts, and the next read ends the
// program. Any other key cut off by the line's end (part of an escape sequence or of a
// UTF-8 character) is no key: the caller is gone.
bool ReadByte(int timeoutMilliseconds, WhenGone whenGone = WhenGone::EndTheProgram) {
  if (gKeyboard.lineGone) HangupStop();
  InputResult input = Host().readInput(timeoutMilliseconds);
  if (input.status == InputStatus::Closed) {
    if (whenGone == WhenGone::EndTheProgram || gKeyboard.bytes != "\r") HangupStop();
    gKeyboard.lineGone = true;
    return false;
  }
  if (input.status == InputStatus::Timeout) return false;
  gKeyboard.bytes.push_back(static_cast<char>(input.byte));
  return true;
}

void DecodeNextKey() {
  const KeyCharset charset = ConsoleSpeaksUtf8() ? KeyCharset::Utf8 : KeyCharset::Dos;
  DecodedKey key = DecodeKey(gKeyboard.bytes, !gKeyboard.lineGone, charset);
  while (key.status == DecodeStatus::NeedMore) {
    bool more = ReadByte(kKeyGapMilliseconds, WhenGone::EndTheKey);
    key = DecodeKey(gKeyboard.bytes, more, charset);
  }
  gKeyboard.codes.append(reinterpret_cast<const char*>(key.codes), key.codeCount);
  gKeyboard.bytes.erase(0, key.consumed);
}

bool IsLineEnd(uint8_t code) { return code == '\r' || code == '\n'; }
bool IsBackspace(uint8_t code) { return code == 8 || code == 127; }
}  // namespace

void ResetKeyboardState() { gKeyboard = KeyboardInput{}; }

bool KeyWaiting() {
  ConsoleFlush();
  if (!gKeyboard.codes.empty() || !gKeyboard.bytes.empty()) return true;
  return ReadByte(0);
}

uint8_t ReadKeyCode() {
  ConsoleFlush();
  if (gKeyboard.codes.empty()) {
    while (gKeyboard.bytes.empty()) ReadByte(-1);
    DecodeNextKey();
  }
  uint8_t code = static_cast<uint8_t>(gKeyboard.codes.front());
  gKeyboard.codes.erase(0, 1);
  return code;
}

std::string ReadInputLine() {
  std::string line;
  for (;;) {
    uint8_t code = ReadKeyCode();
    if (code == 0) {
      ReadKeyCode();  // cursor and function keys do not edit the line
    } else if (IsLineEnd(code)) {
      ConsoleWriteLineEnd();
      ConsoleFlush();
      return line;
    } else if (IsBackspace(code)) {
      if (line.empty()) continue;
      line.pop_back();
      ConsoleWrite("\b \b");
    } else if (code >= 32 && line.size() < kLongestLine) {
      line.push_back(static_cast<char>(code));
      ConsoleWriteChar(static_cast<char>(code));
    }
  }
}

}  // namespace acctinfo
