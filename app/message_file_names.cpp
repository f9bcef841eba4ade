// The names of the level message files under a prefix, as the message folder parameter
// gives it: nothing is inserted between the prefix and the name. The door and the
// sysop's check of a node folder both name the files by these.
#include "app/level_message.h"
#include "platform/runtime.h"

namespace acctinfo {

std::string LevelMessageFileName(const std::string& messagePath, int16_t mainLevel) {
  return messagePath + "ACCTINFO." + IntToStr(mainLevel);
}

std::string GeneralMessageFileName(const std::string& messagePath) {
  return messagePath + "ACCTINFO.MES";
}

}  // namespace acctinfo
