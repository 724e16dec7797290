// A main window for tests: records every notice it handles, with a copy of
// the bytes of each byte run.
//
// Threads: notices arrive on the thread that attached the window to the
// channel (the test's user-interface thread); read the records there too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "channel/channel.h"

namespace trelvani::testing {

// The bytes of a text, as the channel carries them.
inline std::span<const std::uint8_t> BytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct RecordedNotice {
  Notice notice;      // a ByteRun's bytes are in `bytes`, not in its span
  std::string bytes;  // a ByteRun's bytes
  std::thread::id handledOn;
  template <typename T>
  bool Is() const {
    return std::holds_alternative<T>(notice);
  }
  // True for a byte run of `kind`.
  bool IsRun(ByteRunKind kind) const;
};

class RecordingMainWindow : public MainWindow {
 public:
  // Called after each notice has been recorded, on the handling thread; lets
  // a test act in the middle of an engine step.
  void SetOnNotice(std::function<void(const RecordedNotice&)> onNotice) { onNotice_ = std::move(onNotice); }

  void HandleNotice(const Notice& notice) override;

  const std::vector<RecordedNotice>& notices() const { return notices_; }
  void Clear() { notices_.clear(); }

  template <typename T>
  std::size_t CountOf() const {
    std::size_t count = 0;
    for (const RecordedNotice& record : notices_) count += record.Is<T>() ? 1 : 0;
    return count;
  }
  std::size_t CountOfRuns(ByteRunKind kind) const;
  std::vector<std::string> StatusTexts() const;
  // The bytes of the sent runs, in order, as a string.
  std::string SentText() const;
  // What the log file would get: the bytes of the received runs and the LOG
  // texts, in order, as a string.
  std::string ReceivedText() const;

 private:
  std::function<void(const RecordedNotice&)> onNotice_;
  std::vector<RecordedNotice> notices_;
};

}  // namespace trelvani::testing
