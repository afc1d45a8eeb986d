// Opens the sound component through its patched resources, and plays a soft tone at full volume and again at half.
#include "mixer.h"

enum { kOpen = -1, kClose = -2, kInitOutputDevice = 1, noHardware = -200 };
enum { BUILT_IN_OUTPUT = -16563, TONE_FRAMES = 3 * 4096 + 1000 };

static Routine component;

// Calls with fewer than three arguments leave out the first ones.
static int32_t ask(int16_t selector, uint32_t first, uint32_t second, uint32_t last) {
    const ComponentParameters parameters = {.what = selector, .params = {last, second, first}};
    struct {
        uint32_t storage;
        const ComponentParameters *parameters;
        int32_t result;
    } frame = {0, &parameters, -1};
    invoke(component, &(Registers){}, &frame, sizeof frame);
    return frame.result;
}

static bool play(const Sound *sound) {
    return ask(kPlaySourceBuffer, SOURCE_ID, (uint32_t)sound, PLAY_ACTIONS) == 0 && EVENTUALLY(mixer.empty_blocks > 1);
}

Result check_sound(void) {
    static const uint32_t blank[16];
    const uint32_t *description = load_resource('thng', BUILT_IN_OUTPUT, blank, sizeof blank);
    EXPECT(description[3] == 0x80000C00);
    component = (Routine)load_resource('sift', BUILT_IN_OUTPUT, blank, sizeof blank);

    EXPECT(ask(kOpen, 0, 0, 0) == 0);
    const int32_t initialised = ask(kInitOutputDevice, 0, 0, 0);
    if (initialised == noHardware) return SKIPPED;
    EXPECT(initialised == 0 && mixer.open);
    EXPECT(ask(kAddSource, 0, 0, 0) == 0 && mixer.sources == 1);

    uint32_t setting = 0;
    EXPECT(ask(kSetInfo, SOURCE_ID, 'mixr', 42) == 0);
    EXPECT(ask(kGetInfo, SOURCE_ID, 'mixr', (uint32_t)&setting) == 0 && setting == 42);

    // A triangle wave of 441 Hz, louder on the left.
    Frame *tone = allocate(TONE_FRAMES * sizeof *tone);
    for (int i = 0; i < TONE_FRAMES; i++) {
        const int level = __builtin_abs(i % 100 - 50) - 25;
        tone[i] = (Frame){level * 62, level * 34};
    }
    EXPECT(play(&(Sound){tone, TONE_FRAMES}));
    EXPECT(ask(kSetInfo, 0, 'hvol', 0x00800080) == 0);
    EXPECT(play(&(Sound){tone, TONE_FRAMES}));
    release(tone);

    EXPECT(ask(kRemoveSource, 0, 0, 0) == 0 && mixer.sources == 0);
    EXPECT(ask(kClose, 0, 0, 0) == 0 && !mixer.open);
    return PASSED;
}
