// Fuzz target for the level message file: arbitrary bytes as the file the caller's
// level chooses, read through the door's own loader and the runtime's text-file reader.
// The lines kept must be exactly those that a plain reading of the bytes gives: lines
// end at CR, CR LF or LF, a Ctrl-Z or the end of the bytes ends the text, eight lines of
// at most 80 characters are kept. Reading in chunks must not change that, so inputs may
// run past the reader's buffer.
//
// Layout: bytes 0 and 1 the caller's main level (little-endian, signed), byte 2 flags
// (bit 0: the bytes are the level's own file, else the general file; bit 1: that level
// file is hidden, its name begun with a dot by the message path ".", so the general file
// is shown), then the file's bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/level_message.h"
#include "platform/runtime.h"
#include "tests/fake_disk_by_dos_name.h"
#include "tests/support/fake_host.h"

namespace {
using namespace acctinfo;

constexpr uint8_t kAsLevelFile = 0x01;
constexpr uint8_t kLevelFileHidden = 0x02;
const std::string kGeneralText = "general\r\n";

void Require(bool holds) {
  if (!holds) __builtin_trap();
}

// The lines as the rule reads them, straight from the bytes.
std::vector<std::string> ExpectedLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (lines.size() < kMessageLineCapacity && at < text.size() && text[at] != '\x1a') {
    std::string line;
    while (at < text.size() && text[at] != '\x1a') {
      const char c = text[at++];
      if (c == '\n') break;
      if (c == '\r') {
        if (at < text.size() && text[at] == '\n') ++at;
        break;
      }
      if (line.size() < kMessageLineLength) line.push_back(c);
    }
    lines.push_back(line);
  }
  return lines;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  FakeHostScope host;
  const int16_t mainLevel = static_cast<int16_t>(data[0] | (data[1] << 8));
  const uint8_t flags = data[2];
  const std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);

  std::string shown = text;
  const std::string folder = (flags & kLevelFileHidden) ? "." : "";
  TheFakeProcess().parameters = {"C", folder};
  if (flags & kAsLevelFile) {
    AddFakeFile(folder + "ACCTINFO." + IntToStr(mainLevel), {text.begin(), text.end()});
    AddFakeFile(folder + "ACCTINFO.MES", {kGeneralText.begin(), kGeneralText.end()});
    if (!folder.empty()) shown = kGeneralText;
  } else {
    AddFakeFile(folder + "ACCTINFO.MES", {text.begin(), text.end()});
  }

  Require(RunUntilExit([mainLevel] { LoadLevelMessageFor(mainLevel); }) == -1);
  const std::vector<std::string> expected = ExpectedLines(shown);
  Require(StatusReport.MessageLineCount == static_cast<int>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) Require(StatusReport.MessageLines[i] == expected[i]);
  return 0;
}
