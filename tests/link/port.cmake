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
