// The terminal services on a real pseudo-terminal, as a caller's line is: raw keys
// (Ctrl-C a key, CR untranslated, keys typed before start-up kept), the line's settings
// put back at every end, and the hang-up and termination signals ending a waiting
// program promptly, down to the watchdog and the second signal for a stuck one.
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tests/platform/linux_terminal_child.h"

namespace acctinfo {
namespace {

using testing::ChildEnd;
using testing::ReadUntil;
using testing::Reap;
using testing::ReportLines;
using testing::StartHelper;

bool SameSettings(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

class PtyConsoleTest : public ::testing::Test {
 protected:
  int master = -1;
  int slave = -1;
  pid_t child = -1;
  struct termios original {};
  std::string seen;

  void SetUp() override {
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave, &original), 0);
    ASSERT_TRUE(original.c_lflag & ICANON) << "a fresh line starts cooked";
  }

  void TearDown() override {
    if (child > 0) Reap(child, 5000);
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }

  void Start(const std::vector<std::string>& arguments) {
    child = StartHelper(arguments, slave, slave, true);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(ReadUntil(master, seen, "READY\n", 5000)) << "seen: " << seen;
  }

  void Type(const std::string& keys) {
    ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  ChildEnd End(int timeoutMs) {
    ChildEnd end = Reap(child, timeoutMs);
    child = -1;
    return end;
  }

  struct termios Current() {
    struct termios now {};
    EXPECT_EQ(tcgetattr(slave, &now), 0);
    return now;
  }
};

struct KeyCase {
  const char* name;
  std::string typedBeforeStart;
  std::string typedAfterStart;
  std::vector<std::string> reports;
};
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class PtyKeyTest : public PtyConsoleTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(PtyKeyTest, KeysArriveRawAndTheLineIsPutBack) {
  const KeyCase& keys = GetParam();
  Type(keys.typedBeforeStart);
  Start({"read", std::to_string(keys.reports.size()), "-1"});

  const struct termios raw = Current();
  EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
  EXPECT_FALSE(raw.c_iflag & (ICRNL | INLCR | IGNCR | IXON));
  EXPECT_FALSE(raw.c_oflag & OPOST);
  EXPECT_EQ(raw.c_cc[VMIN], 1);

  Type(keys.typedAfterStart);
  EXPECT_TRUE(ReadUntil(master, seen, keys.reports.back() + "\n", 5000)) << seen;
  const ChildEnd end = End(5000);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.signal, 0) << "no key may turn into a signal";
  EXPECT_EQ(end.exitCode, 0);
  EXPECT_EQ(ReportLines(seen), keys.reports);
  EXPECT_TRUE(SameSettings(Current(), original));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PtyKeyTest,
    ::testing::Values(
        KeyCase{"CtrlCIsAKey", "", "\x03", {"BYTE 03"}},
        KeyCase{"ReturnStaysCarriageReturn", "", "\r\n", {"BYTE 0d", "BYTE 0a"}},
        KeyCase{"KeysTypedBeforeStartAreKept", "ab", "c", {"BYTE 61", "BYTE 62", "BYTE 63"}},
        KeyCase{"EditingJobAndFlowKeysAreKeys",
                "",
                "\x1a\x1c\x13\x11\x7f\x15",
                {"BYTE 1a", "BYTE 1c", "BYTE 13", "BYTE 11", "BYTE 7f", "BYTE 15"}}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

struct EndCase {
  const char* name;
  const char* mode;          // "read": a program that ends normally; "hang": a stuck one
  std::vector<int> signals;  // sent one after the other once the child is waiting
  bool dropLine;             // the master side closes: the caller's carrier is gone
  int withinMs;
};
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class PtyEndTest : public PtyConsoleTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(PtyEndTest, WaitingProgramEndsPromptlyWithTheLinePutBack) {
  const EndCase& ending = GetParam();
  if (std::string(ending.mode) == "read") {
    Start({"read", "1", "-1"});
  } else {
    Start({"hang"});
  }
  for (int signalNumber : ending.signals) {
    ASSERT_EQ(kill(child, signalNumber), 0);
    // The first signal has been handled once the wait has come back.
    EXPECT_TRUE(ReadUntil(master, seen, "CLOSED\n", 5000)) << seen;
  }
  if (ending.dropLine) {
    close(master);
    master = -1;
  }
  const ChildEnd end = End(ending.withinMs);
  ASSERT_TRUE(end.ended) << "still running after " << ending.withinMs << " ms";
  EXPECT_EQ(end.signal, 0) << "ended by its own exit, not killed by the signal";
  EXPECT_EQ(end.exitCode, 1);
  // A hung-up line has no settings left to compare.
  if (!ending.dropLine) {
    EXPECT_TRUE(SameSettings(Current(), original));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, PtyEndTest,
    ::testing::Values(EndCase{"Terminate", "read", {SIGTERM}, false, 3000},
                      EndCase{"HangUp", "read", {SIGHUP}, false, 3000},
                      EndCase{"Interrupt", "read", {SIGINT}, false, 3000},
                      EndCase{"Quit", "read", {SIGQUIT}, false, 3000},
                      EndCase{"CarrierLost", "read", {}, true, 3000},
                      // Faster than the watchdog: the second signal ends it at once.
                      EndCase{"SecondSignalEndsAStuckProgram", "hang", {SIGTERM, SIGHUP},
                              false, 3000},
                      EndCase{"WatchdogEndsAStuckProgram", "hang", {SIGTERM}, false, 20000}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace acctinfo
