// The account status screen as data. The screen is a table of rows; each piece of a row
// has its text, its colour in colour mode and the modes that poll the keyboard for an
// abort before it. One pure function builds the table from the caller's records, another
// turns it into the bytes of a mode, cut where that mode polls, so that the writer sends
// what comes before a poll, polls, and goes on.
//
// Error rule: nothing here fails.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bbsfiles/layouts.h"
#include "platform/console_encoding.h"

namespace acctinfo {

// The modes that poll before a piece, as bits: the two modes poll at different points.
enum PollModes : uint8_t { kNoPoll = 0, kColourPoll = 1, kPlainPoll = 2, kBothPolls = 3 };

struct StatusPiece {
  std::string text;
  uint8_t colour = 15;  // in colour mode; plain mode writes every piece in white (15)
  uint8_t pollBefore = kNoPoll;
  // Text of the BBS's files (the BBS's name, the user's name, the level's name), written
  // so that none of its bytes acts on the terminal (EncodeField).
  bool field = false;
  bool operator==(const StatusPiece&) const = default;
};

struct StatusRow {
  std::vector<StatusPiece> pieces;
  bool lineEnd = true;  // every row but the final prompt ends its line
  // A poll after the pieces, before the line end: where an empty row has its poll.
  uint8_t pollBeforeLineEnd = kNoPoll;
  bool operator==(const StatusRow&) const = default;
};

using StatusTable = std::vector<StatusRow>;

// The screen from the node's configuration (the BBS's name and the node's number), the
// caller's account, the name of the caller's level and the level message's lines.
StatusTable BuildStatusTable(const ConfigRecord& localConfig, const UserRecord& caller,
                             const std::string& levelName,
                             std::span<const std::string> messageLines);

// The screen made ready for the report, from the console's encoder as the door's start
// left it: the mode's rendering (ANSI in colour, plain text otherwise), the screen
// cleared, one blank drawn in white on black and the screen cleared again, so that those
// are the colours the terminal shows when row 1 begins. The door sends these bytes, and
// the preview of its colour screen sends the same.
void EncodeReportPreparation(bool colour, ConsoleEncoder& encoder, std::string& out);

// Takes one stretch of the screen: the bytes from one poll to the next, and the encoder
// as they leave it. The bytes last only for the call.
using StretchTaker = void (*)(std::string_view bytes, const ConsoleEncoder& after,
                              void* context);

// The table in one mode, encoded from `encoder` on, stretch by stretch: the one before
// the mode's first poll, then the one after each poll, so a poll stands between each
// stretch and the next. The stretches are encoded into one buffer, which each takes in
// turn.
void WalkStatusTable(const StatusTable& table, bool colour, ConsoleEncoder encoder,
                     StretchTaker take, void* context);

// A stretch of that walk, kept: the bytes between two polls and the encoder as they
// leave it.
struct StretchBetweenPolls {
  std::string bytes;
  ConsoleEncoder encoder;
};
std::vector<StretchBetweenPolls> RenderStatusTable(const StatusTable& table, bool colour,
                                                   ConsoleEncoder encoder);

}  // namespace acctinfo
