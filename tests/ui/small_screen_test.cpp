// The main window on the smallest screen it must fit: 1024 x 768 at 150 %,
// which leaves the window 683 x 512 of its own pixels. The window fits, in
// the default font and in a CJK face, with a port name as long as a by-id
// name in the status bar, maximized or not; every control of the form can
// be scrolled into view, and the status bar shows.
#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTest>

#include "ui_fixture.h"

namespace trelvani::testing {
namespace {

using SmallScreenTest = ProgramTest;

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
      // The panes are taller than a button: each shows at least some lines.
      for (QWidget* pane : {static_cast<QWidget*>(View().m_lstMonitor), static_cast<QWidget*>(View().m_edtCode),
                            static_cast<QWidget*>(View().m_edtStatus)}) {
        form->ensureWidgetVisible(pane, 0, 0);
        const QRect shown = viewport.intersected(QRect(pane->mapTo(&Frame(), QPoint(0, 0)), pane->size()));
        EXPECT_GE(shown.height(), 3 * pane->fontMetrics().height()) << look << ": " << pane->objectName().toStdString();
      }
    }
    Exit();
  }
}

}  // namespace
}  // namespace trelvani::testing
