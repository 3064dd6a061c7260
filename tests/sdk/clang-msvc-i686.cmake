# clang-msvc-i686.cmake: a toolchain that builds 32-bit Windows programs as
# Microsoft's toolchain would (clang for i686-pc-windows-msvc, lld-link, the
# Microsoft import-library format), with no Microsoft SDK: the C runtime is
# msvcrt.dll through the stand-in headers and start file of msvc_crt/,
# whose import libraries MSVC_CRT_DIR holds (msvc_build.sh makes them).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET i686-pc-windows-msvc)
set(CMAKE_LINKER lld-link)
set(CMAKE_AR llvm-lib)
set(CMAKE_RC_COMPILER llvm-rc)
set(CMAKE_MT llvm-mt)
# The compiler check links a program, which needs the runtime set up below.
set(CMAKE_C_COMPILER_WORKS ON)
set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES ${CMAKE_CURRENT_LIST_DIR}/msvc_crt)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -nostdlib -Wl,/nodefaultlib,/entry:OrloTestEntry,/subsystem:console")
set(CMAKE_C_STANDARD_LIBRARIES "$ENV{MSVC_CRT_DIR}/crt0.obj $ENV{MSVC_CRT_DIR}/msvcrt.lib $ENV{MSVC_CRT_DIR}/kernel32.lib"
    CACHE STRING "" FORCE)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
