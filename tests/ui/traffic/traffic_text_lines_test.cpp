// The text view's lines: where lines end, how bytes read as text in each
// encoding (also when a character is split across reads), the line gap of
// timed lines, the scroll-back's bound on lines and on memory, and the
// positions of the shown text, which count characters as they are drawn.
#include "ui/traffic/traffic_text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/traffic/traffic_text_view.h"

namespace trelvani::testing {
namespace {

// One call of TrafficTextLines::Add. The border between two pieces stands for the border between
// two reads, so a table can split a line end or a character by spreading its bytes over two
// pieces.
struct Piece {
  TrafficDirection direction;
  std::string bytes;
  // Left out by the cases that don't concern time; Add passes it on as it is.
  std::int64_t timeMs = kNoByteTime;
};

constexpr auto R = TrafficDirection::kReceived;
constexpr auto S = TrafficDirection::kSent;

// Flattens the lines into strings that a table can hold, with the direction in front. It walks
// line numbers from FirstNumber up to, but not including, EndNumber, because numbering need not
// begin at 0 once old lines are dropped.
std::vector<std::string> Texts(const TrafficTextLines& lines) {
  std::vector<std::string> texts;
  for (std::uint64_t n = lines.FirstNumber(); n < lines.EndNumber(); ++n) {
    const TrafficLine line = lines.Line(n);
    texts.push_back((line.direction == S ? "S:" : "R:") + std::string(line.text));
  }
  return texts;
}

// The length is passed explicitly, so zero bytes inside a piece arrive like the others.
void Add(TrafficTextLines& lines, const Piece& piece) {
  lines.Add(piece.direction, std::span(reinterpret_cast<const std::uint8_t*>(piece.bytes.data()), piece.bytes.size()),
            piece.timeMs);
}

// A CR or LF at the end of a read leaves its line open for the other half of the pair: "A\r" then
// "\nB" gives A<0D><0A> and B. A completed pair takes no third byte, so in "A\r\n\rB" the last CR
// forms a line of its own. Half a character shows nothing until its trail byte comes, and each
// direction waits for its own: hence the empty "R:" and "S:" before テ and ス in the last case.
TEST(TrafficTextLinesTest, LinesEndAtLineEndsDirectionChangesAndTheLongestLine) {
  const struct {
    const char* what;
    ConsoleEncoding encoding;
    std::vector<Piece> pieces;
    // The expected result of Texts, oldest line first.
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF", ConsoleEncoding::kShiftJis, {{R, "AT\r\nOK\r\n"}}, {"R:AT<0D><0A>", "R:OK<0D><0A>"}},
      {"LF alone", ConsoleEncoding::kShiftJis, {{R, "A\nB"}}, {"R:A<0A>", "R:B"}},
      {"CR alone", ConsoleEncoding::kShiftJis, {{R, "A\rB"}}, {"R:A<0D>", "R:B"}},
      {"CR LF across reads", ConsoleEncoding::kShiftJis, {{R, "A\r"}, {R, "\nB"}}, {"R:A<0D><0A>", "R:B"}},
      {"CR then other bytes across reads", ConsoleEncoding::kShiftJis, {{R, "A\r"}, {R, "B"}}, {"R:A<0D>", "R:B"}},
      {"LF CR", ConsoleEncoding::kShiftJis, {{R, "AT\n\rOK\n\r"}}, {"R:AT<0A><0D>", "R:OK<0A><0D>"}},
      {"LF CR across reads", ConsoleEncoding::kShiftJis, {{R, "A\n"}, {R, "\rB"}}, {"R:A<0A><0D>", "R:B"}},
      {"CR LF then CR", ConsoleEncoding::kShiftJis, {{R, "A\r\n\rB"}}, {"R:A<0D><0A>", "R:<0D>", "R:B"}},
      {"LF LF", ConsoleEncoding::kShiftJis, {{R, "A\n\nB"}}, {"R:A<0A>", "R:<0A>", "R:B"}},
      {"direction", ConsoleEncoding::kShiftJis, {{R, "AB"}, {S, "CD"}, {R, "E"}}, {"R:AB", "S:CD", "R:E"}},
      {"a line grows across reads", ConsoleEncoding::kShiftJis, {{R, "AB"}, {R, "CD"}}, {"R:ABCD"}},
      {"Shift-JIS", ConsoleEncoding::kShiftJis, {{R, "\x83\x65\x83\x58\x83\x67 \xB1"}}, {"R:テスト ｱ"}},
      {"Shift-JIS split", ConsoleEncoding::kShiftJis, {{R, "\x83"}, {R, "\x65\n"}}, {"R:テ<0A>"}},
      {"Shift-JIS look-alikes", ConsoleEncoding::kShiftJis, {{R, "\x81\x60\x81\x7C\x5C"}}, {"R:～－\\"}},
      {"UTF-8", ConsoleEncoding::kUtf8, {{R, "\xE3\x83\x86\xE3\x82\xB9"}}, {"R:テス"}},
      {"UTF-8 split", ConsoleEncoding::kUtf8, {{R, "\xE3"}, {R, "\x83"}, {R, "\x86!"}}, {"R:テ!"}},
      {"binary", ConsoleEncoding::kUtf8, {{R, std::string("\x00\x1B\x7F\xFF", 4)}}, {"R:<00><1B><7F><FF>"}},
      {"a lead byte without its trail", ConsoleEncoding::kShiftJis, {{R, "\x81 "}}, {"R:<81> "}},
      {"sent and received keep their own half character",
       ConsoleEncoding::kShiftJis,
       {{R, "\x83"}, {S, "\x83"}, {R, "\x65"}, {S, "\x58"}},
       {"R:", "S:", "R:テ", "S:ス"}},
  };
  for (const auto& c : cases) {
    // A new object for each case, so that no open line or half character carries over from the one
    // before.
    TrafficTextLines lines;
    lines.SetEncoding(c.encoding);
    for (const Piece& piece : c.pieces) Add(lines, piece);
    EXPECT_EQ(Texts(lines), c.lines) << c.what;
  }
}

TEST(TrafficTextLinesTest, TheLongestLineIsBrokenAndItsBytesStayWhole) {
  TrafficTextLines lines;
  // Without a line end in the bytes, only the length limit can break them: a full line, then one
  // of ten bytes.
  const std::string bytes(TrafficTextLines::kMaxLineBytes + 10, 'x');
  Add(lines, {R, bytes});
  ASSERT_EQ(lines.Count(), 2u);
  EXPECT_EQ(lines.Line(0).bytes.size(), TrafficTextLines::kMaxLineBytes);
  EXPECT_EQ(std::string(lines.Line(0).bytes) + std::string(lines.Line(1).bytes), bytes);
  // Byte positions count from 0 here, so kMaxLineBytes - 1 is the first line's last byte and
  // kMaxLineBytes the second line's first. The position just past the last byte belongs to no line
  // and gives EndNumber.
  EXPECT_EQ(lines.LineOfByte(TrafficTextLines::kMaxLineBytes - 1), 0u);
  EXPECT_EQ(lines.LineOfByte(TrafficTextLines::kMaxLineBytes), 1u);
  EXPECT_EQ(lines.LineOfByte(bytes.size()), lines.EndNumber());
}

TEST(TrafficTextLinesTest, TimedLinesStartAfterTheLineGapAndUntimedOnesDoNot) {
  TrafficTextLines lines;
  lines.KeepTimes(true, 100);
  Add(lines, {R, "A", 1000});
  Add(lines, {R, "B", 1100});  // exactly the gap: the same line
  Add(lines, {R, "C", 1201});  // more than the gap: a new line
  EXPECT_EQ(Texts(lines), (std::vector<std::string>{"R:AB", "R:C"}));
  EXPECT_TRUE(lines.Line(0).timed);
  // A line keeps the time of its first piece; B's 1100 does not replace it.
  EXPECT_EQ(lines.Line(0).timeMs, 1000);
  EXPECT_EQ(lines.Line(1).timeMs, 1201);

  // D does not join C, though the direction is the same: turning times off ends the timed line. E
  // then joins D, because its time of 9999 is ignored.
  lines.KeepTimes(false, 100);
  Add(lines, {R, "D"});
  Add(lines, {R, "E", 9999});
  EXPECT_EQ(Texts(lines).back(), "R:DE");
  EXPECT_FALSE(lines.Line(lines.EndNumber() - 1).timed);
}

TEST(TrafficTextLinesTest, TheScrollBackBoundsTheLinesAndTheMemory) {
  TrafficTextLines lines(100);
  for (int i = 0; i < 250; ++i) Add(lines, {R, std::to_string(i) + "\n"});
  EXPECT_EQ(lines.Count(), 100u);
  EXPECT_EQ(lines.FirstNumber(), 150u);
  EXPECT_EQ(std::string(lines.Line(150).text), "150<0A>");
  EXPECT_EQ(std::string(lines.Line(249).text), "249<0A>");

  // Long lines: the bytes kept stay within the budget, whatever the count.
  const std::size_t budget = 100 * TrafficTextLines::kBytesPerLineBudget;
  // Each piece fills exactly one line of the longest length. A byte shown as <FF> takes four
  // characters besides itself, which is where the factor of five in the memory bound below comes
  // from.
  for (int i = 0; i < 1000; ++i) Add(lines, {R, std::string(TrafficTextLines::kMaxLineBytes, '\xFF')});
  EXPECT_LE(lines.Count(), budget / TrafficTextLines::kMaxLineBytes + 1);
  EXPECT_LE(lines.HeldBytes(), budget * 5 + TrafficTextLines::kMaxLineBytes * 5);

  // The byte budget shrinks with the line limit, and the surplus is dropped at once, without
  // waiting for the next Add.
  lines.SetMaxLines(10);  // ten lines' bytes hold five of these
  EXPECT_EQ(lines.Count(), 10 * TrafficTextLines::kBytesPerLineBudget / TrafficTextLines::kMaxLineBytes);
  const std::uint64_t end = lines.EndNumber();
  lines.Clear();
  EXPECT_EQ(lines.Count(), 0u);
  EXPECT_EQ(lines.FirstNumber(), end);  // numbers go on: a reader's place never names a new line
  EXPECT_EQ(lines.HeldBytes(), 0u);
}

// Positions run through the whole text as one sequence, each line followed by one line feed.
// Lengths are measured on CTrafficTextView::LineText, the drawn form, so the test fails if the two
// classes disagree on a line's width.
TEST(TrafficTextLinesTest, ShownPositionsCountTheCharactersAsDrawn) {
  const struct {
    const char* what;
    ConsoleEncoding encoding;
    bool timed;
    std::vector<Piece> pieces;
  } cases[] = {
      {"ASCII, both ways", ConsoleEncoding::kShiftJis, false, {{R, "AT\r\n"}, {S, "OK"}, {R, "x\n"}}},
      {"Shift-JIS, split", ConsoleEncoding::kShiftJis, false, {{R, "\x83\x65\x83"}, {R, "\x58\xB1\n!"}}},
      {"UTF-8 beyond the BMP (two UTF-16 characters each)",
       ConsoleEncoding::kUtf8,
       false,
       {{R,
         "\xF0\x9F\x98\x80"
         "a\n\xE3\x83\x86"},
        {R, "\xF0\x9F"},
        {R, "\x98\x80"}}},
      {"bytes shown as <XX>", ConsoleEncoding::kUtf8, false, {{R, std::string("\x00\xFF\x1B\n!", 5)}}},
      {"timed", ConsoleEncoding::kShiftJis, true, {{R, "A", 1000}, {S, "B\n", 1001}, {R, "C", 5000}}},
  };
  for (const auto& c : cases) {
    TrafficTextLines lines;
    lines.SetEncoding(c.encoding);
    lines.KeepTimes(c.timed, 100);
    for (const Piece& piece : c.pieces) Add(lines, piece);
    // At least two lines, so that the step from one line's start to the next is tested between
    // real lines.
    ASSERT_GT(lines.Count(), 1u) << c.what;
    EXPECT_EQ(lines.ShownBegin(), 0u) << c.what;
    for (std::uint64_t n = lines.FirstNumber(); n < lines.EndNumber(); ++n) {
      const std::uint64_t start = lines.ShownStart(n);
      const auto drawn = static_cast<std::uint64_t>(CTrafficTextView::LineText(lines.Line(n)).size());
      // For the last line, n + 1 is EndNumber, so ShownStart must accept that number too.
      EXPECT_EQ(lines.ShownStart(n + 1), start + drawn + 1) << c.what << ", line " << n;  // and its line feed
      EXPECT_EQ(lines.LineOfShown(start), n) << c.what;
      EXPECT_EQ(lines.LineOfShown(start + drawn), n) << c.what;  // the line feed is the line's
    }
    // The end position lies past the last line feed and so belongs to no line.
    EXPECT_EQ(lines.LineOfShown(lines.ShownEnd()), lines.EndNumber()) << c.what;

    // Dropped lines take their positions with them; new ones go on after.
    const std::uint64_t end = lines.ShownEnd();
    // Clear moves ShownBegin up to the old end instead of back to 0, so a position held from
    // before cannot point into newer text.
    lines.Clear();
    EXPECT_EQ(lines.ShownBegin(), end) << c.what;
    Add(lines, {R, "z"});
    EXPECT_EQ(lines.ShownStart(lines.FirstNumber()), end) << c.what;
  }
}

}  // namespace
}  // namespace trelvani::testing
