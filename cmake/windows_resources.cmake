# SPDX-License-Identifier: Apache-2.0
# tavelin_add_windows_resources(TARGET FILE_NAME): gives a Windows executable the version
# resource (ProductName, ProductVersion and the rest of its Properties) and the application
# manifest of src/win32res, with FILE_NAME as its InternalName and OriginalFilename.
function(tavelin_add_windows_resources target file_name)
    if(NOT WIN32)
        return()
    endif()
    string(REPLACE "." "," TAVELIN_RC_VERSION_COMMAS "${TAVELIN_PRODUCT_VERSION}")
    set(TAVELIN_RC_FILE_NAME ${file_name})
    set(TAVELIN_RC_MANIFEST ${PROJECT_SOURCE_DIR}/src/win32res/tavelin.manifest)
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/src/win32res/version.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${TAVELIN_RC_MANIFEST})
endfunction()
