/*
 * Builds a small imitation of the device and tty class folders in a temporary folder and checks
 * which entries the port listing keeps, and in what order. Plain files play the devices, and a
 * `type` file and a `device/driver` folder play what the system tells about a UART. The loopback
 * entry is expected last, whatever the folders hold.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "port/port_list.h"
#include "port/serial_linux.h"
#include "support/temp_folder.h"

namespace trelvani {
namespace {

namespace fs = std::filesystem;

class SerialPortList : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(devices / "serial" / "by-id"); }

  void AddDevice(const std::string& name) { std::ofstream(devices / name).put('\0'); }
  // A null `type` leaves the attribute out altogether, which is a different case from a type of
  // "0".
  void AddTtyClass(const std::string& name, const char* type, bool driver) {
    fs::create_directories(ttyClass / name);
    if (type != nullptr) std::ofstream(ttyClass / name / "type") << type << "\n";
    if (driver) fs::create_directories(ttyClass / name / "device" / "driver");
  }

  testing::TempFolder folder{"trelvani-ports"};
  // Refers into `folder`, and the two paths below are built from it, so these members must stay in
  // this order.
  const fs::path& root = folder.Path();
  const fs::path devices = root / "dev";
  const fs::path ttyClass = root / "class";
};

TEST_F(SerialPortList, FindsStableNamesAdaptersAndUartsThenLoopback) {
  for (const char* name :
       {"ttyUSB10", "ttyUSB2", "ttyUSB1", "ttyACM0", "ttyS0", "ttyS1", "ttyS2", "ttyS3", "tty0", "ttyUSB", "ttySAC0"}) {
    AddDevice(name);
  }
  // The relative target is resolved from by-id, so two steps up lead to dev/ttyUSB1.
  fs::create_directory_symlink("../../ttyUSB1", devices / "serial" / "by-id" / "usb-FTDI_FT232R-if00-port0");
  AddTtyClass("ttyS0", "4", true);      // a 16550A answers
  AddTtyClass("ttyS1", "0", true);      // an empty port number: the driver is bound all the same
  AddTtyClass("ttyS2", nullptr, true);  // no type attribute: the bound driver decides
  AddTtyClass("ttyS3", nullptr, false);

  const std::vector<SerialPortEntry> ports = ListSerialPortsIn(devices, ttyClass);
  std::vector<std::string> names;
  for (const SerialPortEntry& port : ports) names.push_back(port.name);
  const std::string byId = (devices / "serial" / "by-id" / "usb-FTDI_FT232R-if00-port0").string();
  // Numbers sort by value, 2 before 10. ttyS1 is dropped for its type 0 and ttyS3 for having no
  // driver; ttyUSB1 appears under both its names.
  EXPECT_EQ(names, (std::vector<std::string>{byId, "ttyUSB1", "ttyUSB2", "ttyUSB10", "ttyACM0", "ttyS0", "ttyS2",
                                             "loopback"}));
  ASSERT_FALSE(ports.empty());
  EXPECT_EQ(ports.front().detail, fs::canonical(devices / "ttyUSB1").string());
}

TEST_F(SerialPortList, MissingFoldersLeaveOnlyLoopback) {
  const std::vector<SerialPortEntry> ports = ListSerialPortsIn(root / "none", root / "none");
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].name, "loopback");
  // This one lists the real machine, so only the last entry can be known.
  EXPECT_EQ(ListSerialPorts().back().name, "loopback");
}

}  // namespace
}  // namespace trelvani
