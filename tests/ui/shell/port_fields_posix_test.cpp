// The status bar's port fields through a port's life: open with its line
// settings, the script's stop bits, RTS and DTR, the input lines as the
// loopback plug wires them, a device that goes away (a pseudo-terminal whose
// master closes), the same name chosen again once the device is back, a port
// that cannot open, and line settings the device refuses.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "port/network/network_device.h"
#include "port/serial_device.h"
#include "support/local_server.h"
#include "support/pseudo_terminal.h"
#include "ui/dialogs/port_setup_dialog.h"
#include "ui/form/command_ids.h"
#include "ui/form/trelvani_view.h"
#include "ui/shell/command_wiring.h"
#include "ui/ui_fixture.h"

namespace trelvani::testing {
namespace {

using PortFieldsTest = ProgramTest;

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

// The lamps of DSR, DTR, DCD and RI as the user reads them.
QString ModemLamps(const CMainFrame& frame) {
  const CPortStatusFields& fields = frame.PortFields();
  QStringList lamps;
  for (QLabel* lamp : {fields.DsrLamp(), fields.DtrLamp(), fields.DcdLamp(), fields.RiLamp()}) {
    lamps.append(lamp->text() + QLatin1Char(' ') + lamp->property("lamp").toString());
  }
  return lamps.join(QStringLiteral(" | "));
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
  EXPECT_TRUE(WaitUntil([&] { return Fields(Frame()) == NoSuchPort() + ": クローズ | - | CTS off | RTS off"; }))
      << Fields(Frame()).toStdString();
}

using ModemLampsTest = LoopbackTest;

// The loopback plug wires DTR to DSR and DCD and a break sent to one received.
TEST_F(ModemLampsTest, DtrSwitchesFromTheMenuItsLampAndAScriptAndTheInputLampsFollow) {
  ASSERT_TRUE(WaitUntil([&] { return ModemLamps(Frame()) == "DSR off | DTR unknown | DCD off | RI off"; }))
      << ModemLamps(Frame()).toStdString();
  ASSERT_TRUE(RunCommand(ID_PORT_DTR));
  EXPECT_TRUE(WaitUntil([&] { return ModemLamps(Frame()) == "DSR on | DTR on | DCD on | RI off"; }))
      << ModemLamps(Frame()).toStdString();
  UpdateCommandUI(App(), Frame());
  EXPECT_TRUE(Frame().Action(ID_PORT_DTR)->isChecked());

  QTest::mouseClick(Frame().PortFields().DtrLamp(), Qt::LeftButton);
  EXPECT_TRUE(WaitUntil([&] { return ModemLamps(Frame()) == "DSR off | DTR off | DCD off | RI off"; }))
      << ModemLamps(Frame()).toStdString();
  UpdateCommandUI(App(), Frame());
  EXPECT_FALSE(Frame().Action(ID_PORT_DTR)->isChecked());

  ASSERT_TRUE(App().OpenDocumentFile(MakeFile(QStringLiteral("dtr.scr"), "#DTR ON\n")));
  Click(View().m_btnExecute);
  EXPECT_TRUE(WaitUntil([&] { return ModemLamps(Frame()) == "DSR on | DTR on | DCD on | RI off"; }))
      << ModemLamps(Frame()).toStdString();

  ASSERT_TRUE(RunCommand(ID_SEND_BREAK));
  EXPECT_TRUE(WaitUntil([&] { return StatusPane().contains(QStringLiteral("ブレークを受信した[loopback]")); }))
      << StatusPane().toStdString();

  ChoosePort(Dialogs(), NoSuchPort());
  ASSERT_TRUE(RunCommand(ID_PORT_SETUP));
  EXPECT_TRUE(WaitUntil([&] { return ModemLamps(Frame()) == "DSR off | DTR off | DCD off | RI off"; }))
      << ModemLamps(Frame()).toStdString();
  EXPECT_FALSE(RunCommand(ID_PORT_DTR)) << "no port to drive";
  EXPECT_FALSE(RunCommand(ID_SEND_BREAK));
}

// RTS and DTR from the toolbar, their lamps and the menu, and a break from
// the toolbar; a break with Ctrl+B. A line's button shows its level without
// a menu opened, and the buttons are unusable without an open port. The
// loopback plug wires RTS to CTS and DTR to DSR and DCD.
TEST_F(ModemLampsTest, TheToolbarTheLampsAndTheMenuDriveRtsAndDtrAndABreakIsSent) {
  const auto button = [&](int id) {
    return qobject_cast<QToolButton*>(Frame().ToolBar()->widgetForAction(Frame().Action(id)));
  };
  const auto lines = [&] { return ModemLamps(Frame()) + QStringLiteral(" | ") + Fields(Frame()).section(" | ", 2); };
  const struct {
    int id;
    const char* word;
    QLabel* (CPortStatusFields::*lamp)() const;
    const char* raised;  // the lamps once the line is on
    const char* lowered;
  } outputs[] = {
      {ID_PORT_RTS, "RTS", &CPortStatusFields::RtsLamp, "DSR off | DTR unknown | DCD off | RI off | CTS on | RTS on",
       "DSR off | DTR unknown | DCD off | RI off | CTS off | RTS off"},
      {ID_PORT_DTR, "DTR", &CPortStatusFields::DtrLamp, "DSR on | DTR on | DCD on | RI off | CTS off | RTS off",
       "DSR off | DTR off | DCD off | RI off | CTS off | RTS off"},
  };
  std::vector<QToolButton*> buttons;
  for (const auto& output : outputs) {
    SCOPED_TRACE(output.word);
    QToolButton* toggle = button(output.id);
    ASSERT_NE(toggle, nullptr);
    buttons.push_back(toggle);
    EXPECT_EQ(toggle->text(), QLatin1String(output.word));
    ASSERT_TRUE(toggle->isEnabled());
    EXPECT_FALSE(toggle->isChecked());
    QLabel* lamp = (Frame().PortFields().*output.lamp)();

    Click(toggle);
    EXPECT_TRUE(WaitUntil([&] { return lines() == output.raised; })) << lines().toStdString();
    EXPECT_TRUE(toggle->isChecked());
    QTest::mouseClick(lamp, Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return lines() == output.lowered; })) << lines().toStdString();
    EXPECT_FALSE(toggle->isChecked());
    ASSERT_TRUE(RunCommand(output.id));
    EXPECT_TRUE(WaitUntil([&] { return lines() == output.raised; })) << lines().toStdString();
    UpdateCommandUI(App(), Frame());
    EXPECT_TRUE(Frame().Action(output.id)->isChecked());
    QTest::mouseClick(lamp, Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return lines() == output.lowered; })) << lines().toStdString();
    UpdateCommandUI(App(), Frame());
    EXPECT_FALSE(Frame().Action(output.id)->isChecked());
  }

  QToolButton* brk = button(ID_SEND_BREAK);
  ASSERT_NE(brk, nullptr);
  EXPECT_EQ(brk->text(), QStringLiteral("ブレーク"));

  const QString received = QStringLiteral("ブレークを受信した[loopback]");
  Click(brk);
  EXPECT_TRUE(WaitUntil([&] { return StatusPane().count(received) == 1; })) << StatusPane().toStdString();
  Frame().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
  // The key runs the command the button and the menu run (a break held still
  // would not be received twice, so the command is what is watched).
  QSignalSpy triggered(Frame().Action(ID_SEND_BREAK), &QAction::triggered);
  QTest::keyClick(&Frame(), Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(triggered.count(), 1);

  ChoosePort(Dialogs(), NoSuchPort());
  ASSERT_TRUE(RunCommand(ID_PORT_SETUP));
  buttons.push_back(brk);
  EXPECT_TRUE(WaitUntil(
      [&] { return std::none_of(buttons.begin(), buttons.end(), [](QToolButton* b) { return b->isEnabled(); }); }));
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
  EXPECT_TRUE(WaitUntil([&] { return Fields(Frame()) == name + ": クローズ | - | CTS off | RTS off"; }))
      << Fields(Frame()).toStdString();
  ASSERT_TRUE(WaitUntil([&] { return Dialogs().Messages().size() == 1; }));
  EXPECT_TRUE(Dialogs().Messages()[0].startsWith(QStringLiteral("オープンできない[") + name + "]"));

  // Plugged in again: the same name, and OK reopens it.
  PseudoTerminal second;
  ASSERT_TRUE(QFile::remove(name));
  ASSERT_TRUE(QFile::link(QString::fromStdString(second.path()), name));
  ChoosePort(Dialogs(), name);
  ASSERT_TRUE(RunCommand(ID_PORT_SETUP));
  EXPECT_TRUE(WaitUntil([&] { return Fields(Frame()) == name + ": オープン | 9600 8N1 | CTS off | RTS unknown"; }))
      << Fields(Frame()).toStdString();
  EXPECT_TRUE(App().GetCommunication().IsOpen());
  EXPECT_EQ(Dialogs().Messages().size(), 1);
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
  ASSERT_TRUE(WaitUntil([&] { return !StatusTexts().empty(); }));
  EXPECT_EQ(StatusTexts(),
            std::vector<std::string>{"設定できない[" + device.path() + "] (the device refuses these line settings)"});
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

namespace trelvani::testing {
namespace {

// The longest time the event loop went without running a 10 ms timer while
// `busy` held.
std::chrono::milliseconds WorstGapWhile(const std::function<bool()>& busy, int limitMs) {
  QElapsedTimer sinceTick;
  qint64 worst = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { worst = std::max(worst, sinceTick.restart()); });
  sinceTick.start();
  tick.start(10);
  WaitUntil([&] { return !busy(); }, limitMs);
  worst = std::max(worst, sinceTick.elapsed());
  return std::chrono::milliseconds(worst);
}

// A client of `server` that fills its queue of connections not yet taken
// (listening with a backlog of 0), so that the next connection's request goes
// unanswered, as a port server that is down behind a firewall leaves it.
int FillAcceptQueue(const LocalServer& server) {
  const int client = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(server.Port());
  EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return client;
}

// Port servers that keep an open waiting: one takes the connection and never
// says a word (the open waits out the negotiation's time-outs), one never
// takes it (the open waits out the whole connect limit). The window goes on
// meanwhile and says it is connecting.
TEST_F(PortFieldsTest, ASlowNetworkOpenLeavesTheWindowAnsweringAndSaysItIsConnecting) {
  StoreSetting(QStringLiteral("CommPort/PortName"), QStringLiteral("loopback"));
  ASSERT_TRUE(Start());
  struct Case {
    const char* what;
    int backlog;
    bool fillQueue;
    qint64 leastMs;  // what the open must wait at least
  };
  for (const Case& c : {Case{"accepts, never answers", 4, false, 1000},
                        Case{"never accepts", 0, true, kNetworkConnectTimeout.count() - 500}}) {
    LocalServer server(c.backlog);
    const int filler = c.fillQueue ? FillAcceptQueue(server) : -1;
    const std::string name = "rfc2217://127.0.0.1:" + std::to_string(server.Port());
    QElapsedTimer opening;
    opening.start();
    App().ApplyPortSetup(PortSetup{name, DefaultDcb(), false, {}});
    EXPECT_EQ(Fields(Frame()), QString::fromStdString(name) + ": 接続中 | - | CTS off | RTS off") << c.what;
    const std::chrono::milliseconds worst =
        WorstGapWhile([&] { return App().Port().state == PortState::kConnecting; }, 20000);
    std::printf("%s: the open took %lld ms; the longest the event loop did not answer: %lld ms\n", c.what,
                static_cast<long long>(opening.elapsed()), static_cast<long long>(worst.count()));
    EXPECT_NE(App().Port().state, PortState::kConnecting) << c.what;
    EXPECT_GE(opening.elapsed(), c.leastMs) << c.what << ": the server keeps the open waiting";
    EXPECT_LT(worst, std::chrono::seconds(1)) << c.what;  // generous: a loaded machine, not a blocked one
    if (filler >= 0) close(filler);
  }
}

// A device whose reader never reads takes no more bytes once its buffers
// are full: the worker's write waits out its time-out, the window does not.
TEST_F(PortFieldsTest, AWriteToADeviceThatTakesNoMoreBytesLeavesTheWindowAnswering) {
  PseudoTerminal device;
  StoreSetting(QStringLiteral("CommPort/PortName"), QString::fromStdString(device.path()));
  ASSERT_TRUE(Start());
  ASSERT_TRUE(App().GetCommunication().IsOpen());
  // Filled through the test's own descriptor of the device, never read.
  ASSERT_EQ(fcntl(device.slave(), F_SETFL, O_NONBLOCK), 0);
  const std::string block(4096, 'f');
  while (write(device.slave(), block.data(), block.size()) > 0) {
  }
  View().m_edtConsole->setText(QString(64, QLatin1Char('x')));
  Click(View().m_btnSend);
  // The write holds the worker for up to 100 ms a byte plus a second; the
  // port's state stays readable on this thread meanwhile.
  const std::chrono::milliseconds worst =
      WorstGapWhile([&] { return StatusTexts().empty() && App().GetCommunication().IsOpen(); }, 3000);
  std::printf("the longest the event loop did not answer during the write: %lld ms\n",
              static_cast<long long>(worst.count()));
  EXPECT_LT(worst, std::chrono::seconds(1));
}

// What the port layer says in English reaches the window in Japanese: a
// device held by another program, and DTR on a device without modem lines.
TEST_F(PortFieldsTest, ThePortsReasonsAreToldInJapanese) {
  PseudoTerminal device;
  OpenedDevice other = OpenSerialDevice(device.path());  // another program holds it
  ASSERT_NE(other.device, nullptr);
  StoreSetting(QStringLiteral("CommPort/PortName"), QString::fromStdString(device.path()));
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitUntil([&] { return !Dialogs().Messages().isEmpty(); }));
  EXPECT_TRUE(Dialogs().Messages().constFirst().contains(QStringLiteral("ほかのプログラムがポートを開いている")))
      << Dialogs().Messages().constFirst().toStdString();
  Exit();

  other.device.reset();
  ASSERT_TRUE(Start());
  ASSERT_TRUE(App().GetCommunication().IsOpen());
  ASSERT_TRUE(RunCommand(ID_PORT_DTR));
  const QString notice =
      QStringLiteral("ポートの警告[%1] (この機器にはモデム制御線がないため、DTR とブレークは効かない)")
          .arg(QString::fromStdString(device.path()));
  EXPECT_TRUE(WaitUntil([&] { return StatusPane().contains(notice); })) << StatusPane().toStdString();
}

}  // namespace
}  // namespace trelvani::testing
