// Fuzz target for the whole door: one report run per input, on the fake host, over a
// BBS folder cut from the input's bytes (see door_input.h). Whatever the files hold,
// the run must end through the program's own end with one of the codes the door gives
// (its own 0, 1 and 2, or the runtime error of a file operation), and a normal end must
// leave no file open. The sanitizers and libFuzzer's timeout watch for the rest: reads
// outside a buffer, undefined arithmetic, waits that never end.
#include <cstddef>
#include <cstdint>
#include <span>

#include "app/door.h"
#include "fuzz/door_input.h"
#include "platform/fake/fake_disk.h"
#include "platform/fake/fake_host.h"

namespace {
// 0 to 2 the door's own; 3, 5 and 6 the codes the fake disk's opens give; 100, 101 and
// 103 the runtime's short read, short write and file not open.
bool IsDoorExitCode(int code) {
  switch (code) {
    case 0: case 1: case 2: case 3: case 5: case 6: case 100: case 101: case 103:
      return true;
    default:
      return false;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace acctinfo;
  // A fresh host and runtime each time; RunDoor's own start-up resets every module.
  FakeHostScope host;
  PlantDoorInput(SplitDoorInput(std::span<const uint8_t>(data, size)));
  const int code = RunUntilExit([] { RunDoor(); });  // RunDoor never returns: -1 is a fault
  if (!IsDoorExitCode(code)) __builtin_trap();
  if (code == 0 && !TheFakeDisk().openFiles.empty()) __builtin_trap();
  return 0;
}
