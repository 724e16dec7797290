// The Win32 calls of the serial device, straight through to the system.
#include "port/serial_win32.h"

namespace trelvani {
namespace {

// Holds no state of its own: each call passes its arguments on and returns the system's BOOL or
// handle, so a caller reads GetLastError right after a failure.
class SystemCalls final : public CommCalls {
 public:
  HANDLE Open(const std::wstring& path) override {
    // Share mode 0 keeps the port exclusive, and FILE_FLAG_OVERLAPPED makes reads, writes and
    // event waits need an OVERLAPPED.
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                       nullptr);
  }
  BOOL Close(HANDLE device) override { return CloseHandle(device); }
  BOOL GetState(HANDLE device, DCB& state) override { return GetCommState(device, &state); }
  BOOL SetState(HANDLE device, DCB& state) override { return SetCommState(device, &state); }
  BOOL GetTimeouts(HANDLE device, COMMTIMEOUTS& timeouts) override { return GetCommTimeouts(device, &timeouts); }
  BOOL SetTimeouts(HANDLE device, COMMTIMEOUTS& timeouts) override { return SetCommTimeouts(device, &timeouts); }
  BOOL Purge(HANDLE device, DWORD what) override { return PurgeComm(device, what); }
  BOOL ClearErrors(HANDLE device, DWORD& errors, COMSTAT& status) override {
    // The system clears the error flags as it reports them, so the caller must keep what it gets.
    return ClearCommError(device, &errors, &status);
  }
  BOOL GetModemStatus(HANDLE device, DWORD& lines) override { return GetCommModemStatus(device, &lines); }
  BOOL Escape(HANDLE device, DWORD function) override { return EscapeCommFunction(device, function); }
  BOOL Read(HANDLE device, void* buffer, DWORD size, OVERLAPPED& overlapped) override {
    // No count is asked for here, GetResult gives it. FALSE with ERROR_IO_PENDING means the read
    // has started; buffer and overlapped must then stay alive until it completes.
    return ReadFile(device, buffer, size, nullptr, &overlapped);
  }
  BOOL Write(HANDLE device, const void* bytes, DWORD size, OVERLAPPED& overlapped) override {
    return WriteFile(device, bytes, size, nullptr, &overlapped);
  }
  BOOL GetResult(HANDLE device, OVERLAPPED& overlapped, DWORD& count, BOOL wait) override {
    return GetOverlappedResult(device, &overlapped, &count, wait);
  }
  // A null overlapped cancels every request on the handle. Cancelling only asks: the request still
  // has to complete before its memory is reused.
  BOOL Cancel(HANDLE device, OVERLAPPED* overlapped) override { return CancelIoEx(device, overlapped); }
  BOOL SetEventMask(HANDLE device, DWORD events) override { return SetCommMask(device, events); }
  BOOL WaitEvent(HANDLE device, DWORD& events, OVERLAPPED& overlapped) override {
    // The system may write events only on completion, so it must live as long as overlapped.
    return WaitCommEvent(device, &events, &overlapped);
  }
};

}  // namespace

CommCalls& SystemCommCalls() {
  static SystemCalls calls;
  return calls;
}

}  // namespace trelvani
