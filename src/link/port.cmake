# The serial port: the line-settings record, the device interface with one
# implementation per platform, the loopback plug and the ports on the network
# (the Telnet layer and the device are portable, the socket per platform),
# CCommunication over them, and the list of ports.
set(TRELVANI_PORT_DIR ${CMAKE_CURRENT_LIST_DIR})
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(TRELVANI_PORT_PLATFORM_SOURCES
    ${TRELVANI_PORT_DIR}/serial_linux.cpp
    ${TRELVANI_PORT_DIR}/serial_custom_baud_linux.cpp
    ${TRELVANI_PORT_DIR}/port_list_posix.cpp
    ${TRELVANI_PORT_DIR}/net_socket_posix.cpp)
  set(TRELVANI_PORT_PLATFORM_DEPENDS)
elseif(WIN32)
  set(TRELVANI_PORT_PLATFORM_SOURCES
    ${TRELVANI_PORT_DIR}/serial_win32.cpp
    ${TRELVANI_PORT_DIR}/comm_calls_win32.cpp
    ${TRELVANI_PORT_DIR}/port_list_win32.cpp
    ${TRELVANI_PORT_DIR}/net_socket_win32.cpp)
  # System texts and port names pass through recording's UTF-16 conversions;
  # SetupAPI gives the ports' friendly names.
  set(TRELVANI_PORT_PLATFORM_DEPENDS trelvani_recording setupapi)
else()
  message(FATAL_ERROR "There is no serial port implementation for ${CMAKE_SYSTEM_NAME} yet.")
endif()
trelvani_component(trelvani_link_port
  SOURCES
    ${TRELVANI_PORT_DIR}/dcb.cpp
    ${TRELVANI_PORT_DIR}/loopback_device.cpp
    ${TRELVANI_PORT_DIR}/telnet_com_port.cpp
    ${TRELVANI_PORT_DIR}/network_device.cpp
    ${TRELVANI_PORT_DIR}/communication.cpp
    ${TRELVANI_PORT_PLATFORM_SOURCES}
  DEPENDS trelvani_channel trelvani_engine ${TRELVANI_PORT_PLATFORM_DEPENDS})
