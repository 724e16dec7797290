// The log file writer: records received bytes, unchanged and in arrival order,
// into numbered files "<folder>/NNNN.<extension>" (NNNN from 0000 to 9999).
// Starting to log takes the lowest free number; a file change (the script's
// FCHANGE) closes the current file and goes on in the next free number above
// it. Sent bytes never come here.
//
// Every byte handed to a write has reached the operating system before the
// write returns: the file is complete up to the last delivered byte, whatever
// happens to the program afterwards.
//
// A file removed while it is logged (its folder deleted, say) would take
// bytes for ever without a word: while writing, and at the file's end, the
// writer looks at least once a second whether the file still has a name.
//
// Threads: any. The worker writes received bytes as it reads them, while the
// user-interface thread starts and stops logging and shows the file's name;
// one lock makes each call whole. A call holds it for one write or one name
// search at most, so the worker never waits on the window for long.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/file_system.h"

namespace trelvani {

class CLoggingFile {
 public:
  // Results of the operations; 0 is success.
  enum RESULT {
    RESULT_OK = 0,
    // The free name could not be created (access denied, not a folder, name
    // too long); LastFailure() has the system's reason. Nothing was created.
    RESULT_CREATE_FAILED = -1,
    // The folder does not exist or its text is empty; nothing was created.
    RESULT_NO_FOLDER = -2,
    // A write lost bytes after the previous write succeeded (or was the first
    // in this file): the start of a run of failures. The caller tells the user
    // once, from LastFailure(); logging stays on, and the failures that follow
    // in the same run only add to LostByteCount().
    RESULT_WRITE_FAILED = -3,
    // The first number is 10000 or more, or every name from it to 9999 is
    // taken; nothing was created.
    RESULT_NO_FREE_NUMBER = -4,
    // The open file has no name left (it or its folder was removed): every
    // byte written to it is lost and added to LostByteCount(), and
    // LastFailure() names the file. From a write: logging has ended, and the
    // bytes handed to writes from then on, until logging starts again, count
    // as lost. From NextLogFile: logging goes on in the next file.
    RESULT_FILE_REMOVED = -5,
  };

  static constexpr int kNumberLimit = 10000;  // file numbers run from 0 to 9999
  // How often, at most, a write looks whether the file still has a name.
  static constexpr std::chrono::seconds kRemovalCheckInterval{1};

  // Where the writer reads the time for its removal checks (tests set it).
  using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

  // A writer on the operating system's files; logging off, folder ".",
  // extension "log".
  CLoggingFile();
  // The same on other files (tests play other programs through it), and
  // with another clock.
  explicit CLoggingFile(std::unique_ptr<LogFileSystem> fileSystem, SteadyNow now = std::chrono::steady_clock::now);
  CLoggingFile(const CLoggingFile&) = delete;
  CLoggingFile& operator=(const CLoggingFile&) = delete;
  // Closes a file that is still open; everything written is in it.
  ~CLoggingFile();

  // The folder of the log files, used as given (absolute, relative to the
  // current directory, with or without a trailing "/"). Change it only while
  // logging is off; it takes effect at the next name search.
  std::string GetFolder() const;
  void SetFolder(std::string folder);

  // Replaces the extension of the files opened from now on with a copy of
  // `text` (a null text gives an empty extension: names end in "."). The file
  // already open keeps its name.
  void SetLogFileExtension(const char* text);
  std::string GetLogFileExtension() const;

  // True exactly while a log file is open.
  bool IsLogging() const;

  // Starts logging in the lowest free number at or above `firstNumber`
  // (negative counts as 0). The file is created new and locked; when another
  // program takes the name between the search and the create, its file is left
  // alone and the search goes on above it. Already logging: returns RESULT_OK and
  // changes nothing. Returns RESULT_OK, RESULT_CREATE_FAILED, RESULT_NO_FOLDER or
  // RESULT_NO_FREE_NUMBER (logging stays off; LastFailure() says why).
  RESULT StartLogging(int firstNumber);

  // Closes the current file and ends logging. Returns RESULT_OK, or
  // RESULT_FILE_REMOVED when the file had no name left (its bytes are
  // counted as lost); does nothing when off.
  RESULT StopLogging();

  // Appends one byte (the low 8 bits of `byte`) to the current file with one
  // write request; does nothing when logging is off. Returns RESULT_OK,
  // RESULT_WRITE_FAILED or RESULT_FILE_REMOVED (see there).
  RESULT WriteLogByte(unsigned byte);

  // Appends `count` bytes with one write request (no allocation); the same
  // results as WriteLogByte.
  RESULT WriteLogBytes(const std::uint8_t* bytes, std::size_t count);

  // Closes the current file and goes on in the next free number, searching
  // from the number of the file just closed (gaps below it are not revisited).
  // When no next file can be opened, logging ends and the result of the start
  // is returned (LastFailure() says why); the bytes handed to writes from then
  // on, until logging starts again, count as lost. When the next file opens
  // but the one closed had been removed: RESULT_FILE_REMOVED. Otherwise
  // RESULT_OK. Does nothing when off.
  RESULT NextLogFile();

  // The name search used by StartLogging: the folder must exist, then the
  // first name from `firstNumber` (negative counts as 0) up to 9999 that does
  // not exist is stored in `name` and its number becomes CurrentNumber().
  // Returns RESULT_OK, RESULT_NO_FOLDER or RESULT_NO_FREE_NUMBER.
  RESULT FindFreeFileName(int firstNumber, std::string& name);

  // The number of the file found last by the name search.
  int CurrentNumber() const;
  // The full name of the file open now, or of the file open last.
  std::string CurrentFileName() const;
  // What the last failing start or write was about (the folder, or the file
  // that could not be made or written) and why: the system's reason, or
  // that no number is free.
  struct Failure {
    std::string subject;
    std::string reason;
  };
  Failure LastFailure() const;
  // Bytes that could not be written since the writer was made, also those
  // that came while logging was ended by a failed file change.
  std::uint64_t LostByteCount() const;

 private:
  // The operations, with the lock held.
  bool Logging() const { return file_ != nullptr; }
  RESULT FindFree(int firstNumber, std::string& name);
  RESULT Start(int firstNumber);
  RESULT Stop();
  RESULT Write(const std::uint8_t* bytes, std::size_t count);

  std::string FileName(int number) const;
  // True when the open file has no name left; then logging ends as after a
  // failure, and the file's bytes count as lost.
  bool EndedByRemoval();
  bool RemovalCheckDue() const { return now_() - lastRemovalCheck_ >= kRemovalCheckInterval; }

  mutable std::mutex mutex_;
  std::unique_ptr<LogFileSystem> fileSystem_;
  std::string folder_ = ".";
  std::string extension_ = "log";
  std::unique_ptr<LogFileHandle> file_;  // the current file while logging
  int currentNumber_ = 0;
  std::string currentFileName_;
  Failure lastFailure_;
  bool writeFailing_ = false;    // the last write lost bytes (its run was reported)
  bool endedByFailure_ = false;  // logging is off because NextLogFile failed or the file was removed
  std::uint64_t lostBytes_ = 0;
  std::uint64_t bytesInFile_ = 0;  // written to the current file
  SteadyNow now_;
  std::chrono::steady_clock::time_point lastRemovalCheck_{};
};

}  // namespace trelvani
