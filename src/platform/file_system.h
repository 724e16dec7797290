// The few file operations the log file writer needs from the operating system:
// a file-status query, creating a file that must not exist yet, unbuffered
// writes, and whether an open file still has a name. One implementation per platform (file_posix.cpp, file_win32.cpp),
// chosen by CMake; tests wrap it to play another program that creates a file between the writer's name search and its
// create.
//
// Threads: an object is used by one thread at a time (the writer's thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace trelvani {

// An open log file. Destroying it closes the file and releases its lock.
class LogFileHandle {
 public:
  virtual ~LogFileHandle() = default;

  // Writes `count` bytes straight to the file (no buffering in the program),
  // going on after a short write, and returns how many reached the file. When
  // that is fewer than `count`, `error` gets the system's text for the reason.
  virtual std::size_t Write(const std::uint8_t* bytes, std::size_t count, std::string& error) = 0;

  // True when the file has no name left (its link count is 0): the file or
  // its folder was removed, and what is written reaches a file nobody can
  // open. False also when the system cannot say.
  virtual bool Unlinked() = 0;
};

enum class CreateStatus {
  kCreated,    // the file is new, open for writing and locked
  kNameTaken,  // a file of that name exists (or another program holds it): nothing was changed
  kFailed,     // the file could not be created; `error` says why
};

struct CreateOutcome {
  CreateStatus status = CreateStatus::kFailed;
  std::unique_ptr<LogFileHandle> file;  // set when created
  std::string error;                    // the system's text when failed
};

class LogFileSystem {
 public:
  virtual ~LogFileSystem() = default;

  // The file-status query: true when a file or folder exists at `path`;
  // otherwise `reason` gets the system's text ("No such file or directory").
  virtual bool Exists(const std::string& path, std::string& reason) = 0;

  // Creates `path` as a new, empty file, never replacing an existing one,
  // opens it write-only without text translation and holds an exclusive
  // advisory lock on it until it is closed, so no two writers log into the
  // same file.
  virtual CreateOutcome CreateNew(const std::string& path) = 0;
};

// The operating system's files. The object holds no state.
std::unique_ptr<LogFileSystem> MakePlatformFileSystem();

}  // namespace trelvani
