// The rows of the status screen and their bytes; see status_rows.h. The text is the same
// in both modes; colour mode writes each piece in its own colour. The two modes poll the
// keyboard for an abort at different points, so each poll below names its modes.
#include "app/status_rows.h"

#include <utility>

#include "app/status_text.h"
#include "platform/runtime.h"

namespace acctinfo {

namespace {
// The message lines, the longest stretch: eight lines of 80 characters, each character
// up to three bytes in UTF-8, with their colour and line ends.
constexpr size_t kStretchBytesAtMost = 8 * (80 * 3 + 16);

constexpr uint8_t kRed = 4, kLightGrey = 7, kLightBlue = 9, kLightGreen = 10,
                  kLightCyan = 11, kLightRed = 12, kLightMagenta = 13, kYellow = 14,
                  kWhite = 15;

StatusRow Row(std::vector<StatusPiece> pieces, uint8_t pollBeforeLineEnd = kNoPoll) {
  return StatusRow{std::move(pieces), true, pollBeforeLineEnd};
}

StatusRow EmptyRow(uint8_t poll = kNoPoll) { return Row({}, poll); }
}  // namespace

StatusTable BuildStatusTable(const ConfigRecord& localConfig, const UserRecord& caller,
                             const std::string& levelName,
                             std::span<const std::string> messageLines) {
  const std::string dashes(HeadingDashCount(localConfig.bbsName.size(), localConfig.nodeNumber),
                           '-');
  StatusTable table = {
      // Rows 1 to 3: the banner, centred on the 80 columns.
      Row({{std::string(33, ' ') + kBannerTitle, kWhite, kBothPolls}}),
      Row({{std::string(30, ' ') + kBannerSubtitle, kWhite, kBothPolls}}),
      EmptyRow(kBothPolls),
      // Rows 4 to 7: the BBS and node, underlined, and how to abort.
      Row({{localConfig.bbsName, kLightMagenta, kBothPolls, true},
           {" BBS - Node ", kLightMagenta},
           {IntToStr(localConfig.nodeNumber), kLightMagenta},
           {"  User Status:", kLightMagenta, kBothPolls}}),
      Row({{dashes, kYellow}}),
      Row({{"(Press SPACEBAR or ^C to Abort)", kRed, kBothPolls}}),
      EmptyRow(),
      // Rows 8 and 9: who the caller is and the name of the access level.
      Row({{"User Name:          ", kLightBlue, kPlainPoll},
           {caller.userName, kWhite, kBothPolls, true}}),
      Row({{"Access Level Name:  ", kLightBlue, kBothPolls}, {levelName, kWhite, kNoPoll, true}}),
      // Rows 10 and 11: the levels and the attribute letters.
      Row({{"Main", kLightBlue, kBothPolls},
           {"/", kLightBlue},
           {"File Access:   ", kLightBlue, kBothPolls},
           {IntToStr(caller.profile.mainLevel), kWhite},
           {"/", kLightGrey, kPlainPoll},
           {IntToStr(caller.profile.fileLevel), kWhite, kColourPoll}}),
      Row({{"Security Attribs:   ", kLightBlue, kPlainPoll},
           {SecurityLetters(caller.profile.securityAttribs), kWhite}},
          kPlainPoll),
      // Rows 12 to 14: the time limits.
      Row({{"Daily Time Limit:   ", kLightBlue, kColourPoll},
           {IntToStr(caller.profile.dailyLimit), kWhite, kPlainPoll},
           {" minutes", kWhite}}),
      Row({{"Session Time Limit: ", kLightBlue, kColourPoll},
           {IntToStr(caller.profile.sessionLimit), kWhite, kPlainPoll},
           {" minutes", kWhite}}),
      EmptyRow(),
      // Rows 15 and 16: when the account expires.
      Row({{"Your Account ", kWhite},
           {"EXPIRES", kLightRed},
           {" on: ", kWhite, kColourPoll},
           {ExpiryText(caller.expiryYear, caller.expiryMonth, caller.expiryDay), kLightGreen,
            kPlainPoll},
           {".", kWhite, kBothPolls}}),
      EmptyRow(),
  };
  // The level message, which no poll interrupts, and the prompt.
  for (const std::string& line : messageLines) table.push_back(Row({{line, kLightCyan}}));
  table.push_back(EmptyRow(kBothPolls));
  table.push_back(StatusRow{{{"Press [", kWhite}, {"RETURN", kLightGrey}, {"]:", kWhite}}, false});
  return table;
}

void EncodeReportPreparation(bool colour, ConsoleEncoder& encoder, std::string& out) {
  SetEncoderRendering(encoder, colour ? ConsoleRendering::Ansi : ConsoleRendering::PlainText);
  EncodeClearScreen(encoder, out);
  SetEncoderColours(encoder, kWhite, 0);
  EncodeText(encoder, std::string_view("\0", 1), out);
  EncodeLineEnd(encoder, out);
  EncodeClearScreen(encoder, out);
}

void WalkStatusTable(const StatusTable& table, bool colour, ConsoleEncoder encoder,
                     StretchTaker take, void* context) {
  const uint8_t mode = colour ? kColourPoll : kPlainPoll;
  // Room for the longest stretch there is, the message lines in UTF-8 with their
  // colours, reserved once: no stretch grows the buffer again.
  std::string bytes;
  bytes.reserve(kStretchBytesAtMost);
  auto pollIf = [&](uint8_t polls) {
    if ((polls & mode) == 0) return;
    take(bytes, encoder, context);
    bytes.clear();
  };
  for (const StatusRow& row : table) {
    for (const StatusPiece& piece : row.pieces) {
      pollIf(piece.pollBefore);
      SetEncoderForeground(encoder, colour ? piece.colour : kWhite);
      if (piece.field) {
        EncodeField(encoder, piece.text, bytes);
      } else {
        EncodeText(encoder, piece.text, bytes);
      }
    }
    if (row.lineEnd) {
      pollIf(row.pollBeforeLineEnd);
      EncodeLineEnd(encoder, bytes);
    }
  }
  take(bytes, encoder, context);
}

std::vector<StretchBetweenPolls> RenderStatusTable(const StatusTable& table, bool colour,
                                                   ConsoleEncoder encoder) {
  std::vector<StretchBetweenPolls> stretches;
  WalkStatusTable(
      table, colour, encoder,
      [](std::string_view bytes, const ConsoleEncoder& after, void* kept) {
        auto& stretches = *static_cast<std::vector<StretchBetweenPolls>*>(kept);
        stretches.push_back({std::string(bytes), after});
      },
      &stretches);
  return stretches;
}

}  // namespace acctinfo
