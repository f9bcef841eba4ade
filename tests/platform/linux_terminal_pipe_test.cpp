// The terminal services when the caller's line is a pipe or socket rather than a
// terminal: bytes as they come, an end of input that is reported at once and every time
// after (never a busy wait), time limits that hold, and a closed output that the
// program survives.
#include <gtest/gtest.h>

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

struct PipeCase {
  const char* name;
  std::string input;
  bool inputStaysOpen;  // the writer keeps its end: no end of input, only silence
  int timeoutMs;
  std::vector<std::string> reports;
  int exitCode;
};
void PrintTo(const PipeCase& c, std::ostream* out) { *out << c.name; }

class PipeInputTest : public ::testing::TestWithParam<PipeCase> {};

TEST_P(PipeInputTest, ReadsGiveBytesThenTheEndOrTimeouts) {
  const PipeCase& run = GetParam();
  int input[2];
  int output[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(pipe(output), 0);
  ASSERT_EQ(write(input[1], run.input.data(), run.input.size()),
            static_cast<ssize_t>(run.input.size()));
  if (!run.inputStaysOpen) close(input[1]);

  const int64_t start = testing::MonotonicMs();
  const pid_t child = StartHelper({"read", std::to_string(run.reports.size()),
                                   std::to_string(run.timeoutMs)},
                                  input[0], output[1], false);
  ASSERT_GT(child, 0);
  close(input[0]);
  close(output[1]);
  std::string seen;
  EXPECT_TRUE(ReadUntil(output[0], seen, "", 5000)) << "no end of output; seen: " << seen;
  const ChildEnd end = Reap(child, 5000);
  const int64_t elapsed = testing::MonotonicMs() - start;
  close(output[0]);
  if (run.inputStaysOpen) close(input[1]);

  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.exitCode, run.exitCode);
  EXPECT_EQ(ReportLines(seen), run.reports);
  EXPECT_LT(elapsed, 2000) << "reads that should be prompt took " << elapsed << " ms";
}

INSTANTIATE_TEST_SUITE_P(
    Pipes, PipeInputTest,
    ::testing::Values(
        PipeCase{"EndAtOnceAndEveryTimeAfter", "", false, -1, {"CLOSED", "CLOSED", "CLOSED"}, 3},
        PipeCase{"BytesThenTheEnd", "x\r", false, -1, {"BYTE 78", "BYTE 0d", "CLOSED"}, 3},
        PipeCase{"SilenceTimesOut", "", true, 50, {"TIMEOUT", "TIMEOUT"}, 0},
        PipeCase{"ByteThenSilence", "z", true, 50, {"BYTE 7a", "TIMEOUT"}, 0},
        PipeCase{"PollOnlyNeverWaits", "", true, 0, {"TIMEOUT", "TIMEOUT", "TIMEOUT"}, 0}),
    [](const ::testing::TestParamInfo<PipeCase>& info) { return std::string(info.param.name); });

TEST(PipeOutputTest, ClosedOutputIsReportedAndTheProgramLives) {
  int output[2];
  ASSERT_EQ(pipe(output), 0);
  close(output[0]);  // nobody will ever read: the caller is gone
  const int devNull = open("/dev/null", O_RDONLY);
  ASSERT_GE(devNull, 0);
  const pid_t child = StartHelper({"write"}, devNull, output[1], false);
  ASSERT_GT(child, 0);
  close(output[1]);
  close(devNull);
  const ChildEnd end = Reap(child, 5000);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.signal, 0) << "SIGPIPE must not kill the program";
  EXPECT_EQ(end.exitCode, 0) << "writeOutput must report the caller gone";
}

}  // namespace
}  // namespace acctinfo
