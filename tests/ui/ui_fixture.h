// The GUI tests' rig: the real program (application object, main window,
// view, document) started on the offscreen platform with settings in a
// folder of the test's own, a helper that answers the dialogs the program
// opens, and waiting without sleeping (the event loop runs meanwhile).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "port/dcb.h"
#include "ui/form/trelvani_view.h"
#include "ui/shell/main_frame.h"
#include "ui/shell/trelvani_app.h"

class QAbstractButton;

// Readable strings in the tests' failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace trelvani::testing {

// Answers the dialogs the program opens, as a user would. A dialog gets the
// first queued answer for its class; a message box without one is recorded
// and closed with its default button; any other dialog without one is
// recorded as unexpected and rejected.
class DialogAnswerer : public QObject {
 public:
  DialogAnswerer();
  ~DialogAnswerer() override;

  // `answer` handles the next dialog that inherits `className`.
  void Answer(const char* className, std::function<void(QWidget*)> answer);
  // The texts of the message boxes closed so far: the text, a line feed, the
  // informative text.
  const QStringList& Messages() const { return messages_; }
  // Dialogs that no answer was queued for.
  const QStringList& Unexpected() const { return unexpected_; }
  // True when every queued answer has been used.
  bool AllAnswered() const { return answers_.empty(); }

 private:
  struct QueuedAnswer {
    QByteArray className;
    std::function<void(QWidget*)> answer;
  };
  void Look();
  void Handle(QWidget* dialog);

  QTimer timer_;
  std::deque<QueuedAnswer> answers_;
  QStringList messages_;
  QStringList unexpected_;
};

// Runs the test's body with the application's font or palette changed, and
// puts them back after.
class ApplicationLook {
 public:
  ApplicationLook() : font_(QApplication::font()), palette_(QApplication::palette()) {}
  ~ApplicationLook() {
    QApplication::setFont(font_);
    QApplication::setPalette(palette_);
  }

 private:
  QFont font_;
  QPalette palette_;
};

// Chooses `path` in a file dialog and confirms it.
void ChooseInFileDialog(QWidget* dialog, const QString& path);

// One byte as the channel carries a run; lives until the end of the statement.
struct OneByte {
  std::uint8_t byte;
  operator std::span<const std::uint8_t>() const { return {&byte, 1}; }  // NOLINT(google-explicit-constructor)
};

// Runs the event loop until `condition` holds, at most `milliseconds`.
bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 10000);

std::string ReadBytes(const QString& path);
void WriteBytes(const QString& path, const std::string& bytes);
// Line settings as the settings file stores them.
QByteArray StoredBytes(const Dcb& dcb);

// A test with the program started (or about to be) in a folder of its own.
// Its port is one that cannot exist (NoSuchPort) unless the test stores
// another: no test opens the machine's own serial ports.
class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest();
  ~ProgramTest() override;

  // Settings that each start sees, written before Start.
  void StoreSetting(const QString& key, const QVariant& value);
  // Starts the program as if run with `scripts` on its command line.
  // Returns InitInstance's result.
  bool Start(const QStringList& scripts = {});
  // Closes the main window and ends the program, as the user's Exit does.
  void Exit();

  // A file in the test's folder with `bytes`; returns its path.
  QString MakeFile(const QString& name, const std::string& bytes);
  QString PathOf(const QString& name) const { return folder_.filePath(name); }
  // A port name no device can have: a path in the test's own new folder.
  QString NoSuchPort() const { return PathOf(QStringLiteral("no-such-port")); }

  CTrelvaniApp& App() { return *app_; }
  CMainFrame& Frame() { return app_->GetMainFrame(); }
  CTrelvaniView& View() { return Frame().GetMainView(); }
  DialogAnswerer& Dialogs() { return dialogs_; }

  // The monitor's lines as the window shows them.
  QStringList MonitorRows();
  // Waits until the monitor shows a row equal to `row`.
  bool WaitForMonitorRow(const QString& row);
  // The status texts the program keeps, oldest first.
  std::vector<std::string> StatusTexts();
  // The Code and Status panes' texts.
  QString CodePane();
  QString StatusPane();
  // Clicks `button` (it must be enabled to do anything, as for a user).
  void Click(QAbstractButton* button);
  // Triggers the menu command `id` after the menus' enabling rules ran, as
  // opening its menu does; false when it was disabled.
  bool RunCommand(int id);

  // A monitor line: the direction's prefix, the bytes in hexadecimal and the
  // characters, padded to 67 characters.
  static QString MonitorLine(char direction, const std::string& bytes);

  QTemporaryDir folder_;
  DialogAnswerer dialogs_;
  std::unique_ptr<CTrelvaniApp> app_;
};

// A started program on the loopback port with the log folder "logs" in the
// test's folder.
class LoopbackTest : public ProgramTest {
 protected:
  void SetUp() override;
  QString LogFolder() const { return PathOf(QStringLiteral("logs")); }
};

}  // namespace trelvani::testing
