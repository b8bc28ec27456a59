// The child's side of the memory image hand-over.  Kept apart from console.cpp
// so that programs run by the platform can link it without the rest of
// the host.

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/machine/pc_image.h"

namespace host {

uint8_t *pc_image_attach() {
    struct stat st;
    if (fstat(PC_IMAGE_FD, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != off_t(MEM_SIZE))
        return nullptr;
    void *p = mmap(nullptr, MEM_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, PC_IMAGE_FD, 0);
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t *>(p);
}

} // namespace host
