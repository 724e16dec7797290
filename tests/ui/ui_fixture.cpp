#include "ui_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <deque>

#include "ui/desktop/settings_names.h"
#include "ui/shell/command_wiring.h"

namespace trelvani::testing {

DialogAnswerer::DialogAnswerer() {
  timer_.setInterval(10);
  connect(&timer_, &QTimer::timeout, this, &DialogAnswerer::Look);
  timer_.start();
}

DialogAnswerer::~DialogAnswerer() = default;

void DialogAnswerer::Answer(const char* className, std::function<void(QWidget*)> answer) {
  answers_.push_back({QByteArray(className), std::move(answer)});
}

void DialogAnswerer::Look() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->inherits("QDialog") && widget->isVisible() && !widget->property("answered").toBool()) {
      widget->setProperty("answered", true);
      // Answered from the event queue, not inside this timer's slot: an
      // answer that opens another dialog runs a nested event loop, in which
      // this timer must fire again to answer that one too.
      QMetaObject::invokeMethod(
          this,
          [this, dialog = QPointer<QWidget>(widget)] {
            if (dialog != nullptr) Handle(dialog);
          },
          Qt::QueuedConnection);
      return;  // the answer may open or close others: look again next time
    }
  }
}

void DialogAnswerer::Handle(QWidget* dialog) {
  for (auto it = answers_.begin(); it != answers_.end(); ++it) {
    if (!dialog->inherits(it->className.constData())) continue;
    const auto answer = std::move(it->answer);
    answers_.erase(it);
    answer(dialog);
    return;
  }
  if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
    messages_.append(box->text() + QLatin1Char('\n') + box->informativeText());
    if (box->defaultButton() != nullptr) {
      box->defaultButton()->click();
    } else {
      box->close();
    }
    return;
  }
  unexpected_.append(QString::fromLatin1(dialog->metaObject()->className()));
  qobject_cast<QDialog*>(dialog)->reject();
}

void ChooseInFileDialog(QWidget* dialog, const QString& path) {
  auto* files = qobject_cast<QFileDialog*>(dialog);
  ASSERT_NE(files, nullptr);
  if (files->fileMode() == QFileDialog::Directory) {
    files->setDirectory(path);  // a folder is chosen from inside it
  } else {
    // Typed into the name field, as a user does (selectFile leaves a focused field alone).
    auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    files->setDirectory(QFileInfo(path).absolutePath());
    name->setText(QFileInfo(path).fileName());
  }
  static_cast<QDialog*>(files)->accept();
}

bool WaitUntil(const std::function<bool()>& condition, int milliseconds) {
  return QTest::qWaitFor(condition, milliseconds);
}

std::string ReadBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

void WriteBytes(const QString& path, const std::string& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

QByteArray StoredBytes(const Dcb& dcb) {
  const auto bytes = DcbToBytes(dcb);
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

ProgramTest::ProgramTest() {
  // The native format is the registry on Windows, one for every test: an
  // INI file in the test's folder keeps each test's settings its own.
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder_.filePath(QStringLiteral("settings")));
  StoreSetting(QStringLiteral("CommPort/PortName"), NoSuchPort());
}

ProgramTest::~ProgramTest() {
  if (app_ != nullptr) Exit();
  EXPECT_TRUE(dialogs_.Unexpected().isEmpty()) << dialogs_.Unexpected().join(QLatin1Char(' ')).toStdString();
}

void ProgramTest::StoreSetting(const QString& key, const QVariant& value) {
  OpenSettings().setValue(key, value);
}

bool ProgramTest::Start(const QStringList& scripts) {
  app_ = std::make_unique<CTrelvaniApp>();
  if (!app_->InitInstance(scripts)) return false;
  // The worker opens the port: the tests begin once it has told how it went.
  return WaitUntil([this] { return app_->Port().state != PortState::kConnecting; });
}

void ProgramTest::Exit() {
  try {
    Frame().close();
  } catch (CTrelvaniApp::RESULT) {
    // start-up failed before the window, or it is closed already
  }
  app_->ExitInstance(0);
  app_.reset();
}

QString ProgramTest::MakeFile(const QString& name, const std::string& bytes) {
  const QString path = PathOf(name);
  QDir().mkpath(QFileInfo(path).path());
  WriteBytes(path, bytes);
  return path;
}

QStringList ProgramTest::MonitorRows() {
  QStringList rows;
  const CMonitorListView* list = View().m_lstMonitor;
  for (int i = 0; i < list->count(); ++i) rows.append(list->item(i)->text());
  return rows;
}

bool ProgramTest::WaitForMonitorRow(const QString& row) {
  return WaitUntil([&] { return MonitorRows().contains(row); });
}

std::vector<std::string> ProgramTest::StatusTexts() {
  const std::deque<std::string>& texts = App().GetStatusTexts().Texts();
  return {texts.begin(), texts.end()};
}

QString ProgramTest::CodePane() {
  return View().m_edtCode->toPlainText();
}

QString ProgramTest::StatusPane() {
  return View().m_edtStatus->toPlainText();
}

void ProgramTest::Click(QAbstractButton* button) {
  QTest::mouseClick(button, Qt::LeftButton);
}

bool ProgramTest::RunCommand(int id) {
  UpdateCommandUI(App(), Frame());
  QAction* action = Frame().Action(id);
  if (!action->isEnabled()) return false;
  action->trigger();
  return true;
}

QString ProgramTest::MonitorLine(char direction, const std::string& bytes) {
  QString line = QStringLiteral("%1: ").arg(QLatin1Char(direction));
  QString characters;
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    line += QStringLiteral("%1 ").arg(value, 2, 16, QLatin1Char('0')).toUpper();
    characters += value >= 0x20 && value <= 0x7E ? QLatin1Char(byte) : QLatin1Char('.');
  }
  return (line.leftJustified(51, QLatin1Char(' ')) + characters).leftJustified(67, QLatin1Char(' '));
}

void LoopbackTest::SetUp() {
  QDir().mkpath(LogFolder());
  StoreSetting(QStringLiteral("CommPort/PortName"), QStringLiteral("loopback"));
  StoreSetting(QStringLiteral("LogFile/DirectoryName"), LogFolder());
  ASSERT_TRUE(Start());
  ASSERT_TRUE(App().GetCommunication().IsOpen());
  ASSERT_TRUE(WaitUntil([&] { return !Frame().RefreshesWaiting(); }));  // start from a quiet window
}

}  // namespace trelvani::testing
