// What a wait costs the machine: the processor time (user + system) the door uses while
// it waits, as a share of the wall time, for each wait method on the Linux host. A node
// that waits out another node's lock should leave the processor to the others.
//
// Run by hand: build/bench/wait_cost. Targets: under 8 % for the 9-tick retry waits,
// under 2 % for a long (180-tick) wait.
#include <sys/resource.h>
#include <time.h>

#include <cstdio>

#include "multitask/multitasker.h"
#include "multitask/waits.h"
#include "platform/dos/dos_machine.h"
#include "platform/linux/linux_host.h"
#include "platform/runtime.h"

namespace {

using namespace acctinfo;

double Seconds(const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; }

double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

double WallSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

struct Cost {
  double wall;
  double processor;
};

Cost Measure(uint8_t method, int waits, int16_t ticks) {
  Multitasking.DelayMethod = method;
  double wall = WallSeconds();
  double processor = ProcessorSeconds();
  for (int i = 0; i < waits; ++i) WaitTicks(ticks);
  return Cost{WallSeconds() - wall, ProcessorSeconds() - processor};
}

void InstallPcHost() {
  HostServices services{};
  FillLinuxClockServices(services);
  services.hangupRequested = [] { return false; };
  InstallHost(services);
  StartDosClock();
}

}  // namespace

int main() {
  InstallPcHost();
  DetectMultitasker();
  std::printf("%-8s %-12s %10s %10s %8s\n", "method", "waits", "wall s", "cpu s", "cpu %");
  const struct {
    int waits;
    int16_t ticks;
    const char* label;
  } runs[] = {{20, 9, "20 x 9"}, {1, 180, "1 x 180"}};
  for (const auto& run : runs) {
    for (uint8_t method = 0; method <= 2; ++method) {
      Cost cost = Measure(method, run.waits, run.ticks);
      std::printf("%-8u %-12s %10.3f %10.3f %7.2f%%\n", method, run.label, cost.wall,
                  cost.processor, 100.0 * cost.processor / cost.wall);
    }
  }
  return 0;
}
