// Writing the rows of the status screen. The text is the same in both modes; colour mode
// writes each piece in its own colour. The two modes poll the keyboard for an abort at
// different points, kept as the DOS door had them, so each poll below names its modes.
#include <string_view>

#include "app/level_message.h"
#include "app/level_naming.h"
#include "app/status_screen.h"
#include "platform/runtime.h"

namespace acctinfo {

namespace {
enum PollIn : uint8_t { kColourPoll = 1, kPlainPoll = 2, kBothPolls = 3 };

constexpr uint8_t kRed = 4, kLightGrey = 7, kLightBlue = 9, kLightGreen = 10,
                  kLightCyan = 11, kLightRed = 12, kLightMagenta = 13, kYellow = 14,
                  kWhite = 15;

struct Pen {
  bool colour;
};

void Poll(const Pen& pen, uint8_t modes) {
  if (modes & (pen.colour ? kColourPoll : kPlainPoll)) CheckAbort();
}

void Put(const Pen& pen, uint8_t colour, std::string_view text) {
  if (pen.colour) ConsoleSetForeground(colour);
  ConsoleWrite(text);
}

void PutNumber(const Pen& pen, uint8_t colour, int32_t value) {
  if (pen.colour) ConsoleSetForeground(colour);
  ConsoleWriteNumber(value);
}

void End() { ConsoleWriteLineEnd(); }

// Rows 1 to 3: the banner, centred on the 80 columns.
void WriteBanner(const Pen& pen) {
  Poll(pen, kBothPolls);
  Put(pen, kWhite, std::string(33, ' ') + kBannerTitle);
  End();
  Poll(pen, kBothPolls);
  Put(pen, kWhite, std::string(30, ' ') + kBannerSubtitle);
  End();
  Poll(pen, kBothPolls);
  End();
}

// Rows 4 to 7: the BBS and node, underlined, and how to abort.
void WriteHeading(const Pen& pen) {
  Poll(pen, kBothPolls);
  Put(pen, kLightMagenta, LocalConfig.bbsName);
  Put(pen, kLightMagenta, " BBS - Node ");
  PutNumber(pen, kLightMagenta, LocalConfig.nodeNumber);
  Poll(pen, kBothPolls);
  Put(pen, kLightMagenta, "  User Status:");
  End();
  const size_t dashes = HeadingDashCount(LocalConfig.bbsName.size(), LocalConfig.nodeNumber);
  Put(pen, kYellow, std::string(dashes, '-'));
  End();
  Poll(pen, kBothPolls);
  Put(pen, kRed, "(Press SPACEBAR or ^C to Abort)");
  End();
  End();
}

// Rows 8 and 9: who the caller is and the name of the access level.
void WriteIdentity(const Pen& pen) {
  Poll(pen, kPlainPoll);
  Put(pen, kLightBlue, "User Name:          ");
  Poll(pen, kBothPolls);
  Put(pen, kWhite, CallerRecord.userName);
  End();
  Poll(pen, kBothPolls);
  Put(pen, kLightBlue, "Access Level Name:  ");
  FindLevelName();
  Put(pen, kWhite, LevelNameText);
  End();
}

// Rows 10 and 11: the levels and the attribute letters.
void WriteAccess(const Pen& pen) {
  Poll(pen, kBothPolls);
  Put(pen, kLightBlue, "Main");
  Put(pen, kLightBlue, "/");
  Poll(pen, kBothPolls);
  Put(pen, kLightBlue, "File Access:   ");
  PutNumber(pen, kWhite, CallerRecord.mainLevel);
  Poll(pen, kPlainPoll);
  Put(pen, kLightGrey, "/");
  Poll(pen, kColourPoll);
  PutNumber(pen, kWhite, CallerRecord.fileLevel);
  End();
  Poll(pen, kPlainPoll);
  Put(pen, kLightBlue, "Security Attribs:   ");
  Put(pen, kWhite, SecurityLetters(CallerRecord.securityAttribs));
  Poll(pen, kPlainPoll);
  End();
}

// Rows 12 to 14: the time limits.
void WriteLimits(const Pen& pen) {
  Poll(pen, kColourPoll);
  Put(pen, kLightBlue, "Daily Time Limit:   ");
  Poll(pen, kPlainPoll);
  PutNumber(pen, kWhite, CallerRecord.dailyLimit);
  Put(pen, kWhite, " minutes");
  End();
  Poll(pen, kColourPoll);
  Put(pen, kLightBlue, "Session Time Limit: ");
  Poll(pen, kPlainPoll);
  PutNumber(pen, kWhite, CallerRecord.sessionLimit);
  Put(pen, kWhite, " minutes");
  End();
  End();
}

// Rows 15 and 16: when the account expires.
void WriteExpiry(const Pen& pen) {
  Put(pen, kWhite, "Your Account ");
  Put(pen, kLightRed, "EXPIRES");
  Poll(pen, kColourPoll);
  Put(pen, kWhite, " on: ");
  Poll(pen, kPlainPoll);
  Put(pen, kLightGreen,
      ExpiryText(CallerRecord.expiryYear, CallerRecord.expiryMonth, CallerRecord.expiryDay));
  Poll(pen, kBothPolls);
  Put(pen, kWhite, ".");
  End();
  End();
}

// The level message and the prompt; the message itself is never interrupted.
void WriteMessageAndPrompt(const Pen& pen) {
  for (int i = 0; i < MessageLineCount; ++i) {
    Put(pen, kLightCyan, MessageLines[static_cast<size_t>(i)]);
    End();
  }
  Poll(pen, kBothPolls);
  End();
  Put(pen, kWhite, "Press [");
  Put(pen, kLightGrey, "RETURN");
  Put(pen, kWhite, "]:");
}
}  // namespace

void WriteStatusRows(bool colour) {
  const Pen pen{colour};
  if (!colour) ConsoleSetForeground(kWhite);
  WriteBanner(pen);
  WriteHeading(pen);
  WriteIdentity(pen);
  WriteAccess(pen);
  WriteLimits(pen);
  WriteExpiry(pen);
  WriteMessageAndPrompt(pen);
}

}  // namespace acctinfo
