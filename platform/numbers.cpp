// The one form in which the program writes a number: decimal, as the screen, the file
// names and the error lines all show it.
#include <charconv>
#include <string>

#include "platform/runtime.h"

namespace acctinfo {

std::string IntToStr(int64_t value) {
  char digits[20];  // INT64_MIN takes 19 digits and its sign
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, static_cast<size_t>(result.ptr - digits));
}

}  // namespace acctinfo
