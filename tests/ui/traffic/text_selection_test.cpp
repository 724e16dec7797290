// The text view's selection: made with the mouse, the keyboard or Ctrl+A,
// copied as the lines are drawn (marks, <XX> forms, times), kept on its text
// while lines come and the oldest are dropped, and never in the way of the
// view's following or pause. Then the whole scroll-back as assistive
// technology reads it (QAccessibleTextInterface, which AT-SPI asks).
#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

#include "ui/form/command_ids.h"
#include "ui/traffic/traffic_text_accessible.h"
#include "ui/ui_fixture.h"

namespace trelvani::testing {
namespace {

class TextSelectionTest : public LoopbackTest {
 protected:
  void SetUp() override {
    LoopbackTest::SetUp();
    ASSERT_TRUE(RunCommand(ID_VIEW_TEXT));
    Frame().resize(1000, 700);
    ASSERT_TRUE(WaitUntil([&] { return Text().RowsInView() > 5; }));
    QGuiApplication::clipboard()->clear();
  }

  CTrafficTextView& Text() { return *View().m_txtTraffic; }
  const TrafficTextLines& Lines() { return Text().Lines(); }

  // Lines "0\n", "1\n", ... through the channel as the worker hands them
  // over; every tenth is a sent one.
  void AddLines(int count) {
    const std::uint64_t end = Lines().EndNumber() + static_cast<std::uint64_t>(count);
    for (int i = 0; i < count; ++i, ++added_) {
      const std::string line = std::to_string(added_) + "\n";
      App().Core().Channel().SendByteRun(added_ % 10 == 9 ? ByteRunKind::kSent : ByteRunKind::kReceived,
                                         std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
    }
    ASSERT_TRUE(WaitUntil([&] { return Lines().EndNumber() == end; }));
    ASSERT_TRUE(WaitUntil([&] { return !Frame().RefreshesWaiting(); }));
  }
  // Position `column` of line `number` (counted from the first line ever added).
  std::uint64_t At(std::uint64_t number, std::uint64_t column) { return Lines().ShownStart(number) + column; }
  QPoint PointOf(std::uint64_t position) { return Text().CharacterRect(position).topLeft() + QPoint(0, 2); }
  QString Clipboard() { return QGuiApplication::clipboard()->text(); }
  QAction& EditAction(const char* name) {
    auto* action = Text().findChild<QAction*>(QLatin1String(name));
    EXPECT_TRUE(action != nullptr && Text().actions().contains(action)) << name;  // in the context menu
    return *action;
  }

  int added_ = 0;
};

TEST_F(TextSelectionTest, MouseSelectionCopiesAsDrawnWithCtrlCAndTheContextMenu) {
  AddLines(12);
  QWidget* viewport = Text().viewport();
  // Press on line 8 after "R: ", drag to line 10 before "<0A>", release.
  QTest::mousePress(viewport, Qt::LeftButton, {}, PointOf(At(8, 3)));
  QTest::mouseMove(viewport, PointOf(At(9, 1)));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, PointOf(At(10, 5)));
  const QString expected = QStringLiteral("8<0A>\nS: 9<0A>\nR: 10");
  EXPECT_EQ(Text().SelectedText(), expected);

  Text().setFocus();
  QTest::keyClick(&Text(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard(), expected);

  // Shift+click moves the selection's end and keeps its start.
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, PointOf(At(11, 0)));
  QGuiApplication::clipboard()->clear();
  EditAction("TextCopy").trigger();
  EXPECT_EQ(Clipboard(), QStringLiteral("8<0A>\nS: 9<0A>\nR: 10<0A>\n"));

  // A click without Shift starts again: nothing selected, nothing copied.
  QTest::mouseClick(viewport, Qt::LeftButton, {}, PointOf(At(9, 2)));
  EXPECT_EQ(Text().SelectedText(), QString());
  EditAction("TextCopy").trigger();
  EXPECT_EQ(Clipboard(), QStringLiteral("8<0A>\nS: 9<0A>\nR: 10<0A>\n"));
}

TEST_F(TextSelectionTest, ShiftWithTheMovementKeysSelectsFromTheClickedPlace) {
  AddLines(12);
  const struct {
    const char* what;
    std::uint64_t column;  // clicked on line 5, "R: 5<0A>"
    std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
    const char* selected;
  } cases[] = {
      {"right twice", 3, {{Qt::Key_Right, {}}, {Qt::Key_Right, {}}}, "5<"},
      {"left from the line's start: the line feed before", 0, {{Qt::Key_Left, {}}}, "\n"},
      {"down", 3, {{Qt::Key_Down, {}}}, "5<0A>\nR: "},
      {"up then end", 3, {{Qt::Key_Up, {}}, {Qt::Key_End, {}}}, "\nR: "},
      {"home", 3, {{Qt::Key_Home, {}}}, "R: "},
      {"end", 3, {{Qt::Key_End, {}}}, "5<0A>"},
      {"end and right: the line feed", 3, {{Qt::Key_End, {}}, {Qt::Key_Right, {}}}, "5<0A>\n"},
      {"to the end of the text",
       3,
       {{Qt::Key_End, Qt::ControlModifier}},
       "5<0A>\nR: 6<0A>\nR: 7<0A>\nR: 8<0A>\nS: 9<0A>\nR: 10<0A>\nR: 11<0A>\n"},
      {"down past the last line stays on it",
       3,
       {{Qt::Key_PageDown, {}}, {Qt::Key_Down, {}}},
       "5<0A>\nR: 6<0A>\nR: 7<0A>\nR: 8<0A>\nS: 9<0A>\nR: 10<0A>\nR: "},
  };
  Text().setFocus();
  for (const auto& c : cases) {
    QTest::mouseClick(Text().viewport(), Qt::LeftButton, {}, PointOf(At(5, c.column)));
    for (const auto& [key, modifiers] : c.keys) {
      QTest::keyClick(&Text(), static_cast<Qt::Key>(key), modifiers | Qt::ShiftModifier);
    }
    EXPECT_EQ(Text().SelectedText(), QString::fromUtf8(c.selected)) << c.what;
  }
  // Nothing clicked in view: Shift+Down starts at the top line in view.
  Text().Select(0, 0);
  QTest::keyClick(&Text(), Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(Text().SelectedText(),
            Text().ShownText(Lines().ShownStart(Text().TopLine()), Lines().ShownStart(Text().TopLine() + 1)));
}

TEST_F(TextSelectionTest, CtrlASelectsEveryLineKeptWithItsTimeWhenTimeStampsAreOn) {
  ASSERT_TRUE(RunCommand(ID_VIEW_TIMESTAMPS));
  AddLines(3);
  Text().setFocus();
  QTest::keyClick(&Text(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&Text(), Qt::Key_C, Qt::ControlModifier);
  static const QRegularExpression kTimed(
      QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d R: 0<0A>\\n\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d R: 1<0A>\\n"
                     "\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d R: 2<0A>\\n$"));
  EXPECT_TRUE(kTimed.match(Clipboard()).hasMatch()) << Clipboard().toStdString();

  QGuiApplication::clipboard()->clear();
  Text().Select(0, 0);
  EditAction("TextSelectAll").trigger();
  EditAction("TextCopy").trigger();
  EXPECT_TRUE(kTimed.match(Clipboard()).hasMatch()) << Clipboard().toStdString();
}

// The scroll-back holds 50 lines here; lines 0 to 99 are added, then 30 more.
TEST_F(TextSelectionTest, TheSelectionStaysOnItsTextAndLosesOnlyWhatIsDropped) {
  Text().Lines().SetMaxLines(50);
  AddLines(100);  // lines 50 to 99 kept
  const struct {
    const char* what;
    std::uint64_t from;  // line numbers, whole lines selected
    std::uint64_t to;
    const char* left;  // what is left selected after 30 lines more
  } cases[] = {
      {"partly dropped: shrinks to the oldest line kept", 70, 85,
       "R: 80<0A>\nR: 81<0A>\nR: 82<0A>\nR: 83<0A>\nR: 84<0A>\n"},
      {"wholly dropped: nothing selected", 55, 75, ""},
      {"the newest lines: still these lines", 97, 100, "R: 97<0A>\nR: 98<0A>\nS: 99<0A>\n"},
  };
  for (const auto& c : cases) {
    // A fresh scroll-back each time: lines 50 to 99, numbered as before.
    added_ = 50;
    Text().Clear();
    AddLines(50);
    const std::uint64_t first = Lines().FirstNumber();  // line "50"
    Text().Select(At(first + c.from - 50, 0), At(first + c.to - 50, 0));
    const bool following = Text().Following();
    AddLines(30);
    EXPECT_EQ(Text().SelectedText(), QString::fromUtf8(c.left)) << c.what;
    EXPECT_EQ(Text().Following(), following) << c.what;
  }
}

TEST_F(TextSelectionTest, SelectingNeitherStopsFollowingNorEndsThePause) {
  AddLines(200);
  ASSERT_TRUE(Text().Following());
  Text().SelectAll();
  AddLines(10);
  EXPECT_TRUE(Text().Following());
  EXPECT_EQ(Text().TopLine() + static_cast<std::uint64_t>(Text().RowsInView()), Lines().EndNumber());

  QScrollBar* bar = Text().verticalScrollBar();
  bar->setValue(bar->maximum() - 100);  // the user scrolls up to read
  ASSERT_FALSE(Text().Following());
  const std::uint64_t top = Text().TopLine();
  QTest::mouseClick(Text().viewport(), Qt::LeftButton, {}, PointOf(At(top + 1, 0)));
  QTest::mouseClick(Text().viewport(), Qt::LeftButton, Qt::ShiftModifier, PointOf(At(top + 3, 0)));
  AddLines(10);
  EXPECT_FALSE(Text().Following());
  EXPECT_EQ(Text().TopLine(), top);
  EXPECT_EQ(Text().SelectedText(), Text().ShownText(At(top + 1, 0), At(top + 3, 0)));
  EXPECT_TRUE(View().m_lblTextPaused->isVisible());
}

TEST_F(TextSelectionTest, AssistiveTechnologyReadsTheWholeScrollBackAsATextBox) {
  Text().Lines().SetMaxLines(300);
  AddLines(310);  // lines "10" to "309" kept, most far out of view
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&Text());
  ASSERT_NE(accessible, nullptr);
  QAccessibleTextInterface* text = accessible->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(accessible->state().readOnly);
  EXPECT_TRUE(accessible->state().multiLine);

  QString whole;
  for (int i = 10; i < 310; ++i)
    whole +=
        (i % 10 == 9 ? QStringLiteral("S: ") : QStringLiteral("R: ")) + QString::number(i) + QStringLiteral("<0A>\n");
  ASSERT_EQ(text->characterCount(), whole.size());
  EXPECT_EQ(text->text(0, text->characterCount()), whole);
  const int line150 = static_cast<int>(whole.indexOf(QStringLiteral("R: 150<")));
  EXPECT_EQ(text->text(line150, line150 + 8), QStringLiteral("R: 150<0"));

  const StringText reference(whole);  // Qt's own reading of the whole text at once
  const QAccessible::TextBoundaryType boundaries[] = {QAccessible::CharBoundary, QAccessible::WordBoundary,
                                                      QAccessible::SentenceBoundary, QAccessible::LineBoundary,
                                                      QAccessible::ParagraphBoundary};
  const int offsets[] = {0,
                         1,
                         3,
                         line150,
                         line150 + 5,
                         line150 + 9,
                         static_cast<int>(whole.size()) / 2,
                         static_cast<int>(whole.size()) - 1,
                         static_cast<int>(whole.size())};
  for (const QAccessible::TextBoundaryType boundary : boundaries) {
    for (const int offset : offsets) {
      using Reading = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int*, int*) const;
      for (const Reading read : {static_cast<Reading>(&QAccessibleTextInterface::textBeforeOffset),
                                 static_cast<Reading>(&QAccessibleTextInterface::textAtOffset),
                                 static_cast<Reading>(&QAccessibleTextInterface::textAfterOffset)}) {
        int start = 0;
        int end = 0;
        int expectedStart = 0;
        int expectedEnd = 0;
        // Qt's own reading never answers for a sentence at the end: nothing is there.
        const bool atEnd = offset == whole.size() && read != &QAccessibleTextInterface::textBeforeOffset;
        const QString expected = atEnd && boundary == QAccessible::SentenceBoundary
                                     ? (expectedStart = expectedEnd = -1, QString())
                                     : (reference.*read)(offset, boundary, &expectedStart, &expectedEnd);
        EXPECT_EQ((text->*read)(offset, boundary, &start, &end), expected)
            << "boundary " << boundary << " at " << offset;
        EXPECT_EQ(start, expectedStart) << "boundary " << boundary << " at " << offset;
        EXPECT_EQ(end, expectedEnd) << "boundary " << boundary << " at " << offset;
      }
    }
  }

  // The selection is the view's, both ways.
  text->setSelection(0, line150, line150 + 8);
  EXPECT_EQ(Text().SelectedText(), QStringLiteral("R: 150<0"));
  int start = 0;
  int end = 0;
  Text().Select(At(Lines().FirstNumber() + 1, 0), At(Lines().FirstNumber() + 2, 0));
  ASSERT_EQ(text->selectionCount(), 1);
  text->selection(0, &start, &end);
  EXPECT_EQ(text->text(start, end), QStringLiteral("R: 11<0A>\n"));
  EXPECT_EQ(text->cursorPosition(), end);

  // The oldest lines dropped: offsets count from the oldest line kept, and
  // what was selected of them is gone.
  AddLines(10);
  EXPECT_TRUE(text->text(0, 10).startsWith(QStringLiteral("R: 20<0A>")));
  EXPECT_EQ(text->selectionCount(), 0);
}

}  // namespace
}  // namespace trelvani::testing
