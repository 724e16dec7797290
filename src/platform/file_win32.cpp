// Log files on Windows: CREATE_NEW creates, a share mode that lets other
// programs read the file but not write it while we log, plain WriteFile.
#include <windows.h>

#include <algorithm>
#include <climits>

#include "platform/file_system.h"
#include "platform/wide_text_win32.h"

namespace trelvani {
namespace {

class Win32LogFile final : public LogFileHandle {
 public:
  explicit Win32LogFile(HANDLE file) : file_(file) {}
  Win32LogFile(const Win32LogFile&) = delete;
  Win32LogFile& operator=(const Win32LogFile&) = delete;
  ~Win32LogFile() override { CloseHandle(file_); }

  std::size_t Write(const std::uint8_t* bytes, std::size_t count, std::string& error) override {
    std::size_t written = 0;
    while (written < count) {
      const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(count - written, INT_MAX));
      DWORD taken = 0;
      if (!WriteFile(file_, bytes + written, asked, &taken, nullptr)) {
        error = SystemErrorText(GetLastError());
        break;
      }
      if (taken == 0) {
        // A file that takes nothing without an error cannot take the rest either.
        error = "the file took no bytes";
        break;
      }
      written += taken;
    }
    return written;
  }

  // Windows keeps a file that is open without FILE_SHARE_DELETE from being
  // removed; the count still tells a file removed by other means.
  bool Unlinked() override {
    BY_HANDLE_FILE_INFORMATION information{};
    return GetFileInformationByHandle(file_, &information) && information.nNumberOfLinks == 0;
  }

 private:
  HANDLE file_;
};

class Win32FileSystem final : public LogFileSystem {
 public:
  bool Exists(const std::string& path, std::string& reason) override {
    if (GetFileAttributesW(WideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    reason = SystemErrorText(GetLastError());
    return false;
  }

  CreateOutcome CreateNew(const std::string& path) override {
    CreateOutcome outcome;
    const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      // A file of that name, or one another program is creating or holds.
      const bool taken =
          error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS || error == ERROR_SHARING_VIOLATION;
      outcome.status = taken ? CreateStatus::kNameTaken : CreateStatus::kFailed;
      outcome.error = SystemErrorText(error);
      return outcome;
    }
    outcome.status = CreateStatus::kCreated;
    outcome.file = std::make_unique<Win32LogFile>(file);
    return outcome;
  }
};

}  // namespace

std::unique_ptr<LogFileSystem> MakePlatformFileSystem() {
  return std::make_unique<Win32FileSystem>();
}

}  // namespace trelvani
