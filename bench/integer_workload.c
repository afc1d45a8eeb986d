// A sieve, a sort and a CRC. Built for the 68020 and for the host, which must agree on the result.
#include <stdint.h>

// Chains three integer kernels so that one number depends on them all: the count of primes seeds a
// generator that fills the keys, the keys are sorted, and a CRC runs over them in order. The
// arrays are refilled on each call.
enum { SIEVE_SIZE = 50000, KEY_COUNT = 4000 };

static uint8_t composite[SIEVE_SIZE];
static uint32_t keys[KEY_COUNT];

static uint32_t count_primes(void) {
    uint32_t count = 0;
    for (int i = 0; i < SIEVE_SIZE; ++i) composite[i] = i < 2;
    for (int i = 0; i < SIEVE_SIZE; ++i) {
        if (composite[i]) continue;
        ++count;
        for (int multiple = 2 * i; multiple < SIEVE_SIZE; multiple += i) composite[multiple] = 1;
    }
    return count;
}

static void shell_sort(void) {
    // The gaps run 1333, 444, 148, 49, 16, 5, 1. A gap of 2 would divide to 0 and skip the last
    // pass at 1.
    for (int gap = KEY_COUNT / 3; gap > 0; gap = gap == 2 ? 1 : gap / 3)
        for (int i = gap; i < KEY_COUNT; ++i) {
            const uint32_t key = keys[i];
            int j = i;
            for (; j >= gap && keys[j - gap] > key; j -= gap) keys[j] = keys[j - gap];
            keys[j] = key;
        }
}

static uint32_t crc_of_keys(void) {
    uint32_t crc = 0xFFFFFFFF;
    for (int i = 0; i < KEY_COUNT; ++i) {
        crc ^= keys[i];
        for (int bit = 0; bit < 32; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return crc;
}

__attribute__((section(".text.entry"))) uint32_t integer_workload(void) {
    uint32_t seed = count_primes();
    for (int i = 0; i < KEY_COUNT; ++i) keys[i] = seed = seed * 1664525 + 1013904223;
    shell_sort();
    return crc_of_keys();
}
