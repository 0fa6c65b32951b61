# SPDX-License-Identifier: MIT
# What differs between the packages of one cpack run: the Windows installer
# is named as one, beside the zip of the same files.
if(CPACK_GENERATOR STREQUAL "NSIS")
    set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}-setup")
endif()
