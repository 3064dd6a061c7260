// os_files.cpp: temporary files beside their target, published by rename
// (replacing) or by a link that fails on an existing name (exclusive).
#include "os_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#include <csignal>
#endif

namespace orlo::host {

namespace {

std::string Reason(const std::string &what, const std::string &path, int error) {
  return what + " " + path + ": " + std::strerror(error);
}

// "dir/name.png" -> "dir/.name.png.": the temporary name's stem, hidden
// where a dot hides a file.
std::string TemporaryStem(const std::string &path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + "." + name + ".";
}

std::atomic<unsigned> g_counter{0};

}  // namespace

#if defined(_WIN32)

namespace {

std::string UniqueName(const std::string &stem) {
  const unsigned tick = static_cast<unsigned>(GetTickCount());
  return stem + std::to_string(_getpid()) + "-" + std::to_string(tick) + "-" + std::to_string(g_counter.fetch_add(1)) +
         ".part";
}
int OpenNew(const std::string &name) {
  return _open(name.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
}
FILE *StreamOf(int fd) { return _fdopen(fd, "wb"); }
void CloseDescriptor(int fd) { _close(fd); }

}  // namespace

bool PublishFile(const std::string &temporary, const std::string &path, bool replace, std::string &error,
                 bool *exists) {
  if (exists != nullptr) *exists = false;
  if (MoveFileExA(temporary.c_str(), path.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0) != 0) return true;
  const DWORD code = GetLastError();
  const bool there = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
  if (exists != nullptr) *exists = there;
  error = there ? Reason("cannot write", path, EEXIST) : "cannot write " + path + ": the system refused the rename";
  DiscardFile(temporary);
  return false;
}

void IgnoreFileSizeSignal() {}

#else

namespace {

std::string UniqueName(const std::string &stem) {
  return stem + std::to_string(getpid()) + "-" + std::to_string(g_counter.fetch_add(1)) + ".part";
}
int OpenNew(const std::string &name) { return open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666); }
FILE *StreamOf(int fd) { return fdopen(fd, "wb"); }
void CloseDescriptor(int fd) { close(fd); }

}  // namespace

bool PublishFile(const std::string &temporary, const std::string &path, bool replace, std::string &error,
                 bool *exists) {
  if (exists != nullptr) *exists = false;
  if (replace) {
    if (std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    error = Reason("cannot write", path, errno);
    DiscardFile(temporary);
    return false;
  }
  // A hard link fails on an existing name: the file appears whole and never
  // in place of another.
  if (link(temporary.c_str(), path.c_str()) == 0) {
    DiscardFile(temporary);
    return true;
  }
  const int code = errno;
  if (exists != nullptr) *exists = code == EEXIST;
  error = Reason("cannot write", path, code);
  DiscardFile(temporary);
  return false;
}

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

#endif

void DiscardFile(const std::string &temporary) { std::remove(temporary.c_str()); }

bool FinishFile(FILE *file, bool ok, const std::string &temporary, const std::string &path, bool replace,
                std::string &error, bool *exists) {
  int code = ok ? 0 : errno;
  if (std::fflush(file) != 0 && ok) ok = false, code = errno;
  if (std::fclose(file) != 0 && ok) ok = false, code = errno;
  if (!ok) {
    if (error.empty()) error = Reason("cannot write", path, code);
    DiscardFile(temporary);
    return false;
  }
  return PublishFile(temporary, path, replace, error, exists);
}

bool WriteWholeFile(const std::string &path, const void *bytes, size_t size, bool replace, std::string &error,
                    bool *exists) {
  std::string temporary;
  FILE *file = CreateBeside(path, temporary, error);
  if (file == nullptr) return false;
  const bool ok = std::fwrite(bytes, 1, size, file) == size;
  return FinishFile(file, ok, temporary, path, replace, error, exists);
}

// A name of its own beside the target, created exclusively, so that two
// writers never share a temporary file.
FILE *CreateBeside(const std::string &path, std::string &temporary, std::string &error) {
  const std::string stem = TemporaryStem(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = UniqueName(stem);
    const int fd = OpenNew(temporary);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      error = Reason("cannot create", path, errno);
      return nullptr;
    }
    FILE *file = StreamOf(fd);
    if (file == nullptr) {
      error = Reason("cannot create", path, errno);
      CloseDescriptor(fd);
      DiscardFile(temporary);
    }
    return file;
  }
  error = Reason("cannot create", path, EEXIST);
  return nullptr;
}

}  // namespace orlo::host
