// The worked-out texts of the status screen; see status_text.h.
#include "app/status_text.h"

#include "platform/runtime.h"

namespace acctinfo {

const std::array<const char*, 12> MonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

const std::array<char, 24> AttributeLetters = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H',
                                               'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P',
                                               'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X'};

namespace {
// The record keeps the year less 1900, so 100 is 2000 and 5 is 1905.
std::string FullYear(uint8_t expiryYear) { return IntToStr(1900 + expiryYear); }
}  // namespace

std::string ExpiryText(uint8_t expiryYear, uint8_t expiryMonth, uint8_t expiryDay) {
  if (expiryMonth == 0) return "No Expiration Date Set";
  if (expiryMonth > MonthNames.size()) {
    // No name to give: the stored numbers are shown as they are.
    return IntToStr(expiryMonth) + "/" + IntToStr(expiryDay) + "/" + FullYear(expiryYear);
  }
  return std::string(MonthNames[expiryMonth - 1u]) + " " + IntToStr(expiryDay) + ", " +
         FullYear(expiryYear);
}

size_t HeadingDashCount(size_t bbsNameLength, int16_t nodeNumber) {
  // " BBS - Node " and "  User Status:" take 26 columns, the node's number the rest; a
  // number of three digits or a negative one is not matched, as the BBS never has one.
  return bbsNameLength + (nodeNumber > 9 ? 28 : 27);
}

std::string SecurityLetters(const AttributeSet& attribs) {
  std::string letters;
  for (int member = 1; member <= 24; ++member) {
    if (HasAttribute(attribs, member)) letters.push_back(AttributeLetters[member - 1u]);
  }
  return letters;
}

}  // namespace acctinfo
