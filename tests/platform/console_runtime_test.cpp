// The runtime's console and keyboard on the scripted terminal: output held back until a
// key is tested or awaited, the rendering and character set chosen at start, extended
// keys as two codes over two reads, the ESC key told from a sequence by the key gap and
// so the Enter key from CR LF and a UTF-8 character from its first byte, line input with
// echo and backspace, and the end of the program when the caller is gone.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/console_internal.h"
#include "platform/fake/fake_terminal.h"
#include "platform/key_decoder.h"
#include "platform/runtime.h"
#include "tests/support/fake_host.h"

namespace acctinfo {
namespace {

class ConsoleRuntimeTest : public ::testing::Test {
 protected:
  FakeHostScope fakes;
  FakeTerminal& terminal = TheFakeTerminal();

  void Start(bool outputIsTerminal, const std::string& charset = "") {
    terminal.outputIsTerminal = outputIsTerminal;
    if (!charset.empty()) TheFakeProcess().environment["ACCTINFO_CHARSET"] = charset;
    StartConsoleOutput();
  }
};

TEST_F(ConsoleRuntimeTest, OutputWaitsForAKeyTestAndGoesBeforeTheRead) {
  Start(false);
  ConsoleWrite("Press");
  ConsoleWriteLineEnd();
  EXPECT_EQ(terminal.output, "") << "held in the buffer";
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(terminal.output, "Press\r\n");
  EXPECT_EQ(terminal.log, (std::vector<std::string>{"write 7", "read 0 timeout"}));

  ConsoleWrite("]:");
  FakeType("k");
  EXPECT_EQ(ReadKeyCode(), 'k');
  EXPECT_EQ(terminal.log.at(2), "write 2") << "the prompt goes out before the wait";
  EXPECT_EQ(terminal.log.at(3), "read -1 byte 107");
}

TEST_F(ConsoleRuntimeTest, LargeOutputGoesOutWithoutAKeyTest) {
  Start(false);
  for (int i = 0; i < 1000; ++i) ConsoleWrite("12345678");
  EXPECT_GE(terminal.output.size(), 4096u);
  ConsoleFlush();
  EXPECT_EQ(terminal.output.size(), 8000u);
}

TEST_F(ConsoleRuntimeTest, RenderingFollowsTheTerminalAtStartAndTheSwitchAfter) {
  Start(true);
  ConsoleSetForeground(14);
  ConsoleWrite("a");
  ConsoleUseBiosOutput(ConsoleRendering::PlainText);
  ConsoleClearScreen();
  ConsoleWrite("b");
  ConsoleUseBiosOutput(ConsoleRendering::Ansi);
  ConsoleWrite("c");
  ConsoleFlush();
  EXPECT_EQ(terminal.output, "\x1b[0m\x1b[1;33;40ma\fb\x1b[0m\x1b[1;33;40mc");

  ResetConsoleState();
  terminal.output.clear();
  Start(false);
  ConsoleSetForeground(14);
  ConsoleClearScreen();
  ConsoleWrite("a");
  ConsoleFlush();
  EXPECT_EQ(terminal.output, "\fa") << "output that is not a terminal gets clean text";
}

TEST_F(ConsoleRuntimeTest, CharsetVariableChoosesUtf8) {
  struct Case {
    const char* value;
    std::string bytes;
  };
  const Case cases[] = {
      {"", "\xcd"},         {"utf-8", "\xe2\x95\x90"}, {"UTF-8", "\xe2\x95\x90"},
      {"Utf8", "\xe2\x95\x90"}, {"latin1", "\xcd"},   {"utf-16", "\xcd"},
  };
  for (const Case& c : cases) {
    ResetConsoleState();
    terminal.output.clear();
    TheFakeProcess().environment.clear();
    Start(false, c.value);
    ConsoleWriteChar('\xcd');
    ConsoleFlush();
    EXPECT_EQ(terminal.output, c.bytes) << "ACCTINFO_CHARSET=" << c.value;
  }
}

TEST_F(ConsoleRuntimeTest, NumbersAreDecimalWithoutBlanks) {
  Start(false);
  for (int32_t value : {0, 7, -1, 1993, INT32_MIN, INT32_MAX}) {
    ConsoleWriteNumber(value);
    ConsoleWrite("|");
  }
  ConsoleFlush();
  EXPECT_EQ(terminal.output, "0|7|-1|1993|-2147483648|2147483647|");
  // The same formatter names files and writes error lines, for counts past 32 bits too.
  EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(IntToStr(INT64_MAX), "9223372036854775807");
}

TEST_F(ConsoleRuntimeTest, KeyWaitingNeverWaits) {
  Start(false);
  FakeType("x", 500);  // typed half a second from now
  EXPECT_FALSE(KeyWaiting());
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(terminal.log, (std::vector<std::string>{"read 0 timeout", "read 0 timeout"}));
  EXPECT_EQ(terminal.nowMilliseconds, 0);
}

TEST_F(ConsoleRuntimeTest, ExtendedKeyGivesZeroThenItsScanCodeOverTwoReads) {
  Start(false);
  FakeType("\x1b[B" "q");
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKeyCode(), 0);
  size_t readsSoFar = FakeTerminalLog("read").size();
  EXPECT_TRUE(KeyWaiting()) << "the scan code is still waiting";
  EXPECT_EQ(ReadKeyCode(), 80);
  EXPECT_EQ(FakeTerminalLog("read").size(), readsSoFar) << "the scan code needs no input";
  EXPECT_EQ(ReadKeyCode(), 'q') << "nothing of the sequence is left behind";
}

// What a read that waits the key gap logs, with its answer.
std::string GapRead(const std::string& answer) {
  return "read " + std::to_string(kKeyGapMilliseconds) + " " + answer;
}

// Longer than the key gap: the bytes that come after it are keys of their own.
constexpr int kLongAfter = kKeyGapMilliseconds + 150;

TEST_F(ConsoleRuntimeTest, SequenceBytesArrivingWithinTheGapStillMakeOneKey) {
  Start(false);
  FakeType("\x1b");
  FakeType("[", 30);
  FakeType("2", 120);
  FakeType("4~", kKeyGapMilliseconds);
  EXPECT_EQ(ReadKeyCode(), 0);
  EXPECT_EQ(ReadKeyCode(), 134);
  EXPECT_EQ(FakeTerminalLog(GapRead("")), (std::vector<std::string>{
                                              GapRead("byte 91"), GapRead("byte 50"),
                                              GapRead("byte 52"), GapRead("byte 126")}));
}

TEST_F(ConsoleRuntimeTest, EscapeWithNothingAfterWithinTheGapIsTheEscapeKey) {
  Start(false);
  FakeType("\x1b");
  FakeType("\x1b[A", kLongAfter);  // a key of its own, long after the ESC
  EXPECT_EQ(ReadKeyCode(), 27);
  EXPECT_EQ(terminal.log.back(), GapRead("timeout"));
  EXPECT_EQ(ReadKeyCode(), 0);
  EXPECT_EQ(ReadKeyCode(), 72);
}

TEST_F(ConsoleRuntimeTest, RestOfAnEnterKeyOrACharacterIsAwaitedForTheSameGap) {
  struct Case {
    const char* charset;
    std::string first;
    std::string rest;  // typed this long after the first bytes were taken
    int delay;
    std::vector<uint8_t> codes;
    bool waited;  // a read of the key gap was made for the rest
  };
  const std::string nul(1, '\0');
  const Case cases[] = {
      {"", "\r", "\n", 30, {13}, true},
      {"", "\r", nul, kKeyGapMilliseconds - 1, {13}, true},
      {"", "\r", "\n", kLongAfter, {13, 10}, true},  // a LF of its own, long after
      {"utf-8", "\r", "\n", 30, {13}, true},
      {"utf-8", "\xc3", "\xa9", 120, {0x82}, true},
      {"utf-8", "\xe2\x96", "\x91", 45, {0xb0}, true},
      {"utf-8", "\xc3", "\xa9", kLongAfter, {'?', '?'}, true},  // a stray byte, long after
      {"", "\xc3", "\xa9", 30, {0xc3, 0xa9}, false},            // DOS bytes are whole keys
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.charset) + " delay " + std::to_string(c.delay));
    ResetConsoleState();
    ResetFakeTerminal();
    TheFakeProcess().environment.clear();
    Start(false, c.charset);
    FakeType(c.first);
    FakeType(c.rest, c.delay);
    FakeType("q", 500);
    std::vector<uint8_t> codes;
    for (size_t i = 0; i < c.codes.size(); ++i) codes.push_back(ReadKeyCode());
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(!FakeTerminalLog(GapRead("")).empty(), c.waited);
    EXPECT_EQ(ReadKeyCode(), 'q') << "nothing of the key is left behind";
  }
}

TEST_F(ConsoleRuntimeTest, AnEnterKeyJustBeforeTheLineEndsStillCounts) {
  // The CR is taken while the door waits for a LF that never comes: the line ends
  // instead, and only the read after the Enter key finds the caller gone.
  Start(false);
  FakeType("ok\r");
  terminal.closedAfterInput = true;
  EXPECT_EQ(ReadInputLine(), "ok");
  EXPECT_EQ(RunUntilExit([] { KeyWaiting(); }), 1);

  ResetConsoleState();
  ResetFakeTerminal();
  Start(false);
  FakeType("\r");
  terminal.closedAfterInput = true;
  EXPECT_EQ(ReadKeyCode(), 13);
  EXPECT_EQ(RunUntilExit([] { ReadKeyCode(); }), 1);
}

TEST_F(ConsoleRuntimeTest, ReadInputLineEchoesAndEditsWithBackspace) {
  struct Case {
    std::string typed;
    std::string line;
    std::string echo;
    const char* charset = "";
  };
  const Case cases[] = {
      {"ok\r", "ok", "ok\r\n"},
      {"ab\x7f" "c\r", "ac", "ab\b \bc\r\n"},
      {"\b\bx\n", "x", "x\r\n"},  // backspace on an empty line echoes nothing
      {"a\x1b[Db\x1b[15~\r", "ab", "ab\r\n"},  // cursor and function keys are ignored
      {"\r", "", "\r\n"},
      // A character typed in UTF-8 is one DOS character, echoed in UTF-8; one backspace
      // takes it back whole.
      {"\xc3\xa9t\xc3\xa9\r", "\x82t\x82", "\xc3\xa9t\xc3\xa9\r\n", "utf-8"},
      {"x\xc3\xa9\x7f\r", "x", "x\xc3\xa9\b \b\r\n", "utf-8"},
  };
  for (const Case& c : cases) {
    ResetConsoleState();
    terminal.output.clear();
    TheFakeProcess().environment.clear();
    Start(false, c.charset);
    FakeType(c.typed);
    EXPECT_EQ(ReadInputLine(), c.line) << c.typed;
    EXPECT_EQ(terminal.output, c.echo) << c.typed;
  }
}

TEST_F(ConsoleRuntimeTest, LineInputIsCutAtTheLongestString) {
  Start(false);
  FakeType(std::string(300, 'z') + "\r");
  EXPECT_EQ(ReadInputLine(), std::string(255, 'z'));
}

TEST_F(ConsoleRuntimeTest, CallerGoneEndsTheProgramWithCodeOne) {
  struct Case {
    const char* name;
    const char* typed;
    bool closed;
    bool hangup;
    void (*body)();
  };
  const Case cases[] = {
      {"key test on closed input", "", true, false, [] { KeyWaiting(); }},
      {"key wait on closed input", "", true, false, [] { ReadKeyCode(); }},
      {"line read closed midway", "ab", true, false, [] { ReadInputLine(); }},
      {"sequence cut off by the close", "\x1b[", true, false, [] { ReadKeyCode(); }},
      {"key test after a hang-up", "ab", false, true, [] { KeyWaiting(); }},
      {"key wait after a hang-up", "ab", false, true, [] { ReadKeyCode(); }},
  };
  for (const Case& c : cases) {
    ResetFakeTerminal();
    TheFakeProcess().exitCodes.clear();
    Start(false);
    FakeType(c.typed);
    terminal.closedAfterInput = c.closed;
    terminal.hangupRequested = c.hangup;
    EXPECT_EQ(RunUntilExit(c.body), 1) << c.name;
    EXPECT_EQ(TheFakeProcess().exitCodes, std::vector<int>{1}) << c.name;
    EXPECT_EQ(FakeTerminalLog("restore").size(), 1u) << c.name;
  }
}

TEST_F(ConsoleRuntimeTest, BrokenLineEndsTheProgramOnceAndLaterOutputIsDropped) {
  Start(false);
  terminal.writesBeforeFailure = 0;
  ConsoleWrite("lost");
  EXPECT_EQ(RunUntilExit([] { ConsoleFlush(); }), 1);
  EXPECT_EQ(FakeTerminalLog("write").size(), 1u) << "the end of the program writes no more";
  ConsoleWrite("after");
  ConsoleFlush();
  EXPECT_EQ(FakeTerminalLog("write").size(), 1u);
  EXPECT_EQ(TheFakeProcess().exitCodes, std::vector<int>{1});
}

// After a hang-up the screen still buffered is dropped, and where the door's colours
// reached the terminal it gets their reset, with a line end where the cursor stands
// mid-line, in one last write; plain text gets nothing, nor does a line that is gone.
TEST_F(ConsoleRuntimeTest, TheEndAfterAHangupResetsTheColoursAndEndsTheLine) {
  struct Case {
    const char* name;
    bool terminalOutput;
    const char* written;   // flushed before the hang-up
    bool lineGone;         // writes fail from the hang-up on
    const char* expected;  // all the terminal got
    size_t lastWrites;
  };
  const Case cases[] = {
      {"mid-line", true, "Press [", false, "\x1b[0m\x1b[1;37;40mPress [\x1b[0m\r\n", 1},
      {"after a line end", true, "row\r\n", false, "\x1b[0m\x1b[1;37;40mrow\r\n\x1b[0m", 1},
      {"after a raw carriage return", true, "row\r", false, "\x1b[0m\x1b[1;37;40mrow\r\x1b[0m", 1},
      {"after a raw line feed", true, "row\n", false, "\x1b[0m\x1b[1;37;40mrow\n\x1b[0m\r\n", 1},
      {"nothing drawn yet", true, "", false, "", 0},
      {"plain text", false, "Press [", false, "Press [", 0},
      {"line gone", true, "Press [", true, "\x1b[0m\x1b[1;37;40mPress [", 1},
  };
  for (const Case& c : cases) {
    ResetFakeTerminal();
    TheFakeProcess().exitCodes.clear();
    Start(c.terminalOutput);
    ConsoleSetForeground(15);
    ConsoleWrite(c.written);
    ConsoleFlush();
    ConsoleWrite("never sent");
    if (c.lineGone) terminal.writesBeforeFailure = 0;
    terminal.hangupRequested = true;
    EXPECT_EQ(RunUntilExit([] { HangupStop(); }), 1) << c.name;
    EXPECT_EQ(terminal.output, c.expected) << c.name;
    EXPECT_EQ(FakeTerminalLog("last write").size(), c.lastWrites) << c.name;
    EXPECT_EQ(FakeTerminalLog("restore").size(), 1u) << c.name;
    ConsoleWrite("after the end");
    ConsoleFlush();
    EXPECT_EQ(terminal.output, c.expected) << c.name << ": nothing after the end";
  }
}

// A write that fails may have sent part of its bytes, colours and all: the end after it
// tries the reset and a line end, and the host, which knows whether the line is gone,
// sends them or not.
TEST_F(ConsoleRuntimeTest, AWriteThatFailsCountsAsPartlySent) {
  Start(true);
  ConsoleSetForeground(15);
  ConsoleWrite("Press [");
  terminal.writesBeforeFailure = 0;
  EXPECT_EQ(RunUntilExit([] { ConsoleFlush(); }), 1);
  EXPECT_EQ(FakeTerminalLog("last write"), std::vector<std::string>{"last write 6"});
  EXPECT_EQ(FakeTerminalLog("write").size(), 1u) << "the failed write is not made again";
}

}  // namespace
}  // namespace acctinfo
