// The texts of the account status screen that are worked out rather than written as they
// stand (the month names, the attribute letters, the expiry date, the dashes under the
// heading), and the banner's two lines.
//
// Error rule: nothing here fails.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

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

}  // namespace acctinfo
