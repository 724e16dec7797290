// The status bar's port fields through a port's life: open with its line
// settings, the script's stop bits and RTS, CTS as the loopback plug wires
// it, a device that goes away (a pseudo-terminal whose master closes), the
// same name chosen again once the device is back, a port that cannot open, and
// line settings the device refuses.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

#include "support/pseudo_terminal.h"
#include "ui/command_ids.h"
#include "ui_fixture.h"

namespace trelvani::testing {
namespace {

using PortFieldsTest = ProgramTest;

QByteArray StoredBytes(const Dcb& dcb) {
  const auto bytes = DcbToBytes(dcb);
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// The fields as the user reads them: port and state, line settings (when
// shown), and each lamp's state.
QString Fields(const CMainFrame& frame) {
  const CPortStatusFields& fields = frame.PortFields();
  const QLabel* settings = fields.LineSettingsField();
  return QStringList{fields.PortField()->text(), settings->isVisible() ? settings->text() : QStringLiteral("-"),
                     QStringLiteral("CTS ") + fields.CtsLamp()->property("lamp").toString(),
                     QStringLiteral("RTS ") + fields.RtsLamp()->property("lamp").toString()}
      .join(QStringLiteral(" | "));
}

// Chooses `name` in the port dialog and confirms it.
void ChoosePort(DialogAnswerer& dialogs, const QString& name) {
  dialogs.Answer("trelvani::CDlgCommunicationPortSetup", [name](QWidget* dialog) {
    dialog->findChild<QComboBox*>(QStringLiteral("PortName"))->setCurrentText(name);
    dialog->findChild<QPushButton*>(QStringLiteral("IDOK"))->click();
  });
}

TEST_F(PortFieldsTest, TheFieldsFollowTheLineSettingsTheScriptAndTheLoopbacksLines) {
  Dcb fast = DefaultDcb();
  fast.BaudRate = 115200;
  StoreSetting(QStringLiteral("CommPort/PortName"), QStringLiteral("loopback"));
  StoreSetting(QStringLiteral("CommPort/DCB"), StoredBytes(fast));
  ASSERT_TRUE(Start());
  EXPECT_TRUE(Frame().statusBar()->isVisible());
  ASSERT_TRUE(WaitUntil([&] { return Fields(Frame()) == "loopback: オープン | 115200 8N1 | CTS off | RTS unknown"; }))
      << Fields(Frame()).toStdString();

  // RTS as the script sets it; the plug's CTS follows.
  ASSERT_TRUE(App().OpenDocumentFile(MakeFile(QStringLiteral("rts.scr"), "#f:STOPBITS 2\n#RTS ON\n")));
  EXPECT_EQ(Fields(Frame()), "loopback: オープン | 115200 8N2 | CTS off | RTS unknown");
  Click(View().m_btnExecute);
  EXPECT_TRUE(WaitUntil([&] { return Fields(Frame()) == "loopback: オープン | 115200 8N2 | CTS on | RTS on"; }))
      << Fields(Frame()).toStdString();
  ASSERT_TRUE(App().OpenDocumentFile(MakeFile(QStringLiteral("off.scr"), "#RTS OFF\n")));
  Click(View().m_btnExecute);
  EXPECT_TRUE(WaitUntil([&] { return Fields(Frame()) == "loopback: オープン | 115200 8N1 | CTS off | RTS off"; }))
      << Fields(Frame()).toStdString();

  ChoosePort(Dialogs(), NoSuchPort());
  ASSERT_TRUE(RunCommand(ID_PORT_SETUP));
  EXPECT_EQ(Fields(Frame()), NoSuchPort() + ": クローズ | - | CTS off | RTS off");
}

TEST_F(PortFieldsTest, AnUnpluggedDeviceShowsAsLostAndTheSameNameOpensItAgainOnceItIsBack) {
  // The port's name is a link to the device, as /dev/serial/by-id names are:
  // the device comes back under the same name.
  const QString name = PathOf(QStringLiteral("port"));
  auto first = std::make_unique<PseudoTerminal>();
  ASSERT_TRUE(QFile::link(QString::fromStdString(first->path()), name));
  StoreSetting(QStringLiteral("CommPort/PortName"), name);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitUntil([&] { return Fields(Frame()) == name + ": オープン | 9600 8N1 | CTS off | RTS unknown"; }))
      << Fields(Frame()).toStdString();

  first->CloseMaster();  // unplugged
  ASSERT_TRUE(WaitUntil([&] { return Fields(Frame()) == name + ": 切断 | - | CTS off | RTS off"; }))
      << Fields(Frame()).toStdString();
  EXPECT_TRUE(StatusPane().startsWith(QStringLiteral("ポートが切断された[") + name + "]"));

  // Before the device is back, OK tries again and says it cannot open it.
  ChoosePort(Dialogs(), name);
  ASSERT_TRUE(RunCommand(ID_PORT_SETUP));
  EXPECT_EQ(Fields(Frame()), name + ": クローズ | - | CTS off | RTS off");
  ASSERT_EQ(Dialogs().Messages().size(), 1);
  EXPECT_TRUE(Dialogs().Messages()[0].startsWith(QStringLiteral("オープンできない[") + name + "]"));

  // Plugged in again: the same name, and OK reopens it.
  PseudoTerminal second;
  ASSERT_TRUE(QFile::remove(name));
  ASSERT_TRUE(QFile::link(QString::fromStdString(second.path()), name));
  ChoosePort(Dialogs(), name);
  ASSERT_TRUE(RunCommand(ID_PORT_SETUP));
  EXPECT_TRUE(App().GetCommunication().IsOpen());
  EXPECT_EQ(Dialogs().Messages().size(), 1);
  EXPECT_TRUE(WaitUntil([&] { return Fields(Frame()) == name + ": オープン | 9600 8N1 | CTS off | RTS unknown"; }))
      << Fields(Frame()).toStdString();
  second.Send("AB");
  EXPECT_TRUE(WaitForMonitorRow(MonitorLine('R', "AB")));
}

TEST_F(PortFieldsTest, LineSettingsTheDeviceRefusesAreToldAndTheOnesInUseAreKept) {
  // A pseudo-terminal keeps 8 data bits, whatever it is asked.
  PseudoTerminal device;
  StoreSetting(QStringLiteral("CommPort/PortName"), QString::fromStdString(device.path()));
  StoreSetting(QStringLiteral("CommPort/DCB"), StoredBytes(DefaultDcb()));
  ASSERT_TRUE(Start());
  const QString name = QString::fromStdString(device.path());
  ASSERT_TRUE(WaitUntil([&] { return Fields(Frame()) == name + ": オープン | 9600 8N1 | CTS off | RTS unknown"; }))
      << Fields(Frame()).toStdString();

  Dialogs().Answer("trelvani::CDlgCommunicationPortSetup", [&](QWidget* dialog) {
    Dialogs().Answer("trelvani::CDlgPortParameters", [](QWidget* details) {
      auto* dataBits = details->findChild<QComboBox*>(QStringLiteral("DataBits"));
      dataBits->setCurrentIndex(dataBits->findData(7));
      details->findChild<QPushButton*>(QStringLiteral("IDOK"))->click();
    });
    dialog->findChild<QPushButton*>(QStringLiteral("DetailSettings"))->click();
    dialog->findChild<QPushButton*>(QStringLiteral("IDOK"))->click();
  });
  ASSERT_TRUE(RunCommand(ID_PORT_SETUP));
  EXPECT_TRUE(Dialogs().AllAnswered());
  EXPECT_EQ(StatusTexts(), std::vector<std::string>{"設定できない[" + device.path() + "]"});
  EXPECT_EQ(App().m_dcb, DefaultDcb()) << "the settings in use are the ones kept";
  EXPECT_TRUE(App().GetCommunication().IsOpen());
  EXPECT_EQ(Fields(Frame()), name + ": オープン | 9600 8N1 | CTS off | RTS unknown");
}

TEST_F(PortFieldsTest, WithAutoReconnectAnUnpluggedDeviceIsOpenedAgainWithItsSettingsOnceItIsBack) {
  const QString name = PathOf(QStringLiteral("port"));
  auto first = std::make_unique<PseudoTerminal>();
  first->LinkAs(name.toStdString());
  Dcb fast = DefaultDcb();
  fast.BaudRate = 115200;
  StoreSetting(QStringLiteral("CommPort/PortName"), name);
  StoreSetting(QStringLiteral("CommPort/DCB"), StoredBytes(fast));
  StoreSetting(QStringLiteral("CommPort/AutoReconnect"), true);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitUntil([&] { return Fields(Frame()) == name + ": オープン | 115200 8N1 | CTS off | RTS unknown"; }))
      << Fields(Frame()).toStdString();

  first->CloseMaster();
  ASSERT_TRUE(WaitUntil([&] { return Fields(Frame()) == name + ": 切断 | - | CTS off | RTS off"; }))
      << Fields(Frame()).toStdString();
  // OK with the same name while it is away goes on waiting, without a word.
  ChoosePort(Dialogs(), name);
  ASSERT_TRUE(RunCommand(ID_PORT_SETUP));
  EXPECT_TRUE(App().GetCommunication().IsWatched());
  EXPECT_TRUE(Dialogs().Messages().isEmpty());

  PseudoTerminal second;
  second.LinkAs(name.toStdString());
  EXPECT_TRUE(WaitUntil([&] { return Fields(Frame()) == name + ": オープン | 115200 8N1 | CTS off | RTS unknown"; }))
      << Fields(Frame()).toStdString();
  EXPECT_TRUE(StatusPane().trimmed().endsWith(QStringLiteral("ポートを再接続した[") + name + "]"))
      << StatusPane().toStdString();
  termios settings = second.SlaveSettings();
  EXPECT_EQ(cfgetospeed(&settings), B115200);
  second.Send("AB");
  EXPECT_TRUE(WaitForMonitorRow(MonitorLine('R', "AB")));
  EXPECT_TRUE(Dialogs().Messages().isEmpty());
}

}  // namespace
}  // namespace trelvani::testing
