// Owns one Win32 event object and closes it when destroyed.
#pragma once

#include <windows.h>

#include <utility>

namespace trelvani {

class Event {
 public:
  enum class Reset { kManual, kAutomatic };

  // An unset event; one that resets automatically is taken back by the one
  // wait it ends. get() is null when the system has none left (GetLastError
  // says why).
  explicit Event(Reset reset = Reset::kManual)
      : handle_(CreateEventW(nullptr, reset == Reset::kManual ? TRUE : FALSE, FALSE, nullptr)) {}
  Event(Event&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Event& operator=(Event&&) = delete;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  ~Event() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr; }

 private:
  HANDLE handle_;
};

}  // namespace trelvani
