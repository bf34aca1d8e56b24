# SPDX-License-Identifier: Apache-2.0
# The Debian package: `cpack -G DEB` in the build directory writes tavelin_<version>_<arch>.deb.
# tools/package-deb.sh builds it, checks it with lintian and installs it.
# Installed uncompressed: the programs' messages name these files (src/base/user_docs.h).
set(TAVELIN_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tavelin)

# The changelog names the version; a release without its entry would ship a stale one.
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog TAVELIN_CHANGELOG_TOP LIMIT_COUNT 1)
string(REPLACE "." "\\." TAVELIN_VERSION_PATTERN "${PROJECT_VERSION}")
if(NOT TAVELIN_CHANGELOG_TOP MATCHES "^tavelin \\(${TAVELIN_VERSION_PATTERN}\\) ")
    message(FATAL_ERROR "packaging/debian/changelog: the first entry must be for version "
                        "${PROJECT_VERSION}, found \"${TAVELIN_CHANGELOG_TOP}\"")
endif()
set(TAVELIN_CHANGELOG_GZ ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(
    OUTPUT ${TAVELIN_CHANGELOG_GZ}
    COMMAND sh -c [[gzip -9nc < "$0" > "$1"]] ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog
            ${TAVELIN_CHANGELOG_GZ}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog
    VERBATIM)
add_custom_target(tavelin_changelog ALL DEPENDS ${TAVELIN_CHANGELOG_GZ})

install(FILES ${TAVELIN_CHANGELOG_GZ} debian/copyright ${PROJECT_SOURCE_DIR}/README.md
              ${PROJECT_SOURCE_DIR}/docs/linux.md ${PROJECT_SOURCE_DIR}/docs/simulator.md
              ${PROJECT_SOURCE_DIR}/docs/protocol.md ${PROJECT_SOURCE_DIR}/docs/recovery.md
              ${PROJECT_SOURCE_DIR}/docs/json.md
        DESTINATION ${TAVELIN_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavelin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tavelin developers")
set(CPACK_PACKAGE_CONTACT "Tavelin developers <tavelin@korvan.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "firmware updater for KORVAN USB fan and lighting controllers")
# CPack puts the summary first and turns the empty line into a paragraph break.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tavelin finds the KORVAN fan and lighting controllers plugged in over USB,
checks that a firmware image belongs to the chosen controller and is newer
than the firmware it runs, and reflashes the controller through its
bootloader, logging every step.

The package holds the desktop program (tavelin), the command-line tool
(tavelin-cli), the udev rules (with the small probe that tells controllers
by their descriptors) that give the logged-in user access to the
controllers, and a simulated controller to try everything without hardware.")
include(CPack)
