// stb_write.cpp: stb_image_write's implementation, once for the build.
#if defined(ORLO_HOST_STB)
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_write.h"
#endif
