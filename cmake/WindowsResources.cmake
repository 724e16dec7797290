# What a Windows program carries beside its code: a version resource (file
# and product version, product name, publisher, description: Explorer's
# Details tab) and an application manifest (windows/program.manifest.in),
# compiled by the resource compiler the toolchain names (MinGW-w64's windres).
#   trelvani_windows_resources(TARGET DESCRIPTION)
function(trelvani_windows_resources target description)
  set(TRELVANI_RC_NAME ${target})
  set(TRELVANI_RC_DESCRIPTION "${description}")
  set(TRELVANI_RC_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  set(templates ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/windows)
  configure_file(${templates}/program.manifest.in ${TRELVANI_RC_MANIFEST} @ONLY)
  configure_file(${templates}/program.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  # windres does not see that the resource script reads the manifest.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc PROPERTIES
                              OBJECT_DEPENDS ${TRELVANI_RC_MANIFEST})
endfunction()
