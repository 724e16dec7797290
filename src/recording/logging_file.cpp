/*
 * Logs bytes into numbered files, with every change of state made under one mutex. The public
 * methods take the lock and hand over to private ones that expect it held, since the mutex is not
 * recursive. Start finds a free name and creates the file, Write appends and counts losses, and
 * Stop closes it; NextLogFile joins Stop and Start. An open `file_` is what logging means, while
 * `endedByFailure_` tells an unwanted end from a requested one.
 */
#include "recording/logging_file.h"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace trelvani {
namespace {

// Every number has exactly four digits: numbers stay below 10000.
std::string FourDigits(int number) {
  std::string digits(4, '0');
  // Fills from the right and leaves the leading zeros: 42 gives "0042", and 0 skips the loop for
  // "0000".
  for (int position = 3; position >= 0 && number > 0; --position, number /= 10) {
    digits[static_cast<std::size_t>(position)] = static_cast<char>('0' + number % 10);
  }
  return digits;
}

}  // namespace

CLoggingFile::CLoggingFile() : CLoggingFile(MakePlatformFileSystem()) {}

CLoggingFile::CLoggingFile(std::unique_ptr<LogFileSystem> fileSystem, SteadyNow now)
    : fileSystem_(std::move(fileSystem)), now_(std::move(now)) {}

CLoggingFile::~CLoggingFile() = default;

void CLoggingFile::SetLogFileExtension(const char* text) {
  std::lock_guard lock(mutex_);
  extension_ = text == nullptr ? "" : text;
}

std::string CLoggingFile::GetLogFileExtension() const {
  std::lock_guard lock(mutex_);
  return extension_;
}

std::string CLoggingFile::GetFolder() const {
  std::lock_guard lock(mutex_);
  return folder_;
}

void CLoggingFile::SetFolder(std::string folder) {
  std::lock_guard lock(mutex_);
  folder_ = std::move(folder);
}

bool CLoggingFile::IsLogging() const {
  std::lock_guard lock(mutex_);
  return Logging();
}

int CLoggingFile::CurrentNumber() const {
  std::lock_guard lock(mutex_);
  return currentNumber_;
}

std::string CLoggingFile::CurrentFileName() const {
  std::lock_guard lock(mutex_);
  return currentFileName_;
}

CLoggingFile::Failure CLoggingFile::LastFailure() const {
  std::lock_guard lock(mutex_);
  return lastFailure_;
}

std::uint64_t CLoggingFile::LostByteCount() const {
  std::lock_guard lock(mutex_);
  return lostBytes_;
}

CLoggingFile::RESULT CLoggingFile::FindFreeFileName(int firstNumber, std::string& name) {
  std::lock_guard lock(mutex_);
  return FindFree(firstNumber, name);
}

CLoggingFile::RESULT CLoggingFile::StartLogging(int firstNumber) {
  std::lock_guard lock(mutex_);
  return Start(firstNumber);
}

CLoggingFile::RESULT CLoggingFile::StopLogging() {
  std::lock_guard lock(mutex_);
  return Stop();
}

CLoggingFile::RESULT CLoggingFile::WriteLogBytes(const std::uint8_t* bytes, std::size_t count) {
  std::lock_guard lock(mutex_);
  return Write(bytes, count);
}

std::string CLoggingFile::FileName(int number) const {
  // The platform's own separator (a backslash on Windows), as names are shown to the user.
  constexpr char kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);
  return folder_ + kSeparator + FourDigits(number) + "." + extension_;
}

CLoggingFile::RESULT CLoggingFile::FindFree(int firstNumber, std::string& name) {
  std::string reason;
  if (!fileSystem_->Exists(folder_, reason)) {
    lastFailure_ = {folder_, reason};
    return RESULT_NO_FOLDER;
  }
  const int first = std::max(firstNumber, 0);
  // Tested before FourDigits is used, which would turn 10000 into "0000"; the message therefore
  // uses to_string.
  if (first >= kNumberLimit) {
    lastFailure_ = {folder_, "空いている番号がない (" + std::to_string(first) + " は 9999 を超える)"};
    return RESULT_NO_FREE_NUMBER;
  }
  for (int number = first; number < kNumberLimit; ++number) {
    std::string candidate = FileName(number);
    if (!fileSystem_->Exists(candidate, reason)) {
      // Set only when a name is found; Start and NextLogFile continue from this number.
      currentNumber_ = number;
      name = std::move(candidate);
      return RESULT_OK;
    }
  }
  lastFailure_ = {folder_, "空いている番号がない (" + FourDigits(first) + "〜9999)"};
  return RESULT_NO_FREE_NUMBER;
}

CLoggingFile::RESULT CLoggingFile::Start(int firstNumber) {
  if (Logging()) return RESULT_OK;
  int number = firstNumber;
  for (;;) {
    std::string name;
    if (const RESULT result = FindFree(number, name); result != RESULT_OK) return result;
    CreateOutcome outcome = fileSystem_->CreateNew(name);
    switch (outcome.status) {
      case CreateStatus::kCreated:
        file_ = std::move(outcome.file);
        currentFileName_ = std::move(name);
        writeFailing_ = false;
        endedByFailure_ = false;
        bytesInFile_ = 0;
        lastRemovalCheck_ = now_();
        return RESULT_OK;
      case CreateStatus::kNameTaken:
        // Another program made this file after the search: never replace it.
        number = currentNumber_ + 1;
        break;
      case CreateStatus::kFailed:
        lastFailure_ = {name, outcome.error};
        return RESULT_CREATE_FAILED;
    }
  }
}

CLoggingFile::RESULT CLoggingFile::Stop() {
  // Logging() comes first because EndedByRemoval uses `file_` without a null check.
  const bool removed = Logging() && EndedByRemoval();
  file_.reset();
  // Clears what EndedByRemoval may have set, so bytes arriving after a requested stop are not
  // counted as lost.
  endedByFailure_ = false;
  return removed ? RESULT_FILE_REMOVED : RESULT_OK;
}

bool CLoggingFile::EndedByRemoval() {
  lastRemovalCheck_ = now_();
  if (!file_->Unlinked()) return false;
  // Counts only what the file already took; Write adds the bytes in hand. With 500 written and 16
  // arriving, the loss is 516.
  lostBytes_ += bytesInFile_;
  lastFailure_ = {currentFileName_, "the file or its folder was removed while it was logged"};
  file_.reset();
  endedByFailure_ = true;
  return true;
}

// Takes no lock itself, because WriteLogBytes does and a second lock would deadlock.
CLoggingFile::RESULT CLoggingFile::WriteLogByte(unsigned byte) {
  const auto value = static_cast<std::uint8_t>(byte);
  return WriteLogBytes(&value, 1);
}

CLoggingFile::RESULT CLoggingFile::Write(const std::uint8_t* bytes, std::size_t count) {
  if (!Logging()) {
    if (endedByFailure_) lostBytes_ += count;
    return RESULT_OK;
  }
  if (count == 0) return RESULT_OK;
  // The clock is compared first, so most writes in a fast stream skip the file system query.
  if (RemovalCheckDue() && EndedByRemoval()) {
    lostBytes_ += count;
    return RESULT_FILE_REMOVED;
  }
  std::string reason;  // set only when the write fails
  const std::size_t written = file_->Write(bytes, count, reason);
  bytesInFile_ += written;
  if (written == count) {
    writeFailing_ = false;
    return RESULT_OK;
  }
  // A short write loses only its tail: 10 of 16 bytes written adds 6.
  lostBytes_ += count - written;
  if (writeFailing_) return RESULT_OK;  // this run of failures has been reported
  writeFailing_ = true;
  lastFailure_ = {currentFileName_, reason};
  return RESULT_WRITE_FAILED;
}

CLoggingFile::RESULT CLoggingFile::NextLogFile() {
  std::lock_guard lock(mutex_);
  if (!Logging()) return RESULT_OK;
  // Stop and Start run under one lock, so no write from another thread can fall between the two
  // files.
  const bool removed = Stop() == RESULT_FILE_REMOVED;
  const RESULT result = Start(currentNumber_);
  // Set after Stop has cleared it, so that later writes count as lost if no next file opened.
  endedByFailure_ = result != RESULT_OK;
  // A failed start outranks the removal, which is reported only when logging goes on.
  return result == RESULT_OK && removed ? RESULT_FILE_REMOVED : result;
}

}  // namespace trelvani
