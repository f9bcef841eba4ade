// The clocks of the Linux host: CLOCK_MONOTONIC, which no setting of the wall clock and
// no time-zone change moves, for everything that counts time; CLOCK_REALTIME and the
// local time zone for the calendar; and the idle pause of terminal_input.cpp.
#include <time.h>

#include "platform/linux/linux_host.h"
#include "platform/linux/syscalls.h"

namespace acctinfo {

namespace {

bool MonotonicNow(int64_t& microseconds) {
  timespec now{};
  if (Syscalls().clock_gettime(CLOCK_MONOTONIC, &now) != 0) return false;
  microseconds = int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
  return true;
}

bool WallClockNow(HostWallTime& time) {
  timespec now{};
  if (Syscalls().clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  time = HostWallTime{int64_t{now.tv_sec}, static_cast<int32_t>(now.tv_nsec)};
  return true;
}

// localtime_r, not localtime: no shared buffer. It reads the zone files on its first
// call, which is why the caller asks only when a clock is first read.
bool LocalTime(const HostWallTime& time, HostLocalTime& local) {
  const time_t seconds = static_cast<time_t>(time.seconds);
  tm parts{};
  if (localtime_r(&seconds, &parts) == nullptr) return false;
  local = HostLocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                        parts.tm_hour,        parts.tm_min,     parts.tm_sec};
  return true;
}

}  // namespace

void FillLinuxClockServices(HostServices& services) {
  services.monotonicNow = MonotonicNow;
  services.wallClockNow = WallClockNow;
  services.localTime = LocalTime;
  services.idle = PauseWatchingForHangup;
}

}  // namespace acctinfo
