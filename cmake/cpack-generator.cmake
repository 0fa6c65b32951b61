# SPDX-License-Identifier: MIT
# What differs between the packages of one cpack run: the Windows installer
# is named as one, beside the zip of the same files; the zip holds them at
# its top, since File Explorer's Extract All makes a folder named after the
# zip, which would otherwise hold only the folder of the same name.
if(CPACK_GENERATOR STREQUAL "NSIS")
    set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}-setup")
elseif(CPACK_GENERATOR STREQUAL "ZIP")
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
