// The programs a benchmark starts on the slave of its pty pair: `trelvani-cli
// run` with a script of the benchmark's own, or a baseline program (cat,
// c_responder, pyserial's network client). Each writes its messages into a file of the benchmark's
// folder, for the error report of a failed run.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "support/ser2net_server.h"

namespace trelvani::bench {

// A folder for one benchmark run's scripts and files, removed with everything in it.
class TempFolder {
 public:
  // Throws std::system_error when it cannot be created.
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Writes `text` to a new file `path`. Throws std::runtime_error on failure.
void WriteTextFile(const std::filesystem::path& path, const std::string& text);
// The whole file, or nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path);
// The file's size, 0 when it does not exist.
std::uintmax_t FileSize(const std::filesystem::path& path);

// Waits at most `bound`, looking every `interval`, until `done()` holds.
// True when it does.
bool WaitUntil(const std::function<bool()>& done, std::chrono::microseconds bound, std::chrono::microseconds interval);

class PortProgram {
 public:
  PortProgram(const PortProgram&) = delete;
  PortProgram& operator=(const PortProgram&) = delete;
  // Kills the program if it still runs.
  virtual ~PortProgram() = default;

  // Waits at most `bound` until every byte the device sends from now on
  // reaches the program. False on time-out, or when the program ended.
  virtual bool WaitUntilReady(std::chrono::milliseconds bound) = 0;
  ChildProcess& Process() { return process_; }
  // What the program wrote on stderr so far, on one line.
  std::string Messages() const;

 protected:
  // Starts argv (argv[0] a path) with stdout into `stdoutPath` and stderr
  // into a file of `folder`.
  PortProgram(const std::vector<std::string>& argv, const std::string& stdoutPath, const TempFolder& folder);

 private:
  std::filesystem::path messages_;
  ChildProcess process_;
};

// A baseline program that opens the port named among its arguments itself
// and neither flushes nor reconfigures the line: ready once it holds the port open.
class BaselineProgram final : public PortProgram {
 public:
  BaselineProgram(const std::vector<std::string>& argv, const std::string& port, const std::string& stdoutPath,
                  const TempFolder& folder);
  bool WaitUntilReady(std::chrono::milliseconds bound) override;

 private:
  std::string port_;
};

// `trelvani-cli run --port PORT --log-dir FOLDER/log --timeout 120 [OPTIONS]
// SCRIPT`, the script written into the folder, the monitor lines going to
// /dev/null (the monitor is still formatted).
class TrelvaniRun final : public PortProgram {
 public:
  // A last resort, should the benchmark fail to stop the run.
  static constexpr int kTimeoutSeconds = 120;

  TrelvaniRun(const std::string& port, const std::string& script, const TempFolder& folder,
              const std::vector<std::string>& options = {});
  // Ready once the port is open and flushed and logging has begun (the first
  // log file exists). A script sees only the bytes that arrive once it waits
  // for them, which may be a little later.
  bool WaitUntilReady(std::chrono::milliseconds bound) override;
  // The first log file, FOLDER/log/0000.LOG.
  std::filesystem::path LogFile() const { return logFolder_ / "0000.LOG"; }

 private:
  std::filesystem::path logFolder_;
};

// The options of a run that times its monitor lines (--timestamps) when
// `timed`, else none.
std::vector<std::string> MonitorTimeOptions(bool timed);

// ser2net serving `slave` as rfc2217:// on 127.0.0.1, set for speed rather
// than for a slow line: it passes on what it reads at once (chardelay off)
// and reads the pty 64 KiB at a time (its default, 64 bytes, holds it to
// about 7-10 MiB/s). Throws std::runtime_error when it does not start.
std::unique_ptr<testing::Ser2netServer> StartSer2net(const std::string& slave);

// bench/link/pyserial_peer.py under the system's Python, with `arguments`:
// pyserial's client for a port URL. Ready once it has created `readyFile`,
// which it does when the port is open.
class PyserialPeer final : public PortProgram {
 public:
  PyserialPeer(const std::vector<std::string>& arguments, const std::filesystem::path& readyFile,
               const TempFolder& folder);
  bool WaitUntilReady(std::chrono::milliseconds bound) override;

 private:
  std::filesystem::path readyFile_;
};

}  // namespace trelvani::bench
