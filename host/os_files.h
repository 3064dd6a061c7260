// os_files.h: files that appear whole or not at all. A file is written under
// a temporary name in its own folder and put in place only once everything
// reached it; a failed write leaves nothing behind. Also the file-size limit
// signal, which would otherwise end the process mid-file.
#pragma once

#include <cstdio>
#include <string>

namespace orlo::host {

// A new, empty temporary file in path's folder (created exclusively), open
// for binary writing; its name goes to temporary. Null with the system's
// reason naming path.
FILE *CreateBeside(const std::string &path, std::string &temporary, std::string &error);

// Puts the whole temporary file at path. replace: a file at path is
// replaced; otherwise one there makes it fail (the error says it exists,
// and exists is set). On failure the temporary file is removed.
bool PublishFile(const std::string &temporary, const std::string &path, bool replace, std::string &error,
                 bool *exists = nullptr);

// Removes a temporary file that is not to be published.
void DiscardFile(const std::string &temporary);

// Closes file (written to temporary) and publishes it when ok and the close
// succeeded; else removes it. error gets the reason naming path.
bool FinishFile(FILE *file, bool ok, const std::string &temporary, const std::string &path, bool replace,
                std::string &error, bool *exists = nullptr);

// Writes bytes as the whole file path (temporary file, then published).
bool WriteWholeFile(const std::string &path, const void *bytes, size_t size, bool replace, std::string &error,
                    bool *exists = nullptr);

// A write beyond the process's file-size limit fails with EFBIG (reported
// like any other failed write) instead of ending the process by SIGXFSZ.
void IgnoreFileSizeSignal();

}  // namespace orlo::host
