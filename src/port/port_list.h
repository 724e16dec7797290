// The serial ports this machine offers, for the user to choose from.
#pragma once

#include <string>
#include <vector>

namespace trelvani {

struct SerialPortEntry {
  std::string name;    // the name to open, as CCommunication::Open takes it
  std::string detail;  // what the name stands for (the device a link points at), or ""
};

// The ports found, each a name Open accepts, ending with the built-in
// "loopback". Reads the device folders only; opens no port (opening a port
// may reset the device attached to it). Any thread.
std::vector<SerialPortEntry> ListSerialPorts();

}  // namespace trelvani
