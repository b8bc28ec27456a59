// A file of setup/ or screen/ that reaches into the host: it must not build.
#include "platform/host/host.h"
#include "platform/platform.h"

int layer_probe(void) { return con_where_x(); }
