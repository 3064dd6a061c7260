// os_loader.h: the one seam between orlocam and the operating system: loading
// libraries at run time, resolving their symbols by name, where the executable
// lives, and whether standard output is a terminal.
#pragma once

#include <string>

namespace orlocam {

// An opaque handle of a loaded library; null names none.
using LibraryHandle = void *;

// The platform's file names of the module and of the vendor library.
const char *ModuleFileName();
const char *VendorFileName();

// Loads a library by name or path with the platform's ordinary search. On
// failure returns null and puts the system's reason into error.
LibraryHandle OpenLibrary(const std::string &nameOrPath, std::string &error);
// The address of an exported symbol, or null.
void *FindSymbol(LibraryHandle library, const char *name);

// The folder of the running executable (no trailing separator), or "".
std::string ExecutableFolder();
// The folder of the library file that holds address (no trailing separator), or "".
std::string LibraryFolderOf(const void *address);
// Joins a folder and a file name with the platform's separator.
std::string JoinPath(const std::string &folder, const char *file);

// True when standard output is an interactive terminal.
bool StdoutIsTerminal();

}  // namespace orlocam
