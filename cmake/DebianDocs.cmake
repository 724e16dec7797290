# The two files Debian wants in /usr/share/doc/trelvani, made from what the
# project has: `copyright` in Debian's machine-readable format, with the
# licence text of LICENSE, and a compressed changelog naming this version.
# Trelvani is its own upstream (a native package), so the changelog is
# `changelog.gz`.
find_program(TRELVANI_GZIP gzip REQUIRED)
set(debian_docs ${PROJECT_BINARY_DIR}/debian-docs)

# LICENSE after its copyright line, each line indented by one space and an
# empty line written as " .", as a License paragraph's text is.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE licence_lines)
set(licence_text "")
set(past_copyright OFF)
foreach(line IN LISTS licence_lines)
  if(past_copyright)
    if(line STREQUAL "")
      string(APPEND licence_text " .\n")
    else()
      string(APPEND licence_text " ${line}\n")
    endif()
  elseif(line MATCHES "^Copyright ")
    set(past_copyright ON)
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" licence_text "${licence_text}")
file(WRITE ${debian_docs}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: trelvani
Upstream-Contact: ${TRELVANI_PACKAGE_MAINTAINER}

Files: *
Copyright: 2026 ${TRELVANI_COPYRIGHT_HOLDER}
License: Expat
${licence_text}")

# The date is the build's, or SOURCE_DATE_EPOCH's when that is set.
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${debian_docs}/changelog
"trelvani (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${TRELVANI_PACKAGE_MAINTAINER}  ${changelog_date}
")
# -n: no name or time stamp inside the archive.
execute_process(COMMAND ${TRELVANI_GZIP} -9nf ${debian_docs}/changelog COMMAND_ERROR_IS_FATAL ANY)

install(FILES ${debian_docs}/copyright ${debian_docs}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
