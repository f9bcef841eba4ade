// Multitasker detection and the time-slice release, on the scripted PC services: which
// answers count as present, which probes are made and skipped, the DoubleDOS set-up, and
// the release each kind makes, down to the order of the requests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/multitask/pc_test_fixture.h"

namespace acctinfo {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The answers plain DOS gives; a case's own rules come first and so take precedence.
void AnswerAsPlainDos() {
  // AL = FFh is what DOS returns for a date it refuses, and the DESQview check reads it as absent.
  // The five answers here all mean absent, so detection goes through the whole chain of probes.
  FakePcAnswerFunction(0x21, 0x2B, FakePcReply{.al = 0xFF});
  FakePcAnswerAx(0x2F, 0x1600, FakePcReply{.al = 0x00});
  // INT 21h/30h returns the major version in AL and the minor in AH, so 0A07h is DOS 7.10. The
  // major is 7, not the 20 that means OS/2.
  FakePcAnswerFunction(0x21, 0x30, FakePcReply{.ax = 0x0A07});
  // AX comes back as it was sent. Only AX = 0000h counts as Windows in standard mode.
  FakePcAnswerAx(0x2F, 0x4680, FakePcReply{.ax = 0x4680});
  FakePcAnswerFunction(0x21, 0xE4, FakePcReply{.al = 0x00});
}

// One scripted reply, given when the interrupt number matches and AX agrees under axMask. A mask
// of FF00h compares AH alone, so 2B00h also catches the request 2B01h; FFFFh wants the exact AX.
struct Answer {
  uint8_t number;
  uint16_t ax;
  uint16_t axMask;
  FakePcReply reply;
};

struct DetectionCase {
  const char* name;
  std::vector<Answer> answers;
  uint8_t kind;
  // The complete call log in order, not a selection: a probe too many, too few or out of place
  // fails the case.
  std::vector<std::string> requests;
  uint8_t doubleDosStatus;
};

// The order matters. Detection stops at the first kind found, so the list of a kind found earlier
// is a leading part of this one, as OS/2 has only the first three.
const std::vector<std::string> kAllFiveProbes = {"21/2B01", "2F/1600", "21/3000", "2F/4680",
                                                 "21/E400"};

class DetectionTest : public PcTest, public ::testing::WithParamInterface<DetectionCase> {};

TEST_P(DetectionTest, KindAndProbesMade) {
  const DetectionCase& c = GetParam();
  for (const Answer& answer : c.answers) {
    // The last field, -1, is the rule's timesLeft. It is no count to be used up, which the
    // DoubleDOS cases need because they ask 21/E400 twice.
    TheFakePc().rules.push_back(FakePcRule{answer.number, answer.ax, answer.axMask,
                                           answer.reply, -1});
  }
  // Added after the case's rules because the first match wins. Put before them, AL = FFh would
  // answer the DESQview probe in each case and hide the reply under test.
  AnswerAsPlainDos();
  // This and the next line set the opposite of what is expected below, so the test passes only if
  // DetectMultitasker itself writes both fields.
  Multitasking.DelayMethod = 2;
  Multitasking.VmReleaseWorks = false;

  DetectMultitasker();

  EXPECT_EQ(Multitasking.MultitaskerKind, c.kind);
  EXPECT_THAT(Trace(), ElementsAreArray(c.requests));
  EXPECT_EQ(Multitasking.DoubleDosStatus, c.doubleDosStatus);
  EXPECT_EQ(Multitasking.DelayMethod, 0);
  EXPECT_TRUE(Multitasking.VmReleaseWorks);
}

// Windows and DoubleDOS would answer too where DESQview does: the first answer decides.
const Answer kWindowsEnhancedToo{0x2F, 0x1600, 0xFFFF, FakePcReply{.al = 0x03}};
const Answer kDoubleDosToo{0x21, 0xE400, 0xFF00, FakePcReply{.al = 0x01}};

// The pairs sit on either side of each decision: AL = 01h and FFh are enhanced Windows but 80h is
// not, and AX = 0014h is major 20, OS/2, while 000Ah is major 10. In the DoubleDOS cases the
// second 21/E400 belongs to the set-up after the probe; status 2 adds one 21/EA00, status 1 does
// not.
INSTANTIATE_TEST_SUITE_P(
    Answers, DetectionTest,
    ::testing::Values(
        DetectionCase{"PlainDos", {}, kMultitaskerNone, kAllFiveProbes, 0},
        DetectionCase{"DesqviewAl00IsPresent",
                      {{0x21, 0x2B00, 0xFF00, {.al = 0x00}}, kWindowsEnhancedToo, kDoubleDosToo},
                      kMultitaskerDesqview,
                      {"21/2B01"},
                      0},
        DetectionCase{"WindowsEnhancedAl01",
                      {{0x2F, 0x1600, 0xFFFF, {.al = 0x01}}, kDoubleDosToo},
                      kMultitaskerWindowsEnhanced,
                      {"21/2B01", "2F/1600"},
                      0},
        DetectionCase{"WindowsEnhancedAlFF",
                      {{0x2F, 0x1600, 0xFFFF, {.al = 0xFF}}},
                      kMultitaskerWindowsEnhanced,
                      {"21/2B01", "2F/1600"},
                      0},
        DetectionCase{"WindowsEnhancedAl80IsAbsent",
                      {{0x2F, 0x1600, 0xFFFF, {.al = 0x80}}},
                      kMultitaskerNone,
                      kAllFiveProbes,
                      0},
        DetectionCase{"DosMajor20IsOs2",
                      {{0x21, 0x3000, 0xFF00, {.ax = 0x0014}}, kDoubleDosToo},
                      kMultitaskerOs2,
                      {"21/2B01", "2F/1600", "21/3000"},
                      0},
        DetectionCase{"DosMajor10IsNotOs2",
                      {{0x21, 0x3000, 0xFF00, {.ax = 0x000A}}},
                      kMultitaskerNone,
                      kAllFiveProbes,
                      0},
        DetectionCase{"WindowsStandardAx0000",
                      {{0x2F, 0x4680, 0xFFFF, {.ax = 0x0000}}, kDoubleDosToo},
                      kMultitaskerWindowsStandard,
                      {"21/2B01", "2F/1600", "21/3000", "2F/4680"},
                      0},
        DetectionCase{"WindowsStandardOtherAxIsAbsent",
                      {{0x2F, 0x4680, 0xFFFF, {.ax = 0x0001}}},
                      kMultitaskerNone,
                      kAllFiveProbes,
                      0},
        DetectionCase{"DoubleDosVisibleNoEa",
                      {kDoubleDosToo},
                      kMultitaskerDoubleDos,
                      {"21/2B01", "2F/1600", "21/3000", "2F/4680", "21/E400", "21/E400"},
                      1},
        DetectionCase{"DoubleDosInvisibleCallsEaOnce",
                      {{0x21, 0xE400, 0xFF00, {.al = 0x02}}},
                      kMultitaskerDoubleDos,
                      {"21/2B01", "2F/1600", "21/3000", "2F/4680", "21/E400", "21/E400",
                       "21/EA00"},
                      2}),
    [](const ::testing::TestParamInfo<DetectionCase>& info) { return info.param.name; });

TEST_F(PcTest, DesqviewCheckLoadsItsSignature) {
  AnswerAsPlainDos();
  DetectMultitasker();
  std::vector<FakePcCall> calls = FakePcInterrupts(0x21);
  // Stops the test here, since front() on an empty vector is undefined.
  ASSERT_FALSE(calls.empty());
  const PcRegisters& given = calls.front().given;
  EXPECT_EQ(given.ax, 0x2B01);
  // CX and DX hold the ASCII letters DESQ. Read as a date, CX is the year 17477, which DOS
  // refuses, so the probe leaves the date alone.
  EXPECT_EQ(given.cx, 0x4445);
  EXPECT_EQ(given.dx, 0x5351);
  EXPECT_EQ(given.es, 0x00B0);
  EXPECT_EQ(given.di, 0x0000);
}

struct ReleaseCase {
  const char* name;
  uint8_t kind;
  std::vector<std::string> eachRelease;
};

class ReleaseByKindTest : public PcTest, public ::testing::WithParamInterface<ReleaseCase> {};

// Three releases in a row, each ending with interrupts enabled; a multiplex release that
// keeps answering AL = 00h never leads to DOS idle.
TEST_P(ReleaseByKindTest, EachReleaseMakesItsRequestThenEnablesInterrupts) {
  ReleaseAnswersDone();
  Multitasking.MultitaskerKind = GetParam().kind;
  std::vector<std::string> expected;
  // Repeated so that a release that changed the state for the next one would show. For DESQview
  // the expected log is 15/1000, sti, three times over.
  for (int i = 0; i < 3; ++i) {
    ReleaseTimeSlice();
    expected.insert(expected.end(), GetParam().eachRelease.begin(),
                    GetParam().eachRelease.end());
  }
  EXPECT_THAT(Trace(), ElementsAreArray(expected));
  EXPECT_TRUE(Multitasking.VmReleaseWorks);
}

const std::vector<std::string> kMultiplexRelease = {"2F/1680", "sti"};

INSTANTIATE_TEST_SUITE_P(
    Kinds, ReleaseByKindTest,
    ::testing::Values(ReleaseCase{"Desqview", kMultitaskerDesqview, {"15/1000", "sti"}},
                      ReleaseCase{"DoubleDos", kMultitaskerDoubleDos, {"21/EE01", "sti"}},
                      ReleaseCase{"None", kMultitaskerNone, kMultiplexRelease},
                      ReleaseCase{"WindowsStandard", kMultitaskerWindowsStandard,
                                  kMultiplexRelease},
                      ReleaseCase{"WindowsEnhanced", kMultitaskerWindowsEnhanced,
                                  kMultiplexRelease},
                      ReleaseCase{"Os2", kMultitaskerOs2, kMultiplexRelease}),
    [](const ::testing::TestParamInfo<ReleaseCase>& info) { return info.param.name; });

class RefusedMultiplexTest : public PcTest, public ::testing::WithParamInterface<uint8_t> {};

// 2Fh/1680h comes back with AX untouched, AL = 80h, as from an environment without the
// service.
TEST_P(RefusedMultiplexTest, FallsToDosIdleOnceAndForGood) {
  FakePcAnswerAx(0x2F, 0x1680, FakePcReply{.ax = 0x1680});
  Multitasking.MultitaskerKind = GetParam();
  ReleaseTimeSlice();
  EXPECT_FALSE(Multitasking.VmReleaseWorks);
  // The refused request and the DOS idle call belong to the same release, so the first slice is
  // still given up.
  EXPECT_THAT(Trace(), ElementsAre("2F/1680", "28/0000", "sti"));

  // Clears the rules and the call log but not Multitasking, so VmReleaseWorks stays false and the
  // next releases go straight to INT 28h.
  ResetFakePc();
  ReleaseAnswersDone();  // answering now would make no difference: it is not asked again
  ReleaseTimeSlice();
  ReleaseTimeSlice();
  EXPECT_THAT(Trace(), ElementsAre("28/0000", "sti", "28/0000", "sti"));
  EXPECT_FALSE(Multitasking.VmReleaseWorks);
}

TEST_P(RefusedMultiplexTest, AnyAnswerButAl00CountsAsRefused) {
  Multitasking.MultitaskerKind = GetParam();
  FakePcAnswerAx(0x2F, 0x1680, FakePcReply{.al = 0x01});
  ReleaseTimeSlice();
  EXPECT_FALSE(Multitasking.VmReleaseWorks);
  // A mask of 0 ignores AX and counts every INT 28h.
  EXPECT_EQ(FakePcCount(0x28, 0, 0), 1u);
}

// DESQview and DoubleDOS are left out because their releases never make the multiplex request and
// so cannot be refused.
INSTANTIATE_TEST_SUITE_P(Kinds, RefusedMultiplexTest,
                         ::testing::Values(kMultitaskerNone, kMultitaskerWindowsStandard,
                                           kMultitaskerWindowsEnhanced, kMultitaskerOs2));

}  // namespace
}  // namespace acctinfo
