# SPDX-License-Identifier: Apache-2.0
# What both mingw-w64 toolchain files share; each sets CMAKE_SYSTEM_PROCESSOR and
# TAVELIN_MINGW_TRIPLET, then includes this. The posix threads variant of the compilers is
# used: std::thread and std::mutex need it.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${TAVELIN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAVELIN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TAVELIN_MINGW_TRIPLET}-windres)

# Libraries, headers and packages come from the target's tree only; cmake/cross_host_headers.cmake
# adds the host's header-only packages on top.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${TAVELIN_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime is linked in, so the executables run without mingw's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
