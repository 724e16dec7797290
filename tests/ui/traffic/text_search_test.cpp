// Search in the text view's lines and the monitor's rows: text with and
// without regard to case, bytes in hexadecimal across the lines of one
// direction but not across a change of direction, forwards and backwards,
// round the end once, and nothing found.
#include "ui/traffic/text_search.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "recording/log_monitor.h"
#include "ui/console/console_text.h"

namespace trelvani::testing {
namespace {

// Feeds the bytes in as one run without a time. The view's length comes from the literal's
// terminator, so a NUL inside a plain literal would cut the run short.
void Add(TrafficTextLines& lines, TrafficDirection direction, std::string_view bytes) {
  lines.Add(direction, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), kNoByteTime);
}

// What both tables expect of a search. A case that expects nothing gives just `{false}`, since the
// loops go on to the next case before reading the other fields.
struct Expected {
  bool found;
  std::uint64_t line = 0;
  std::uint64_t lastLine = 0;
  int start = 0;
  bool wrapped = false;
};

TEST(TextSearchTest, TheTextViewsLinesAreSearchedForTextAndBytesBothWays) {
  TrafficTextLines lines;
  Add(lines, TrafficDirection::kReceived, "boot OK\r\nError 1\r\n");  // lines 0 and 1
  Add(lines, TrafficDirection::kSent, "AT\r\n");                      // line 2
  Add(lines, TrafficDirection::kReceived, "error 2\r\n");             // line 3
  // A text match to go on from, within a single line; the byte cases spell out their TrafficMatch,
  // with true as its last field.
  const auto at = [](std::uint64_t line, int start) {
    return std::optional(TrafficMatch{line, line, start, 1, false});
  };
  const struct {
    const char* what;
    SearchQuery query;
    SearchStart start;
    bool forward;
    Expected expected;
  } cases[] = {
      {"from the top", {"error"}, {std::nullopt, 0}, true, {true, 1, 1, 0}},
      {"after a match", {"error"}, {at(1, 0), 0}, true, {true, 3, 3, 0}},
      {"round the end", {"error"}, {at(3, 0), 0}, true, {true, 1, 1, 0, true}},
      {"case matters", {"error", false, Qt::CaseSensitive}, {std::nullopt, 0}, true, {true, 3, 3, 0}},
      {"backwards", {"error"}, {at(3, 0), 0}, false, {true, 1, 1, 0}},
      {"backwards round the start", {"error"}, {at(1, 0), 0}, false, {true, 3, 3, 0, true}},
      {"later in the same line", {"o"}, {at(0, 1), 0}, true, {true, 0, 0, 2}},
      {"nothing", {"xyz"}, {std::nullopt, 0}, true, {false}},
      {"bytes", {"0D 0A", true}, {std::nullopt, 0}, true, {true, 0, 0, 7}},
      {"bytes after a match", {"0D 0A", true}, {TrafficMatch{0, 0, 7, 2, true}, 0}, true, {true, 1, 1, 7}},
      {"bytes backwards", {"0D 0A", true}, {TrafficMatch{3, 3, 7, 2, true}, 0}, false, {true, 2, 2, 2}},
      {"bytes across two lines", {"0A 45", true}, {std::nullopt, 0}, true, {true, 0, 1, 8}},
      {"never across a change of direction", {"0A 41", true}, {std::nullopt, 0}, true, {false}},
  };
  for (const auto& c : cases) {
    // Only a hexadecimal query is parsed; a text query passes an empty array.
    const QByteArray bytes = c.query.hex ? ParseHexBytes(c.query.text).bytes : QByteArray();
    const Found<TrafficMatch> found = FindInTraffic(lines, c.query, bytes, c.start, c.forward);
    ASSERT_EQ(found.match.has_value(), c.expected.found) << c.what;
    // Needed before the match is dereferenced: a case that rightly finds nothing has passed the
    // ASSERT above.
    if (!found.match) continue;
    EXPECT_EQ(found.match->line, c.expected.line) << c.what;
    EXPECT_EQ(found.match->lastLine, c.expected.lastLine) << c.what;
    EXPECT_EQ(found.match->start, c.expected.start) << c.what;
    EXPECT_EQ(found.wrapped, c.expected.wrapped) << c.what;
  }
}

TEST(TextSearchTest, TheMonitorsRowsAreSearchedForTextAndForBytesAcrossRowsOfOneDirection) {
  InMemoryMonitorList list;
  CLogMonitor monitor(list);
  const std::string received = "0123456789ABCDEF\r\nxyz";  // two rows: 16 bytes, then 5
  monitor.AddReceived(reinterpret_cast<const std::uint8_t*>(received.data()), received.size());
  monitor.AddSent(reinterpret_cast<const std::uint8_t*>("\r\nAT"), 4);  // row 2
  QStringList rows;
  // The search gets these strings and no separate record of bytes or directions, so it depends on
  // how the monitor writes its rows.
  for (int i = 0; i < list.Count(); ++i) rows.append(QString::fromStdString(list.Text(i)));
  // The table's row numbers rest on this split: the sent bytes open a row of their own although
  // row 1 holds just 5 bytes.
  ASSERT_EQ(rows.size(), 3);

  // "45 46 0D" starts at byte 14 of row 0, the "E", and ends with the first byte of row 1. "7A 0D"
  // would need the last byte of row 1, received, and the first of row 2, sent. Backwards without a
  // match to start from, "41 54" is found in the last row.
  const struct {
    const char* what;
    SearchQuery query;
    std::optional<MonitorMatch> from;
    bool forward;
    Expected expected;
  } cases[] = {
      {"text", {"xyz"}, std::nullopt, true, {true, 1, 1}},
      {"bytes", {"0D 0A", true}, std::nullopt, true, {true, 1, 1, 0}},
      {"bytes after a match", {"0D 0A", true}, MonitorMatch{1, 1, 0}, true, {true, 2, 2, 0}},
      {"bytes round the end", {"0D 0A", true}, MonitorMatch{2, 2, 0}, true, {true, 1, 1, 0, true}},
      {"bytes across rows", {"45 46 0D", true}, std::nullopt, true, {true, 0, 1, 14}},
      {"bytes backwards", {"41 54", true}, std::nullopt, false, {true, 2, 2, 2}},
      {"never across a change of direction", {"7A 0D", true}, std::nullopt, true, {false}},
      {"nothing", {"FF", true}, std::nullopt, true, {false}},
  };
  for (const auto& c : cases) {
    const QByteArray bytes = c.query.hex ? ParseHexBytes(c.query.text).bytes : QByteArray();
    const Found<MonitorMatch> found = FindInMonitor(rows, c.query, bytes, c.from, c.forward);
    ASSERT_EQ(found.match.has_value(), c.expected.found) << c.what;
    if (!found.match) continue;
    // Expected is shared with the text view's test, whose line numbers are 64-bit unsigned; rows
    // are int.
    EXPECT_EQ(found.match->row, static_cast<int>(c.expected.line)) << c.what;
    EXPECT_EQ(found.match->lastRow, static_cast<int>(c.expected.lastLine)) << c.what;
    // The start is checked for bytes alone; the "text" case leaves it at its default 0, which says
    // nothing about where "xyz" stands in the row.
    if (c.query.hex) {
      EXPECT_EQ(found.match->start, c.expected.start) << c.what;
    }
    EXPECT_EQ(found.wrapped, c.expected.wrapped) << c.what;
  }
}

}  // namespace
}  // namespace trelvani::testing
