# SPDX-License-Identifier: MIT
# A file compressed as Debian wants it, by gzip -9n: no name and no time
# stamp in it, so that it is the same bytes on every machine.
#   cmake -DGZIP=... -DFILE=changelog -DOUT=gz/changelog.gz -P compress.cmake
get_filename_component(folder ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
execute_process(COMMAND ${GZIP} -9n -c ${FILE} OUTPUT_FILE ${OUT} COMMAND_ERROR_IS_FATAL ANY)
