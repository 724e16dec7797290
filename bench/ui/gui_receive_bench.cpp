// Sustained receive into the desktop program: the same device as
// link_receive_bench (8 MiB of random bytes, or of CR LF text lines, written
// in blocking 64 KiB writes to the master of a raw pty pair), read by the
// desktop program itself, in this process: its main window shown (Qt's
// offscreen platform, which paints for real), the port opened on the pty's
// slave, the Logging toggle pressed, the monitor fed. The time runs from the
// first write until the log file holds every byte; the file is then compared
// with what was sent. Run it beside link_receive_bench, whose trelvani rows
// are the headless figure:
//
//   build/bench/ui/gui_receive_bench
//
// Counters: MiB_per_s (2^20 bytes), bytes_lost (sent but not in the log
// file), bytes_wrong (differing positions), monitor_paints_per_s (paint
// events of the Log monitor's list while the bytes flowed).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "port_programs.h"
#include "pty_pair.h"
#include "ui/main_frame.h"
#include "ui/trelvani_app.h"
#include "ui/trelvani_view.h"

namespace trelvani::bench {
namespace {

constexpr std::size_t kTrafficBytes = std::size_t{8} << 20;
constexpr std::size_t kWriteChunk = std::size_t{64} << 10;
constexpr int kTransferBoundMs = 60000;
constexpr int kArrivalPollMs = 1;

enum class Traffic { kRandomBytes, kTextLines };

std::vector<std::uint8_t> MakeTraffic(Traffic kind) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(kTrafficBytes + 128);
  if (kind == Traffic::kRandomBytes) {
    std::mt19937 random(1);
    while (bytes.size() < kTrafficBytes) bytes.push_back(static_cast<std::uint8_t>(random()));
  }
  for (int line = 0; bytes.size() < kTrafficBytes; ++line) {
    const std::string text = "$GPRMC," + std::to_string(line) + ",A,4807.038,N,01131.000,E,022.4,084.4*6A\r\n";
    bytes.insert(bytes.end(), text.begin(), text.end());
  }
  bytes.resize(kTrafficBytes);
  return bytes;
}

// Counts the paint events of one widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
  int Count() const { return count_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count_;
    return false;
  }

 private:
  int count_ = 0;
};

// Runs the event loop, as the program's own loop does, until the file at
// `path` holds `size` bytes or the bound passes. True when it does.
bool RunUntilFileHolds(const std::filesystem::path& path, std::uintmax_t size) {
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (FileSize(path) >= size) loop.exit(0);
  });
  poll.start(kArrivalPollMs);
  QTimer::singleShot(kTransferBoundMs, &loop, [&] { loop.exit(1); });
  return loop.exec() == 0;
}

void BM_GuiReceive(benchmark::State& state, Traffic kind) {
  const std::vector<std::uint8_t> traffic = MakeTraffic(kind);
  for (auto _ : state) {
    const PtyPair pty;
    const TempFolder folder;
    const std::filesystem::path logs = folder.Path() / "logs";
    std::filesystem::create_directory(logs);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(folder.Path().string()));
    {
      QSettings settings(QStringLiteral("MORVELTIX"), QStringLiteral("Trelvani"));
      settings.setValue(QStringLiteral("CommPort/PortName"), QString::fromStdString(pty.SlavePath()));
      settings.setValue(QStringLiteral("LogFile/DirectoryName"), QString::fromStdString(logs.string()));
    }
    CTrelvaniApp app;
    if (!app.InitInstance({}) || !app.GetCommunication().IsOpen()) {
      state.SkipWithError("the program did not open the pty");
      break;
    }
    CTrelvaniView& view = app.GetMainFrame().GetMainView();
    view.m_btnLogging->click();
    if (!app.LoggingFile().IsLogging()) {
      state.SkipWithError("logging did not start");
      break;
    }
    const std::filesystem::path log = logs / "0000.log";
    PaintCounter paints(*view.m_lstMonitor->viewport());

    std::atomic<bool> written{false};
    QElapsedTimer clock;
    clock.start();
    std::thread device([&] {
      written = WriteAllBlocking(pty.Master(), traffic, kWriteChunk,
                                 Clock::now() + std::chrono::milliseconds(kTransferBoundMs));
    });
    const bool arrived = RunUntilFileHolds(log, traffic.size());
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    device.join();
    app.GetMainFrame().close();
    app.ExitInstance(0);

    const std::vector<std::uint8_t> received = ReadWholeFile(log).value_or(std::vector<std::uint8_t>{});
    const std::size_t common = std::min(received.size(), traffic.size());
    std::size_t wrong = received.size() - common;
    for (std::size_t i = 0; i < common; ++i) wrong += received[i] != traffic[i] ? 1 : 0;
    state.SetIterationTime(seconds);
    state.counters["MiB_per_s"] = static_cast<double>(traffic.size()) / seconds / (1 << 20);
    state.counters["bytes_lost"] = static_cast<double>(traffic.size() - common);
    state.counters["bytes_wrong"] = static_cast<double>(wrong);
    state.counters["monitor_paints_per_s"] = paints.Count() / seconds;
    if (!written || !arrived) {
      state.SkipWithError(!written ? "the device's writes blocked for too long" : "not every byte arrived in time");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * traffic.size()));
}

void Configure(benchmark::internal::Benchmark* benchmark) {
  benchmark->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_GuiReceive, gui_random, Traffic::kRandomBytes)->Apply(Configure);
BENCHMARK_CAPTURE(BM_GuiReceive, gui_text, Traffic::kTextLines)->Apply(Configure);

}  // namespace
}  // namespace trelvani::bench

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
