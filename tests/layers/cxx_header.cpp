// A file of setup/ or screen/ that takes a C++ library header, which the
// DOS build has none of: it must not build.
#include <cstring>

#include "platform/platform.h"

int layer_probe(void) { return int(std::strlen("x")); }
