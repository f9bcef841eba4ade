// The program's command line and environment, as a DOS program sees them: a parameter
// is at most 255 characters, the length of a DOS command tail.
#include <string>

#include "platform/host.h"
#include "platform/runtime.h"

namespace acctinfo {

std::string CommandLineParameter(int n) {
  if (n < 1 || n > Host().parameterCount()) return std::string();
  std::string value = Host().parameter(n);
  if (value.size() > 255) value.resize(255);
  return value;
}

std::string EnvironmentValue(const std::string& name) { return Host().environmentValue(name); }

}  // namespace acctinfo
