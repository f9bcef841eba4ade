// A time zone for one test: TZ set while the scope lasts, the one before put back (or
// unset again) when it ends, so that local time in the clock tests is what they expect.
#pragma once

#include <time.h>

#include <cstdlib>
#include <string>

namespace acctinfo {

class TimeZoneScope {
 public:
  explicit TimeZoneScope(const char* zone) {
    const char* before = std::getenv("TZ");
    hadZone_ = before != nullptr;
    if (hadZone_) before_ = before;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZoneScope() {
    if (hadZone_) {
      setenv("TZ", before_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  TimeZoneScope(const TimeZoneScope&) = delete;
  TimeZoneScope& operator=(const TimeZoneScope&) = delete;

 private:
  bool hadZone_ = false;
  std::string before_;
};

}  // namespace acctinfo
