/*
 * Serves the mixer component's calls from a single queued sound and counts the requests that find
 * it used up. sound_dispatch opens the mixer and keeps the output format; component_dispatch then
 * passes each call's parameters to serve, which refuses them until the mixer is open. Playing a
 * buffer fills `rest`, and each request for source data cuts the next block from it. Both
 * dispatchers pop the arguments first, then store the result at the new stack top.
 */
#include "mixer.h"

enum {
    INSTANCE = 0x00810003,
    kGetSourceData = 4,
    DELEGATE_CALL = 0x24,
    OPEN_MIXER = 0x06140018,
    CLOSE_MIXER = 0x02180018
};
enum { paramErr = -50 };

typedef struct {
    uint32_t flags, format;
    uint16_t numChannels, sampleSize;
    uint32_t sampleRate, sampleCount;
    const Frame *buffer;
    uint32_t reserved;
} SoundComponentData;

volatile Mixer mixer;
static SoundComponentData output;
static Sound rest;

static uint32_t pop(Registers *r) { return LONG_AT((r->stack += 4) - 4); }

// The block is static, so each call overwrites the one handed out before. With 1000 frames left
// and output blocks of 400, calls yield 400, 400 and 200 frames, then NULL.
static SoundComponentData *next_block(void) {
    static SoundComponentData block;
    if (!rest.count) {
        mixer.empty_blocks++;
        return NULL;
    }
    block = output;
    block.buffer = rest.frames;
    if (rest.count < block.sampleCount) block.sampleCount = rest.count;
    rest.frames += block.sampleCount;
    rest.count -= block.sampleCount;
    return &block;
}

static int32_t serve(uint32_t instance, const ComponentParameters *call) {
    const uint32_t *params = call->params;
    if (!mixer.open || instance != INSTANCE) return paramErr;
    if (call->paramSize == 12 && params[2] != SOURCE_ID) return paramErr;

    switch (call->what) {
    case kGetSourceData: LONG_AT(params[0]) = (uint32_t)next_block(); return 0;
    case kAddSource: mixer.sources++; return 0;
    case kRemoveSource: mixer.sources--; return 0;
    case kGetInfo:
        if (params[1] != 'mixr') return paramErr;
        LONG_AT(params[0]) = mixer.setting;
        return 0;
    case kSetInfo:
        if (params[1] != 'mixr') return paramErr;
        mixer.setting = params[0];
        return 0;
    case kPlaySourceBuffer: {
        if (params[0] != PLAY_ACTIONS) return paramErr;
        // Pointer and count must change together: a next_block call from an interrupt halfway
        // could pair new frames with the old count.
        const uint16_t sr = interrupts_off();
        rest = *(const Sound *)params[1];
        mixer.empty_blocks = 0;
        restore_interrupts(sr);
        return 0;
    }
    default: return paramErr;
    }
}

// Only the mixer can be called: with its parameters on the stack, or with those of another component's call.
static void component_dispatch(Registers *r) {
    const ComponentParameters *call = (const ComponentParameters *)r->stack;
    // Skips the 4-byte header and the parameters: with a paramSize of 12, the instance lies 16
    // bytes up.
    if (r->d[0] == 0) r->stack += 4 + call->paramSize;
    const uint32_t instance = pop(r);
    if (r->d[0] == DELEGATE_CALL) call = (const ComponentParameters *)pop(r);
    LONG_AT(r->stack) = serve(instance, call);
}

static OSErr open_mixer(Registers *r) {
    const uint32_t instance_address = pop(r), flags = pop(r);
    // Popped before the checks, so that a refused call leaves the stack at the result's place too.
    output = *(const SoundComponentData *)pop(r);
    if (flags || output.format != 'twos' || output.numChannels != 2) return paramErr;
    LONG_AT(instance_address) = INSTANCE;
    mixer.open = true;
    return 0;
}

static OSErr close_mixer(Registers *r) {
    if (pop(r) != INSTANCE) return paramErr;
    mixer.open = false;
    return 0;
}

static void sound_dispatch(Registers *r) {
    if (r->d[0] != OPEN_MIXER && r->d[0] != CLOSE_MIXER) __builtin_trap();
    const OSErr result = r->d[0] == OPEN_MIXER ? open_mixer(r) : close_mixer(r);
    WORD_AT(r->stack) = result;
}

static void install_mixer(void) {
    install_trap(0xA800, sound_dispatch);
    install_trap(0xA82A, component_dispatch);
}
AT_STARTUP(install_mixer);
