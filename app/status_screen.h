// The account status screen, the report the door exists for: it finds the caller who is
// online on this node (the node's own CONFIG.SL2, its node record, the caller's user
// record), has the level message loaded, writes the screen in colour or in white, lets
// the caller abort it with Space or Ctrl-C, and waits for a key.
//
// Error rule: opening or reading the current directory's CONFIG.SL2 is not tested; a
// failure ends the program with the runtime-error line. The node and user record reads
// report their own failures and end the program. An abort ends the program with exit
// code 1. Nothing here returns a failure.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/report_state.h"
#include "bbsfiles/layouts.h"

namespace acctinfo {

// Entries 1 to 12 are at indices 0 to 11.
extern const std::array<const char*, 12> MonthNames;
// Attribute i (1 to 24) is shown as entry i, the i-th capital letter.
extern const std::array<char, 24> AttributeLetters;

inline constexpr const char* kBannerTitle = "ACCTINFO v.1.6 ";
inline constexpr const char* kBannerSubtitle = "Account Status Report";

// "No Expiration Date Set" for month 0, "March 5, 1993" for 3/5/93, and, for a month
// beyond the table, the stored numbers as they are: "13/5/1993".
std::string ExpiryText(uint8_t expiryYear, uint8_t expiryMonth, uint8_t expiryDay);
// The dashes under row 4: one per character of the name and 27 more, 28 for the nodes
// whose number takes two digits or more.
size_t HeadingDashCount(size_t bbsNameLength, int16_t nodeNumber);
// The letters of the security attributes 1 to 24 that are set, in order.
std::string SecurityLetters(const AttributeSet& attribs);

void ReadLocalConfigRecord();  // fills LocalConfig from the current directory's CONFIG.SL2
void ReadLocalConfig();        // fills LocalConfig and CallerNode
// Takes one waiting key, if any; Space or Ctrl-C closes the files and ends the program.
void CheckAbort();
// The screen itself, rows 1 to the prompt, from LocalConfig, CallerRecord, the caller's
// level name and the loaded message: the screen's table in the mode's bytes, sent up to
// each of the mode's polls in turn.
void WriteStatusRows(bool colour);
// The whole report: caller found, message loaded, screen, final key, screen cleared.
void ShowAccountStatus();

}  // namespace acctinfo
