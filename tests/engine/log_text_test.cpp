/*
 * Checks how a log text's @ codes become bytes: date and time fields, the counter, the 127-byte
 * limit of the output and the number of clock reads. The fixture holds one expander on a clock the
 * test sets, so the counter carries over from one Expand call to the next within a test, while the
 * next test starts with a fresh one.
 */
#include "engine/log_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/settable_clock.h"

namespace trelvani {
namespace {

using testing::SettableClock;

constexpr LocalTime kFirstDecember{2024, 12, 1, 13, 5, 9};

class LogTextTest : public ::testing::Test {
 protected:
  std::string Expand(const std::string& text) {
    const LogText result = expander.ExpandLogText(static_cast<std::uint32_t>(text.size()),
                                                  reinterpret_cast<const std::uint8_t*>(text.data()));
    // The text is the first `length` bytes of the result; whatever else the buffer holds stays out
    // of the comparison.
    return std::string(result.bytes.begin(), result.bytes.begin() + static_cast<std::ptrdiff_t>(result.length));
  }

  // Must stay above the expander, which is constructed from it: members are built in this order.
  SettableClock clock{kFirstDecember};
  LogTextExpander expander{clock};
};

struct ExpansionCase {
  const char* name;
  std::string text;
  std::string expected;
};

TEST_F(LogTextTest, ExpandsEveryCode) {
  const ExpansionCase cases[] = {
      {"date and time", "@Y/@M/@D @h:@m:@s", "24/12/01 13:05:09"},
      {"codes are case-sensitive", "@m@M", "0512"},
      {"at sign", "a@@b", "a@b"},
      {"unknown code drops both bytes", "a@xb@Zc", "abc"},
      {"lone at sign at the end", "ab@", "ab"},
      {"carriage return and line feed", "@r@n", "\r\n"},
      {"0x40 as the second byte of a double-byte character starts a code", "\x83@A", "\x83"},
      {"plain bytes", "T=\xff\x01", "T=\xff\x01"},
      {"empty text", "", ""},
      {"text that expands to nothing", "@x@", ""},
  };
  for (const ExpansionCase& c : cases) {
    EXPECT_EQ(Expand(c.text), c.expected) << c.name;
  }
}

TEST_F(LogTextTest, CounterCountsAcrossTextsUntilReset) {
  EXPECT_EQ(Expand("@c,@c,@c"), "0,1,2");
  EXPECT_EQ(Expand("@c"), "3");
  EXPECT_EQ(Expand("no counter"), "no counter");
  EXPECT_EQ(expander.logCounter(), 4u);
  expander.ResetCounter();
  EXPECT_EQ(Expand("@c"), "0");
}

TEST_F(LogTextTest, OutputStopsAt127Bytes) {
  const std::string plain200(200, 'x');
  EXPECT_EQ(Expand(plain200), std::string(127, 'x'));

  // Seven minutes past: a two-digit field with one place left keeps its last digit.
  clock.Set(LocalTime{2024, 12, 1, 13, 7, 9});
  EXPECT_EQ(Expand(std::string(126, 'x') + "@m"), std::string(126, 'x') + "7");

  // Codes after the limit are not looked at: the counter is not advanced.
  EXPECT_EQ(Expand(std::string(127, 'x') + "@c"), std::string(127, 'x'));
  EXPECT_EQ(expander.logCounter(), 0u);
}

TEST_F(LogTextTest, CounterAtTheLimitKeepsItsLastDigits) {
  // The counter stands at 12345 after the loop. With 125 bytes in front of it two places are left,
  // so 45 is what remains, and the count still advances to 12346.
  for (int i = 0; i < 12345; ++i) Expand("@c");
  EXPECT_EQ(Expand(std::string(125, 'x') + "@c"), std::string(125, 'x') + "45");
  EXPECT_EQ(expander.logCounter(), 12346u);
}

TEST_F(LogTextTest, SamplesTheClockOncePerTextAndOnlyForTimeCodes) {
  Expand("@c@n@r@@ plain");
  EXPECT_EQ(clock.reads(), 0);

  EXPECT_EQ(Expand("@h:@m:@s @h"), "13:05:09 13");
  // Four time codes cost one read, so the fields of one text belong to the same moment.
  EXPECT_EQ(clock.reads(), 1);

  clock.Set(LocalTime{2025, 1, 2, 3, 4, 5});
  EXPECT_EQ(Expand("@Y-@M-@D"), "25-01-02");
  EXPECT_EQ(clock.reads(), 2);
}

}  // namespace
}  // namespace trelvani
