# Renders one manual page written in scdoc into compressed roff, or into HTML
# for Windows, which has no `man`, naming the version, the documentation
# folder and the licence file it is given. Run when the pages are built, and
# again when they are installed, so that an installed page names the
# documentation folder of the prefix it went to.
#   cmake -DSCDOC=… -DSOURCE=page.scd -DOUTPUT=page.gz -DVERSION=… -DDOCDIR=…
#         -DLICENSE_FILE=… [-DGZIP=…] [-DGROFF=… -DPERL=… -DFORMAT=html] -P render_page.cmake
cmake_minimum_required(VERSION 3.25)
file(READ ${SOURCE} text)
string(REPLACE "@LICENSE_FILE@" "${LICENSE_FILE}" text "${text}")
string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
string(REPLACE "@DOCDIR@" "${DOCDIR}" text "${text}")
string(REGEX REPLACE "\\.(gz|html)$" "" roff_file "${OUTPUT}")
file(WRITE ${roff_file}.scd "${text}")
execute_process(COMMAND ${SCDOC} INPUT_FILE ${roff_file}.scd OUTPUT_VARIABLE roff COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${roff_file}.scd)
# groff's man macros turn hyphenation on again at .TH, after scdoc's .nh, and
# break a line after any hyphen, which cuts option names (--wait-port) in
# two: no hyphenation, and a hyphen is no place to break.
string(REGEX REPLACE "(\n\\.TH [^\n]*\n)" "\\1.nh\n.cflags 0 -\n" roff "${roff}")
file(WRITE ${roff_file} "${roff}")

if(FORMAT STREQUAL "html")
  # groff's HTML device knows no widths for Japanese characters and would set
  # each apart with a space: they go through to the page as character
  # references instead, and the spaces are the page's own. groff's time stamp
  # goes, so that the same page gives the same file.
  set(as_references [=[s{([^\x00-\x7f]+)}{"\\X'html:" . join("", map { sprintf("&#%d\x3b", ord) } split(//, $1)) . "'"}ge]=])
  execute_process(COMMAND ${PERL} -CSD -pe ${as_references} ${roff_file} OUTPUT_FILE ${roff_file}.html-roff
                  COMMAND_ERROR_IS_FATAL ANY)
  # Quiet: its pass for pictures warns about every reference.
  execute_process(COMMAND ${GROFF} -man -Thtml ${roff_file}.html-roff OUTPUT_VARIABLE html ERROR_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "<!-- CreationDate:[^\n]*\n" "" html "${html}")
  file(WRITE ${OUTPUT} "${html}")
  file(REMOVE ${roff_file} ${roff_file}.html-roff)
else()
  # -n: no name or time stamp in the archive, so that the same page gives the same file.
  execute_process(COMMAND ${GZIP} -9nf ${roff_file} COMMAND_ERROR_IS_FATAL ANY)
endif()
