// The worked-out texts of the status screen: the expiry date, the dashes under the
// heading and the attribute letters.
#include <gtest/gtest.h>

#include <string>

#include "app/status_text.h"

namespace acctinfo {
namespace {

// The year counts from 1900, so 93 is 1993 and 126 is 2026. The text is the whole line expected on
// the screen.
struct ExpiryCase {
  uint8_t year, month, day;
  const char* text;
};

class ExpiryTextTest : public ::testing::TestWithParam<ExpiryCase> {};

TEST_P(ExpiryTextTest, ShowsTheDateAsStored) {
  const ExpiryCase& c = GetParam();
  EXPECT_EQ(ExpiryText(c.year, c.month, c.day), c.text);
}

// Month 0 means no date, whatever the day and year hold. Months above 12 have no name, so the
// three numbers are shown with slashes instead. The day is not checked against the month: 255 is
// printed as it stands. Year 10 gives 1910, as low years are not moved into the next century.
INSTANTIATE_TEST_SUITE_P(
    Dates, ExpiryTextTest,
    ::testing::Values(ExpiryCase{93, 0, 5, "No Expiration Date Set"},
                      ExpiryCase{0, 0, 0, "No Expiration Date Set"},
                      ExpiryCase{93, 3, 5, "March 5, 1993"},
                      ExpiryCase{99, 1, 31, "January 31, 1999"},
                      ExpiryCase{10, 12, 1, "December 1, 1910"},
                      ExpiryCase{100, 2, 29, "February 29, 2000"},
                      ExpiryCase{5, 7, 4, "July 4, 1905"},
                      ExpiryCase{255, 9, 255, "September 255, 2155"},
                      ExpiryCase{93, 13, 5, "13/5/1993"},
                      ExpiryCase{126, 255, 0, "255/0/2026"}));

// The expected count is 26 plus the name's length plus one column for the node, or two from node
// 10 up. A name of 12 with node 9 gives 39, and with node 10 gives 40. Longer numbers add no
// further column (56 + 28 = 84 for node 32767), and zero or negative nodes count as one digit.
struct DashCase {
  size_t nameLength;
  int16_t node;
  size_t dashes;
};

class HeadingDashTest : public ::testing::TestWithParam<DashCase> {};

TEST_P(HeadingDashTest, CountsNameAndNodeColumns) {
  const DashCase& c = GetParam();
  EXPECT_EQ(HeadingDashCount(c.nameLength, c.node), c.dashes);
}

INSTANTIATE_TEST_SUITE_P(Nodes, HeadingDashTest,
                         ::testing::Values(DashCase{0, 1, 27}, DashCase{0, 10, 28},
                                           DashCase{12, 9, 39}, DashCase{12, 10, 40},
                                           DashCase{12, 99, 40}, DashCase{5, 0, 32},
                                           DashCase{5, -1, 32}, DashCase{5, -32768, 32},
                                           DashCase{56, 32767, 84}));

// For the nodes 1 to 99 the dashes are exactly as long as the heading they underline.
TEST(HeadingDashTest, MatchesTheHeadingForOneAndTwoDigitNodes) {
  const std::string name = "Night Owl";
  for (int16_t node = 1; node <= 99; ++node) {
    // The fixed parts are 12 and 14 characters long, which is where the 26 comes from: the 9
    // letters of the name and node 7 make 36.
    const std::string heading = name + " BBS - Node " + std::to_string(node) + "  User Status:";
    EXPECT_EQ(HeadingDashCount(name.size(), node), heading.size()) << "node " << node;
  }
}

AttributeSet Attribs(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  AttributeSet set{};
  set[0] = b0;
  set[1] = b1;
  set[2] = b2;
  set[3] = b3;
  return set;
}

struct LettersCase {
  AttributeSet attribs;
  const char* letters;
};

class SecurityLettersTest : public ::testing::TestWithParam<LettersCase> {};

TEST_P(SecurityLettersTest, ShowsMembersOneToTwentyFour) {
  EXPECT_EQ(SecurityLetters(GetParam().attribs), GetParam().letters);
}

// Member n is bit n % 8 of byte n / 8 and shows as the nth letter. Thus 0x0A in byte 0 holds
// members 1 and 3, A and C, and 0x80 in byte 2 is member 23, W. The pair G and H crosses from byte
// 0 to byte 1.
INSTANTIATE_TEST_SUITE_P(
    Sets, SecurityLettersTest,
    ::testing::Values(LettersCase{Attribs(0, 0, 0, 0), ""},
                      LettersCase{Attribs(0xFE, 0xFF, 0xFF, 0x01), "ABCDEFGHIJKLMNOPQRSTUVWX"},
                      LettersCase{Attribs(0xFF, 0xFF, 0xFF, 0xFF), "ABCDEFGHIJKLMNOPQRSTUVWX"},
                      // member 0 and members 25 to 31 are never letters
                      LettersCase{Attribs(0x01, 0, 0, 0xFE), ""},
                      LettersCase{Attribs(0x02, 0, 0, 0), "A"},
                      LettersCase{Attribs(0x80, 0x01, 0, 0), "GH"},
                      LettersCase{Attribs(0, 0, 0, 0x01), "X"},
                      LettersCase{Attribs(0x0A, 0, 0x80, 0), "ACW"}));

}  // namespace
}  // namespace acctinfo
