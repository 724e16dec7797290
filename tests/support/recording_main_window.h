// A main window for tests: records every message it handles and answers as
// the program's main window does. Signal queries are answered with
// EngineTestSignal and signal changes passed to EngineSignalChanged of the
// connected engine.
//
// Threads: messages arrive on the thread that attached the window to the
// channel (the test's user-interface thread); read the records there too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "channel/channel.h"
#include "engine/engine.h"

namespace trelvani::testing {

struct RecordedMessage {
  unsigned message = 0;
  WParam wParam = 0;
  LParam lParam = 0;
  std::vector<std::uint8_t> bytes;  // WM_APP_RECEIVED_TEXT: a copy of its bytes
  std::string text;                 // WM_APP_STATUS_TEXT: a copy of its text
};

class RecordingMainWindow : public MainWindow {
 public:
  // Queries are answered 0 and changes dropped until an engine is connected.
  void ConnectEngine(Engine& engine) { engine_ = &engine; }
  // Called after each message has been recorded and answered, on the
  // handling thread; lets a test act in the middle of an engine step.
  void SetOnMessage(std::function<void(const RecordedMessage&)> onMessage) { onMessage_ = std::move(onMessage); }

  LResult HandleMessage(unsigned message, WParam wParam, LParam lParam) override;

  const std::vector<RecordedMessage>& messages() const { return messages_; }
  void Clear() { messages_.clear(); }

  std::size_t CountOf(unsigned message) const;
  std::vector<std::string> StatusTexts() const;
  // The bytes of WM_APP_SENT_BYTE, in order, as a string.
  std::string SentText() const;
  // What the log file would get: WM_APP_RECEIVED_BYTE and the bytes of
  // WM_APP_RECEIVED_TEXT, in order, as a string.
  std::string ReceivedText() const;

 private:
  LResult Answer(unsigned message, WParam wParam, LParam lParam);

  Engine* engine_ = nullptr;
  std::function<void(const RecordedMessage&)> onMessage_;
  std::vector<RecordedMessage> messages_;
};

}  // namespace trelvani::testing
