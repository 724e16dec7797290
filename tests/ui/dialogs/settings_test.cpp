// Settings through QSettings (in the test's own folder) and the dialogs that
// change them: the log folder chooser, the port settings with the port
// parameters, and the about box.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "port/port_list.h"
#include "ui/desktop/settings_names.h"
#include "ui/dialogs/port_setup_dialog.h"
#include "ui/form/command_ids.h"
#include "ui/ui_fixture.h"

namespace trelvani::testing {
namespace {

QByteArray Bytes(int count) {
  QByteArray bytes;
  for (int i = 1; i <= count; ++i) bytes.append(static_cast<char>(i));
  return bytes;
}

QVariant StoredValue(const QString& key) {
  return OpenSettings().value(key);
}

template <typename Widget>
Widget* Child(QWidget* dialog, const char* name) {
  auto* child = dialog->findChild<Widget*>(QLatin1String(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

using SettingsTest = ProgramTest;

TEST_F(SettingsTest, StoredPortParametersUseTheirFirst28BytesOrZeroFillTheRest) {
  const struct {
    int stored;
    QByteArray expected;
  } cases[] = {{40, Bytes(28)}, {10, Bytes(10) + QByteArray(18, '\0')}};
  for (const auto& stored : cases) {
    StoreSetting(QStringLiteral("CommPort/DCB"), Bytes(stored.stored));
    ASSERT_TRUE(Start());
    EXPECT_EQ(StoredBytes(App().m_dcb), stored.expected) << stored.stored << " bytes stored";
    Exit();
    EXPECT_EQ(StoredValue(QStringLiteral("CommPort/DCB")).toByteArray(), stored.expected);
  }
}

// A new installation has no line settings stored: the first port chosen gets
// the defaults without a word about settings, and they are what is stored.
TEST_F(SettingsTest, TheFirstPortChosenWithoutStoredLineSettingsTakesTheDefaultsSilently) {
  ASSERT_TRUE(Start());  // on a port that cannot exist
  Dialogs().Answer("trelvani::CDlgCommunicationPortSetup", [&](QWidget* dialog) {
    Child<QComboBox>(dialog, "PortName")->setCurrentText(QStringLiteral("loopback"));
    Child<QPushButton>(dialog, "IDOK")->click();
  });
  ASSERT_TRUE(RunCommand(ID_PORT_SETUP));
  ASSERT_TRUE(WaitUntil([&] { return App().GetCommunication().IsOpen(); }));
  // A byte out and back: whatever the worker said of the settings has been handled.
  View().m_edtConsole->setText(QStringLiteral("x"));
  Click(View().m_btnSend);
  ASSERT_TRUE(WaitUntil([&] { return !MonitorRows().isEmpty() && MonitorRows().last().startsWith("R: 78"); }));
  for (const std::string& text : StatusTexts()) EXPECT_EQ(text.find("設定できない"), std::string::npos) << text;
  EXPECT_EQ(LineSettingsText(App().Port().lineSettings), QStringLiteral("9600 8N1"));
  Exit();
  EXPECT_EQ(StoredValue(QStringLiteral("CommPort/DCB")).toByteArray(), StoredBytes(DefaultDcb()));
}

TEST_F(SettingsTest, ChangesMadeWhileRunningAreWrittenAtExit) {
  const QString logs = PathOf(QStringLiteral("logs"));
  const QString chosen = PathOf(QStringLiteral("chosen"));
  QDir().mkpath(logs);
  QDir().mkpath(chosen);
  StoreSetting(QStringLiteral("LogFile/DirectoryName"), logs);
  StoreSetting(QStringLiteral("CommPort/PortName"), QStringLiteral("loopback"));
  const QString script = MakeFile(QStringLiteral("a.scr"), "/A\n");
  ASSERT_TRUE(Start({script}));

  // The log folder chooser starts at the current folder.
  Dialogs().Answer("QFileDialog", [&](QWidget* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    EXPECT_EQ(files->windowTitle(), QStringLiteral("ログファイルを保存するフォルダを選んでください。"));
    EXPECT_EQ(files->directory().absolutePath(), logs);
    ChooseInFileDialog(files, chosen);
  });
  ASSERT_TRUE(RunCommand(ID_LOG_FOLDER));
  EXPECT_EQ(QString::fromStdString(App().LoggingFile().GetFolder()), chosen);

  // Port parameters through the details of the port dialog: 19200 baud, even parity.
  Dialogs().Answer("trelvani::CDlgCommunicationPortSetup", [&](QWidget* dialog) {
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("通信ポート設定"));
    auto* names = Child<QComboBox>(dialog, "PortName");
    EXPECT_EQ(names->currentText(), QStringLiteral("loopback"));
    EXPECT_NE(names->findText(QStringLiteral("loopback")), -1);
    EXPECT_EQ(Child<QPushButton>(dialog, "IDCANCEL")->text(), QStringLiteral("キャンセル"));
    Dialogs().Answer("trelvani::CDlgPortParameters", [&](QWidget* details) {
      EXPECT_EQ(Child<QComboBox>(details, "BaudRate")->currentText(), QStringLiteral("9600"));  // the defaults
      Child<QComboBox>(details, "BaudRate")->setCurrentText(QStringLiteral("19200"));
      auto* parity = Child<QComboBox>(details, "Parity");
      parity->setCurrentIndex(parity->findData(kEvenParity));
      Child<QPushButton>(details, "IDOK")->click();
    });
    Child<QPushButton>(dialog, "DetailSettings")->click();
    auto* reconnect = Child<QCheckBox>(dialog, "AutoReconnect");
    EXPECT_EQ(reconnect->text(), QStringLiteral("自動再接続"));
    EXPECT_FALSE(reconnect->isChecked());
    reconnect->setChecked(true);
    auto* charDelay = Child<QSpinBox>(dialog, "CharDelay");
    auto* lineDelay = Child<QSpinBox>(dialog, "LineDelay");
    EXPECT_EQ(charDelay->value(), 0);
    EXPECT_EQ(lineDelay->value(), 0);
    charDelay->setValue(3);
    lineDelay->setValue(40);
    Child<QPushButton>(dialog, "IDOK")->click();
  });
  ASSERT_TRUE(RunCommand(ID_PORT_SETUP));
  EXPECT_TRUE(Dialogs().AllAnswered());
  EXPECT_TRUE(App().m_reconnect);
  EXPECT_EQ(App().m_pacing, (SendPacing{3, 40}));
  Dcb expected = DefaultDcb();
  expected.BaudRate = 19200;
  expected.Parity = kEvenParity;
  expected.flags |= kDcbParity;
  EXPECT_EQ(App().m_dcb, expected);
  EXPECT_TRUE(App().GetCommunication().IsOpen());  // same name: not reopened, still open

  Exit();
  EXPECT_EQ(StoredValue(QStringLiteral("LogFile/DirectoryName")).toString(), chosen);
  EXPECT_EQ(StoredValue(QStringLiteral("CommPort/PortName")).toString(), QStringLiteral("loopback"));
  EXPECT_EQ(StoredValue(QStringLiteral("CommPort/DCB")).toByteArray(), StoredBytes(expected));
  EXPECT_EQ(StoredValue(QStringLiteral("CommPort/AutoReconnect")), QVariant(true));
  EXPECT_EQ(StoredValue(QStringLiteral("CommPort/CharDelay")).toUInt(), 3u);
  EXPECT_EQ(StoredValue(QStringLiteral("CommPort/LineDelay")).toUInt(), 40u);
  EXPECT_EQ(StoredValue(QStringLiteral("Recent File List/File1")).toString(), script);
  EXPECT_FALSE(StoredValue(QStringLiteral("Recent File List/File2")).isValid());
}

TEST_F(SettingsTest, ANewPortNameReopensThePortAndCancelChangesNothing) {
  StoreSetting(QStringLiteral("CommPort/PortName"), QStringLiteral("loopback"));
  ASSERT_TRUE(Start());
  const Dcb before = App().m_dcb;

  // The same new name each time, left with the button of the case.
  const struct {
    const char* button;
    std::string portName;
    bool open;
    qsizetype messages;
  } cases[] = {{"IDCANCEL", "loopback", true, 0}, {"IDOK", "no-such-port", false, 1}};
  for (const auto& c : cases) {
    Dialogs().Answer("trelvani::CDlgCommunicationPortSetup", [&](QWidget* dialog) {
      Child<QComboBox>(dialog, "PortName")->setCurrentText(QStringLiteral("no-such-port"));
      Child<QPushButton>(dialog, c.button)->click();
    });
    ASSERT_TRUE(RunCommand(ID_PORT_SETUP)) << c.button;
    ASSERT_TRUE(WaitUntil([&] { return Dialogs().Messages().size() == c.messages; })) << c.button;
    EXPECT_EQ(App().m_portName, c.portName) << c.button;
    EXPECT_EQ(App().GetCommunication().IsOpen(), c.open) << c.button;
    EXPECT_EQ(App().m_dcb, before) << c.button;
    ASSERT_EQ(Dialogs().Messages().size(), c.messages) << c.button;
  }
  EXPECT_TRUE(Dialogs().Messages()[0].startsWith(QStringLiteral("オープンできない[no-such-port]\n")));
}

// The names offered are the ports the system reports (on Windows the COM
// ports its drivers announce) and the loopback plug.
TEST_F(SettingsTest, ThePortDialogOffersThePortsTheSystemReports) {
  ASSERT_TRUE(Start());
  QStringList offered;
  Dialogs().Answer("trelvani::CDlgCommunicationPortSetup", [&](QWidget* dialog) {
    const auto* names = Child<QComboBox>(dialog, "PortName");
    for (int i = 0; i < names->count(); ++i) offered.append(names->itemText(i));
    Child<QPushButton>(dialog, "IDCANCEL")->click();
  });
  ASSERT_TRUE(RunCommand(ID_PORT_SETUP));
  ASSERT_TRUE(Dialogs().AllAnswered());
  const std::vector<SerialPortEntry> ports = ListSerialPorts();
  ASSERT_FALSE(ports.empty());
  for (const SerialPortEntry& port : ports) {
    EXPECT_TRUE(offered.contains(QString::fromStdString(port.name))) << port.name;
  }
}

// Enter in the port dialog, as a user presses it over the name: whatever name
// is shown, stored or typed, is the one chosen at the first Enter, also when
// the list holds a port whose name begins alike or differs only in case, or
// the list of matching ports is open under the name.
TEST_F(SettingsTest, EnterInThePortDialogKeepsTheNameShownAndTheStoredNameIsListed) {
  const std::vector<std::string> found{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyUSB0", "loopback"};
  const struct {
    const char* name;
    std::string stored;
    std::function<void(QComboBox&)> edit;
    std::string chosen;
  } cases[] = {
      {"stored link", "/dev/serial/by-id/usb-FTDI_A1-if00-port0", [](QComboBox&) {},
       "/dev/serial/by-id/usb-FTDI_A1-if00-port0"},
      {"stored pseudo-terminal", "/dev/pts/7", [](QComboBox&) {}, "/dev/pts/7"},
      {"typed start of a listed name", "/dev/ttyS1",
       [](QComboBox& box) {
         box.lineEdit()->clear();
         QTest::keyClicks(box.lineEdit(), QStringLiteral("/dev/tty"));
       },
       "/dev/tty"},
      {"typed in another case", "/dev/ttyS1",
       [](QComboBox& box) {
         box.lineEdit()->clear();
         QTest::keyClicks(box.lineEdit(), QStringLiteral("/dev/TTYS0"));
       },
       "/dev/TTYS0"},
      {"chosen from the list", "/dev/pts/7", [](QComboBox& box) { box.setCurrentIndex(box.findText("/dev/ttyUSB0")); },
       "/dev/ttyUSB0"},
      {"typed a listed name whole", "/dev/ttyS1",
       [](QComboBox& box) {
         box.lineEdit()->clear();
         QTest::keyClicks(box.lineEdit(), QStringLiteral("loopback"));
         EXPECT_TRUE(box.completer()->popup()->isVisible());
       },
       "loopback"},
  };
  for (const auto& c : cases) {
    CDlgCommunicationPortSetup dialog(PortSetup{c.stored, DefaultDcb(), false, {}}, found);
    auto* names = Child<QComboBox>(&dialog, "PortName");
    if (std::find(found.begin(), found.end(), c.stored) == found.end()) {
      EXPECT_GE(names->findText(QString::fromStdString(c.stored), Qt::MatchExactly | Qt::MatchCaseSensitive), 0)
          << c.name;
    }
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog)) << c.name;
    c.edit(*names);
    // Keys go to an open list of completions, as the window system gives them.
    QWidget* popup = QApplication::activePopupWidget();
    QTest::keyClick(popup != nullptr ? popup : QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.name;
    EXPECT_EQ(dialog.Chosen().portName, c.chosen) << c.name;
  }
}

// Stored only while it is on: the settings of a user who never turned it on
// stay as they were.
TEST_F(SettingsTest, AutoReconnectIsShownAsStoredAndLeavesNoTraceWhenOff) {
  StoreSetting(QStringLiteral("CommPort/PortName"), QStringLiteral("loopback"));
  StoreSetting(QStringLiteral("CommPort/AutoReconnect"), true);
  ASSERT_TRUE(Start());
  EXPECT_TRUE(App().m_reconnect);
  Dialogs().Answer("trelvani::CDlgCommunicationPortSetup", [&](QWidget* dialog) {
    auto* reconnect = Child<QCheckBox>(dialog, "AutoReconnect");
    EXPECT_TRUE(reconnect->isChecked());
    reconnect->setChecked(false);
    Child<QPushButton>(dialog, "IDOK")->click();
  });
  ASSERT_TRUE(RunCommand(ID_PORT_SETUP));
  EXPECT_FALSE(App().m_reconnect);
  Exit();
  EXPECT_FALSE(StoredValue(QStringLiteral("CommPort/AutoReconnect")).isValid());
}

TEST_F(SettingsTest, TheAboutBoxShowsTheIconVersionAndLicence) {
  ASSERT_TRUE(Start());
  Dialogs().Answer("trelvani::CAboutDlg", [&](QWidget* dialog) {
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("バージョン情報 Trelvani"));
    EXPECT_EQ(Child<QLabel>(dialog, "Version")->text(), QStringLiteral("Trelvani Version " TRELVANI_VERSION));
    EXPECT_TRUE(Child<QLabel>(dialog, "Licence")->text().contains(QStringLiteral("MIT License")));
    EXPECT_FALSE(Child<QLabel>(dialog, "Icon")->pixmap().isNull());
    Child<QPushButton>(dialog, "IDOK")->click();
  });
  ASSERT_TRUE(RunCommand(ID_APP_ABOUT));
  EXPECT_TRUE(Dialogs().AllAnswered());
}

}  // namespace
}  // namespace trelvani::testing
