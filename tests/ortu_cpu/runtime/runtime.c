// Just enough of a C library to run a program's main on the bare processor, which calls the entry with the stack
// ready. It returns main's status, that of exit, ABORTED for abort, or FAULT + n for exception vector n.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

enum { ABORTED = 0x100, FAULT = 0x200, VECTORS = 256 };

int main();

static void *exit_point[5];
static int status;

__attribute__((noreturn)) void exit(int code) {
    status = code;
    __builtin_longjmp(exit_point, 1);
}

void abort(void) { exit(ABORTED); }

__attribute__((noreturn, used)) static void faulted(uint16_t frame_word) { exit(FAULT + (frame_word & 0xFFF) / 4); }

// Every exception ends the program: its handler passes the frame's format word on.
void fault(void);
__asm__(
    ".text\n"
    "fault:\n"
    "    move.w 6(%sp),-(%sp)\n"
    "    clr.w -(%sp)\n"
    "    jsr faulted\n");

static uint32_t vectors[VECTORS];

__attribute__((section(".text.entry"))) int start(void) {
    for (int vector = 0; vector < VECTORS; ++vector) vectors[vector] = (uint32_t)fault;
    __asm__ volatile("movec %0,%%vbr" : : "r"(vectors));
    if (!__builtin_setjmp(exit_point)) exit(main());
    return status;
}

int memcmp(const void *left, const void *right, size_t size) {
    const unsigned char *l = left, *r = right;
    for (; size; --size, ++l, ++r)
        if (*l != *r) return *l - *r;
    return 0;
}

void *memcpy(void *destination, const void *source, size_t size) {
    unsigned char *d = destination;
    const unsigned char *s = source;
    while (size--) *d++ = *s++;
    return destination;
}

void *memset(void *destination, int value, size_t size) {
    unsigned char *d = destination;
    while (size--) *d++ = value;
    return destination;
}
