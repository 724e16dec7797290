# Cross-builds for 64-bit Windows with Debian's MinGW-w64 compilers, the
# variant with POSIX threads (std::thread and std::mutex need them). Programs
# are linked statically, so trelvani-cli.exe runs without DLLs beside it, and
# run through Wine wherever the build runs them (ctest, test discovery).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TRELVANI_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TRELVANI_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TRELVANI_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TRELVANI_MINGW_TRIPLE}-windres)

# Headers, libraries and packages come from the MinGW sysroot and from the
# prefixes TRELVANI_WINDOWS_DEPS (GoogleTest built for Windows, CLI11 staged
# there) and TRELVANI_WINDOWS_QT (Qt built for Windows), never from the host,
# whose packages are built for Linux.
set(CMAKE_FIND_ROOT_PATH /usr/${TRELVANI_MINGW_TRIPLE} ${TRELVANI_WINDOWS_DEPS} ${TRELVANI_WINDOWS_QT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(TRELVANI_WINE NAMES wine wine64)
if(TRELVANI_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TRELVANI_WINE})
endif()
