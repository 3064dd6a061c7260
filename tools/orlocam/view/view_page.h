// view_page.h: the viewer's page (HTML, CSS, JavaScript), built into orlocam
// from view_page.* by CMake (embed_files.cmake), so that nothing is read from
// disk or fetched from elsewhere at run time.
#pragma once

#include <cstddef>
#include <vector>

namespace orlocam {

struct PageFile {
  const char *path;  // "/", "/view.js", ...
  const char *type;  // its Content-Type
  const char *data;
  size_t size;
};

const std::vector<PageFile> &PageFiles();

}  // namespace orlocam
