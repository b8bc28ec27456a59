// A small first-fit heap in one static arena: enough for the command line
// that run_program duplicates (a path of at most 101 characters), with
// neighbouring free blocks merged again.

#include <stdint.h>
#include <stdlib.h>

namespace {

constexpr size_t ARENA_SIZE = 256;

struct Block {
    uint16_t size; // bytes after this header
    uint16_t used;
};

alignas(4) unsigned char arena[ARENA_SIZE];
bool ready;

Block *at(size_t offset) { return reinterpret_cast<Block *>(arena + offset); }

void init() {
    at(0)->size = uint16_t(ARENA_SIZE - sizeof(Block));
    at(0)->used = 0;
    ready = true;
}

} // namespace

extern "C" {

void *malloc(size_t size) {
    if (!ready)
        init();
    if (size == 0)
        size = 1;
    size = (size + 3) & ~size_t(3);
    for (size_t off = 0; off < ARENA_SIZE; off += sizeof(Block) + at(off)->size) {
        Block *b = at(off);
        if (b->used || b->size < size)
            continue;
        if (b->size >= size + sizeof(Block) + 4) {
            Block *rest = at(off + sizeof(Block) + size);
            rest->size = uint16_t(b->size - size - sizeof(Block));
            rest->used = 0;
            b->size = uint16_t(size);
        }
        b->used = 1;
        return b + 1;
    }
    return nullptr;
}

void free(void *p) {
    if (!p)
        return;
    (static_cast<Block *>(p) - 1)->used = 0;
    for (size_t off = 0; off < ARENA_SIZE; off += sizeof(Block) + at(off)->size) {
        Block *b = at(off);
        while (!b->used && off + sizeof(Block) + b->size < ARENA_SIZE) {
            Block *next = at(off + sizeof(Block) + b->size);
            if (next->used)
                break;
            b->size = uint16_t(b->size + sizeof(Block) + next->size);
        }
    }
}

} // extern "C"
