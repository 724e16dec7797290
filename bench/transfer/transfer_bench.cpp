// 1 MiB sent with YMODEM to lrzsz's rb: by our sender on the port (a
// pseudo-terminal's slave, opened as a serial port), beside lrzsz's own sb
// on the same slave. rb runs on the other end of the line (tests/transfer/
// lrzsz_peer.h says why that end is a socket) and starts sending its 'C' a
// second after it starts (--delay-startup 1), once the sender is surely
// listening; the time runs from then until rb has ended with the file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "port/serial_device.h"
#include "transfer/device_link.h"
#include "transfer/file_transfer.h"
#include "transfer/lrzsz_peer.h"

namespace trelvani {
namespace {

constexpr std::size_t kFileSize = 1024 * 1024;
constexpr auto kRbStartDelay = std::chrono::seconds(1);

// A folder with the file to send and an empty folder for rb, removed at the end.
class BenchFolder {
 public:
  BenchFolder()
      : path_(std::filesystem::temp_directory_path() / ("trelvani-transfer-bench-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path_ / "rb");
    std::mt19937 random(35);
    std::string bytes(kFileSize, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    std::ofstream(path_ / "random.bin", std::ios::binary) << bytes;
  }
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;
  ~BenchFolder() { std::filesystem::remove_all(path_); }

  std::string File() const { return (path_ / "random.bin").string(); }
  std::string RbFolder() const { return (path_ / "rb").string(); }
  // Empties rb's folder for the next run; false when rb's copy differed.
  bool TakeReceived() const {
    std::ifstream sent(File(), std::ios::binary);
    std::ifstream got(path_ / "rb" / "random.bin", std::ios::binary);
    const bool same = std::equal(std::istreambuf_iterator<char>(sent), {}, std::istreambuf_iterator<char>(got), {});
    std::filesystem::remove(path_ / "rb" / "random.bin");
    return same;
  }

 private:
  std::filesystem::path path_;
};

using Clock = std::chrono::steady_clock;

// One timed run: `send` starts the sender (before rb says anything) and
// returns once it is done; the time from rb's first 'C' until rb has ended.
template <typename Send>
void TimeOneRun(benchmark::State& state, const BenchFolder& folder, testing::PeerLine& line, Send send) {
  testing::LrzszPeer rb(line, {"rb", "-b", "-q", "--delay-startup", "1"}, folder.RbFolder());
  const Clock::time_point firstC = Clock::now() + kRbStartDelay;
  const bool sent = send();
  const int rbStatus = rb.Wait(std::chrono::seconds(60));
  const double seconds = std::chrono::duration<double>(Clock::now() - firstC).count();
  state.SetIterationTime(seconds);
  if (!sent || rbStatus != 0 || !folder.TakeReceived()) state.SkipWithError("the transfer failed");
}

void BM_YmodemOurSenderToRb(benchmark::State& state) {
  if (!testing::LrzszPeer::Installed()) return state.SkipWithError("lrzsz is not installed");
  BenchFolder folder;
  for (auto _ : state) {
    testing::PeerLine line;
    OpenedDevice opened = OpenSerialDevice(line.PortPath());
    if (!opened.device) return state.SkipWithError(opened.reason.c_str());
    DeviceLink link(*opened.device);
    const SystemClock clock;
    const std::atomic<bool> cancel{false};
    TimeOneRun(state, folder, line, [&] {
      return SendYmodem(TransferContext{link, clock, cancel, {}}, {folder.File()}).outcome ==
             TransferOutcome::kCompleted;
    });
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

void BM_YmodemLrzszSbToRb(benchmark::State& state) {
  if (!testing::LrzszPeer::Installed()) return state.SkipWithError("lrzsz is not installed");
  BenchFolder folder;
  for (auto _ : state) {
    testing::PeerLine line;
    // sb on the port's slave, as our sender has it.
    const int port = open(line.PortPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    tcgetattr(port, &raw);
    cfmakeraw(&raw);
    tcsetattr(port, TCSANOW, &raw);
    testing::LrzszPeer sb(port, {"sb", "-b", "-q", folder.File()}, folder.RbFolder());
    TimeOneRun(state, folder, line, [&] { return true; });
    const bool sbDone = sb.Wait(std::chrono::seconds(10)) == 0;
    close(port);
    if (!sbDone) state.SkipWithError("sb failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

BENCHMARK(BM_YmodemOurSenderToRb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_YmodemLrzszSbToRb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace trelvani

BENCHMARK_MAIN();
