// The serial ports of a Linux machine, found in /dev and /sys without opening
// any of them.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <system_error>

#include "port/loopback_device.h"
#include "port/port_list.h"
#include "port/serial_linux.h"

namespace fs = std::filesystem;

namespace trelvani {
namespace {

// The names under `folder` that start with `prefix`, as ttyUSB0 < ttyUSB2 < ttyUSB10.
std::vector<std::string> NumberedNames(const fs::path& folder, std::string_view prefix) {
  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    const bool numbered = name.size() > prefix.size() && std::isdigit(static_cast<unsigned char>(name[prefix.size()]));
    if (numbered && name.starts_with(prefix)) names.push_back(name);
  }
  auto number = [&prefix](const std::string& name) {
    unsigned value = 0;
    std::from_chars(name.data() + prefix.size(), name.data() + name.size(), value);
    return value;
  };
  std::sort(names.begin(), names.end(), [&number](const std::string& a, const std::string& b) {
    return std::pair(number(a), a) < std::pair(number(b), b);
  });
  return names;
}

// Every 8250-style port number has a ttyS entry whether a UART answers there
// or not; the serial core's "type" attribute is 0 (unknown) for the empty ones.
bool HasUart(const fs::path& ttyClass, const std::string& name) {
  std::ifstream typeFile(ttyClass / name / "type");
  if (!typeFile) return fs::exists(ttyClass / name / "device" / "driver");
  int type = 0;
  return typeFile >> type && type != 0;
}

void AddStableNames(const fs::path& devices, std::vector<SerialPortEntry>& ports) {
  const fs::path byId = devices / "serial" / "by-id";
  std::error_code error;
  std::vector<SerialPortEntry> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(byId, error)) {
    std::error_code targetError;
    const fs::path target = fs::canonical(entry.path(), targetError);
    found.push_back({entry.path().string(), targetError ? "" : target.string()});
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  ports.insert(ports.end(), found.begin(), found.end());
}

}  // namespace

std::vector<SerialPortEntry> ListSerialPortsIn(const fs::path& devices, const fs::path& ttyClass) {
  std::vector<SerialPortEntry> ports;
  AddStableNames(devices, ports);
  for (std::string_view prefix : {"ttyUSB", "ttyACM"}) {
    for (const std::string& name : NumberedNames(devices, prefix)) ports.push_back({name, ""});
  }
  for (const std::string& name : NumberedNames(devices, "ttyS")) {
    if (HasUart(ttyClass, name)) ports.push_back({name, ""});
  }
  ports.push_back({std::string(kLoopbackPortName), "built-in loopback plug"});
  return ports;
}

std::vector<SerialPortEntry> ListSerialPorts() {
  return ListSerialPortsIn("/dev", "/sys/class/tty");
}

}  // namespace trelvani
