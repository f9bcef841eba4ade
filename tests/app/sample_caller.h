// One caller and the screen the door shows for him, shared by the tests of the status
// screen: the node's configuration, the account and the message below it, as the Night
// Owl BBS of tools/bbs_samples.h holds them; the rows of the plain screen as the caller
// reads them, and the bytes that each mode sends between its polls, on a console as the
// door leaves it.
#pragma once

#include <string>
#include <vector>

#include "bbsfiles/layouts.h"
#include "platform/fake/fake_terminal.h"
#include "platform/runtime.h"
#include "tools/bbs_samples.h"

namespace acctinfo {

// The caller is user 2 of the Night Owl BBS, online on its node 3.
inline ConfigRecord SampleConfig() { return NightOwlBbs().config; }
inline UserRecord SampleUser() { return NightOwlBbs().users[1]; }
inline std::vector<std::string> SampleMessage() { return NightOwlBbs().generalMessage; }

// The screen's rows for the sample caller; the last one has no line end.
inline std::vector<std::string> SampleScreenRows() {
  return {
      std::string(33, ' ') + "ACCTINFO v.1.6 ",
      std::string(30, ' ') + "Account Status Report",
      "",
      "Night Owl BBS - Node 3  User Status:",
      std::string(36, '-'),
      "(Press SPACEBAR or ^C to Abort)",
      "",
      "User Name:          Jane Caller",
      "Access Level Name:  Regular Member",
      "Main/File Access:   20/30",
      "Security Attribs:   ACW",
      "Daily Time Limit:   60 minutes",
      "Session Time Limit: 45 minutes",
      "",
      "Your Account EXPIRES on: March 5, 1993.",
      "",
      "Welcome back, regular member!",
      "Ask the sysop about an upgrade.",
      "",
      "Press [RETURN]:",
  };
}

inline std::string JoinRows(const std::vector<std::string>& rows) {
  std::string text;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += rows[i];
  }
  return text;
}

// The console as the door leaves it for the screen: white on black shown, in the
// rendering of the caller's mode, and nothing sent or logged yet.
inline void ConsoleAsTheDoorLeavesIt(ConsoleRendering rendering) {
  ConsoleUseBiosOutput(rendering);
  ConsoleSetForeground(15);
  ConsoleSetBackground(0);
  ConsoleClearScreen();
  ConsoleFlush();
  TheFakeTerminal().output.clear();
  TheFakeTerminal().log.clear();
}

// The sample screen in colour mode on an ANSI terminal that shows white on black: entry
// 0 goes out before the first poll, entry i between poll i and poll i + 1. Bright colours
// are bold and the normal colour; going to a normal colour resets the attributes first.
inline std::vector<std::string> SampleColourStretches() {
  return {
      "",
      std::string(33, ' ') + "ACCTINFO v.1.6 \r\n",
      std::string(30, ' ') + "Account Status Report\r\n",
      "\r\n",
      "\x1b[35mNight Owl BBS - Node 3",
      "  User Status:\r\n\x1b[33m" + std::string(36, '-') + "\r\n",
      "\x1b[0m\x1b[31;40m(Press SPACEBAR or ^C to Abort)\r\n\r\n\x1b[1;34mUser Name:          ",
      "\x1b[37mJane Caller\r\n",
      "\x1b[34mAccess Level Name:  \x1b[37mRegular Member\r\n",
      "\x1b[34mMain/",
      "File Access:   \x1b[37m20\x1b[0m\x1b[37;40m/",
      "\x1b[1m30\r\n\x1b[34mSecurity Attribs:   \x1b[37mACW\r\n",
      "\x1b[34mDaily Time Limit:   \x1b[37m60 minutes\r\n",
      "\x1b[34mSession Time Limit: \x1b[37m45 minutes\r\n\r\nYour Account \x1b[31mEXPIRES",
      "\x1b[37m on: \x1b[32mMarch 5, 1993",
      "\x1b[37m.\r\n\r\n\x1b[36mWelcome back, regular member!\r\n"
      "Ask the sysop about an upgrade.\r\n",
      "\r\n\x1b[37mPress [\x1b[0m\x1b[37;40mRETURN\x1b[1m]:",
  };
}

// The same in plain mode, as plain text: the text alone, cut at the plain mode's polls.
inline std::vector<std::string> SamplePlainStretches() {
  return {
      "",
      std::string(33, ' ') + "ACCTINFO v.1.6 \r\n",
      std::string(30, ' ') + "Account Status Report\r\n",
      "\r\n",
      "Night Owl BBS - Node 3",
      "  User Status:\r\n" + std::string(36, '-') + "\r\n",
      "(Press SPACEBAR or ^C to Abort)\r\n\r\n",
      "User Name:          ",
      "Jane Caller\r\n",
      "Access Level Name:  Regular Member\r\n",
      "Main/",
      "File Access:   20",
      "/30\r\n",
      "Security Attribs:   ACW",
      "\r\nDaily Time Limit:   ",
      "60 minutes\r\nSession Time Limit: ",
      "45 minutes\r\n\r\nYour Account EXPIRES on: ",
      "March 5, 1993",
      ".\r\n\r\nWelcome back, regular member!\r\nAsk the sysop about an upgrade.\r\n",
      "\r\nPress [RETURN]:",
  };
}

// The first `count` stretches, as the terminal received them.
inline std::string Joined(const std::vector<std::string>& stretches, size_t count) {
  std::string bytes;
  for (size_t i = 0; i < count && i < stretches.size(); ++i) bytes += stretches[i];
  return bytes;
}

}  // namespace acctinfo
