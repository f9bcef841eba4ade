// The names of the level message files under a prefix, as the message folder parameter
// gives it: nothing is inserted between the prefix and the name. The door and the
// sysop's check of a node folder both name the files by these.
#include <charconv>

#include "app/level_message.h"

namespace acctinfo {

std::string IntToStr(int32_t value) {
  char digits[12];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, static_cast<size_t>(result.ptr - digits));
}

std::string LevelMessageFileName(const std::string& messagePath, int16_t mainLevel) {
  return messagePath + "ACCTINFO." + IntToStr(mainLevel);
}

std::string GeneralMessageFileName(const std::string& messagePath) {
  return messagePath + "ACCTINFO.MES";
}

}  // namespace acctinfo
