// Directory strings as the BBS keeps them: plain prefixes to which a file name is
// appended directly, so each must end in a backslash, a drive colon, or be empty.
#include "bbsfiles/bbs_files.h"

namespace acctinfo {

void AddBackslash(std::string& path) {
  if (path.empty()) return;  // the current directory
  const char last = path.back();
  // "C:" is a drive-relative prefix; a backslash there would mean the drive's root.
  if (last == ':' || last == '\\') return;
  path.push_back('\\');
}

}  // namespace acctinfo
