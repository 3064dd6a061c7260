# orlocam_run.cmake: runs the built orlocam once and checks its exit code and
# output; a ctest entry per command line (see CMakeLists.txt).
#   -DPROGRAM=orlocam executable   -DEMULATOR=a|b|c (win32: the Wine wrapper)
#   -DARGS=a|b|c  -DEXPECT_RC=N  -DEXPECT=regex (stdout+stderr)  -DWORK=folder
#   -DPNG=file (relative to WORK): must exist and start with the PNG signature
#   -DISOLATE=source=name|...: copy the program and these files (under the
#    names given) alone into WORK and run the copy there, so nothing else is
#    found beside it; "-" copies the program alone
if(NOT PROGRAM OR NOT DEFINED EXPECT_RC OR NOT WORK)
  message(FATAL_ERROR "orlocam_run.cmake needs PROGRAM, EXPECT_RC and WORK")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

set(program "${PROGRAM}")
if(ISOLATE)
  get_filename_component(name "${PROGRAM}" NAME)
  file(COPY_FILE "${PROGRAM}" "${WORK}/${name}")
  string(REPLACE "|" ";" isolate "${ISOLATE}")
  list(REMOVE_ITEM isolate "-")
  foreach(item IN LISTS isolate)
    # item is SOURCE=NAME: the file and the name it gets beside the program.
    string(REPLACE "=" ";" pair "${item}")
    list(GET pair 0 source)
    list(GET pair 1 target)
    file(COPY_FILE "${source}" "${WORK}/${target}")
  endforeach()
  set(program "${WORK}/${name}")
endif()

string(REPLACE "|" ";" emulator "${EMULATOR}")
string(REPLACE "|" ";" args "${ARGS}")
# The default simulated cameras in fast timing, whatever the caller's
# environment says, unless the entry describes cameras of its own (SIM).
if(DEFINED SIM AND NOT SIM STREQUAL "")
  string(REPLACE "|" ";" sim "${SIM}")
  set(ENV{VENDORCAM_SIM} "${sim}")
else()
  set(ENV{VENDORCAM_SIM} "model=485,serial=48501,pattern=8,timing=fast;model=139,serial=13901,timing=fast")
endif()
execute_process(COMMAND ${emulator} "${program}" ${args}
                WORKING_DIRECTORY "${WORK}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
list(JOIN args " " shown)
message("orlocam ${shown}\n--- stdout ---\n${out}--- stderr ---\n${err}--- exit code ${rc} ---")
if(NOT rc STREQUAL "${EXPECT_RC}")
  message(FATAL_ERROR "exit code ${rc}, expected ${EXPECT_RC}")
endif()
if(EXPECT)
  string(REPLACE "|" ";" patterns "${EXPECT}")
  foreach(pattern IN LISTS patterns)
    if(NOT "${out}${err}" MATCHES "${pattern}")
      message(FATAL_ERROR "output does not match '${pattern}'")
    endif()
  endforeach()
endif()
if(PNG)
  if(NOT EXISTS "${WORK}/${PNG}")
    message(FATAL_ERROR "${PNG} was not written")
  endif()
  file(READ "${WORK}/${PNG}" signature LIMIT 8 HEX)
  if(NOT signature STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "${PNG} is not a PNG (starts with ${signature})")
  endif()
endif()
