// The level message files' names; see message_file_names.h.
#include "app/message_file_names.h"

#include "platform/runtime.h"

namespace acctinfo {

std::string LevelMessageFileName(const std::string& messagePath, int16_t mainLevel) {
  return messagePath + "ACCTINFO." + IntToStr(mainLevel);
}

std::string GeneralMessageFileName(const std::string& messagePath) {
  return messagePath + "ACCTINFO.MES";
}

}  // namespace acctinfo
