// The text view beside the monitor on a 1366 x 768 screen (at 100 % and,
// in a program of its own, at 150 %): the window starts wide enough, within
// the screen, for the monitor to show whole rows (address, 16 bytes and
// their characters) and the text view a useful width beside it, in the
// default font and in a CJK face; hidden again, the monitor has no width of
// its own.
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include "ui/desktop/settings_names.h"
#include "ui/form/command_ids.h"
#include "ui/ui_fixture.h"

namespace trelvani::testing {
namespace {

using TextViewWidthTest = ProgramTest;

TEST_F(TextViewWidthTest, TheMonitorShowsWholeRowsBesideTheTextViewAtTheStartingSize) {
  const ApplicationLook restored;
  StoreSetting(QLatin1String(kTextViewKey), true);
  const QFont fonts[] = {QApplication::font(), QFont(QStringLiteral("Noto Sans CJK JP"), 10)};
  for (const QFont& font : fonts) {
    const std::string look = font.family().toStdString();
    QApplication::setFont(font);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    ASSERT_TRUE(View().TextViewShown());
    EXPECT_TRUE(Frame().screen()->availableGeometry().contains(Frame().frameGeometry())) << look;
    // A whole row: sixteen bytes whose characters are all shown.
    App().Core().Channel().SendByteRun(ByteRunKind::kReceived,
                                       std::span(reinterpret_cast<const std::uint8_t*>("0123456789ABCDEF"), 16));
    ASSERT_TRUE(WaitUntil([&] { return View().m_lstMonitor->count() > 0; })) << look;
    View().m_lstMonitor->doItemsLayout();
    EXPECT_EQ(View().m_lstMonitor->horizontalScrollBar()->maximum(), 0) << look << ": the row is cut off";
    const int column = View().m_txtTraffic->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    EXPECT_GE(View().m_txtTraffic->viewport()->width(), 30 * column) << look;

    ASSERT_TRUE(RunCommand(ID_VIEW_TEXT));  // hidden: the monitor takes the form's width
    EXPECT_EQ(View().m_lstMonitor->minimumWidth(), 0) << look;
    ASSERT_TRUE(RunCommand(ID_VIEW_TEXT));
    Exit();
  }
}

}  // namespace
}  // namespace trelvani::testing
