// The runtime's console output: the screen operations encoded for the caller's terminal
// and gathered in a buffer, which goes out before every key test, key wait or line read,
// when it grows large, and at ConsoleFlush. A caller whose line fails ends the program;
// from then on output is dropped, so that the end of the program, which flushes the
// console itself, cannot fail a second time. After a hang-up the screen is dropped too,
// and the end leaves the terminal as the BBS needs it for what it writes next: its own
// attributes back and the cursor at a line's start, where the door's colours reached it.
#include <string>

#include "platform/console_encoded.h"
#include "platform/console_encoding.h"
#include "platform/console_internal.h"
#include "platform/host.h"
#include "platform/runtime.h"

namespace acctinfo {

namespace {
constexpr size_t kFlushThreshold = 4096;

struct ConsoleOutput {
  ConsoleEncoder encoder;
  std::string pending;  // encoded bytes not yet written
  // The encoder as the bytes written so far leave the terminal: what the end after a
  // hang-up, which drops the pending bytes, has to undo.
  ConsoleEncoder written;
  bool lineDead = false;
  bool hungUp = false;
  bool lastOutputTried = false;
};

ConsoleOutput gConsole;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool WantsUtf8(std::string_view charset) {
  return EqualsIgnoringCase(charset, "utf-8") || EqualsIgnoringCase(charset, "utf8");
}

void FlushWhenLarge() {
  if (gConsole.pending.size() >= kFlushThreshold) ConsoleFlush();
}
}  // namespace

void StartConsoleOutput() {
  ResetConsoleState();
  // Reserved once, at the threshold, which a whole screen stays below: writing a screen
  // does not grow the buffer again.
  gConsole.pending.reserve(kFlushThreshold);
  gConsole.encoder.utf8 = WantsUtf8(Host().environmentValue("ACCTINFO_CHARSET"));
  SetEncoderRendering(gConsole.encoder, Host().outputIsTerminal() ? ConsoleRendering::Ansi
                                                                  : ConsoleRendering::PlainText);
}

bool ConsoleSpeaksUtf8() { return gConsole.encoder.utf8; }

void ResetConsoleState() {
  gConsole = ConsoleOutput{};
  ResetKeyboardState();
}

void ConsoleWrite(std::string_view text) {
  if (gConsole.lineDead) return;
  EncodeText(gConsole.encoder, text, gConsole.pending);
  FlushWhenLarge();
}

ConsoleEncoder ConsoleEncoderState() { return gConsole.encoder; }

void ConsoleWriteEncoded(std::string_view bytes, const ConsoleEncoder& after) {
  if (gConsole.lineDead) return;
  gConsole.pending.append(bytes);
  gConsole.encoder = after;
  FlushWhenLarge();
}

void ConsoleWriteField(std::string_view text) {
  if (gConsole.lineDead) return;
  EncodeField(gConsole.encoder, text, gConsole.pending);
  FlushWhenLarge();
}

void ConsoleWriteChar(char c) { ConsoleWrite(std::string_view(&c, 1)); }

void ConsoleWriteNumber(int32_t value) { ConsoleWrite(IntToStr(value)); }

void ConsoleWriteLineEnd() {
  if (gConsole.lineDead) return;
  EncodeLineEnd(gConsole.encoder, gConsole.pending);
  FlushWhenLarge();
}

void ConsoleClearScreen() {
  if (gConsole.lineDead) return;
  EncodeClearScreen(gConsole.encoder, gConsole.pending);
  FlushWhenLarge();
}

void ConsoleSetForeground(uint8_t colour) { SetEncoderForeground(gConsole.encoder, colour); }
void ConsoleSetBackground(uint8_t colour) { SetEncoderBackground(gConsole.encoder, colour); }

void ConsoleUseBiosOutput(ConsoleRendering rendering) {
  SetEncoderRendering(gConsole.encoder, rendering);
}

namespace {
// After a hang-up: the reset, and a line end where the cursor stands mid-line, in the one
// bounded write of the host's last output, tried once. Also after a write that failed:
// the host knows whether the line is gone or was only full when the hang-up came, and
// a line that is gone takes none of it.
void EndConsoleOutputAfterHangup() {
  if (gConsole.lastOutputTried) return;
  gConsole.lastOutputTried = true;
  gConsole.lineDead = true;
  std::string end;
  EncodeAttributesReset(gConsole.written, end);
  if (!end.empty() && !gConsole.written.atLineStart) EncodeLineEnd(gConsole.written, end);
  if (!end.empty()) (void)Host().writeLastOutput(end.data(), end.size());
}

// A write that failed may have sent any part of its bytes: their colours count as shown,
// and the cursor as mid-line, since a line end too many is harmless and one too few is not.
void NoteWriteCutShort() {
  gConsole.written.shownKnown = gConsole.written.shownKnown || gConsole.encoder.shownKnown;
  gConsole.written.rendering = gConsole.encoder.rendering;
  gConsole.written.atLineStart = false;
}
}  // namespace

void EndConsoleOutput() {
  if (gConsole.hungUp) {
    EndConsoleOutputAfterHangup();
    return;
  }
  if (gConsole.lineDead) return;
  EncodeAttributesReset(gConsole.encoder, gConsole.pending);
  ConsoleFlush();
}

void ConsoleHungUp() {
  gConsole.hungUp = true;
  gConsole.pending.clear();
}

void ConsoleFlush() {
  if (gConsole.hungUp) gConsole.pending.clear();
  if (gConsole.lineDead || gConsole.pending.empty()) return;
  bool written = Host().writeOutput(gConsole.pending.data(), gConsole.pending.size());
  gConsole.pending.clear();
  if (!written) {
    NoteWriteCutShort();
    gConsole.lineDead = true;
    HangupStop();
  }
  gConsole.written = gConsole.encoder;
}

}  // namespace acctinfo
