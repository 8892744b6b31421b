// The picture decoder built into the image fuzz target, with coverage and sanitizers; its
// definitions take the place of the system library's.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
