// The main window on the smallest screen it must fit: 1024 x 768 at 150 %,
// which leaves the window 683 x 512 of its own pixels. The window fits, in
// the default font and in a CJK face, with a port name as long as a by-id
// name in the status bar, maximized or not; every control of the form can
// be scrolled into view, and the status bar shows; the traffic panes take the
// height, Code and Status shrink, also with pane sizes kept on a larger screen.
#include <QAbstractButton>
#include <QDataStream>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>

#include "ui/ui_fixture.h"

namespace trelvani::testing {
namespace {

class SmallScreenTest : public ProgramTest {
 protected:
  // The traffic has the height: the monitor shows whole at the form's top
  // and several rows, and is at least twice as tall as Code and as Status,
  // which show a line each.
  void ExpectTrafficFirst(const std::string& look) {
    auto* form = Frame().findChild<QScrollArea*>(QStringLiteral("FormScrollArea"));
    ASSERT_NE(form, nullptr);
    form->verticalScrollBar()->setValue(0);
    const QRect viewport(form->viewport()->mapTo(&Frame(), QPoint(0, 0)), form->viewport()->size());
    const QRect list(View().m_lstMonitor->mapTo(&Frame(), QPoint(0, 0)), View().m_lstMonitor->size());
    EXPECT_EQ(viewport.intersected(list).height(), list.height()) << look;
    const int monitor = View().m_lstMonitor->height();
    EXPECT_GE(monitor, 4 * View().m_lstMonitor->fontMetrics().height()) << look;
    for (QPlainTextEdit* pane : {View().m_edtCode, View().m_edtStatus}) {
      EXPECT_GE(monitor, 2 * pane->height()) << look << ": " << pane->objectName().toStdString();
      EXPECT_GE(pane->height(), pane->fontMetrics().height()) << look << ": " << pane->objectName().toStdString();
    }
  }
};

// `part` within `area`, both in the window's coordinates.
bool Inside(QWidget& window, QWidget* part, const QRect& area) {
  return area.contains(QRect(part->mapTo(&window, QPoint(0, 0)), part->size()));
}

TEST_F(SmallScreenTest, TheWindowFitsAt150PercentOn1024x768AndEveryControlCanBeReached) {
  const ApplicationLook restored;
  StoreSetting(QStringLiteral("CommPort/PortName"),
               PathOf(QStringLiteral("serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0")));
  const QFont fonts[] = {QApplication::font(), QFont(QStringLiteral("Noto Sans CJK JP"), 10)};
  for (const QFont& font : fonts) {
    QApplication::setFont(font);
    ASSERT_TRUE(Start());
    const QRect screen = Frame().screen()->availableGeometry();
    ASSERT_EQ(screen.size(), QSize(683, 512));
    for (const bool maximized : {false, true}) {
      const std::string look = font.family().toStdString() + (maximized ? ", maximized" : "");
      if (maximized) Frame().showMaximized();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame())) << look;
      EXPECT_TRUE(screen.contains(Frame().frameGeometry()))
          << look << ": " << Frame().frameGeometry().width() << "x" << Frame().frameGeometry().height();
      EXPECT_TRUE(Frame().statusBar()->isVisible()) << look;
      EXPECT_TRUE(Inside(Frame(), Frame().statusBar(), Frame().rect())) << look;

      auto* form = Frame().findChild<QScrollArea*>(QStringLiteral("FormScrollArea"));
      ASSERT_NE(form, nullptr);
      const QRect viewport(form->viewport()->mapTo(&Frame(), QPoint(0, 0)), form->viewport()->size());
      EXPECT_TRUE(Frame().rect().contains(viewport)) << look;
      for (QAbstractButton* button : View().FormButtons()) {
        form->ensureWidgetVisible(button, 0, 0);
        EXPECT_TRUE(Inside(Frame(), button, viewport)) << look << ": " << button->objectName().toStdString();
      }
      // The console is as wide as the form: all its height and much of its width.
      form->ensureWidgetVisible(View().m_edtConsole, 0, 0);
      const QRect console(View().m_edtConsole->mapTo(&Frame(), QPoint(0, 0)), View().m_edtConsole->size());
      EXPECT_EQ(viewport.intersected(console).height(), console.height()) << look;
      EXPECT_GE(viewport.intersected(console).width(), viewport.width() / 2) << look;
      EXPECT_EQ(form->verticalScrollBar()->maximum(), 0) << look;  // the whole form's height
      ExpectTrafficFirst(look);
    }
    Exit();
  }
}

// Pane sizes kept on a larger screen: the traffic keeps the height, and beside
// the text view the monitor keeps no more than a whole row's width.
TEST_F(SmallScreenTest, PaneSizesKeptOnALargerScreenAreFittedToThisOne) {
  StoreSetting(QStringLiteral("TextView/Shown"), true);
  // As the window saves them: the form's splitter, then the monitor's.
  const auto splitterState = [](Qt::Orientation orientation, const QList<int>& sizes) {
    QSplitter splitter(orientation);
    for (qsizetype i = 0; i < sizes.size(); ++i) splitter.addWidget(new QWidget);
    splitter.setSizes(sizes);
    return splitter.saveState();
  };
  QByteArray kept;
  QDataStream out(&kept, QIODevice::WriteOnly);
  out << splitterState(Qt::Vertical, {300, 57, 600, 600}) << splitterState(Qt::Horizontal, {1200, 600});
  StoreSetting(QStringLiteral("Window/PaneSizes"), kept);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
  ASSERT_TRUE(View().TextViewShown());
  ASSERT_TRUE(WaitUntil([&] { return View().m_lstMonitor->width() <= View().m_lstMonitor->minimumWidth(); }))
      << View().m_lstMonitor->width() << " wide, a row " << View().m_lstMonitor->minimumWidth();
  EXPECT_GE(View().m_txtTraffic->width(), 15 * View().m_txtTraffic->fontMetrics().averageCharWidth());
  ExpectTrafficFirst("kept sizes");
}

}  // namespace
}  // namespace trelvani::testing
