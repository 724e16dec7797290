/*
 * Feeds serial traffic bytes to the log monitor and compares the hex-and-character lines it leaves
 * in an in-memory list with expected texts. The feeding helpers send the same tables through the
 * one-byte and the chunk calls, so both ways are held to one expectation. For random traffic no
 * expected text is written down: a second monitor fed byte by byte supplies it. Later tests give
 * each feed a time, and the last ones save the list to files in a temporary folder. Each monitor
 * is constructed on a list, so the list is declared first and outlives it.
 */
#include "recording/log_monitor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace trelvani {
namespace {

using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// A monitor line from its columns: "R: " or "S: ", the hex groups ("41 42 0D")
// padded to their 48 positions, the characters padded to their 16.
std::string Line(const std::string& prefix, std::string hex, std::string chars) {
  // A full group of 16 bytes is 47 characters ("40 41 ... 4F"), so the padding also supplies the
  // one blank between the hex and the character column.
  hex.resize(48, ' ');
  chars.resize(16, ' ');
  return prefix + hex + chars;
}

// Copies the list's texts in order, so that one expectation compares count, order and content
// together.
std::vector<std::string> Lines(const InMemoryMonitorList& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Text(i));
  return lines;
}

// One stretch of traffic in one direction. It becomes a single call in FeedInChunks and one call
// per byte in FeedByteByByte; both treat any direction other than 'R' as sent.
struct Feed {
  char direction;  // 'R' received, 'S' sent
  std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> Ascending(std::uint8_t first, std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  // The cast keeps the low eight bits, so a run going past FF would continue at 00.
  // Ascending(0x40, 17) gives 40 to 50, one byte more than a line holds.
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}

void FeedByteByByte(CLogMonitor& monitor, const std::vector<Feed>& feeds) {
  for (const Feed& feed : feeds) {
    for (std::uint8_t byte : feed.bytes) feed.direction == 'R' ? monitor.AddReceived(byte) : monitor.AddSent(byte);
  }
}

// The size travels beside the pointer, so a 00 among the bytes does not end the run.
void FeedInChunks(CLogMonitor& monitor, const std::vector<Feed>& feeds) {
  for (const Feed& feed : feeds) {
    if (feed.direction == 'R') {
      monitor.AddReceived(feed.bytes.data(), feed.bytes.size());
    } else {
      monitor.AddSent(feed.bytes.data(), feed.bytes.size());
    }
  }
}

TEST(LogMonitorTest, LinesAreSixtySevenCharactersInTheirColumns) {
  InMemoryMonitorList list;
  CLogMonitor monitor(list);
  // The temporary vector lives until the end of this statement, so the pointer is valid during the
  // call and no longer.
  monitor.AddReceived(Ascending(0x41, 2).data(), 2);
  monitor.AddReceived(0x0D);
  monitor.AddSent(Ascending(0x30, 16).data(), 16);
  ASSERT_EQ(list.Count(), 2);
  // Three characters of prefix, 8 + 40 of hex column and 3 + 13 of characters make the 67 of the
  // test's name. Spelling the blanks out here checks the columns without relying on Line.
  EXPECT_EQ(list.Text(0), "R: 41 42 0D" + std::string(40, ' ') + "AB." + std::string(13, ' '));
  EXPECT_EQ(list.Text(1), "S: 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F 0123456789:;<=>?");
  EXPECT_EQ(list.Text(1).size(), CLogMonitor::kLineLength);
}

// The lines are the expected end state for both ways of feeding, so a case must not depend on
// where one call ends and the next begins.
struct LineCase {
  const char* title;
  std::vector<Feed> feeds;
  std::vector<std::string> lines;
};

// In the case that continues across feeds, the first ten bytes leave six places free; 3A to 3F
// fill them, and the remaining four, 40 to 43, open the second line.
const LineCase kLineCases[] = {
    {"three received bytes", {{'R', {0x41, 0x42, 0x0D}}}, {Line("R: ", "41 42 0D", "AB.")}},
    {"17 received bytes: the 17th starts a line",
     {{'R', Ascending(0x40, 17)}},
     {Line("R: ", "40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F", "@ABCDEFGHIJKLMNO"), Line("R: ", "50", "P")}},
    {"each change of direction starts a line",
     {{'R', {0x01}}, {'S', {0x02}}, {'R', {0x03}}},
     {Line("R: ", "01", "."), Line("S: ", "02", "."), Line("R: ", "03", ".")}},
    {"a line that is not full ends at a change of direction",
     {{'R', {0x61, 0x62}}, {'S', {0x63}}, {'R', {0x64}}, {'R', {0x65}}},
     {Line("R: ", "61 62", "ab"), Line("S: ", "63", "c"), Line("R: ", "64 65", "de")}},
    {"a line continues across feeds of one direction",
     {{'S', Ascending(0x30, 10)}, {'S', Ascending(0x3A, 10)}},
     {Line("S: ", "30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F", "0123456789:;<=>?"),
      Line("S: ", "40 41 42 43", "@ABC")}},
    {"the byte 00 is two digits and a dot and ends nothing", {{'R', {0x00, 0x41}}}, {Line("R: ", "00 41", ".A")}},
};

TEST(LogMonitorTest, BytesFillLinesTheSameWayOneByOneAndInChunks) {
  for (const LineCase& test : kLineCases) {
    SCOPED_TRACE(test.title);
    InMemoryMonitorList oneByOne;
    CLogMonitor byteMonitor(oneByOne);
    FeedByteByByte(byteMonitor, test.feeds);
    EXPECT_EQ(Lines(oneByOne), test.lines);

    // A second list and monitor, so that neither lines nor a half-filled last line carry over from
    // the byte-by-byte pass.
    InMemoryMonitorList chunked;
    CLogMonitor chunkMonitor(chunked);
    FeedInChunks(chunkMonitor, test.feeds);
    EXPECT_EQ(Lines(chunked), test.lines);
    // Indexes start at 0, so this is the newest line: a chunk that adds several lines must leave
    // the selection on the last of them.
    EXPECT_EQ(chunked.Selected(), chunked.Count() - 1);
  }
}

TEST(LogMonitorTest, TheCurrentLineGrowsInPlaceAndStaysSelected) {
  InMemoryMonitorList list;
  CLogMonitor monitor(list);
  const std::string grown[] = {Line("R: ", "41", "A"), Line("R: ", "41 42", "AB"), Line("R: ", "41 42 0D", "AB.")};
  const std::uint8_t bytes[] = {0x41, 0x42, 0x0D};
  // The list is looked at after each byte, because a check at the end alone would miss a line that
  // is shown only once it is complete.
  for (std::size_t i = 0; i < 3; ++i) {
    monitor.AddReceived(bytes[i]);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Text(0), grown[i]);
    EXPECT_EQ(list.Selected(), 0);
  }
}

TEST(LogMonitorTest, PrintableBytesDependOnTheCodePage) {
  // The values sit on both sides of the limits: 20 and 7E are the outer printable ASCII characters
  // with 09 and 7F just outside, and A1 and DF are the outer half-width katakana with E0 just
  // outside. In the Japanese case those two appear as their raw byte.
  const std::vector<std::uint8_t> bytes = {0x09, 0x20, 0x7E, 0x7F, 0x80, 0xA1, 0xDF, 0xE0, 0xFF, 0x00};
  const struct {
    int codePage;
    std::string chars;
  } cases[] = {
      {CLogMonitor::kCodePageUtf8, ". ~......."},
      {CLogMonitor::kCodePageJapanese, ". ~..\xA1\xDF..."},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.codePage);
    InMemoryMonitorList list;
    CLogMonitor monitor(list, test.codePage);
    monitor.AddReceived(bytes.data(), bytes.size());
    EXPECT_EQ(list.Text(0), Line("R: ", "09 20 7E 7F 80 A1 DF E0 FF 00", test.chars));
  }
}

TEST(LogMonitorTest, TheListKeepsTheNewest1024Lines) {
  InMemoryMonitorList list;
  CLogMonitor monitor(list);
  for (unsigned i = 0; i <= 1024; ++i) {  // 1025 lines of one byte, directions taking turns
    const auto byte = static_cast<std::uint8_t>(i);
    i % 2 == 0 ? monitor.AddReceived(byte) : monitor.AddSent(byte);
    EXPECT_LE(list.Count(), CLogMonitor::kMaxLines);
  }
  // The line for i = 0 has dropped out, so the top one is i = 1, sent, 01. The last is i = 1024,
  // which is even and therefore received, and whose low byte is 00.
  ASSERT_EQ(list.Count(), 1024);
  EXPECT_EQ(list.Text(0), Line("S: ", "01", "."));
  EXPECT_EQ(list.Text(1023), Line("R: ", "00", "."));

  // The last line so far is a received one, so the sent burst cannot join it. It makes 1024 full
  // lines and one of a single byte; the cap pushes out all earlier lines and the burst's first,
  // leaving 1023 full lines and the short one.
  const std::vector<std::uint8_t> burst(1024 * 16 + 1, 0x55);  // one chunk of 1025 new lines
  monitor.AddSent(burst.data(), burst.size());
  ASSERT_EQ(list.Count(), 1024);
  EXPECT_EQ(list.Text(0), Line("S: ", "55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55", "UUUUUUUUUUUUUUUU"));
  EXPECT_EQ(list.Text(1023), Line("S: ", "55", "U"));
}

// Random traffic with direction changes, long enough to pass the cap: every
// way of cutting it into chunks gives the list that byte-by-byte feeding gives.
TEST(LogMonitorTest, AnyChunkingGivesTheSameLinesAsByteByByte) {
  // The fixed seed gives the same sequence on every run, so a failure can be repeated.
  std::mt19937 random(4);
  std::vector<Feed> feeds;
  for (std::size_t total = 0; total < 40000;) {
    // Braces evaluate from left to right, so the direction is drawn before the length. Lengths run
    // from 0 to 69, and neighbouring feeds may share a direction and so a line.
    Feed feed{random() % 3 == 0 ? 'S' : 'R', std::vector<std::uint8_t>(random() % 70)};
    for (std::uint8_t& byte : feed.bytes) byte = static_cast<std::uint8_t>(random());
    total += feed.bytes.size();
    feeds.push_back(std::move(feed));
  }
  InMemoryMonitorList expected;
  CLogMonitor expectedMonitor(expected);
  FeedByteByByte(expectedMonitor, feeds);
  // Even if every line were full, 40000 bytes would need 2500 lines, so the cap must have been
  // reached. Without that the comparison would not cover dropping old lines.
  ASSERT_EQ(expected.Count(), CLogMonitor::kMaxLines);

  // 3 cuts inside lines, 16 is a line's length, 17 is one more, and 1000 exceeds the longest feed,
  // which then goes in one call.
  for (std::size_t chunk : {3u, 16u, 17u, 1000u}) {
    SCOPED_TRACE(chunk);
    InMemoryMonitorList list;
    CLogMonitor monitor(list);
    for (const Feed& feed : feeds) {
      for (std::size_t at = 0; at < feed.bytes.size(); at += chunk) {
        // The end is held to the feed's size: 20 bytes in chunks of 17 go as 17 and 3. A chunk
        // never spans two feeds, as their directions may differ.
        FeedInChunks(monitor,
                     {{feed.direction,
                       {feed.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        feed.bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at + chunk, feed.bytes.size()))}}});
      }
    }
    EXPECT_EQ(Lines(list), Lines(expected));
  }
}

// A run longer than the monitor hands to the list at once goes in pieces,
// with nothing lost or shifted where one piece ends.
TEST(LogMonitorTest, ALongRunGivesTheSameLinesAsByteByByte) {
  std::mt19937 random(5);
  // Enough for two pieces of the greatest size, then three whole lines and a last one of 7 bytes,
  // so a piece ends inside the run and the tail is not a whole line.
  std::vector<std::uint8_t> run(2 * CLogMonitor::kMostLinesAtOnce * CLogMonitor::kBytesPerLine + 16 * 3 + 7);
  for (std::uint8_t& byte : run) byte = static_cast<std::uint8_t>(random());
  // The five sent bytes leave an open line, so the long run begins at a change of direction.
  const std::vector<Feed> feeds = {{'S', Ascending(0, 5)}, {'R', run}};
  InMemoryMonitorList expected;
  CLogMonitor expectedMonitor(expected);
  FeedByteByByte(expectedMonitor, feeds);
  InMemoryMonitorList list;
  CLogMonitor monitor(list);
  FeedInChunks(monitor, feeds);
  EXPECT_EQ(Lines(list), Lines(expected));
}

TEST(LogMonitorTest, ClearEmptiesTheListAndTheNextByteStartsALine) {
  InMemoryMonitorList list;
  CLogMonitor monitor(list);
  EXPECT_TRUE(monitor.IsEmpty());
  monitor.AddReceived(0x41);
  EXPECT_FALSE(monitor.IsEmpty());
  monitor.Clear();
  EXPECT_TRUE(monitor.IsEmpty());
  // Clearing must also end the open line: a monitor that still counted one byte in it would try to
  // extend a line the list no longer has.
  monitor.AddReceived(0x42);  // same direction, half-empty line before: still a new line
  EXPECT_EQ(Lines(list), std::vector<std::string>{Line("R: ", "42", "B")});
}

// Milliseconds of a local time of day.
constexpr std::int64_t At(std::int64_t hours, std::int64_t minutes, std::int64_t seconds, std::int64_t ms) {
  // For example At(0, 0, 1, 100) is 1100. Hours are not limited to 23: At(24, 0, 0, 200) is
  // 86400200, which the midnight case uses for the next day.
  return ((hours * 60 + minutes) * 60 + seconds) * 1000 + ms;
}

// The one time holds for all bytes of the feed, as they go to the monitor in a single call.
struct TimedFeed {
  char direction;
  std::vector<std::uint8_t> bytes;
  std::int64_t timeMs;
};

void FeedTimed(CLogMonitor& monitor, const std::vector<TimedFeed>& feeds) {
  for (const TimedFeed& feed : feeds) {
    if (feed.direction == 'R') {
      monitor.AddReceived(feed.bytes.data(), feed.bytes.size(), feed.timeMs);
    } else {
      monitor.AddSent(feed.bytes.data(), feed.bytes.size(), feed.timeMs);
    }
  }
}

// The gap is the longest silence in milliseconds that still lets a line go on; one millisecond
// more starts a new line.
struct TimedLineCase {
  const char* title;
  std::uint32_t gapMs;
  std::vector<TimedFeed> feeds;
  std::vector<std::string> lines;
};

// With a gap of 100, 1100 - 1000 = 100 joins and 1101 - 1000 = 101 splits. Around midnight
// 86400200 - 86399999 = 201 splits too. In the last case 500 - 1000 = -500 must count as no
// silence; an unsigned difference would be huge and split the line.
const TimedLineCase kTimedLineCases[] = {
    {"bytes within the gap join the line, which keeps its first byte's time",
     100,
     {{'R', {0x41, 0x42}, At(0, 0, 1, 0)}, {'R', {0x43}, At(0, 0, 1, 100)}},
     {"00:00:01.000 " + Line("R: ", "41 42 43", "ABC")}},
    {"a silence of more than the gap starts a line",
     100,
     {{'R', {0x41}, At(0, 0, 1, 0)}, {'R', {0x42}, At(0, 0, 1, 101)}, {'R', {0x43}, At(0, 0, 1, 150)}},
     {"00:00:01.000 " + Line("R: ", "41", "A"), "00:00:01.101 " + Line("R: ", "42 43", "BC")}},
    {"a change of direction starts a line with its own time",
     100,
     {{'R', {0x01}, At(0, 0, 2, 0)}, {'S', {0x02}, At(0, 0, 2, 5)}, {'R', {0x03}, At(0, 0, 2, 9)}},
     {"00:00:02.000 " + Line("R: ", "01", "."), "00:00:02.005 " + Line("S: ", "02", "."),
      "00:00:02.009 " + Line("R: ", "03", ".")}},
    {"a run that fills a line goes on with the same time",
     100,
     {{'S', Ascending(0x40, 17), At(0, 0, 5, 0)}},
     {"00:00:05.000 " + Line("S: ", "40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F", "@ABCDEFGHIJKLMNO"),
      "00:00:05.000 " + Line("S: ", "50", "P")}},
    {"a gap of 0: only the same millisecond joins",
     0,
     {{'R', {0x41}, At(0, 0, 0, 7)}, {'R', {0x42}, At(0, 0, 0, 7)}, {'R', {0x43}, At(0, 0, 0, 8)}},
     {"00:00:00.007 " + Line("R: ", "41 42", "AB"), "00:00:00.008 " + Line("R: ", "43", "C")}},
    {"hours, minutes and milliseconds in their places; past midnight the day starts again",
     100,
     {{'R', {0x41}, At(12, 34, 56, 789)}, {'R', {0x42}, At(23, 59, 59, 999)}, {'R', {0x43}, At(24, 0, 0, 200)}},
     {"12:34:56.789 " + Line("R: ", "41", "A"), "23:59:59.999 " + Line("R: ", "42", "B"),
      "00:00:00.200 " + Line("R: ", "43", "C")}},
    {"bytes timed before the last ones (sent from another thread) join the line",
     100,
     {{'R', {0x41}, At(0, 0, 1, 0)}, {'R', {0x42}, At(0, 0, 0, 500)}},
     {"00:00:01.000 " + Line("R: ", "41 42", "AB")}},
};

TEST(LogMonitorTimesTest, TimedLinesStartWithTheirFirstBytesTimeAndSplitAfterASilence) {
  for (const TimedLineCase& test : kTimedLineCases) {
    SCOPED_TRACE(test.title);
    InMemoryMonitorList list;
    CLogMonitor monitor(list);
    // Times go on before the first byte, since the layout of a line is settled when it starts.
    monitor.ShowTimes(true, test.gapMs);
    FeedTimed(monitor, test.feeds);
    EXPECT_EQ(Lines(list), test.lines);
    for (const std::string& line : Lines(list))
      EXPECT_EQ(line.size(), CLogMonitor::kTimeLength + CLogMonitor::kLineLength);
  }
}

TEST(LogMonitorTimesTest, WithoutTimesTheTimesAreIgnoredAndLinesAreAsEver) {
  InMemoryMonitorList list;
  CLogMonitor monitor(list);
  // The second byte comes almost an hour after the first and still joins its line: with times off
  // no silence splits, only the change of direction does.
  FeedTimed(monitor, {{'R', {0x41}, At(0, 0, 1, 0)}, {'R', {0x42}, At(1, 0, 0, 0)}, {'S', {0x43}, At(2, 0, 0, 0)}});
  // The extra parentheses keep the preprocessor from taking the commas between the braces as
  // separators of macro arguments.
  EXPECT_EQ(Lines(list), (std::vector<std::string>{Line("R: ", "41 42", "AB"), Line("S: ", "43", "C")}));
}

TEST(LogMonitorTimesTest, TurningTimesOnOrOffStartsTheNextLineInItsLayout) {
  InMemoryMonitorList list;
  CLogMonitor monitor(list);
  monitor.AddReceived(0x41);
  monitor.ShowTimes(true);
  FeedTimed(monitor, {{'R', {0x42}, At(9, 0, 0, 0)}});
  monitor.AddReceived(0x43);  // without a time: the time of the bytes before it
  // The switch itself ends the open line: 44 comes one millisecond later in the same direction and
  // would otherwise join 42 and 43.
  monitor.ShowTimes(false);
  FeedTimed(monitor, {{'R', {0x44}, At(9, 0, 0, 1)}});
  EXPECT_EQ(Lines(list), (std::vector<std::string>{Line("R: ", "41", "A"), "09:00:00.000 " + Line("R: ", "42 43", "BC"),
                                                   Line("R: ", "44", "D")}));
}

// The test framework builds this anew for each test, so each has an empty folder and list. The
// list stands before the monitor, which is constructed with it.
class LogMonitorSaveTest : public ::testing::Test {
 protected:
  TempFolder folder_;
  InMemoryMonitorList list_;
  CLogMonitor monitor_{list_};
};

TEST_F(LogMonitorSaveTest, SavesEachLineEndedByCrLf) {
  monitor_.AddReceived(0x41);
  monitor_.AddSent(0x42);
  monitor_.AddReceived(0x43);
  const std::string path = folder_ / "traffic.mon";
  // Three lines of 67 characters and their line ends make 207 bytes, so a file that was
  // overwritten but not emptied would still show x's after them.
  WriteFile(path, std::string(1000, 'x'));  // an existing file is emptied first
  ASSERT_EQ(monitor_.SaveToFile(path), SaveResult::kOk);
  EXPECT_EQ(ReadFile(path),
            Line("R: ", "41", "A") + "\r\n" + Line("S: ", "42", "B") + "\r\n" + Line("R: ", "43", "C") + "\r\n");
}

TEST_F(LogMonitorSaveTest, TimedLinesAreSavedWithTheirTimes) {
  monitor_.ShowTimes(true);
  monitor_.AddReceived(Ascending(0x41, 1).data(), 1, At(8, 15, 0, 42));
  monitor_.AddSent(Ascending(0x42, 1).data(), 1, At(8, 15, 0, 43));
  const std::string path = folder_ / "timed.mon";
  ASSERT_EQ(monitor_.SaveToFile(path), SaveResult::kOk);
  EXPECT_EQ(ReadFile(path),
            "08:15:00.042 " + Line("R: ", "41", "A") + "\r\n08:15:00.043 " + Line("S: ", "42", "B") + "\r\n");
}

TEST_F(LogMonitorSaveTest, AnEmptyListSavesAnEmptyFile) {
  const std::string path = folder_ / "empty.mon";
  ASSERT_EQ(monitor_.SaveToFile(path), SaveResult::kOk);
  // Checked on its own, so that reading back nothing cannot stand for a file that was never made.
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(ReadFile(path), "");
}

TEST_F(LogMonitorSaveTest, AFileThatCannotBeCreatedIsReported) {
  monitor_.AddReceived(0x41);
  // Saving does not create the folder on the way, so opening the file fails.
  EXPECT_EQ(monitor_.SaveToFile(folder_ / "missing/traffic.mon"), SaveResult::kCreateFailed);
  EXPECT_NE(monitor_.LastSaveError().find("No such file or directory"), std::string::npos) << monitor_.LastSaveError();
  // A failed save leaves the lines in the list, so they can be saved elsewhere.
  EXPECT_EQ(list_.Count(), 1);
}

}  // namespace
}  // namespace trelvani
