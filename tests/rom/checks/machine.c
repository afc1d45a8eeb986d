// What the patched start-up code says about the machine. Reports the processor, the FPU, the model and the RAM.
#include "internal.h"

enum { HAS_FPU = 1 << 28, MACHINE_ID = 0x12, FPU_CONFIG = 0x16, NO_FPU = 4 };

static int32_t fpu_square(int32_t number) {
    register int32_t d0 __asm__("d0") = number;
    __asm__(
        ".word 0xF200, 0x4000\n"  // fmove.l d0,fp0
        ".word 0xF200, 0x0023\n"  // fmul.x  fp0,fp0
        ".word 0xF200, 0x6000"    // fmove.l fp0,d0
        : "+d"(d0));
    return d0;
}

Result check_machine(void) {
    const ResetState *state = &reset_state;
    EXPECT(state->base_flags == 'base' && state->feature_flags == 'feat' && LONG_AT(state->decoder) == 'deco');
    EXPECT(state->boot_globals[0] == 0 && state->boot_globals[1] == MemTop && state->boot_globals[2] == 0xFFFFFFFF);

    const bool fpu = state->configuration & HAS_FPU;
    EXPECT(fpu ? fpu_square(-12) == 144 : state->machine[FPU_CONFIG] == NO_FPU);

    call((Routine)rom_size_memory, &(Registers){});
    EXPECT(LONG_AT(0x1EF8) == MemTop);
    call((Routine)rom_time_loops, &(Registers){});
    EXPECT(WORD_AT(0x0D00) == 10000);

    Registers cpu = {};
    call((Routine)rom_cpu_type, &cpu);
    report(0, cpu.d[7]);
    report(1, fpu);
    report(2, state->machine[MACHINE_ID]);
    report(3, MemTop);
    return PASSED;
}
