// The part of the C library's <string.h> that the runtime beside it supplies.
#ifndef RUNTIME_STRING_H
#define RUNTIME_STRING_H

#include <stddef.h>

int memcmp(const void *left, const void *right, size_t size);
void *memcpy(void *destination, const void *source, size_t size);
void *memset(void *destination, int value, size_t size);

#endif
