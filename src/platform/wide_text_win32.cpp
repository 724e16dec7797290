/*
 * Converts text by calling the system twice, first without a buffer to learn the length, then to
 * fill a string of that length. SystemErrorText builds on Utf8FromWide for the system's messages.
 */
#include "platform/wide_text_win32.h"

#include <climits>

namespace trelvani {

std::wstring WideFromUtf8(std::string_view text) {
  // The system takes lengths as int and treats a length of 0 as an error, so empty and oversized
  // text both give an empty string.
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

std::string SystemErrorText(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) return "system error " + std::to_string(error);
  std::wstring_view text(buffer, length);
  // "Access is denied.\r\n" loses its last three characters here.
  while (!text.empty() &&
         (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.' || text.back() == L' ')) {
    text.remove_suffix(1);
  }
  // The view points into the system's buffer, so the text is converted before LocalFree releases
  // it.
  std::string utf8 = Utf8FromWide(text);
  LocalFree(buffer);
  return utf8;
}

}  // namespace trelvani
