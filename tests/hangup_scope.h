// A real hang-up in the test's own process: the Linux host's signal handlers caught, a
// SIGTERM raised through them when the test says (the flag, the wake pipe and the
// watchdog, as a BBS's signal sets them), and all of it forgotten again at the end, so
// that the watchdog never ends the test binary.
#pragma once

#include <signal.h>

#include <chrono>

#include "platform/linux/signals.h"

namespace acctinfo {

struct HangupScope {
  HangupScope() {
    InstallHangupSignals();
    ForgetHangupForTests();
  }
  ~HangupScope() { ForgetHangupForTests(); }
  HangupScope(const HangupScope&) = delete;
  HangupScope& operator=(const HangupScope&) = delete;

  // The BBS's SIGTERM, and the moment it came.
  static void Raise() {
    raisedAt() = std::chrono::steady_clock::now();
    raise(SIGTERM);
  }
  static std::chrono::steady_clock::time_point& raisedAt() {
    static std::chrono::steady_clock::time_point at;
    return at;
  }
};

}  // namespace acctinfo
