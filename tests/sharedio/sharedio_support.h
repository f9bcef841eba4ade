// What the shared file access tests share: a fixture with the whole fake host in force,
// locking and the DOS version in a known state, the console output as the caller would
// see it, waits that can be counted, and files on the fake disk opened as the program
// opens them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "multitask/waits.h"
#include "platform/dos/dos_files.h"
#include "platform/fake/fake_terminal.h"
#include "platform/runtime.h"
#include "sharedio/shared_access.h"
#include "tests/support/fake_host.h"
#include "tests/support/fake_pc.h"

namespace acctinfo {

// The user file by the name the program gives it, for the tests that lock its header.
inline constexpr const char* kUserFile = "C:\\BBS\\DATA\\USER.SL2";

struct SharedIoTest : ::testing::Test {
  FakeHostScope host;

  SharedIoTest() {
    Multitasking.DelayMethod = kNoClockMethod;  // every wait returns at once without a PC call
    SharedAccess.LockingEnabled = false;
    SharedAccess.dosVersionMajor = 6;
    SharedAccess.dosVersionMinor = 22;
  }
  ~SharedIoTest() override {
    Multitasking.DelayMethod = 0;
    SharedAccess.LockingEnabled = false;
  }

  static std::string Output() {
    ConsoleFlush();
    return TheFakeTerminal().output;
  }
};

// Waits by the BIOS tick counter, each of the `waits` scripted to end at its third
// reading (the count before, its first change, the count nine ticks on). A wait beyond
// the script makes the fake PC throw, so a test sees too many waits as well as too few.
inline void ScriptWaits(int waits) {
  Multitasking.DelayMethod = 2;
  uint32_t tick = 100;
  for (int i = 0; i < waits; ++i) {
    TheFakePc().tickCounts.push_back(tick);
    TheFakePc().tickCounts.push_back(tick + 1);
    TheFakePc().tickCounts.push_back(tick + 10);
    tick += 10;
  }
}

inline size_t WaitsMade() { return FakePcCountOf(FakePcCallKind::TickCount) / 3; }

inline std::vector<uint8_t> CountingBytes(size_t n, uint8_t seed = 0) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
  return bytes;
}

// A file on the fake disk, opened with record size 1 in read/write deny-none mode.
inline RecordFile OpenFake(const std::string& name) {
  SetFileOpenMode(kOpenModeReadWriteDenyNone);
  RecordFile file;
  AssignFile(file, name);
  EXPECT_EQ(OpenExistingFile(file, 1), 0) << name;
  return file;
}

}  // namespace acctinfo
