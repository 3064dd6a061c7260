// fuzz_sim_config.cpp: the simulated library's camera text, as
// vendorcam_sim_set_cameras (and VENDORCAM_SIM) take it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vendorcam_sim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The parser takes a C string: a terminated copy, exactly sized, so a read
  // past the terminator is caught.
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  vendorcam_sim_set_cameras(text.data());
  return 0;
}
