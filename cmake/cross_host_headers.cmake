# SPDX-License-Identifier: Apache-2.0
# Cross builds see only the target's tree. The header-only packages (CLI11, nlohmann-json) are
# the host's: they are offered through a small staging tree that holds nothing else, so that
# the host's /usr/include (glibc headers) never reaches the cross compiler.
set(stage ${CMAKE_BINARY_DIR}/cross-host-headers)
foreach(link include/nlohmann include/CLI share/cmake/nlohmann_json share/cmake/CLI11)
    get_filename_component(parent ${stage}/${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT EXISTS ${stage}/${link} AND EXISTS /usr/${link})
        file(CREATE_LINK /usr/${link} ${stage}/${link} SYMBOLIC)
    endif()
endforeach()
list(APPEND CMAKE_FIND_ROOT_PATH ${stage})
