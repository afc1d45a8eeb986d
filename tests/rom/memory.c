// A first-fit heap whose blocks never move, and resources loaded into it.
#include "internal.h"

enum { memFullErr = -108 };

// The host reads a resource's size 8 bytes before its data.
typedef struct {
    uint32_t size;
    uint32_t span : 31, used : 1;  // the span includes this header
} Block;

extern Block heap_start[];
static Block *heap_end;

static Block *behind(Block *block, uint32_t span) { return (Block *)((char *)block + span); }

// Walks the blocks by their spans and takes the first free one that is long enough. Free
// neighbours are joined on the way, so release has only a flag to clear. The caller keeps
// interrupts off, since a half-changed span would lead another walk astray.
static Block *claim(uint32_t span) {
    for (Block *block = heap_start; block < heap_end; block = behind(block, block->span)) {
        if (block->used) continue;
        for (Block *next; (next = behind(block, block->span)) < heap_end && !next->used;) block->span += next->span;
        if (block->span < span) continue;
        // The rest becomes a free block of its own; without a header there, the next walk would go
        // astray.
        if (block->span > span) *behind(block, span) = (Block){.span = block->span - span};
        *block = (Block){.span = span, .used = true};
        return block;
    }
    return NULL;
}

void *allocate(size_t size) {
    // A size near 4 GB would wrap around in the rounding below and pass for a small one.
    if (size > MemTop) return NULL;
    const uint16_t sr = interrupts_off();
    // 13 bytes take a span of 24: 8 for the header and 16 for the data.
    Block *block = claim(sizeof(Block) + (size + 7) / 8 * 8);
    restore_interrupts(sr);
    if (!block) return NULL;
    block->size = size;
    return memset(block + 1, 0, size);
}

void release(void *block) {
    if (block) ((Block *)block - 1)->used = false;
}

// Takes two blocks, a master pointer and the data. If the second cannot be had, the first is given
// back; release accepts the NULL when there was none.
void **new_handle(size_t size) {
    void **handle = allocate(sizeof *handle);
    if (handle && (*handle = allocate(size))) return handle;
    release(handle);
    return NULL;
}

void start_heap(void) {
    heap_end = (Block *)(MemTop - 4096);  // the boot globals lie above
    // The whole heap starts as one free block, which claim then divides.
    heap_start[0] = (Block){.span = (char *)heap_end - (char *)heap_start};
}

static void give(Registers *r, void *result) {
    r->a[0] = (uint32_t)result;
    r->d[0] = result ? 0 : memFullErr;
}

static void new_ptr_trap(Registers *r) { give(r, allocate(r->d[0])); }
static void new_handle_trap(Registers *r) { give(r, new_handle(r->d[0])); }
static void lock_trap(Registers *r) { r->d[0] = 0; }

static void dispose_ptr_trap(Registers *r) {
    release((void *)r->a[0]);
    r->d[0] = 0;
}

// What the host's hook calls to do the loading. D0 and A1 are load_resource's size and data.
static void read_resource(Registers *r) {
    // Without room the handle in A0 is 0.
    void **handle = new_handle(r->d[0]);
    if (handle) memcpy(*handle, (const void *)r->a[1], r->d[0]);
    r->a[0] = (uint32_t)handle;
}

void *load_resource(uint32_t type, int16_t id, const void *data, size_t size) {
    // The routine finds the ID through A2, so `id` has to stay in memory for the length of the
    // call.
    Registers r = {.d[0] = size, .d[3] = type, .a[1] = (uint32_t)data, .a[2] = (uint32_t)&id};
    call((Routine)rom_load_resource, &r);
    return r.a[0] ? *(void **)r.a[0] : NULL;
}

void start_memory_manager(void) {
    install_trap(0xA01E, new_ptr_trap);
    install_trap(0xA01F, dispose_ptr_trap);
    install_trap(0xA022, new_handle_trap);
    install_trap(0xA029, lock_trap);
    LONG_AT(0x07F0) = routine_for(read_resource);
}

void *memcpy(void *destination, const void *source, size_t size) {
    for (char *to = destination; size--;) *to++ = *(const char *)source++;
    return destination;
}

void *memset(void *destination, int value, size_t size) {
    for (char *to = destination; size--;) *to++ = value;
    return destination;
}

int memcmp(const void *left, const void *right, size_t size) {
    for (const uint8_t *a = left, *b = right; size--; a++, b++)
        if (*a != *b) return *a - *b;
    return 0;
}

size_t strlen(const char *text) {
    size_t length = 0;
    while (text[length]) length++;
    return length;
}
