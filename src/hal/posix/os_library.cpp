// os_library.cpp: the OS layer's shared libraries on POSIX (dlopen), whose
// exports have names only: ordinal N of a library is its symbol prefix_N.
#include <dlfcn.h>

#include <cstdio>

#include "hal/os.h"

namespace orlo::os {

Library *LibraryOpen(const char *fileName) { return static_cast<Library *>(dlopen(fileName, RTLD_NOW | RTLD_LOCAL)); }

void *LibraryOrdinal(Library *library, const char *prefix, uint32_t ordinal) {
  char name[64];
  std::snprintf(name, sizeof name, "%s_%u", prefix, static_cast<unsigned>(ordinal));
  return dlsym(library, name);
}

std::string LibraryFileName(const char *baseName) { return std::string("lib") + baseName + ".so"; }

}  // namespace orlo::os
