# SPDX-License-Identifier: Apache-2.0
# Man pages: scdoc sources kept next to each program, converted and compressed at build time.
option(TAVELIN_MAN "Build and install the man pages (needs scdoc)" ON)
if(NOT TAVELIN_MAN)
    return()
endif()
find_program(TAVELIN_SCDOC scdoc)
if(NOT TAVELIN_SCDOC)
    message(FATAL_ERROR "The man pages need scdoc (apt-get install scdoc); "
                        "configure with -DTAVELIN_MAN=OFF to build without them.")
endif()

set(TAVELIN_MAN_SOURCES)
if(TARGET tavelin-cli)
    list(APPEND TAVELIN_MAN_SOURCES ${PROJECT_SOURCE_DIR}/src/cli/tavelin-cli.1.scd)
endif()
if(TARGET tavelin)
    list(APPEND TAVELIN_MAN_SOURCES ${PROJECT_SOURCE_DIR}/src/gui/tavelin.1.scd)
endif()

set(TAVELIN_MAN_PAGES)
foreach(source IN LISTS TAVELIN_MAN_SOURCES)
    get_filename_component(page ${source} NAME_WLE)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/man/${page})
    # gzip -n: no name or time stamp in the archive, so the package builds reproducibly.
    add_custom_command(
        OUTPUT ${out}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
        COMMAND sh -c [["$0" < "$1" > "$2"]] ${TAVELIN_SCDOC} ${source} ${out}
        COMMAND gzip -9nf ${out}
        DEPENDS ${source}
        COMMENT "Converting the man page ${page}"
        VERBATIM)
    list(APPEND TAVELIN_MAN_PAGES ${out}.gz)
endforeach()
add_custom_target(tavelin_man ALL DEPENDS ${TAVELIN_MAN_PAGES})
install(FILES ${TAVELIN_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
