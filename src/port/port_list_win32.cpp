// The serial ports of a Windows machine: the COM ports the drivers announce
// under HARDWARE\DEVICEMAP\SERIALCOMM, each with its device's friendly name
// where SetupAPI knows one ("USB Serial Port (COM3)"). Nothing is opened.
#include <windows.h>
// After <windows.h>, which they need.
#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <map>

#include "platform/wide_text_win32.h"
#include "port/loopback_device.h"
#include "port/port_list.h"

namespace trelvani {
namespace {

// A registry string value, without the terminating zeros it may hold.
std::wstring TrimmedValue(const wchar_t* data, DWORD bytes) {
  std::wstring text(data, bytes / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

// The port names (COM3) from the device map, each with its device (\Device\Serial0).
std::vector<SerialPortEntry> PortsInDeviceMap() {
  std::vector<SerialPortEntry> ports;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return ports;
  }
  for (DWORD index = 0;; ++index) {
    wchar_t device[256];
    DWORD deviceLength = static_cast<DWORD>(std::size(device));
    wchar_t port[256];
    DWORD portBytes = sizeof port;
    DWORD type = 0;
    const LONG result =
        RegEnumValueW(key, index, device, &deviceLength, nullptr, &type, reinterpret_cast<BYTE*>(port), &portBytes);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS || type != REG_SZ) continue;
    ports.push_back(
        {Utf8FromWide(TrimmedValue(port, portBytes)), Utf8FromWide(std::wstring_view(device, deviceLength))});
  }
  RegCloseKey(key);
  return ports;
}

// The friendly names of the ports SetupAPI knows, by port name.
std::map<std::string, std::string> FriendlyNames() {
  std::map<std::string, std::string> names;
  const HDEVINFO devices = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) return names;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
    const HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) continue;
    wchar_t port[256];
    DWORD portBytes = sizeof port;
    DWORD type = 0;
    const bool hasPort = RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(port),
                                          &portBytes) == ERROR_SUCCESS &&
                         type == REG_SZ;
    RegCloseKey(key);
    wchar_t friendly[256];
    if (hasPort && SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_FRIENDLYNAME, nullptr,
                                                     reinterpret_cast<BYTE*>(friendly), sizeof friendly, nullptr)) {
      names[Utf8FromWide(TrimmedValue(port, portBytes))] = Utf8FromWide(friendly);
    }
  }
  SetupDiDestroyDeviceInfoList(devices);
  return names;
}

// The number of a "COMn" name, for sorting COM2 before COM10; 0 for others.
unsigned long ComNumber(const std::string& name) {
  if (name.size() <= 3 || _strnicmp(name.c_str(), "COM", 3) != 0) return 0;
  return std::strtoul(name.c_str() + 3, nullptr, 10);
}

}  // namespace

std::vector<SerialPortEntry> ListSerialPorts() {
  std::vector<SerialPortEntry> ports = PortsInDeviceMap();
  const std::map<std::string, std::string> friendly = FriendlyNames();
  for (SerialPortEntry& port : ports) {
    if (const auto found = friendly.find(port.name); found != friendly.end()) port.detail = found->second;
  }
  std::sort(ports.begin(), ports.end(), [](const SerialPortEntry& a, const SerialPortEntry& b) {
    return std::pair(ComNumber(a.name), a.name) < std::pair(ComNumber(b.name), b.name);
  });
  ports.push_back({std::string(kLoopbackPortName), "built-in loopback plug"});
  return ports;
}

}  // namespace trelvani
