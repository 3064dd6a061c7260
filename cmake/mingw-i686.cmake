# Cross toolchain for the win32 target: MinGW-w64 i686 with POSIX threads
# (the -posix driver variant, so std::thread and std::mutex work), tests run
# under Wine through scripts/wine-run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(ORLO_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ORLO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORLO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ORLO_MINGW_PREFIX}-windres)
set(CMAKE_AR ${ORLO_MINGW_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${ORLO_MINGW_PREFIX}-ranlib CACHE FILEPATH "")
set(CMAKE_NM ${ORLO_MINGW_PREFIX}-nm CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${ORLO_MINGW_PREFIX}-objdump CACHE FILEPATH "")
set(CMAKE_OBJCOPY ${ORLO_MINGW_PREFIX}-objcopy CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${ORLO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program of the build (tests, orlocam) runs through the wrapper, which
# sets the Wine environment and keeps the Wine prefix inside the build folder,
# so concurrent builds never share (or stop) each other's wineserver.
get_filename_component(ORLO_TOOLCHAIN_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR
  "${ORLO_TOOLCHAIN_ROOT}/scripts/wine-run.sh;--prefix;${CMAKE_BINARY_DIR}/wineprefix")
