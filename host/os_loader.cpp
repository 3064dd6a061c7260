// os_loader.cpp: LoadLibrary/GetProcAddress on Windows, dlopen/dlsym on Linux;
// with os_console.cpp the only files of orlocam that include system headers.
#include "os_loader.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#endif

#include <cstdio>

namespace orlo::host {

#if defined(_WIN32)

const char *ModuleFileName() { return "orlo.dll"; }
const char *VendorFileName() { return "vendorcam.dll"; }

static std::string SystemMessage(DWORD code) {
  char text[256] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                           sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ')) text[--n] = '\0';
  if (n == 0) std::snprintf(text, sizeof text, "system error %lu", static_cast<unsigned long>(code));
  return text;
}

LibraryHandle OpenLibrary(const std::string &nameOrPath, std::string &error) {
  HMODULE lib = LoadLibraryA(nameOrPath.c_str());
  if (lib == nullptr) error = SystemMessage(GetLastError());
  return reinterpret_cast<LibraryHandle>(lib);
}

void *FindSymbol(LibraryHandle library, const char *name) {
  FARPROC proc = GetProcAddress(reinterpret_cast<HMODULE>(library), name);
  return reinterpret_cast<void *>(reinterpret_cast<void (*)()>(proc));
}

void *FindOrdinal(LibraryHandle library, unsigned ordinal) {
  FARPROC proc = GetProcAddress(reinterpret_cast<HMODULE>(library), MAKEINTRESOURCEA(ordinal));
  return reinterpret_cast<void *>(reinterpret_cast<void (*)()>(proc));
}

const char *LibrarySearchText() { return "the library search (orlocam's folder, the system folders, PATH)"; }
const char *LibrarySearchHint() { return "put it beside orlocam.exe or in a folder of PATH"; }

static std::string FolderOfModule(HMODULE module) {
  char path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(module, path, sizeof path);
  if (n == 0 || n >= sizeof path) return "";
  std::string full(path, n);
  size_t cut = full.find_last_of("\\/");
  return cut == std::string::npos ? "" : full.substr(0, cut);
}

std::string ExecutableFolder() { return FolderOfModule(nullptr); }

std::string LibraryFolderOf(const void *address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCSTR>(address), &module))
    return "";
  return FolderOfModule(module);
}

std::string JoinPath(const std::string &folder, const char *file) { return folder + "\\" + file; }

bool StdoutIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

#else

const char *ModuleFileName() { return "liborlo.so"; }
const char *VendorFileName() { return "libvendorcam.so"; }

LibraryHandle OpenLibrary(const std::string &nameOrPath, std::string &error) {
  void *lib = dlopen(nameOrPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    const char *reason = dlerror();
    error = reason != nullptr ? reason : "unknown error";
  }
  return lib;
}

void *FindSymbol(LibraryHandle library, const char *name) { return dlsym(library, name); }

void *FindOrdinal(LibraryHandle library, unsigned ordinal) {
  return dlsym(library, ("vendorcam_" + std::to_string(ordinal)).c_str());
}

const char *LibrarySearchText() { return "the library search (LD_LIBRARY_PATH, then the system's folders)"; }
const char *LibrarySearchHint() { return "add its folder to LD_LIBRARY_PATH"; }

static std::string FolderOf(const std::string &path) {
  size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? "" : path.substr(0, cut);
}

std::string ExecutableFolder() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  return FolderOf(std::string(path, static_cast<size_t>(n)));
}

std::string LibraryFolderOf(const void *address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "";
  return FolderOf(info.dli_fname);
}

std::string JoinPath(const std::string &folder, const char *file) { return folder + "/" + file; }

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) != 0; }

#endif

}  // namespace orlo::host
