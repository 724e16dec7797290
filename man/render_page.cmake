# Renders one manual page written in scdoc into compressed roff, naming the
# version and the documentation folder it is given. Run when the pages are
# built, and again when they are installed, so that an installed page names
# the documentation folder of the prefix it went to.
#   cmake -DSCDOC=… -DGZIP=… -DSOURCE=page.scd -DOUTPUT=page.gz
#         -DVERSION=… -DDOCDIR=… -P render_page.cmake
cmake_minimum_required(VERSION 3.25)
file(READ ${SOURCE} text)
string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
string(REPLACE "@DOCDIR@" "${DOCDIR}" text "${text}")
string(REGEX REPLACE "\\.gz$" "" roff_file "${OUTPUT}")
file(WRITE ${roff_file}.scd "${text}")
execute_process(COMMAND ${SCDOC} INPUT_FILE ${roff_file}.scd OUTPUT_VARIABLE roff COMMAND_ERROR_IS_FATAL ANY)
# groff's man macros turn hyphenation on again at .TH, after scdoc's .nh, and
# break a line after any hyphen, which cuts option names (--wait-port) in
# two: no hyphenation, and a hyphen is no place to break.
string(REGEX REPLACE "(\n\\.TH [^\n]*\n)" "\\1.nh\n.cflags 0 -\n" roff "${roff}")
file(WRITE ${roff_file} "${roff}")
file(REMOVE ${roff_file}.scd)
# -n: no name or time stamp in the archive, so that the same page gives the same file.
execute_process(COMMAND ${GZIP} -9nf ${roff_file} COMMAND_ERROR_IS_FATAL ANY)
