#include "support/recording_main_window.h"

namespace trelvani::testing {

LResult RecordingMainWindow::HandleMessage(unsigned message, WParam wParam, LParam lParam) {
  RecordedMessage record{message, wParam, lParam, {}, {}};
  if (message == WM_APP_RECEIVED_TEXT) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(wParam);
    record.bytes.assign(bytes, bytes + lParam);
  } else if (message == WM_APP_STATUS_TEXT) {
    record.text = reinterpret_cast<const char*>(lParam);
  }
  messages_.push_back(record);
  const LResult result = Answer(message, wParam, lParam);
  if (onMessage_) onMessage_(record);
  return result;
}

LResult RecordingMainWindow::Answer(unsigned message, WParam wParam, LParam lParam) {
  if (engine_ == nullptr) return 0;
  const auto mask = static_cast<std::uint32_t>(wParam);
  const auto level = static_cast<std::uint32_t>(lParam);
  if (message == WM_APP_QUERY_SIGNAL) return static_cast<std::int16_t>(engine_->EngineTestSignal(mask, level));
  if (message == WM_APP_SIGNAL_CHANGED) engine_->EngineSignalChanged(mask, level);
  return 0;
}

std::size_t RecordingMainWindow::CountOf(unsigned message) const {
  std::size_t count = 0;
  for (const RecordedMessage& record : messages_) count += record.message == message ? 1 : 0;
  return count;
}

std::vector<std::string> RecordingMainWindow::StatusTexts() const {
  std::vector<std::string> texts;
  for (const RecordedMessage& record : messages_) {
    if (record.message == WM_APP_STATUS_TEXT) texts.push_back(record.text);
  }
  return texts;
}

std::string RecordingMainWindow::SentText() const {
  std::string text;
  for (const RecordedMessage& record : messages_) {
    if (record.message == WM_APP_SENT_BYTE) text += static_cast<char>(record.wParam);
  }
  return text;
}

std::string RecordingMainWindow::ReceivedText() const {
  std::string text;
  for (const RecordedMessage& record : messages_) {
    if (record.message == WM_APP_RECEIVED_BYTE) text += static_cast<char>(record.wParam);
    if (record.message == WM_APP_RECEIVED_TEXT) text.append(record.bytes.begin(), record.bytes.end());
  }
  return text;
}

}  // namespace trelvani::testing
