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
// events of the Log monitor's list while the bytes flowed), longest_gap_ms
// (the longest the event loop went without running a 1 ms timer).
//
// gui_flood_text is gui_text at 50 MiB, the text view's runs' baseline.
// The text view's runs (text_view_*) show the text view beside the monitor
// at its largest scroll-back (1,000,000 lines) under 50 MiB; they add
// text_view_held_MiB (the traffic and text the view holds at the end),
// text_view_lines and rss_MiB (the process's resident memory at the end:
// run one benchmark a process, --benchmark_filter, for a figure of its own).
//
// text_view_copy_all is the text view alone at its largest scroll-back,
// full of timed NMEA lines: the time of Ctrl+A and Ctrl+C, all of it on the
// window's thread (copied_MiB: the text as the clipboard gets it, UTF-16).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "port_programs.h"
#include "pty_pair.h"
#include "ui/form/trelvani_view.h"
#include "ui/shell/main_frame.h"
#include "ui/shell/trelvani_app.h"

namespace trelvani::bench {
namespace {

constexpr std::size_t kTrafficBytes = std::size_t{8} << 20;
constexpr std::size_t kFloodBytes = std::size_t{50} << 20;
constexpr int kLargestScrollBack = 1000000;
constexpr std::size_t kWriteChunk = std::size_t{64} << 10;
constexpr int kTransferBoundMs = 60000;
constexpr int kOpenBoundMs = 10000;
constexpr int kArrivalPollMs = 1;

enum class Traffic { kRandomBytes, kTextLines };

struct Run {
  Traffic kind;
  std::size_t bytes;
  bool textView;  // shown beside the monitor at its largest scroll-back
};

std::vector<std::uint8_t> MakeTraffic(Traffic kind, std::size_t size) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(size + 128);
  if (kind == Traffic::kRandomBytes) {
    std::mt19937 random(1);
    while (bytes.size() < size) bytes.push_back(static_cast<std::uint8_t>(random()));
  }
  for (int line = 0; bytes.size() < size; ++line) {
    const std::string text = "$GPRMC," + std::to_string(line) + ",A,4807.038,N,01131.000,E,022.4,084.4*6A\r\n";
    bytes.insert(bytes.end(), text.begin(), text.end());
  }
  bytes.resize(size);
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

// The longest the event loop went without running a 1 ms timer.
class LoopGapWatch : public QObject {
 public:
  LoopGapWatch() {
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { longest_ = std::max(longest_, since_.restart()); });
    since_.start();
    timer_.start(1);
  }
  qint64 LongestMs() const { return longest_; }

 private:
  QTimer timer_;
  QElapsedTimer since_;
  qint64 longest_ = 0;
};

// The process's resident memory, from /proc/self/status.
double ResidentMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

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

void BM_GuiReceive(benchmark::State& state, Run run) {
  const std::vector<std::uint8_t> traffic = MakeTraffic(run.kind, run.bytes);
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
      settings.setValue(QStringLiteral("TextView/Shown"), run.textView);
      settings.setValue(QStringLiteral("TextView/Lines"), kLargestScrollBack);
    }
    CTrelvaniApp app;
    // The worker opens the port once it starts: its word comes through the event loop.
    const bool started = app.InitInstance({});
    QElapsedTimer opening;
    opening.start();
    while (started && app.Port().state == PortState::kConnecting && opening.elapsed() < kOpenBoundMs) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, kArrivalPollMs);
    }
    if (!started || !app.GetCommunication().IsOpen()) {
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

    const LoopGapWatch gaps;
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
    const TrafficTextLines& lines = view.m_txtTraffic->Lines();
    state.counters["longest_gap_ms"] = static_cast<double>(gaps.LongestMs());
    if (run.textView) {
      state.counters["text_view_held_MiB"] = static_cast<double>(lines.HeldBytes()) / (1 << 20);
      state.counters["text_view_lines"] = static_cast<double>(lines.Count());
      state.counters["rss_MiB"] = ResidentMiB();
    }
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

void BM_TextViewCopyAll(benchmark::State& state) {
  CTrafficTextView view;
  TrafficTextLines& lines = view.Lines();
  lines.SetMaxLines(kLargestScrollBack);
  lines.KeepTimes(true, 0);
  const std::vector<std::uint8_t> traffic = MakeTraffic(Traffic::kTextLines, kFloodBytes);
  std::int64_t timeMs = 0;
  for (std::size_t from = 0; lines.EndNumber() - lines.FirstNumber() < kLargestScrollBack || from == 0;) {
    const auto end = static_cast<std::size_t>(
        std::find(traffic.begin() + static_cast<std::ptrdiff_t>(from), traffic.end(), '\n') - traffic.begin() + 1);
    lines.Add(TrafficDirection::kReceived, std::span(traffic).subspan(from, end - from), ++timeMs);
    from = end < traffic.size() ? end : 0;
  }
  view.Publish();
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    view.SelectAll();
    view.CopySelection();
    state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
  }
  state.counters["text_view_lines"] = static_cast<double>(lines.Count());
  state.counters["copied_MiB"] = static_cast<double>(QGuiApplication::clipboard()->text().size()) * 2 / (1 << 20);
}

void Configure(benchmark::internal::Benchmark* benchmark) {
  benchmark->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_GuiReceive, gui_random, Run{Traffic::kRandomBytes, kTrafficBytes, false})->Apply(Configure);
BENCHMARK_CAPTURE(BM_GuiReceive, gui_text, Run{Traffic::kTextLines, kTrafficBytes, false})->Apply(Configure);
BENCHMARK_CAPTURE(BM_GuiReceive, gui_flood_text, Run{Traffic::kTextLines, kFloodBytes, false})->Apply(Configure);
BENCHMARK_CAPTURE(BM_GuiReceive, text_view_random, Run{Traffic::kRandomBytes, kFloodBytes, true})->Apply(Configure);
BENCHMARK_CAPTURE(BM_GuiReceive, text_view_text, Run{Traffic::kTextLines, kFloodBytes, true})->Apply(Configure);
BENCHMARK(BM_TextViewCopyAll)
    ->Name("text_view_copy_all")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
