// os_library.cpp: the OS layer's shared libraries on Windows.
#include <windows.h>

#include "hal/os.h"

namespace orlo::os {

Library *LibraryOpen(const char *fileName) { return reinterpret_cast<Library *>(LoadLibraryA(fileName)); }

// The prefix goes unused, since Windows can look exports up by number. MAKEINTRESOURCEA carries
// that number in the low 16 bits of the name pointer, so ordinals must not exceed 65535.
void *LibraryOrdinal(Library *library, const char *, uint32_t ordinal) {
  FARPROC proc = GetProcAddress(reinterpret_cast<HMODULE>(library), MAKEINTRESOURCEA(ordinal));
  return reinterpret_cast<void *>(reinterpret_cast<void (*)()>(proc));
}

std::string LibraryFileName(const char *baseName) { return std::string(baseName) + ".dll"; }

}  // namespace orlo::os
