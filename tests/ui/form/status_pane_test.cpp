// The Status pane over a long run: it keeps the newest texts, as many as the
// program keeps, draws only the texts that are new, and leaves the user's
// selection alone while texts arrive.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <string>

#include "channel/status_texts.h"
#include "ui/ui_fixture.h"

namespace trelvani::testing {
namespace {

constexpr int kKept = static_cast<int>(StatusTextList::kMaxTexts);

class StatusPaneTest : public LoopbackTest {
 protected:
  QPlainTextEdit& Pane() { return *View().m_edtStatus; }

  // Reports texts numbered from sent_ on, as the engine reports its own.
  void Report(int count) {
    MainWindowChannel& channel = App().Core().Channel();
    for (int i = 0; i < count; ++i) ReportEngineStatus(channel, "text " + std::to_string(sent_ + i));
    sent_ += count;
  }
  // The pane with the newest texts up to the last one reported, each
  // followed by a line end.
  QString Expected() const {
    QString pane;
    for (int i = std::max(0, sent_ - kKept); i < sent_; ++i) pane += QStringLiteral("[Engine] text %1\n").arg(i);
    return pane;
  }
  bool WaitForPane() {
    const QString last = QStringLiteral("[Engine] text %1\n").arg(sent_ - 1);
    return WaitUntil([&] { return StatusPane().endsWith(last); });
  }

  int sent_ = 0;
};

TEST_F(StatusPaneTest, NewTextsAreAddedAtTheEndAndTheUsersSelectionStays) {
  Report(3);
  ASSERT_TRUE(WaitForPane());
  QTextCursor selection(Pane().document()->findBlockByNumber(1));
  selection.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  Pane().setTextCursor(selection);
  ASSERT_EQ(Pane().textCursor().selectedText(), QStringLiteral("[Engine] text 1"));

  Report(2);
  ASSERT_TRUE(WaitForPane());
  EXPECT_EQ(StatusPane(), Expected());
  EXPECT_EQ(Pane().textCursor().selectedText(), QStringLiteral("[Engine] text 1"));

  // Clear(&3) starts the pane over.
  Click(View().m_btnClearStatus);
  ASSERT_TRUE(WaitUntil([&] { return StatusPane().isEmpty(); }));
  Report(1);
  ASSERT_TRUE(WaitForPane());
  EXPECT_EQ(StatusPane(), QStringLiteral("[Engine] text 5\n"));
}

// A hundred thousand texts, as a script that sets RTS all day sends them, in
// bursts of every size: one text a refresh, and more between two refreshes
// than the pane keeps.
TEST_F(StatusPaneTest, AHundredThousandTextsLeaveTheNewestWithinTheBound) {
  constexpr int kTexts = 100000;
  constexpr int kBursts[] = {1, 7, 500, 2 * kKept + 3};
  for (int burst = 0; sent_ < kTexts; ++burst) {
    Report(std::min(kBursts[burst % 4], kTexts - sent_));
    ASSERT_TRUE(WaitForPane()) << sent_;
    EXPECT_LE(StatusTexts().size(), StatusTextList::kMaxTexts) << sent_;
    EXPECT_LE(Pane().blockCount(), kKept + 1) << sent_;
    if (burst % 8 == 0) {
      EXPECT_EQ(StatusPane(), Expected()) << sent_;
    }
  }
  EXPECT_EQ(StatusPane(), Expected());
  EXPECT_EQ(Pane().blockCount(), kKept + 1);
  EXPECT_EQ(App().GetStatusTexts().Added(), static_cast<std::uint64_t>(kTexts));
  EXPECT_EQ(StatusTexts().front(), "[Engine] text " + std::to_string(kTexts - kKept));
}

// The same through a real script on the loopback port: each #RTS is a text.
TEST_F(StatusPaneTest, AScriptTogglingRtsKeepsThePaneWithinItsBound) {
  constexpr int kToggles = kKept + 200;  // more than the pane keeps
  const std::string script = "#LOOP " + std::to_string(kToggles / 2) + "\n#RTS ON\n#RTS OFF\n#END\n";
  ASSERT_TRUE(App().OpenDocumentFile(MakeFile(QStringLiteral("rts.scr"), script)));
  Click(View().m_btnExecute);
  ASSERT_TRUE(WaitUntil([&] { return !App().Core().GetEngine().EngineIsRunning(); }, 60000));
  // The texts the worker sent last may still be on their way.
  ASSERT_TRUE(WaitUntil([&] { return App().GetStatusTexts().Added() >= static_cast<std::uint64_t>(kToggles); }));
  EXPECT_EQ(StatusTexts().size(), StatusTextList::kMaxTexts);
  EXPECT_EQ(StatusTexts().back(), "[Engine] RTS OFF");
  QString texts;
  for (const std::string& text : StatusTexts()) texts += QString::fromStdString(text) + '\n';
  EXPECT_TRUE(WaitUntil([&] { return StatusPane() == texts; }));
  EXPECT_EQ(Pane().blockCount(), kKept + 1);
}

}  // namespace
}  // namespace trelvani::testing
