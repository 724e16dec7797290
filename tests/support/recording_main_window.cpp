/*
 * Keeps the notices in the order handled, and the queries filter that one list by kind, so joined
 * texts come out in order too.
 */
#include "support/recording_main_window.h"

namespace trelvani::testing {

bool RecordedNotice::IsRun(ByteRunKind kind) const {
  const auto* run = std::get_if<ByteRun>(&notice);
  return run != nullptr && run->kind == kind;
}

// A byte run's span only views memory it does not own, so the bytes are copied out and the span
// emptied.
void RecordingMainWindow::HandleNotice(const Notice& notice) {
  RecordedNotice record{notice, {}, std::this_thread::get_id()};
  if (auto* run = std::get_if<ByteRun>(&record.notice)) {
    record.bytes.assign(run->bytes.begin(), run->bytes.end());
    run->bytes = {};
  }
  notices_.push_back(record);
  // Runs after the push, so the callback finds this notice in the list; it gets the local record,
  // which stays valid even if the callback clears the list.
  if (onNotice_) onNotice_(record);
}

std::size_t RecordingMainWindow::CountOfRuns(ByteRunKind kind) const {
  std::size_t count = 0;
  for (const RecordedNotice& record : notices_) count += record.IsRun(kind) ? 1 : 0;
  return count;
}

std::vector<std::string> RecordingMainWindow::StatusTexts() const {
  std::vector<std::string> texts;
  for (const RecordedNotice& record : notices_) {
    if (const auto* status = std::get_if<StatusText>(&record.notice)) texts.push_back(status->text);
  }
  return texts;
}

std::string RecordingMainWindow::SentText() const {
  std::string text;
  for (const RecordedNotice& record : notices_) {
    if (record.IsRun(ByteRunKind::kSent)) text += record.bytes;
  }
  return text;
}

std::string RecordingMainWindow::ReceivedText() const {
  std::string text;
  for (const RecordedNotice& record : notices_) {
    // LOG texts are merged in where they occurred among the received runs.
    if (record.IsRun(ByteRunKind::kReceived) || record.IsRun(ByteRunKind::kLogText)) text += record.bytes;
  }
  return text;
}

}  // namespace trelvani::testing
