// An absolute path turned into the walk from the current folder; see
// paths_from_here.h.
#include "platform/linux/paths_from_here.h"

#include <linux/limits.h>

#include <cstring>
#include <string_view>

#include "platform/linux/syscalls.h"

namespace acctinfo {

namespace {

// The next part of a path from `at` on, past any slashes; empty at the end.
std::string_view NextPart(const char* path, size_t& at) {
  while (path[at] == '/') ++at;
  const size_t start = at;
  while (path[at] != '\0' && path[at] != '/') ++at;
  return std::string_view(path + start, at - start);
}

bool IsDotPart(std::string_view part) { return part == "." || part == ".."; }

}  // namespace

const char* PathFromHere(const char* path, std::string& shorter) {
  if (path[0] != '/') return path;
  char here[PATH_MAX];
  // getcwd answers a path that begins with a slash, or fails (a current folder that
  // was removed, or lies outside the root): then the path is walked as it is.
  if (Syscalls().getcwd(here, sizeof here) == nullptr || here[0] != '/') return path;
  // The parts the two share, from the root on.
  size_t inPath = 0;
  size_t inHere = 0;
  int shared = 0;
  for (;;) {
    size_t nextInPath = inPath;
    size_t nextInHere = inHere;
    const std::string_view part = NextPart(path, nextInPath);
    const std::string_view own = NextPart(here, nextInHere);
    if (part.empty() || own.empty() || part != own || IsDotPart(part)) break;
    inPath = nextInPath;
    inHere = nextInHere;
    ++shared;
  }
  if (shared == 0) return path;
  // A "." or ".." further on would be walked from a folder that a link may have led
  // to; such a path is left as it is.
  for (size_t at = inPath;;) {
    const std::string_view part = NextPart(path, at);
    if (part.empty()) break;
    if (IsDotPart(part)) return path;
  }
  shorter.clear();
  for (size_t at = inHere;;) {
    if (NextPart(here, at).empty()) break;
    shorter.append(shorter.empty() ? ".." : "/..");
  }
  for (size_t at = inPath;;) {
    const std::string_view part = NextPart(path, at);
    if (part.empty()) break;
    if (!shorter.empty()) shorter.push_back('/');
    shorter.append(part);
  }
  if (shorter.empty()) shorter = ".";
  // A trailing slash asks for a folder, and still does.
  const size_t length = std::strlen(path);
  if (path[length - 1] == '/' && shorter.back() != '/') shorter.push_back('/');
  return shorter.c_str();
}

}  // namespace acctinfo
