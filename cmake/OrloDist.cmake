# OrloDist.cmake: the Windows SDK zip (make dist), built with every win32
# build because its tests lay the SDK out from it. The zip holds the win32
# build as `cmake --install` lays it out (bin/ with the debug files split off
# beside the DLLs, include/, lib/ with both import libraries and the CMake
# package), the examples, the HTML reference, orlo.def, LICENSE, CHANGELOG.md
# and the SDK's README, packed by scripts/make-sdk-zip.sh with fixed
# timestamps in sorted order.
if(NOT WIN32)
  return()
endif()
set(ORLO_SDK_NAME orlo-sdk-${PROJECT_VERSION}-win32)
set(ORLO_SDK_ZIP ${CMAKE_BINARY_DIR}/${ORLO_SDK_NAME}.zip)
set(ORLO_SDK_README ${CMAKE_SOURCE_DIR}/docs/sdk-win32-README.txt)
file(GLOB ORLO_SDK_EXAMPLES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*.c ${CMAKE_SOURCE_DIR}/examples/CMakeLists.txt)
if(EXISTS ${CMAKE_SOURCE_DIR}/include/orlo_ext.h)
  list(APPEND ORLO_SDK_EXAMPLES ${CMAKE_SOURCE_DIR}/include/orlo_ext.h)
endif()
add_custom_command(OUTPUT ${ORLO_SDK_ZIP}
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/make-sdk-zip.sh ${CMAKE_BINARY_DIR} ${ORLO_SDK_README} ${ORLO_SDK_ZIP}
  DEPENDS orlo vendorcam orlocam orlo_msvc_implib ${ORLO_MSVC_IMPLIB} ${ORLO_SDK_README}
          ${CMAKE_SOURCE_DIR}/scripts/make-sdk-zip.sh ${CMAKE_SOURCE_DIR}/include/orlo.h
          ${CMAKE_SOURCE_DIR}/include/orlo_hal.h ${CMAKE_SOURCE_DIR}/include/orlo_ext.h
          ${CMAKE_SOURCE_DIR}/simcam/vendorcam_sim.h
          ${CMAKE_BINARY_DIR}/orlo.pc ${CMAKE_BINARY_DIR}/OrloConfig.cmake
          ${CMAKE_BINARY_DIR}/OrloConfigVersion.cmake ${CMAKE_BINARY_DIR}/OrloTargets.cmake
          ${CMAKE_SOURCE_DIR}/orlo.def ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/CHANGELOG.md
          ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/simcam/README.md ${CMAKE_SOURCE_DIR}/docs/Doxyfile
          ${CMAKE_SOURCE_DIR}/scripts/make-docs.sh ${CMAKE_SOURCE_DIR}/scripts/check-docs.sh
          ${CMAKE_SOURCE_DIR}/scripts/doxygen-filter.py ${ORLO_SDK_EXAMPLES}
  COMMENT "Windows SDK ${ORLO_SDK_NAME}.zip")
add_custom_target(dist ALL DEPENDS ${ORLO_SDK_ZIP})
