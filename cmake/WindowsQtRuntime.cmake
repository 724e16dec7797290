# What a Qt program built for Windows needs beside it to run from a plain
# folder: Qt's DLLs, its plugins in their folders (platforms/, styles/), the
# MinGW-w64 runtime DLLs Qt's DLLs were linked with, Qt's Japanese
# translation, and a qt.conf that makes the folder Qt's prefix (Qt would
# otherwise look for its translations in the folder above).

# The MinGW-w64 runtime: the C++ library, the GCC support library and the
# POSIX threads Qt's DLLs use (the programs themselves link them statically).
set(TRELVANI_MINGW_RUNTIME)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE path
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
  endif()
  list(APPEND TRELVANI_MINGW_RUNTIME "${path}")
endforeach()

# Qt's texts are the same files on every platform: the host's, from Debian's
# qt6-translations-l10n.
find_file(TRELVANI_QTBASE_JA qtbase_ja.qm PATHS /usr/share/qt6/translations NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)

set(TRELVANI_QT_CONF ${CMAKE_BINARY_DIR}/qt.conf)
file(WRITE ${TRELVANI_QT_CONF} "[Paths]\nPrefix = .\nPlugins = .\nTranslations = translations\n")

# A stripped install (`cmake --install --strip`, the archive: CPack strips)
# strips the DLLs among `files` installed into `destination` too: they are
# copied, not built, so CMake's own strip passes them by, and they carry
# their debug sections (libstdc++-6.dll 23.7 MB, 2 MB stripped).
function(trelvani_strip_installed_libraries destination)
  set(names)
  foreach(file IN LISTS ARGN)
    if(file MATCHES "^\\$<TARGET_FILE:(.*)>$")
      list(APPEND names "$<TARGET_FILE_NAME:${CMAKE_MATCH_1}>")
    elseif(file MATCHES "[.]dll$")
      cmake_path(GET file FILENAME name)
      list(APPEND names ${name})
    endif()
  endforeach()
  if(NOT names OR NOT CMAKE_STRIP)
    return()
  endif()
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(name IN ITEMS ${names})
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/\${name}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()
  ")
endfunction()

# trelvani_qt_runtime(TARGET target [LIBRARIES Qt6::Test ...] [PLUGINS Qt6::QOffscreenIntegrationPlugin ...]
#                     [INSTALL])
# Copies the runtime beside `target` after each build of it: Core, Gui,
# Widgets, the windows platform and the Windows style, with the LIBRARIES and
# PLUGINS named beside them. INSTALL also installs them beside it.
function(trelvani_qt_runtime)
  cmake_parse_arguments(ARG "INSTALL" "TARGET" "LIBRARIES;PLUGINS" ${ARGN})
  set(folders . translations)
  set(files_. ${TRELVANI_MINGW_RUNTIME} ${TRELVANI_QT_CONF})
  foreach(library Qt6::Core Qt6::Gui Qt6::Widgets ${ARG_LIBRARIES})
    list(APPEND files_. $<TARGET_FILE:${library}>)
  endforeach()
  set(files_translations ${TRELVANI_QTBASE_JA})
  foreach(plugin Qt6::QWindowsIntegrationPlugin Qt6::QWindowsVistaStylePlugin ${ARG_PLUGINS})
    get_target_property(type ${plugin} QT_PLUGIN_TYPE)
    list(APPEND folders ${type})
    list(APPEND files_${type} $<TARGET_FILE:${plugin}>)
  endforeach()
  list(REMOVE_DUPLICATES folders)

  set(commands)
  foreach(folder IN LISTS folders)
    set(destination $<TARGET_FILE_DIR:${ARG_TARGET}>/${folder})
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E make_directory ${destination} COMMAND ${CMAKE_COMMAND} -E
         copy_if_different ${files_${folder}} ${destination})
    if(ARG_INSTALL)
      install(FILES ${files_${folder}} DESTINATION ${TRELVANI_INSTALL_BINDIR}/${folder})
      trelvani_strip_installed_libraries(${TRELVANI_INSTALL_BINDIR}/${folder} ${files_${folder}})
    endif()
  endforeach()
  add_custom_command(TARGET ${ARG_TARGET} POST_BUILD ${commands} VERBATIM)
endfunction()
