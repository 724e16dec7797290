# The serial port's tests: the DCB record, the platform's device, the
# loopback plug and the port list in one executable; CCommunication in
# another. On Linux the device and CCommunication run over real
# pseudo-terminals; on Windows the device's calls are played by a fake (the
# Wine end-to-end test in tests/cli drives a real COM port).
set(TRELVANI_PORT_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/serial_dcb_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serial_loopback_test.cpp)
if(WIN32)
  list(APPEND TRELVANI_PORT_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/serial_win32_test.cpp)
  set(TRELVANI_PORT_TEST_DEPENDS)
else()
  list(APPEND TRELVANI_PORT_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/serial_linux_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/serial_port_list_test.cpp)
  set(TRELVANI_PORT_TEST_DEPENDS util)
endif()
trelvani_test(serial_port_test SOURCES ${TRELVANI_PORT_TEST_SOURCES} DEPENDS trelvani_link_port ${TRELVANI_PORT_TEST_DEPENDS})
if(NOT WIN32)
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
endif()
