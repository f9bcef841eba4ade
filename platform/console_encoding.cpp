// The two renderings of the PC text screen. The ANSI rendering keeps the terminal's
// colours in step with the program's lazily: a colour change costs nothing until a
// character or a clear needs it, and then only the parts that changed are sent. Bright
// colours are bold plus the normal colour, as BBS terminals show them; since terminals
// of the ANSI.SYS family know no "bold off", going from bright to normal resets the
// attributes and sends the whole colour again.
#include "platform/console_encoding.h"

#include "platform/cp437.h"

namespace acctinfo {

namespace {
// The PC numbers its colours blue-green-red, ANSI red-green-blue.
constexpr char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

bool IsBright(uint8_t foreground) { return foreground >= 8; }

void AppendParameter(std::string& parameters, std::string_view parameter) {
  if (!parameters.empty()) parameters.push_back(';');
  parameters.append(parameter);
}

void AppendForeground(std::string& parameters, uint8_t foreground) {
  AppendParameter(parameters, std::string{'3', kAnsiDigit[foreground & 7]});
}

void AppendBackground(std::string& parameters, uint8_t background) {
  AppendParameter(parameters, std::string{'4', kAnsiDigit[background & 7]});
}

void AppendSgr(std::string_view parameters, std::string& out) {
  out.append("\x1b[");
  out.append(parameters);
  out.push_back('m');
}

void AppendWholeColour(const ConsoleEncoder& encoder, std::string& out) {
  std::string parameters;
  if (IsBright(encoder.foreground)) AppendParameter(parameters, "1");
  AppendForeground(parameters, encoder.foreground);
  AppendBackground(parameters, encoder.background);
  AppendSgr(parameters, out);
}

// Brings the terminal's colours to the program's, with as little as will do.
void SendColours(ConsoleEncoder& encoder, std::string& out) {
  if (encoder.rendering != ConsoleRendering::Ansi) return;
  bool wantBright = IsBright(encoder.foreground);
  if (!encoder.shownKnown || (IsBright(encoder.shownForeground) && !wantBright)) {
    // Whatever attributes the terminal had go first.
    AppendSgr("0", out);
    AppendWholeColour(encoder, out);
  } else {
    std::string parameters;
    if (wantBright && !IsBright(encoder.shownForeground)) AppendParameter(parameters, "1");
    if ((encoder.foreground & 7) != (encoder.shownForeground & 7)) {
      AppendForeground(parameters, encoder.foreground);
    }
    if (encoder.background != encoder.shownBackground) {
      AppendBackground(parameters, encoder.background);
    }
    if (parameters.empty()) return;
    AppendSgr(parameters, out);
  }
  encoder.shownKnown = true;
  encoder.shownForeground = encoder.foreground;
  encoder.shownBackground = encoder.background;
}

// On the PC screen the control codes in text show as glyphs, except the four the BIOS
// acts on (bell, backspace, line feed, carriage return). A terminal would act on them
// instead, so text from the BBS's files could move the caller's cursor or send escape
// sequences: the others never go out raw, and in a field (a name the BBS keeps, which a
// caller may have chosen) neither do those four nor DEL, which terminals act on too.
bool ActedOnByTheBios(uint8_t code) { return code == 7 || code == 8 || code == 10 || code == 13; }

enum class Controls : uint8_t { AsTheBiosDoes, NeverRaw };

void AppendCharacter(const ConsoleEncoder& encoder, uint8_t code, Controls controls,
                     std::string& out) {
  const bool control = code < 32 || code == 127;
  const bool raw = controls == Controls::AsTheBiosDoes && (ActedOnByTheBios(code) || code == 127);
  if (code == 0) {
    out.push_back(' ');
  } else if (control && !raw) {
    if (encoder.utf8) {
      AppendUtf8(Cp437ControlGlyph(code), out);
    } else {
      out.push_back('?');
    }
  } else if (code < 128 || !encoder.utf8) {
    out.push_back(static_cast<char>(code));
  } else {
    AppendUtf8(Cp437CodePoint(code), out);
  }
}

// A carriage return that goes out raw takes the cursor to the line's start; a raw line
// feed or bell leaves its column; anything else shows and moves it on. (A raw backspace
// counts as leaving it mid-line: a line end too many is harmless, one too few is not.)
void NoteCursor(ConsoleEncoder& encoder, uint8_t code, Controls controls) {
  const bool raw = controls == Controls::AsTheBiosDoes;
  if (raw && code == 13) {
    encoder.atLineStart = true;
  } else if (!(raw && (code == 10 || code == 7))) {
    encoder.atLineStart = false;
  }
}

void AppendText(ConsoleEncoder& encoder, std::string_view text, Controls controls,
                std::string& out) {
  if (text.empty()) return;
  SendColours(encoder, out);
  for (char c : text) {
    AppendCharacter(encoder, static_cast<uint8_t>(c), controls, out);
    NoteCursor(encoder, static_cast<uint8_t>(c), controls);
  }
}
}  // namespace

void SetEncoderRendering(ConsoleEncoder& encoder, ConsoleRendering rendering) {
  encoder.rendering = rendering;
  encoder.shownKnown = false;
}

void SetEncoderColours(ConsoleEncoder& encoder, uint8_t foreground, uint8_t background) {
  SetEncoderForeground(encoder, foreground);
  SetEncoderBackground(encoder, background);
}

void SetEncoderForeground(ConsoleEncoder& encoder, uint8_t foreground) {
  encoder.foreground = foreground & 15;
}

void SetEncoderBackground(ConsoleEncoder& encoder, uint8_t background) {
  encoder.background = background & 7;
}

void EncodeText(ConsoleEncoder& encoder, std::string_view text, std::string& out) {
  AppendText(encoder, text, Controls::AsTheBiosDoes, out);
}

void EncodeField(ConsoleEncoder& encoder, std::string_view text, std::string& out) {
  AppendText(encoder, text, Controls::NeverRaw, out);
}

void EncodeLineEnd(ConsoleEncoder& encoder, std::string& out) {
  out.append("\r\n");
  encoder.atLineStart = true;
}

void EncodeAttributesReset(ConsoleEncoder& encoder, std::string& out) {
  if (encoder.rendering != ConsoleRendering::Ansi || !encoder.shownKnown) return;
  AppendSgr("0", out);
  encoder.shownKnown = false;
}

void EncodeClearScreen(ConsoleEncoder& encoder, std::string& out) {
  encoder.atLineStart = true;
  if (encoder.rendering != ConsoleRendering::Ansi) {
    out.push_back('\f');
    return;
  }
  // DOS clears in the current colours; VT100-style terminals do not home on ESC[2J.
  SendColours(encoder, out);
  out.append("\x1b[2J\x1b[H");
}

}  // namespace acctinfo
