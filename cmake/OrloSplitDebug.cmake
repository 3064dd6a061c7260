# OrloSplitDebug.cmake: in the release builds (ORLO_SPLIT_DEBUG), each
# shipped binary keeps its debug information in a file of its own beside it,
# NAME.debug (orlo.dll.debug, liborlo.so.VERSION.debug), and the binary itself
# is stripped of it with a .gnu_debuglink to that file, which gdb follows.
# The binaries ship small and crash reports from them can still be read.
# orlo_split_debug(TARGET...) must be called where the targets are made; the
# file's path is the target's property ORLO_DEBUG_FILE.
option(ORLO_SPLIT_DEBUG "Move the shipped binaries' debug information into NAME.debug files" OFF)

function(orlo_split_debug)
  if(NOT ORLO_SPLIT_DEBUG)
    return()
  endif()
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "ORLO_SPLIT_DEBUG needs objcopy (binutils)")
  endif()
  foreach(target IN LISTS ARGN)
    set(file $<TARGET_FILE_NAME:${target}>)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
      COMMAND ${CMAKE_OBJCOPY} --strip-debug --add-gnu-debuglink=${file}.debug ${file}
      WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
      VERBATIM)
    set_property(TARGET ${target} PROPERTY ORLO_DEBUG_FILE $<TARGET_FILE:${target}>.debug)
  endforeach()
endfunction()
