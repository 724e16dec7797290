# The serial port's tests: the DCB record, the POSIX device over real
# pseudo-terminals, the loopback plug and the port list in one executable;
# CCommunication in another.
trelvani_test(serial_port_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/serial_dcb_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/serial_linux_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/serial_loopback_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/serial_port_list_test.cpp
  DEPENDS trelvani_link_port util)
trelvani_test(communication_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/communication_test.cpp
  DEPENDS trelvani_link_port util)
# The ports on the network: the Telnet layer on byte buffers, the device on
# sockets of the test's own, and both against a real ser2net.
trelvani_test(network_port_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/telnet_com_port_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/network_device_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ser2net_test.cpp
  DEPENDS trelvani_link_port util)
