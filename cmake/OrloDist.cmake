# OrloDist.cmake: the Windows SDK zip (make dist), built with every win32
# build because its tests lay the SDK out from it. The zip holds the win32
# build as `cmake --install` lays it out (bin/, include/, lib/ with both
# import libraries and the CMake package) and the SDK's README, packed by
# scripts/make-sdk-zip.sh with fixed timestamps in sorted order.
if(NOT WIN32)
  return()
endif()
set(ORLO_SDK_NAME orlo-sdk-${PROJECT_VERSION}-win32)
set(ORLO_SDK_ZIP ${CMAKE_BINARY_DIR}/${ORLO_SDK_NAME}.zip)
set(ORLO_SDK_README ${CMAKE_SOURCE_DIR}/docs/sdk-win32-README.txt)
add_custom_command(OUTPUT ${ORLO_SDK_ZIP}
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/make-sdk-zip.sh ${CMAKE_BINARY_DIR} ${ORLO_SDK_README} ${ORLO_SDK_ZIP}
  DEPENDS orlo vendorcam orlocam orlo_msvc_implib ${ORLO_MSVC_IMPLIB} ${ORLO_SDK_README}
          ${CMAKE_SOURCE_DIR}/scripts/make-sdk-zip.sh ${CMAKE_SOURCE_DIR}/include/orlo.h
          ${CMAKE_SOURCE_DIR}/include/orlo_hal.h ${CMAKE_SOURCE_DIR}/simcam/vendorcam_sim.h
          ${CMAKE_BINARY_DIR}/orlo.pc ${CMAKE_BINARY_DIR}/OrloConfig.cmake
          ${CMAKE_BINARY_DIR}/OrloConfigVersion.cmake
  COMMENT "Windows SDK ${ORLO_SDK_NAME}.zip")
add_custom_target(dist ALL DEPENDS ${ORLO_SDK_ZIP})
