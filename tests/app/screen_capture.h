// Reads back what the door sent to the fake terminal as a PC screen would show it: the
// ANSI colour sequences are followed to give each character its foreground colour, and
// the text is cut into rows at the line ends. Runs of one colour are merged, so a row
// reads as the colours a caller sees, whatever the console chose to send or leave out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fake/fake_terminal.h"
#include "platform/runtime.h"

namespace acctinfo {

struct ColourRun {
  int colour;
  std::string text;
  bool operator==(const ColourRun&) const = default;
};

using ScreenRow = std::vector<ColourRun>;

struct CapturedScreen {
  std::string text;             // the characters alone, line ends kept, escapes dropped
  std::vector<ScreenRow> rows;  // split at CR LF
};

inline int PcColourOfAnsi(int ansi) {
  static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // ANSI red-green-blue order
  return kPc[ansi & 7];
}

inline void ApplySgr(const std::string& parameters, int& base, bool& bright) {
  size_t start = 0;
  while (start <= parameters.size()) {
    size_t end = parameters.find(';', start);
    if (end == std::string::npos) end = parameters.size();
    const int value = end > start ? std::stoi(parameters.substr(start, end - start)) : 0;
    if (value == 0) {
      base = 7;
      bright = false;
    } else if (value == 1) {
      bright = true;
    } else if (value >= 30 && value <= 37) {
      base = PcColourOfAnsi(value - 30);
    }
    start = end + 1;
  }
}

inline void AddCharacter(CapturedScreen& screen, int colour, char c) {
  screen.text.push_back(c);
  ScreenRow& row = screen.rows.back();
  if (row.empty() || row.back().colour != colour) row.push_back(ColourRun{colour, ""});
  row.back().text.push_back(c);
}

// Decodes every byte written so far, one screen for each clear (ESC[2J or a form feed)
// and one for what came before the first.
inline std::vector<CapturedScreen> CaptureScreens() {
  ConsoleFlush();
  const std::string& out = TheFakeTerminal().output;
  std::vector<CapturedScreen> screens(1, CapturedScreen{"", {ScreenRow{}}});
  int base = 7;
  bool bright = false;
  for (size_t i = 0; i < out.size(); ++i) {
    CapturedScreen& screen = screens.back();
    const char c = out[i];
    if (c == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      size_t final = i + 2;
      while (final < out.size() && !(out[final] >= '@' && out[final] <= '~')) ++final;
      const std::string parameters = out.substr(i + 2, final - i - 2);
      if (final < out.size() && out[final] == 'm') ApplySgr(parameters, base, bright);
      if (final < out.size() && out[final] == 'J') screens.push_back({"", {ScreenRow{}}});
      i = final;
    } else if (c == '\f') {
      screens.push_back({"", {ScreenRow{}}});
    } else if (c == '\r' && i + 1 < out.size() && out[i + 1] == '\n') {
      screen.text.append("\r\n");
      screen.rows.emplace_back();
      ++i;
    } else {
      AddCharacter(screen, base + (bright ? 8 : 0), c);
    }
  }
  return screens;
}

// The screen as it stands: what was written since the last clear.
inline CapturedScreen CaptureScreen() { return CaptureScreens().back(); }

}  // namespace acctinfo
