// The two trap tables, and calls in both directions.
#include "internal.h"

enum { TOOLBOX = 0x800, AUTO_POP = 0x400, OS_TRAPS = 0x100, TOOLBOX_TRAPS = 0x400, unimpErr = -4 };

// For glue.S
Routine os_traps[OS_TRAPS], toolbox_traps[TOOLBOX_TRAPS];
extern const char enter_handler[], trap_dispatcher[];

void call(Routine routine, Registers *r) { invoke(routine, r, NULL, 0); }

void invoke_trap(uint16_t word, Registers *r, void *frame, size_t size) {
    const uint16_t code[] = {word & TOOLBOX ? word | AUTO_POP : word, 0x4E75};  // the trap; rts
    invoke((Routine)code, r, frame, size);
}

OSErr trap(uint16_t word, Registers *r) {
    invoke_trap(word, r, NULL, 0);
    return r->d[0];
}

Routine routine_for(Handler *handler) {
    struct Thunk {
        uint16_t pea;
        Handler *handler;
        uint16_t jmp;
        const void *target;
    } *thunk = allocate(sizeof *thunk);
    *thunk = (struct Thunk){0x4879, handler, 0x4EF9, enter_handler};
    return (Routine)thunk;
}

static Routine *table_entry(bool toolbox, uint16_t number) {
    return toolbox ? &toolbox_traps[number % TOOLBOX_TRAPS] : &os_traps[number % OS_TRAPS];
}

void install_trap(uint16_t word, Handler *handler) { *table_entry(word & TOOLBOX, word) = routine_for(handler); }

// Bit 10 of these two traps' own word picks the Toolbox table.
static void get_trap_address(Registers *r) { r->a[0] = *table_entry(r->d[1] & 0x400, r->d[0]); }
static void set_trap_address(Registers *r) { *table_entry(r->d[1] & 0x400, r->d[0]) = r->a[0]; }

static void unimplemented(Registers *r) { r->d[0] = unimpErr; }

// Our own table uses only two kinds of entry: 0x80 for no code, and 0xFF before an offset.
static const uint8_t *expand(const uint8_t *entry, Routine *table, int size, Routine missing) {
    for (int i = 0; i < 1024; i++) {
        const bool has_code = *entry++ == 0xFF;
        if (i < size) table[i] = has_code ? (Routine)ROM + LONG_AT(entry) : missing;
        if (has_code) entry += 4;
    }
    return entry;
}

void start_traps(void) {
    static const uint16_t illegal = 0x4AFC;
    const uint8_t *os_part = expand(ROM + LONG_AT(ROM + 0x22), toolbox_traps, TOOLBOX_TRAPS, (Routine)&illegal);
    expand(os_part, os_traps, OS_TRAPS, routine_for(unimplemented));
    install_trap(0xA046, get_trap_address);
    install_trap(0xA047, set_trap_address);
    LONG_AT(0x28) = (uint32_t)trap_dispatcher;
}
