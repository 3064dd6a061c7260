// os_loader.h: the one seam between orlocam and the operating system: loading
// libraries at run time, resolving their symbols by name, where the executable
// lives, and whether standard output is a terminal.
#pragma once

#include <string>

namespace orlo::host {

// An opaque handle of a loaded library; null names none.
using LibraryHandle = void *;

// The calling convention of the vendor library's ordinals.
#if defined(_WIN32)
#define ORLOCAM_VENDOR_CALL __stdcall
#else
#define ORLOCAM_VENDOR_CALL
#endif

// The platform's file names of the module and of the vendor library.
const char *ModuleFileName();
const char *VendorFileName();

// Loads a library by name or path with the platform's ordinary search. On
// failure returns null and puts the system's reason into error.
LibraryHandle OpenLibrary(const std::string &nameOrPath, std::string &error);
// The address of an exported symbol, or null.
void *FindSymbol(LibraryHandle library, const char *name);
// The address of the vendor library's ordinal n (by number on Windows, the
// symbol vendorcam_<n> on Linux), or null.
void *FindOrdinal(LibraryHandle library, unsigned ordinal);
// How the platform's library search goes, for messages: "the library search
// (LD_LIBRARY_PATH, then the system's folders)".
const char *LibrarySearchText();
// Where a person puts a library so that the search finds it.
const char *LibrarySearchHint();

// The folder of the running executable (no trailing separator), or "".
std::string ExecutableFolder();
// The folder of the library file that holds address (no trailing separator), or "".
std::string LibraryFolderOf(const void *address);
// Joins a folder and a file name with the platform's separator.
std::string JoinPath(const std::string &folder, const char *file);

// True when standard output is an interactive terminal.
bool StdoutIsTerminal();

}  // namespace orlo::host
