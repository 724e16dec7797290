/*
 * Runs the send and receive subcommands: the options are checked, the stop signals taken over, the
 * port opened and configured, and one protocol function run over it. Sending and receiving share
 * RunTransfer and differ in the callable they hand it. A stop signal and the time-out both end a
 * transfer through one cancel flag, so the exit status is worked out afterwards from the caught
 * signal and the link's own time-out mark.
 */
#include "cli/transfer_command.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>

#include "cli/exit_codes.h"
#include "cli/line_settings.h"
#include "cli/named_value_option.h"
#include "cli/stop_signals.h"
#include "cli/terminal_check.h"
#include "cli/timeout_option.h"
#include "link/communication.h"
#include "platform/clock.h"
#include "platform/utf8_path.h"
#include "transfer/device_link.h"
#include "transfer/file_transfer.h"

namespace trelvani {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The device's link for the runner, cut off at the time-out: once it has
// passed, the transfer is cancelled (and so tells the peer).
class RunnerLink final : public ByteLink {
 public:
  // The flag is kept by reference and shared with StopTarget, so it must outlive the link.
  RunnerLink(SerialDevice& device, std::atomic<bool>& cancel, SteadyClock::time_point deadline)
      : device_(device), cancel_(cancel), deadline_(deadline) {}

  LinkWrite Write(std::span<const std::uint8_t> bytes) override {
    // The write goes on even past the deadline, because the cancel for the peer has to pass
    // through here too.
    NoteDeadline();
    return device_.Write(bytes);
  }

  // Once the time-out has passed, reads still serve the transfer's last
  // look at the line before it sends the cancel.
  LinkRead Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
    if (NoteDeadline()) return device_.Read(buffer, timeout);
    // Rounded up, since 0.4 ms left would otherwise become a wait of 0 and the reads would spin
    // until the deadline. A wait of 250 ms with 100 ms left is cut to 100; without a time-out the
    // rest is so long that the caller's wait stands.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - SteadyClock::now());
    return device_.Read(buffer, std::min(timeout, left));
  }

  // Set by a read or write made past the deadline, not by the clock alone.
  bool TimedOut() const { return timedOut_; }

 private:
  // True, with the transfer cancelled, once the time-out has passed.
  bool NoteDeadline() {
    if (SteadyClock::now() < deadline_) return false;
    timedOut_ = true;
    cancel_ = true;
    return true;
  }

  DeviceLink device_;
  std::atomic<bool>& cancel_;
  SteadyClock::time_point deadline_;
  // Tells a time-out from a stop signal, as both set the same cancel flag.
  bool timedOut_ = false;
};

// The progress line, redrawn in place; a file's last one stays.
void PrintProgress(const TransferProgress& progress) {
  // A size of 0 shows no total: 512 bytes of 2048 print as "512/2048 bytes", with size 0 as "512
  // bytes".
  std::string size = progress.size > 0 ? "/" + std::to_string(progress.size) : "";
  // The three trailing spaces wipe what is left of the previous line when the new one is up to
  // three characters shorter.
  std::fprintf(stderr, "\r%s %llu%s bytes, %llu blocks, %llu retries, %.0f bytes/s   %s", progress.file.c_str(),
               static_cast<unsigned long long>(progress.bytes), size.c_str(),
               static_cast<unsigned long long>(progress.blocks), static_cast<unsigned long long>(progress.retries),
               progress.bytesPerSecond, progress.fileDone ? "\n" : "");
  // Until the file is done the line has no newline, so it is flushed to show at once.
  std::fflush(stderr);
}

// The checked values of the command line; none, with the problem told, when
// one is wrong.
struct CheckedOptions {
  Dcb settings = DefaultDcb();
  // The clock's last moment means no limit.
  SteadyClock::time_point deadline = SteadyClock::time_point::max();
};

std::optional<CheckedOptions> CheckOptions(const TransferOptions& options) {
  CheckedOptions checked;
  std::string error;
  if (!options.settingsText.empty()) {
    const std::optional<Dcb> settings = ParseLineSettings(options.settingsText, error);
    if (!settings) {
      std::fprintf(stderr, "--settings %s: %s\n", options.settingsText.c_str(), error.c_str());
      return std::nullopt;
    }
    checked.settings = *settings;
  }
  if (!options.timeoutText.empty()) {
    const std::optional<double> seconds = ParseTimeout(options.timeoutText, error);
    if (!seconds) {
      std::fprintf(stderr, "--timeout %s: %s\n", options.timeoutText.c_str(), error.c_str());
      return std::nullopt;
    }
    // The time-out counts from here, so opening the port uses it up too: with 30 seconds given and
    // 4 spent on opening, the transfer has 26.
    checked.deadline = TimeoutDeadline(SteadyClock::now(), *seconds);
  }
  return checked;
}

// The port open with its line settings, or none with the reason told.
// Opening a network port cannot be cut short; nothing is under way yet, so
// a stop signal meanwhile ends the process at once.
std::unique_ptr<SerialDevice> OpenPort(const TransferOptions& options, const Dcb& settings,
                                       StopSignalWatcher& signals) {
  // Lives until the function returns, so Configure is covered as well; later signals are recorded
  // and cancel the transfer instead.
  const StopSignalWatcher::EndingAtOnce endingAtOnce(signals);
  OpenedDevice opened = OpenPortDevice(options.port);
  if (!opened.device) {
    std::fprintf(stderr, "%s %s\n", OpenFailureText(options.port).c_str(), opened.reason.c_str());
    return nullptr;
  }
  const DeviceOutcome configured = opened.device->Configure(settings);
  if (configured.status != DeviceStatus::kOk) {
    // With no settings given the port got DefaultDcb, so this text has to change along with it.
    const std::string given = options.settingsText.empty() ? "9600,8,N,1" : options.settingsText;
    std::fprintf(stderr, "%s %s: %s\n", SettingsRefusedText(options.port).c_str(), given.c_str(),
                 configured.reason.c_str());
    return nullptr;
  }
  return std::move(opened.device);
}

// The exit status of a transfer that ended with `result`.
int StatusOf(const TransferResult& result, const StopSignalWatcher& signals, const RunnerLink& link) {
  switch (result.outcome) {
    case TransferOutcome::kCompleted:
      // A transfer that completed counts as such even when a signal or the time-out came at its
      // very end.
      return kExitOk;
    case TransferOutcome::kCancelled:
      // The signal is asked first and so wins over a time-out that has passed as well: SIGINT
      // gives 130, the time-out alone 124. A cancel with neither behind it is a failed transfer.
      if (const int signal = signals.Caught(); signal != 0) return kExitSignalBase + signal;
      return link.TimedOut() ? kExitTimeout : kExitTransferFailed;
    case TransferOutcome::kPortLost:
      return kExitPortLost;
    default:
      return kExitTransferFailed;
  }
}

void TellResult(const char* command, const TransferResult& result) {
  if (result.outcome != TransferOutcome::kCompleted) {
    std::fprintf(stderr, "trelvani-cli: %s failed: %s\n", command, DescribeResult(result).c_str());
    return;
  }
  // A measured time of 0 gives rate 0 instead of a division by zero; 10000 bytes in 2.5 s give
  // 4000.
  const double rate = result.seconds > 0 ? static_cast<double>(result.bytes) / result.seconds : 0;
  std::fprintf(stderr, "trelvani-cli: %s completed: %u files, %llu bytes in %.1f s (%.0f bytes/s)\n", command,
               result.files, static_cast<unsigned long long>(result.bytes), result.seconds, rate);
}

// What a transfer does once the port is open.
using Transfer = std::function<TransferResult(const TransferContext&)>;

// What a stop signal ends, from the watcher's thread: the transfer, through
// its cancel flag, and the device's wait in progress, while there is a
// device. The lock keeps the device from closing during that call.
class StopTarget {
 public:
  void Stop() {
    // The flag goes up before the wait is cut short; the other way round, the transfer could wake,
    // see no cancel and wait again.
    cancel_ = true;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (device_ != nullptr) device_->InterruptWait();
  }
  // Waits for a Stop under way, so once SetDevice(nullptr) has returned, Stop no longer touches
  // the device.
  void SetDevice(SerialDevice* device) {
    const std::lock_guard<std::mutex> lock(mutex_);
    device_ = device;
  }
  std::atomic<bool>& Cancel() { return cancel_; }

 private:
  std::atomic<bool> cancel_{false};
  std::mutex mutex_;
  SerialDevice* device_ = nullptr;
};

int RunTransfer(const char* command, const TransferOptions& options, const Transfer& transfer) {
  const std::optional<CheckedOptions> checked = CheckOptions(options);
  if (!checked) return kExitUsage;
  // Declared before the watcher and so destroyed after it, because the watcher's callback uses it.
  StopTarget stop;
  // Before any other thread starts (see StopSignalWatcher).
  StopSignalWatcher signals([&stop] { stop.Stop(); });
  const std::unique_ptr<SerialDevice> port = OpenPort(options, checked->settings, signals);
  if (!port) return kExitUsage;
  // A signal recorded just before this finds no device to interrupt, but the cancel flag stays set
  // and reaches the transfer through its context.
  stop.SetDevice(port.get());
  RunnerLink link(*port, stop.Cancel(), checked->deadline);
  const SystemClock clock;
  // Descriptor 2 is stderr, where PrintProgress writes; when it is redirected, the null callback
  // keeps redrawn lines out of the file.
  const bool showProgress = DescriptorIsTerminal(2);
  const TransferResult result =
      transfer(TransferContext{link, clock, stop.Cancel(), showProgress ? PrintProgress : nullptr});
  // The port is closed before the watcher ends, since locals go in reverse order, so a late signal
  // must no longer find the device.
  stop.SetDevice(nullptr);
  TellResult(command, result);
  return StatusOf(result, signals, link);
}

int RunSend(const TransferOptions& options) {
  return RunTransfer("send", options, [&options](const TransferContext& context) {
    switch (options.protocol) {
      case TransferProtocol::kRaw: {
        TransferResult result;
        for (const std::string& path : options.paths) {
          // Each SendRaw returns a result of its own, so the counts so far are put aside and added
          // back: 100 bytes and then 50 make 150.
          const std::uint32_t files = result.files;
          const std::uint64_t bytes = result.bytes;
          result = SendRaw(context, path);
          result.files += files;
          result.bytes += bytes;
          // The first file that does not complete ends the sending, and its outcome decides the
          // exit status.
          if (result.outcome != TransferOutcome::kCompleted) break;
        }
        return result;
      }
      case TransferProtocol::kXmodem:
        // RunTransferCommandIfGiven has made sure that XMODEM gets exactly one path.
        return SendXmodem(context, options.paths.front(), XmodemBlocks::kShort);
      case TransferProtocol::kXmodem1k:
        return SendXmodem(context, options.paths.front(), XmodemBlocks::kLong);
      case TransferProtocol::kYmodem:
        break;
    }
    return SendYmodem(context, options.paths);
  });
}

int RunReceive(const TransferOptions& options) {
  const std::filesystem::path path = Utf8Path(options.paths.front());
  if (options.protocol == TransferProtocol::kYmodem) {
    std::error_code error;
    // A folder that is missing or cannot be looked at also gives false here, so it is refused
    // before the port is opened.
    if (!std::filesystem::is_directory(path, error)) {
      std::fprintf(stderr, "trelvani-cli: %s is no folder to receive into\n", options.paths.front().c_str());
      return kExitUsage;
    }
    FolderFiles files(path);
    return RunTransfer("receive", options,
                       [&files](const TransferContext& context) { return ReceiveYmodem(context, files); });
  }
  const std::u8string name = path.filename().u8string();
  // A path ending in a separator has no file name: "in/" is refused, while "in/a.bin" becomes the
  // folder "in" and the name "a.bin".
  if (name.empty()) {
    std::fprintf(stderr, "trelvani-cli: %s names no file to receive into\n", options.paths.front().c_str());
    return kExitUsage;
  }
  // A bare file name has no parent path and goes into the current folder.
  FolderFiles files(path.has_parent_path() ? path.parent_path() : std::filesystem::path("."));
  return RunTransfer("receive", options, [&files, &name](const TransferContext& context) {
    // Copies the UTF-8 bytes unchanged from char8_t into a plain string.
    return ReceiveXmodem(context, files, std::string(name.begin(), name.end()));
  });
}

void AddCommonOptions(CLI::App& command, TransferOptions& options) {
  command
      .add_option("--port", options.port,
                  "Port name: loopback, ttyUSB0, COM1, a path, rfc2217://HOST:PORT or tcp://HOST:PORT")
      ->required();
  command
      .add_option("--settings", options.settingsText, "Line settings BAUD,BITS,PARITY,STOP[,FLOW] (default 9600,8,N,1)")
      ->type_name("SETTINGS");
  command.add_option("--timeout", options.timeoutText, "Cancel the transfer after this many seconds (exit status 124)")
      ->type_name("SECONDS");
}

CLI::Option* AddProtocolOption(CLI::App& command, TransferOptions& options,
                               std::vector<std::pair<std::string, TransferProtocol>> names) {
  return AddNamedValueOption<TransferProtocol>(command, "--protocol", options.protocol, std::move(names),
                                               "The transfer protocol")
      ->required();
}

}  // namespace

// CLI11 keeps references to the fields of `commands` and fills them while parsing, so the object
// must stay in place until then.
void AddTransferCommands(CLI::App& app, TransferCommands& commands) {
  commands.sendCommand = app.add_subcommand("send", "Send files on a port as they are, or with XMODEM or YMODEM");
  AddCommonOptions(*commands.sendCommand, commands.send);
  AddProtocolOption(*commands.sendCommand, commands.send,
                    {{"raw", TransferProtocol::kRaw},
                     {"xmodem", TransferProtocol::kXmodem},
                     {"xmodem-1k", TransferProtocol::kXmodem1k},
                     {"ymodem", TransferProtocol::kYmodem}});
  commands.sendCommand->add_option("FILE", commands.send.paths, "The files to send (XMODEM: one)")->required();

  commands.receiveCommand = app.add_subcommand("receive", "Receive a file with XMODEM, or files with YMODEM");
  AddCommonOptions(*commands.receiveCommand, commands.receive);
  // Only these two names are accepted, so RunReceive can take whatever is not YMODEM as XMODEM.
  AddProtocolOption(*commands.receiveCommand, commands.receive,
                    {{"xmodem", TransferProtocol::kXmodem}, {"ymodem", TransferProtocol::kYmodem}});
  commands.receiveCommand
      ->add_option("PATH", commands.receive.paths,
                   "XMODEM: the file to receive into (it must not exist); YMODEM: the folder")
      ->required()
      ->expected(1);
}

// No value means that neither subcommand was given, unlike the status 0 of a completed transfer.
std::optional<int> RunTransferCommandIfGiven(const TransferCommands& commands) {
  if (commands.sendCommand != nullptr && commands.sendCommand->parsed()) {
    const TransferOptions& send = commands.send;
    // The FILE option cannot set this limit itself, as it depends on the protocol chosen on the
    // same command line.
    const bool oneFileOnly = send.protocol == TransferProtocol::kXmodem || send.protocol == TransferProtocol::kXmodem1k;
    if (oneFileOnly && send.paths.size() != 1) {
      std::fprintf(stderr, "trelvani-cli: XMODEM sends one file; YMODEM sends several\n");
      return kExitUsage;
    }
    return RunSend(send);
  }
  if (commands.receiveCommand != nullptr && commands.receiveCommand->parsed()) return RunReceive(commands.receive);
  return std::nullopt;
}

}  // namespace trelvani
