# OrloInstall.cmake: what `cmake --install` (make install, make dist) puts
# where, and the files that let hosts find it: orlo.pc for pkg-config and the
# CMake package Orlo (find_package(Orlo) gives the target Orlo::orlo).
#
# Components, so that a real installation can leave the simulator out:
#   module     liborlo.so with its SONAME links / orlo.dll
#   headers    orlo.h, orlo_hal.h, orlo_ext.h, the import libraries, orlo.pc, the CMake package
#   orlocam    the command-line host
#   simulator  the simulated vendorcam library and its control header vendorcam_sim.h
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ORLO_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Orlo)
set(ORLO_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Hosts include <orlo.h>; inside the build the same folder serves.
target_include_directories(orlo INTERFACE $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>
                                          $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS orlo EXPORT OrloTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT module
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT module
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT headers)
install(FILES ${CMAKE_SOURCE_DIR}/include/orlo.h ${CMAKE_SOURCE_DIR}/include/orlo_hal.h
              ${CMAKE_SOURCE_DIR}/include/orlo_ext.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT headers)

if(NOT WIN32)
  # orlocam opens liborlo.so by name and the module opens libvendorcam.so by
  # name; both search their own RUNPATH, which points at the installed lib folder.
  file(RELATIVE_PATH orlo_bin_to_lib ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
       ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(orlocam PROPERTIES INSTALL_RPATH "$ORIGIN/${orlo_bin_to_lib}")
endif()
install(TARGETS orlocam RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT orlocam)

if(TARGET vendorcam)
  install(TARGETS vendorcam
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT simulator
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT simulator
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT simulator)
  install(FILES ${CMAKE_SOURCE_DIR}/simcam/vendorcam_sim.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT simulator)
endif()

# Both import libraries are made from orlo.def by the MinGW tools. The MinGW
# one comes from GNU dlltool, which gives the C and GCC names the leading
# underscore of the i686 target and leaves the Microsoft C++ names as they
# are (the one ld writes while linking prefixes those too, so it is
# replaced). Microsoft's linker gets llvm-dlltool's: the short import format
# that linker writes itself; GNU dlltool's import objects lack the
# safe-exception-handler mark, which that linker requires of every object
# of a 32-bit image by default (/SAFESEH).
if(WIN32)
  find_program(ORLO_DLLTOOL NAMES ${ORLO_MINGW_PREFIX}-dlltool REQUIRED)
  find_program(ORLO_LLVM_DLLTOOL NAMES llvm-dlltool REQUIRED)
  add_custom_command(TARGET orlo POST_BUILD
    COMMAND ${ORLO_DLLTOOL} -m i386 --deterministic-libraries -d ${CMAKE_SOURCE_DIR}/orlo.def
            -D orlo.dll -l $<TARGET_LINKER_FILE:orlo>
    COMMENT "Import library liborlo.dll.a from orlo.def")
  set(ORLO_MSVC_IMPLIB ${CMAKE_BINARY_DIR}/lib/orlo.lib)
  add_custom_command(OUTPUT ${ORLO_MSVC_IMPLIB}
    COMMAND ${ORLO_LLVM_DLLTOOL} -m i386 -d ${CMAKE_SOURCE_DIR}/orlo.def -D orlo.dll -l ${ORLO_MSVC_IMPLIB}
    DEPENDS ${CMAKE_SOURCE_DIR}/orlo.def
    COMMENT "Import library orlo.lib for Microsoft's linker")
  add_custom_target(orlo_msvc_implib ALL DEPENDS ${ORLO_MSVC_IMPLIB})
  install(FILES ${ORLO_MSVC_IMPLIB} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT headers)
endif()

# pkg-config: the prefix is found from the .pc file's own place, so the
# installed tree may be moved (and cmake --install --prefix may differ from
# the configured prefix).
file(RELATIVE_PATH ORLO_PC_TO_PREFIX ${CMAKE_INSTALL_PREFIX}/${ORLO_PKGCONFIG_DIR} ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" ORLO_PC_TO_PREFIX "${ORLO_PC_TO_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/orlo.pc.in ${CMAKE_BINARY_DIR}/orlo.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/orlo.pc DESTINATION ${ORLO_PKGCONFIG_DIR} COMPONENT headers)

if(WIN32)
  # The exported targets would name the import library of this build's
  # toolchain for this build's configuration only; the SDK's own file serves
  # MinGW-w64 and Microsoft's compiler in every configuration.
  file(RELATIVE_PATH ORLO_PACKAGE_TO_PREFIX ${CMAKE_INSTALL_PREFIX}/${ORLO_CMAKE_PACKAGE_DIR} ${CMAKE_INSTALL_PREFIX})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/OrloTargetsWindows.cmake.in ${CMAKE_BINARY_DIR}/OrloTargets.cmake @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/OrloTargets.cmake DESTINATION ${ORLO_CMAKE_PACKAGE_DIR} COMPONENT headers)
else()
  install(EXPORT OrloTargets NAMESPACE Orlo:: DESTINATION ${ORLO_CMAKE_PACKAGE_DIR} COMPONENT headers)
endif()
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/OrloConfig.cmake.in
  ${CMAKE_BINARY_DIR}/OrloConfig.cmake INSTALL_DESTINATION ${ORLO_CMAKE_PACKAGE_DIR})
# The version file also refuses a host of the other pointer width (a 64-bit
# host cannot load the 32-bit DLL).
write_basic_package_version_file(${CMAKE_BINARY_DIR}/OrloConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/OrloConfig.cmake ${CMAKE_BINARY_DIR}/OrloConfigVersion.cmake
  DESTINATION ${ORLO_CMAKE_PACKAGE_DIR} COMPONENT headers)
