// The three waits on scripted clocks: how far each reads and how many times it releases
// the time slice, the wraps of the BIOS count (hourly and at midnight), the tick counter
// starting again, the DOS date moved on by the midnight flag, and the date arithmetic.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "tests/multitask/pc_test_fixture.h"

namespace acctinfo {
namespace {

size_t Releases() { return FakePcCount(0x2F, 0x1680); }

// ---- Method 0: the BIOS time-of-day service -------------------------------------------

struct BiosCase {
  const char* name;
  int16_t n;
  std::vector<FakeBiosClockReading> readings;  // the whole script, which must be used up
  size_t releases;
};

class BiosClockWaitTest : public PcTest, public ::testing::WithParamInterface<BiosCase> {};

TEST_P(BiosClockWaitTest, ReadsToTheEndOfItsScriptAndNoFurther) {
  const BiosCase& c = GetParam();
  ReleaseAnswersDone();
  for (const FakeBiosClockReading& reading : c.readings) FakePcScriptBiosClock({reading});
  Multitasking.DelayMethod = 0;
  WaitTicks(c.n);
  EXPECT_TRUE(ScriptUsedUp());
  EXPECT_EQ(FakePcCount(0x1A, 0x0000, 0xFF00), c.readings.size()) << "read past the end";
  EXPECT_EQ(Releases(), c.releases);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, BiosClockWaitTest,
    ::testing::Values(
        BiosCase{"NineTicksOneByOne",
                 9,
                 {{0, 100}, {0, 100}, {0, 101}, {0, 102}, {0, 103}, {0, 104}, {0, 105},
                  {0, 106}, {0, 107}, {0, 108}, {0, 109}, {0, 110}},
                 9},
        BiosCase{"EqualReadingsCountNothing",
                 2,
                 {{0, 7}, {0, 8}, {0, 8}, {0, 8}, {0, 9}, {0, 9}, {0, 10}},
                 5},
        BiosCase{"JumpsCountWhole", 9, {{0, 100}, {0, 101}, {0, 105}, {0, 110}}, 2},
        BiosCase{"ZeroWaitsForAChangeAndReleasesOnce", 0, {{0, 5}, {0, 5}, {0, 6}, {0, 6}}, 1},
        BiosCase{"NegativeAsZero", -5, {{0, 5}, {0, 6}, {0, 6}}, 1},
        // FFFFh to 0000h is one tick; 0003h is four on from FFFFh.
        BiosCase{"HourlyWrap", 5, {{0, 0xFFFE}, {0, 0xFFFF}, {0, 0x0003}, {0, 0x0004}}, 2},
        // The day ends at low word 00AFh: from 00AEh to 0002h after midnight is 4 ticks.
        BiosCase{"MidnightWrap", 5, {{0, 0x00AD}, {0, 0x00AE}, {1, 0x0002}, {0, 0x0003}}, 2},
        // Set back without a midnight: the 16-bit difference is huge and ends the wait.
        BiosCase{"SetBackEndsAtOnce", 9, {{0, 500}, {0, 501}, {0, 100}}, 1}),
    [](const ::testing::TestParamInfo<BiosCase>& info) { return info.param.name; });

TEST(BiosTicksPassedTest, WrapsByTheFlag) {
  EXPECT_EQ(BiosTicksPassed(0x00AF, 0x0000, true), 1);
  EXPECT_EQ(BiosTicksPassed(0x0050, 0x0002, true), 0x62);
  EXPECT_EQ(BiosTicksPassed(0xFFFF, 0x0000, false), 1);
  EXPECT_EQ(BiosTicksPassed(0xFFF0, 0x0010, false), 0x20);
  EXPECT_EQ(BiosTicksPassed(0x0010, 0x0010, true), 0);
}

// ---- The midnight flag ----------------------------------------------------------------

struct MidnightCase {
  const char* name;
  std::vector<FakeBiosClockReading> readings;  // a one-tick wait
  CalendarDate after;                          // from 28 February 1996
};

class MidnightFlagTest : public PcTest, public ::testing::WithParamInterface<MidnightCase> {};

TEST_P(MidnightFlagTest, EachFlaggedReadingMovesTheDateOnce) {
  ReleaseAnswersDone();
  for (const FakeBiosClockReading& reading : GetParam().readings) {
    FakePcScriptBiosClock({reading});
  }
  WaitTicks(1);
  ASSERT_TRUE(ScriptUsedUp());
  CalendarDate date = GetDosDate();
  EXPECT_EQ(date.year, GetParam().after.year);
  EXPECT_EQ(date.month, GetParam().after.month);
  EXPECT_EQ(date.day, GetParam().after.day);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, MidnightFlagTest,
    ::testing::Values(
        MidnightCase{"NoFlag", {{0, 1}, {0, 2}, {0, 3}}, {1996, 2, 28}},
        MidnightCase{"OnTheFirstReading", {{1, 1}, {0, 2}, {0, 3}}, {1996, 2, 29}},
        MidnightCase{"InTheSynchronisingLoop", {{0, 1}, {1, 1}, {0, 2}, {0, 3}}, {1996, 2, 29}},
        MidnightCase{"WhileCounting", {{0, 1}, {0, 2}, {1, 3}}, {1996, 2, 29}},
        MidnightCase{"TwoFlaggedReadingsTwoDays", {{1, 1}, {0, 1}, {1, 2}, {0, 3}},
                     {1996, 3, 1}},
        MidnightCase{"FlagTwoMovesNothing", {{2, 1}, {0, 2}, {0, 3}}, {1996, 2, 28}},
        MidnightCase{"FlagFFMovesNothing", {{0, 1}, {0xFF, 2}, {0, 3}}, {1996, 2, 28}}),
    [](const ::testing::TestParamInfo<MidnightCase>& info) { return info.param.name; });

// ---- Method 1: the hundredths of the DOS time -----------------------------------------

struct DosClockCase {
  const char* name;
  int16_t n;
  std::vector<uint8_t> readings;
  size_t releases;
};

class DosClockWaitTest : public PcTest, public ::testing::WithParamInterface<DosClockCase> {};

TEST_P(DosClockWaitTest, ReadsToTheEndOfItsScriptAndNoFurther) {
  const DosClockCase& c = GetParam();
  ReleaseAnswersDone();
  for (uint8_t reading : c.readings) FakePcScriptHundredths({reading});
  Multitasking.DelayMethod = 1;
  WaitTicks(c.n);
  EXPECT_TRUE(ScriptUsedUp());
  EXPECT_EQ(FakePcCount(0x21, 0x2C00, 0xFF00), c.readings.size()) << "read past the end";
  EXPECT_EQ(Releases(), c.releases);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, DosClockWaitTest,
    ::testing::Values(
        // n = 1 is 5 hundredths, counted from the first change (10 to 11).
        DosClockCase{"OneTickIsFive", 1, {10, 10, 11, 13, 16}, 2},
        DosClockCase{"EqualReadingsCountNothing", 1, {10, 11, 11, 11, 16}, 3},
        // n = 2 is 11: 95 to 3 is 8, 3 to 5 two more, 5 to 6 the last.
        DosClockCase{"NinetyFiveThenThreeIsEight", 2, {90, 95, 3, 5, 6}, 3},
        // However long between two readings, only their hundredths count: 40 to 30 is
        // 90, enough with the 39 before it for n = 18 (99).
        DosClockCase{"GapCountsTheDifferenceOverAHundred", 18, {0, 1, 40, 30}, 2},
        DosClockCase{"NineTicksIsFortyNine", 9, {0, 1, 30, 49, 50}, 3},
        DosClockCase{"ZeroWaitsForAChangeAndReleasesOnce", 0, {42, 42, 43, 43}, 1},
        DosClockCase{"NegativeAsZero", -3, {42, 43, 44}, 1}),
    [](const ::testing::TestParamInfo<DosClockCase>& info) { return info.param.name; });

TEST(HundredthsForTicksTest, FiveAndAHalfToATickTruncated) {
  struct {
    int16_t n;
    int32_t hundredths;
  } const cases[] = {{1, 5}, {2, 11}, {3, 16}, {9, 49}, {18, 99}, {-3, -16}, {0, 0},
                     {32767, 180218}};
  for (const auto& c : cases) EXPECT_EQ(HundredthsForTicks(c.n), c.hundredths) << c.n;
}

// ---- Method 2: the tick counter of the BIOS data area ---------------------------------

struct CounterCase {
  const char* name;
  int16_t n;
  std::vector<uint32_t> readings;
  size_t releases;
};

class TickCounterWaitTest : public PcTest, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(TickCounterWaitTest, ReadsToTheEndOfItsScriptAndNoFurther) {
  const CounterCase& c = GetParam();
  ReleaseAnswersDone();
  TheFakePc().tickCounts.assign(c.readings.begin(), c.readings.end());
  Multitasking.DelayMethod = 2;
  WaitTicks(c.n);
  EXPECT_TRUE(ScriptUsedUp()) << "readings left over";
  EXPECT_EQ(Releases(), c.releases);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, TickCounterWaitTest,
    ::testing::Values(
        CounterCase{"NineTicks", 9, {1000, 1000, 1001, 1005, 1009, 1010}, 3},
        CounterCase{"FarBeyondTheTargetEnds", 9, {1000, 1001, 1050}, 1},
        CounterCase{"ZeroWaitsForAChangeAndReleasesOnce", 0, {1000, 1001, 1001}, 1},
        CounterCase{"NegativeAsZero", -4, {1000, 1000, 1001, 1001}, 1},
        // Counted on through midnight: AEh to AFh one tick, AFh to 0 one, then 7 more.
        CounterCase{"AcrossMidnight", 9, {0x1800AD, 0x1800AE, 0x1800AF, 0, 5, 6, 7}, 5},
        // Set back mid-wait: 3 ticks before, one for the fall, 5 after.
        CounterCase{"SetBack", 9, {5000, 5000, 5001, 5004, 100, 104, 105}, 4}),
    [](const ::testing::TestParamInfo<CounterCase>& info) { return info.param.name; });

// ---- No clock --------------------------------------------------------------------------

class NoClockTest : public PcTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(NoClockTest, ReturnsAtOnceWithoutAnyRequest) {
  Multitasking.DelayMethod = GetParam();
  WaitTicks(9);
  EXPECT_TRUE(TheFakePc().calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Methods, NoClockTest, ::testing::Values(3, 4, 128, 255));

// ---- The date --------------------------------------------------------------------------

struct DateCase {
  CalendarDate before, after;
  int16_t february;
};

class AdvanceDosDateTest : public PcTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(AdvanceDosDateTest, MovesOnOneDay) {
  SetDate(GetParam().before);
  Multitasking.DaysInMonth[1] = 0;  // whatever it held, it is rewritten for the year
  AdvanceDosDate();
  CalendarDate date = GetDosDate();
  EXPECT_EQ(date.year, GetParam().after.year);
  EXPECT_EQ(date.month, GetParam().after.month);
  EXPECT_EQ(date.day, GetParam().after.day);
  EXPECT_EQ(Multitasking.DaysInMonth[1], GetParam().february);
}

INSTANTIATE_TEST_SUITE_P(Dates, AdvanceDosDateTest,
                         ::testing::Values(DateCase{{1996, 2, 28}, {1996, 2, 29}, 29},
                                           DateCase{{1996, 2, 29}, {1996, 3, 1}, 29},
                                           DateCase{{1995, 2, 28}, {1995, 3, 1}, 28},
                                           DateCase{{2000, 2, 28}, {2000, 2, 29}, 29},
                                           DateCase{{1995, 4, 30}, {1995, 5, 1}, 28},
                                           DateCase{{1995, 1, 31}, {1995, 2, 1}, 28},
                                           DateCase{{1995, 12, 31}, {1996, 1, 1}, 28},
                                           // Divisible by 4 is the whole rule, so 2100
                                           // gets a 29th; DOS refuses it, as every date
                                           // after 2099, and the date stays.
                                           DateCase{{2100, 2, 28}, {2100, 2, 28}, 29},
                                           DateCase{{2099, 12, 31}, {2099, 12, 31}, 28}));

}  // namespace
}  // namespace acctinfo
