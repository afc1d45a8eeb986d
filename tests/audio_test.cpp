/*
 * Exercises the sound output component through AudioDispatch, with the Mac's side played by host
 * routines. They are hooked to the allocation trap and to fixed offsets in the block that the
 * driver allocates on opening, so a test must open the component before it can hook the mixer.
 * Sound takes a longer path: the player raises the audio interrupt, AudioInterrupt asks the mixer
 * for a block, and the samples end up in a recording that the tests compare byte by byte. The last
 * test covers the sound input driver, which refuses to record.
 */
#include "audio.h"

#include <gmock/gmock.h>

#include <csignal>
#include <deque>

#include "emul_op.h"
#include "interrupts.h"
#include "prefs.h"
#include "support/noise.h"
#include "support/pseudo_terminal.h"
#include "support/sound_recording.h"
#include "support/test_mac.h"

namespace {

using namespace std::string_literals;

// The values count up from the first, so CLOSE is -2 and OPEN is -1. In the next list PLAY comes
// to 0x108.
enum : int16_t { VERSION = -4, CAN_DO, CLOSE, OPEN, INIT_OUTPUT = 1 };
enum : int16_t { ADD_SOURCE = 0x101, REMOVE_SOURCE, GET_INFO, SET_INFO, START, STOP, PAUSE, PLAY };

constexpr int32_t BAD_INSTANCE = 0x80008001, BAD_SELECTOR = 0x80008002;
constexpr uint32_t MIXER = 0x00810007, SOURCE = 0x1234;
constexpr size_t BLOCK = SoundRecording::BUFFER_SIZE;

class Audio : public testing::Test {
protected:
    struct Block {
        uint32_t frames, buffer;
    };

    Audio() {
        // Remembers the block that the driver allocates, since the mixer routines are found at
        // offsets from it. It must be hooked up before any OPEN.
        mac.routines[trap::NewPtrSysClear] = [this](M68kRegisters &r) { r.a[0] = data = mac.allocate(r.d[0]); };
        AudioInit();
    }
    ~Audio() { AudioExit(); }

    // The arguments in the order of the call, as Mac code pushes them.
    int32_t call(int16_t selector, std::vector<uint32_t> arguments = {}) {
        mac_wput(params + 2, selector);
        // Pascal order: the first argument is pushed first and so lies highest. For GET_INFO the
        // info pointer is at offset 4, the selector at 8 and the source at 12, which fills the 16
        // bytes of params.
        for (size_t i = 0; i < arguments.size(); i++) mac_lput(params + 4 + 4 * i, arguments.rbegin()[i]);
        return AudioDispatch(params, 0);
    }
    int32_t set(const char (&selector)[5], uint32_t value) { return call(SET_INFO, {SOURCE, fourcc(selector), value}); }
    int32_t get(const char (&selector)[5]) {
        // The dots show how much an answer writes: "\0\2.." is a 2-byte answer that left the rest
        // alone.
        mac_blkfill(info, '.', 6);
        return call(GET_INFO, {SOURCE, fourcc(selector), info});
    }

    void open_with_mixer() {
        ASSERT_EQ(call(OPEN), 0);
        mac.routines[data + 14] = [](M68kRegisters &r) { mac_lput(r.a[0], MIXER); };
        // The description is allocated once, when the routine is created, and reused for each
        // block. A null pointer tells the driver that there is nothing to play. Otherwise the
        // number of frames is at offset 16 and the buffer at 20.
        mac.routines[data + 126] = [this, description = mac.allocate(28)](M68kRegisters &r) {
            EXPECT_EQ(r.a[1], MIXER);
            mac_lput(r.a[0], blocks.empty() ? 0 : description);
            if (blocks.empty()) return;
            mac_lput(description + 16, blocks.front().frames);
            mac_lput(description + 20, blocks.front().buffer);
            blocks.pop_front();
        };
        ASSERT_EQ(call(INIT_OUTPUT), 0);
    }

    static bool interrupt_comes() {
        // Clears the flag first, so that an interrupt from earlier does not count.
        ClearInterruptFlag(IRQSRC_AUDIO);
        return eventually([] { return InterruptFlags & IRQSRC_AUDIO; });
    }

    // Serves interrupts until that much has been played. Each is served twice, as by a Mac that has fallen behind.
    std::string play(size_t size) {
        eventually([&] {
            // The exchange takes and clears the flags in one step, so an interrupt raised in the
            // meantime is kept for the next round.
            if (InterruptFlags.exchange(0) & IRQSRC_AUDIO) AudioInterrupt(), AudioInterrupt();
            return recording.sound().size() >= size;
        });
        return recording.sound();
    }

    TestMac mac;
    SoundRecording recording{mac.scratch};
    const uint32_t params = mac.allocate(16), info = mac.allocate(6);
    uint32_t data = 0;
    std::deque<Block> blocks;
};

TEST_F(Audio, DescribesTheOutput) {
    EXPECT_EQ(call(VERSION), 0x00010003);
    // OPEN is -1, and the mask passes it as the 16-bit value 0xFFFF instead of a sign-extended
    // long.
    EXPECT_EQ(call(CAN_DO, {OPEN & 0xFFFF}), 0);
    EXPECT_EQ(call(0x0109), BAD_SELECTOR);

    const struct {
        char selector[5];
        std::string answer;
    } cases[] = {
        {"chan", "\0\2.."s},   {"ssiz", "\0\x10.."s}, {"srat", "\xAC\x44\0\0"s}, {"hdst", "\0\x0D.."s},
        {"hstp", "\0\x0D.."s}, {"hwbs", "\0\0.."s},   {"hmut", "\0\0.."s},       {"smut", "\0\0.."s},
        {"pmut", "\0\0.."s},   {"hvol", "\1\0\1\0"s}, {"svol", "\1\0\1\0"s},     {"pvol", "\1\0\1\0"s},
    };
    for (const auto &[selector, answer] : cases) {
        EXPECT_EQ(get(selector), 0) << selector;
        EXPECT_EQ(mac.bytes(info, 4), answer) << selector;
    }
}

TEST_F(Audio, ListsItsFormatsInHandles) {
    const uint32_t handle = mac.allocate(4);
    uint32_t size = 0;
    // Stands in for the allocation of a handle. It records the requested size, so the comparison
    // below covers the list exactly, with no byte missing or left over.
    mac.routines[0xA122] = [&](M68kRegisters &r) { mac_lput(r.a[0] = handle, mac.allocate(size = r.d[0])); };
    const struct {
        char selector[5];
        std::string entries;
    } cases[] = {{"srav", "\xAC\x44\0\0"s}, {"ssav", "\0\x10"s}, {"chav", "\0\2"s}};
    for (const auto &[selector, entries] : cases) {
        EXPECT_EQ(get(selector), 0);
        EXPECT_EQ(mac_wget(info), 1);
        EXPECT_EQ(mac_lget(info + 2), handle);
        EXPECT_EQ(mac.bytes(mac_lget(handle), size), entries) << selector;
    }

    // No memory for the handle: the error must reach the caller.
    mac.routines[0xA122] = [](M68kRegisters &r) { r.a[0] = 0; };
    EXPECT_EQ(get("srav"), -108);
}

TEST_F(Audio, IsAskedForSoundWhileMacOSStartsUp) {
    open_with_mixer();
    SetInterruptFlag(IRQSRC_AUDIO);
    M68kRegisters r{};
    EmulOp(EOP_INTERRUPT, &r);
    EXPECT_EQ(mac.calls_of(data + 126).size(), 1);
}

TEST_F(Audio, KeepsToItsOneFormat) {
    open_with_mixer();
    // The refused channel count 0x10002 has the right low word, so it shows that the whole long is
    // compared.
    const struct {
        char selector[5];
        uint32_t good, bad;
        int32_t refusal;
    } cases[] = {{"chan", 2, 0x10002, -205}, {"srat", 0xAC440000, 0x56220000, -225}, {"ssiz", 16, 8, -226}};
    for (const auto &[selector, good, bad, refusal] : cases) {
        EXPECT_EQ(set(selector, good), 0) << selector;
        EXPECT_EQ(set(selector, bad), refusal) << selector;
        call(ADD_SOURCE);
        // While a source is playing even the good value is refused. The source is removed again
        // for the next case.
        EXPECT_EQ(set(selector, good), -227) << selector;
        call(REMOVE_SOURCE);
    }
}

TEST_F(Audio, OpensOneMixerAndClosesItWithTheLastInstance) {
    open_with_mixer();
    EXPECT_EQ(call(OPEN), 0);
    EXPECT_EQ(call(INIT_OUTPUT), 0);
    ASSERT_EQ(mac.calls_of(data + 14).size(), 1);
    // The format handed to the mixer: signed 16-bit samples, 2 channels, 44100 Hz (0xAC44) and
    // 4096 (0x1000) frames per block.
    EXPECT_EQ(mac.bytes(mac.calls_of(data + 14)[0].a[1], 28),
              "\0\0\0\0twos\0\2\0\x10\xAC\x44\0\0\0\0\x10\0\0\0\0\0\0\0\0\0"s);

    call(CLOSE);
    EXPECT_THAT(mac.calls_of(data + 36), testing::IsEmpty());
    // An interrupt that arrives while the mixer is being closed must not ask it for sound.
    mac.routines[data + 36] = [](M68kRegisters &) { AudioInterrupt(); };
    call(CLOSE);
    EXPECT_THAT(mac.calls_of(data + 126), testing::IsEmpty());
    ASSERT_EQ(mac.calls_of(data + 36).size(), 1);
    EXPECT_EQ(mac.calls_of(data + 36)[0].a[0], MIXER);

    // A mixer that fails to open does not bring the closed one back.
    mac.routines[data + 14] = [](M68kRegisters &r) { r.d[0] = -108; };
    call(OPEN);
    EXPECT_EQ(call(INIT_OUTPUT), -108);
    // With no mixer to pass it to, an unknown selector is refused.
    EXPECT_EQ(get("othr"), BAD_SELECTOR);
}

TEST_F(Audio, PassesTheRestToTheMixer) {
    open_with_mixer();
    const uint32_t other = fourcc("othr");
    const struct {
        int16_t selector;
        std::vector<uint32_t> arguments;
        uint32_t routine, d0;
        std::vector<uint32_t> address_registers;
    } cases[] = {
        {ADD_SOURCE, {}, 0, 0, {MIXER, params}},
        {STOP, {}, 0, 0, {MIXER, params}},
        {PAUSE, {}, 0, 0, {MIXER, params}},
        {REMOVE_SOURCE, {}, 0, 0, {MIXER, params}},
        {GET_INFO, {SOURCE, other, info}, 54, other, {info, SOURCE, MIXER}},
        {SET_INFO, {SOURCE, other, 77}, 78, other, {77, SOURCE, MIXER}},
        {PLAY, {SOURCE, 0x5000, 3}, 102, 3, {0x5000, SOURCE, MIXER}},
    };
    for (const auto &c : cases) {
        mac.routines[data + c.routine] = [&](M68kRegisters &r) {
            EXPECT_EQ(r.d[0], c.d0);
            EXPECT_EQ(std::vector(r.a, r.a + c.address_registers.size()), c.address_registers);
            // Gives each case a result of its own, so the check shows that the mixer's answer
            // comes back unchanged.
            r.d[0] = -c.selector;
        };
        EXPECT_EQ(call(c.selector, c.arguments), -c.selector);
    }
    mac.calls.clear();
    // START is answered without calling the mixer.
    EXPECT_EQ(call(START), 0);
    EXPECT_THAT(mac.calls, testing::IsEmpty());
}

TEST_F(Audio, ForgetsTheOldMacAtAReset) {
    open_with_mixer();
    call(ADD_SOURCE);
    AudioReset();
    // Drops the calls made so far, so that the check for silence covers what happens after the
    // reset.
    mac.calls.clear();
    AudioInterrupt();
    get("hwbs");
    EXPECT_EQ(mac_wget(info), 0);
    for (const int16_t selector : {INIT_OUTPUT + 0, STOP + 0, PLAY + 0}) EXPECT_EQ(call(selector), BAD_INSTANCE);
    EXPECT_THAT(mac.calls, testing::IsEmpty());

    const uint32_t old_data = data;
    open_with_mixer();
    EXPECT_NE(data, old_data);
    // A single CLOSE is enough to close the mixer, which shows that the count of instances began
    // again from zero.
    call(CLOSE);
    EXPECT_EQ(mac.calls_of(data + 36).size(), 1);
}

TEST_F(Audio, StillPlaysAfterAFailedOpenAndAStrayRemove) {
    const auto allocate = std::exchange(mac.routines[trap::NewPtrSysClear], [](M68kRegisters &r) { r.a[0] = 0; });
    EXPECT_EQ(call(OPEN), -108);
    call(CLOSE);
    mac.routines[trap::NewPtrSysClear] = allocate;

    open_with_mixer();
    // There is no source to remove. If the count went down to -1, the next ADD_SOURCE would bring
    // it to 0 and no interrupt would come.
    call(REMOVE_SOURCE);
    call(ADD_SOURCE);
    EXPECT_TRUE(interrupt_comes());
}

TEST_F(Audio, StillPlaysAfterARestartFromInsideTheMixer) {
    struct Crash {};
    open_with_mixer();
    // The exception leaves AudioInterrupt halfway through, as a restart of the Mac does. The reset
    // has to clear whatever that call left behind.
    mac.routines[data + 126] = [](M68kRegisters &) { throw Crash(); };
    EXPECT_THROW(AudioInterrupt(), Crash);
    AudioReset();

    const std::string samples = noise(BLOCK, 1);
    blocks = {{4096, mac.place(samples)}};
    open_with_mixer();
    call(ADD_SOURCE);
    EXPECT_TRUE(play(BLOCK) == samples);
}

TEST_F(Audio, PlaysEachGoodBlockOnceAndInOrder) {
    const std::string full = noise(BLOCK, 1), brief = noise(4000, 2), overlong = noise(2 * BLOCK, 3);
    // The last 100 bytes of RAM are filled with a value other than silence, so they would show up
    // in the recording. The block placed there runs past the end of RAM.
    mac_blkfill(RAMSize - 100, 0x55, 100);
    blocks = {{4096, mac.place(full)},
              {4096, TestMac::UNMAPPED},
              {1000, mac.place(brief)},
              {4096, RAMSize - 100},
              {0x40000001, mac.place(overlong)}};
    open_with_mixer();
    call(ADD_SOURCE);
    // A frame is 4 bytes, so the 1000 frames of the brief block are 4000 bytes, filled up with
    // silence. The two unreadable blocks leave no gap. The frame count 0x40000001 would wrap to 4
    // bytes in 32 bits, but is cut to one block.
    EXPECT_TRUE(play(3 * BLOCK) == full + brief + std::string(BLOCK - 4000, 0) + overlong.substr(0, BLOCK));
}

TEST_F(Audio, ScalesAndClipsByTheMeanOfBothVolumes) {
    // Volumes of 0x100 and 0 have the mean 0x80, which is half, so 0x6002 becomes 0x3001 and
    // 0xA000 becomes 0xD000. A volume of 0x200 doubles the samples, and both are clipped, to
    // 0x7FFF and 0x8000.
    const struct {
        uint32_t volume, read_back;
        std::string frame;
    } cases[] = {
        {0x01000000, 0x00800080, "\x30\x01\xD0\x00"s},
        {0x02000200, 0x02000200, "\x7F\xFF\x80\x00"s},
    };
    open_with_mixer();
    call(ADD_SOURCE);
    size_t played = 0;
    for (const auto &[volume, read_back, frame] : cases) {
        set("hvol", volume);
        get("hvol");
        EXPECT_EQ(mac_lget(info), read_back);
        blocks = {{1, mac.place("\x60\x02\xA0\x00"s)}};
        // Even a single frame takes up a whole block of the recording, so the second case starts
        // at BLOCK.
        EXPECT_EQ(play(played + BLOCK).substr(played, 4), frame);
        played += BLOCK;
    }
}

TEST_F(Audio, RunsOnInSilenceWithoutAPlayer) {
    for (const bool nosound : {true, false}) {
        // The fixture has already started the audio, so it is shut down before being started again
        // under other settings.
        AudioExit();
        PrefsReplaceBool("nosound", nosound);
        setenv("SDL_AUDIODRIVER", "alsa", true);
        setenv("AUDIODEV", "absent", true);
        testing::internal::CaptureStderr();
        EXPECT_EQ(output_of(AudioInit), nosound ? "" : "FATAL: Cannot initialize BSoundPlayer\n");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

        EXPECT_EQ(call(OPEN), 0);
        EXPECT_EQ(call(INIT_OUTPUT), -200);
        set("hvol", 0);
        get("hvol");
        // Setting the volume has no effect without a player, and it still reads as full on both
        // sides.
        EXPECT_EQ(mac_lget(info), 0x01000100);
        AudioInterrupt();
        EXPECT_EQ(call(CLOSE), 0);
    }
}

TEST_F(Audio, LeavesSignalsAlone) {
    AudioExit();
    for (const int signal : {SIGINT, SIGTERM}) std::signal(signal, SIG_DFL);
    AudioInit();
    // std::signal returns the handler it replaces. The default here means that AudioInit installed
    // none of its own.
    for (const int signal : {SIGINT, SIGTERM}) EXPECT_EQ(std::signal(signal, SIG_DFL), SIG_DFL);
}

TEST(SoundInput, RecordsNothing) {
    TestMac mac;
    const uint32_t pb = mac.allocate(50);
    const struct {
        uint16_t opcode, code;
        int32_t result;
    } cases[] = {{EOP_SOUNDIN_OPEN, 0, 0},       {EOP_SOUNDIN_PRIME, 0, -50},   {EOP_SOUNDIN_CONTROL, 1, 0},
                 {EOP_SOUNDIN_CONTROL, 2, -231}, {EOP_SOUNDIN_STATUS, 1, -231}, {EOP_SOUNDIN_CLOSE, 0, 0}};
    for (const auto &[opcode, code, result] : cases) {
        mac_wput(pb + csCode, code);
        // Starts with 99 in D0, which is none of the expected results, so an opcode that sets no
        // result is noticed.
        M68kRegisters r{.d = {99}, .a = {pb}};
        EmulOp(opcode, &r);
        EXPECT_EQ(int32_t(r.d[0]), result) << opcode;
    }
}

}  // namespace
