// The sound output component. It describes the host's format and leaves all mixing to the Sound Manager's own mixer.
#include "audio.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "cpu_emulation.h"
#include "m68k_code.h"
#include "mac_memory.h"
#include "macos_defs.h"
#include "macos_util.h"
#include "main.h"

namespace {

// Answers the Component Manager's calls to a sound output component and hands the host blocks of
// mixed sound. AudioDispatch routes each call by its selector: format and volume are settled here,
// while work on sources goes to the mixer through short 68k routines in a block of Mac memory. The
// first open makes that block, the call for the output device then opens the mixer, and
// audio_fetch_block draws samples from it. All of them share the format, the mixer instance and
// the source count in AudioStatus.
constexpr int32_t noHardware = -200;
constexpr int32_t badChannel = -205;
constexpr int32_t siInvalidSampleRate = -225;
constexpr int32_t siInvalidSampleSize = -226;
constexpr int32_t siDeviceBusyErr = -227;
constexpr OSErr siUnknownInfoType = -231;
// Too large for int32_t, so it wraps to a negative number, -2147450879, with the same 32 bits.
constexpr int32_t badComponentInstance = 0x80008001;
constexpr int32_t badComponentSelector = 0x80008002;

constexpr int32_t COMPONENT_VERSION = 0x00010003;
constexpr uint32_t VOLUME_STEPS = 13;

// The negative selectors are requests that the Component Manager can make of any component. The
// others belong to sound components.
enum Selector : int16_t {
    kComponentRegisterSelect = -5,
    kComponentVersionSelect = -4,
    kComponentCanDoSelect = -3,
    kComponentCloseSelect = -2,
    kComponentOpenSelect = -1,
    kSoundComponentInitOutputDeviceSelect = 1,
    kSoundComponentAddSourceSelect = 0x0101,
    kSoundComponentRemoveSourceSelect = 0x0102,
    kSoundComponentGetInfoSelect = 0x0103,
    kSoundComponentSetInfoSelect = 0x0104,
    kSoundComponentStartSourceSelect = 0x0105,
    kSoundComponentStopSourceSelect = 0x0106,
    kSoundComponentPauseSourceSelect = 0x0107,
    kSoundComponentPlaySourceBufferSelect = 0x0108,
};

// Component parameters. The last argument of the call comes first.
constexpr uint32_t cpWhat = 2, cpParams = 4;

// Sound component data: describes a format, and a block of samples in it.
constexpr uint32_t scdFlags = 0, scdFormat = 4, scdNumChannels = 8, scdSampleSize = 10, scdSampleRate = 12,
                   scdSampleCount = 16, scdBuffer = 20, scdReserved = 24;

// Sound information list
constexpr uint32_t silCount = 0, silInfoHandle = 2;

// The component's data block: seven routines that turn registers into stack arguments, then its variables.
enum DataBlock : uint32_t {
    // Byte offsets. Each routine starts where the one before it ends: DELEGATE_CALL has 7 words,
    // so OPEN_MIXER is at 14, and its 11 words put CLOSE_MIXER at 36. A word added to a routine
    // moves every later offset.
    DELEGATE_CALL = 0,
    OPEN_MIXER = 14,
    CLOSE_MIXER = 36,
    GET_INFO = 54,
    SET_INFO = 78,
    PLAY_SOURCE_BUFFER = 102,
    FETCH_BLOCK = 126,
    // 28 bytes, up to the end of the 4-byte field at scdReserved.
    OUTPUT_DESCRIPTION = 146,
    MIXER_INSTANCE = 174,
    MIXED_BLOCK = 178,
    DATA_BLOCK_SIZE = 182,
};

// All seven routines follow the Pascal convention: they make room for the result, push the
// arguments and call the trap, which removes the arguments. The result is then popped into D0,
// where run() looks for it.
constexpr Words delegate_call_code = {
    0x598F,  // subq.l  #4,sp
    0x2F09,  // move.l  a1,-(sp)    the call's parameters
    0x2F08,  // move.l  a0,-(sp)    mixer
    0x7024,  // moveq   #$24,d0     DelegateComponentCall
    0xA82A,  // _ComponentDispatch
    0x201F,  // move.l  (sp)+,d0
    RTS,
};

// The result here is a 16-bit OSErr, hence 2 bytes of room instead of 4. Extending its sign keeps
// errors negative in the 32-bit D0: 0xFF38 becomes 0xFFFFFF38, still -200.
constexpr Words open_mixer_code = {
    0x558F,                  // subq.l  #2,sp
    0x2F09,                  // move.l  a1,-(sp)    output description
    0x2F00,                  // move.l  d0,-(sp)    flags
    0x2F08,                  // move.l  a0,-(sp)    where the instance goes
    0x203C, 0x0614, 0x0018,  // move.l  #$06140018,d0
    0xA800,                  // _SoundDispatch
    0x301F,                  // move.w  (sp)+,d0
    0x48C0,                  // ext.l   d0
    RTS,
};

constexpr Words close_mixer_code = {
    0x558F,                  // subq.l  #2,sp
    0x2F08,                  // move.l  a0,-(sp)    mixer
    0x203C, 0x0218, 0x0018,  // move.l  #$02180018,d0
    0xA800,                  // _SoundDispatch
    0x301F,                  // move.w  (sp)+,d0
    0x48C0,                  // ext.l   d0
    RTS,
};

// The two information calls differ only in their selector. The 12 in the high word is the size of
// the arguments in bytes: source, information selector and pointer, 4 each.
template <Selector selector>
constexpr Words info_code = {
    0x598F,                    // subq.l  #4,sp
    0x2F0A,                    // move.l  a2,-(sp)    mixer
    0x2F09,                    // move.l  a1,-(sp)    source
    0x2F00,                    // move.l  d0,-(sp)    information selector
    0x2F08,                    // move.l  a0,-(sp)    pointer or value
    0x2F3C, 0x000C, selector,  // move.l  #12<<16|selector,-(sp)
    0x7000,                    // moveq   #0,d0
    0xA82A,                    // _ComponentDispatch
    0x201F,                    // move.l  (sp)+,d0
    RTS,
};

constexpr Words play_source_buffer_code = {
    0x598F,                  // subq.l  #4,sp
    0x2F0A,                  // move.l  a2,-(sp)    mixer
    0x2F09,                  // move.l  a1,-(sp)    source
    0x2F08,                  // move.l  a0,-(sp)    sound parameter block
    0x2F00,                  // move.l  d0,-(sp)    actions
    0x2F3C, 0x000C, 0x0108,  // move.l  #$000C0108,-(sp)
    0x7000,                  // moveq   #0,d0
    0xA82A,                  // _ComponentDispatch
    0x201F,                  // move.l  (sp)+,d0
    RTS,
};

// Only one argument, an address, so the size in the high word is 4.
constexpr Words fetch_block_code = {
    0x598F,                  // subq.l  #4,sp
    0x2F09,                  // move.l  a1,-(sp)    mixer
    0x2F08,                  // move.l  a0,-(sp)    where the description's address goes
    0x2F3C, 0x0004, 0x0004,  // move.l  #$00040004,-(sp)
    0x7000,                  // moveq   #0,d0
    0xA82A,                  // _ComponentDispatch
    0x201F,                  // move.l  (sp)+,d0
    RTS,
};

// A routine's code, with the member of the data block that must begin right after it.
struct Routine {
    Words code;
    DataBlock followed_by;
};

constexpr Routine routines[] = {
    {delegate_call_code, OPEN_MIXER},
    {open_mixer_code, CLOSE_MIXER},
    {close_mixer_code, GET_INFO},
    {info_code<kSoundComponentGetInfoSelect>, SET_INFO},
    {info_code<kSoundComponentSetInfoSelect>, PLAY_SOURCE_BUFFER},
    {play_source_buffer_code, FETCH_BLOCK},
    {fetch_block_code, OUTPUT_DESCRIPTION},
};

uint32_t audio_data;  // the data block, 0 until the first open
int32_t open_count;

// Lays the routines end to end and checks after each that the next free byte is where DataBlock
// says. After the first, position must be audio_data + 14. With a wrong offset, run() would start
// in the middle of an instruction sequence.
void write_routines() {
    uint32_t position = audio_data;
    for (const auto &[code, followed_by] : routines) {
        position = mac_put_words(position, code);
        if (position == audio_data + followed_by) continue;
        std::printf("FATAL: audio component data block initialization error\n");
        QuitEmulator();
    }
}

// Starts the routine at its offset in the data block with the given registers, and returns the D0
// that it leaves. Before the first open there is no code to run, so the call is refused.
int32_t run(DataBlock routine, M68kRegisters r) {
    if (!audio_data) return badComponentInstance;
    Execute68k(audio_data + routine, &r);
    return r.d[0];
}

int32_t delegate(uint32_t params) { return run(DELEGATE_CALL, {.a = {AudioStatus.mixer_instance, params}}); }

// The registers are those that info_code pushes: D0 the selector, A0 the pointer or value, A1 the
// source, A2 the mixer. Until a mixer is open, a selector that this component does not answer
// itself counts as unsupported.
int32_t delegate_info(DataBlock routine, uint32_t info, uint32_t selector, uint32_t source) {
    if (!AudioStatus.mixer_instance) return badComponentSelector;
    return run(routine, {.d = {selector}, .a = {info, source, AudioStatus.mixer_instance}});
}

// The data block is made once and kept for later opens, until AudioReset forgets it. If memory
// runs out, open_count stays as it was.
int32_t open_component() {
    if (!audio_data) {
        audio_data = NewPtrSysClear(DATA_BLOCK_SIZE);
        if (!audio_data) return memFullErr;
        write_routines();
    }
    // Only the step from 0 to 1 enters the stream; further opens just count.
    if (open_count++ == 0) audio_enter_stream();
    return noErr;
}

int32_t close_component() {
    // The Component Manager also closes an instance whose open has failed.
    if (open_count == 0 || --open_count > 0) return noErr;
    // Forgotten first: an interrupt must not ask a mixer that is half closed for a block.
    if (const uint32_t mixer = std::exchange(AudioStatus.mixer_instance, 0)) return run(CLOSE_MIXER, {.a = {mixer}});
    AudioStatus.active_sources = 0;
    audio_exit_stream();
    return noErr;
}

void describe_output(uint32_t description) {
    mac_lput(description + scdFlags, 0);
    // "twos" is signed, with silence at 0, and "raw " is unsigned, with silence at 0x80 in 8 bits.
    mac_lput(description + scdFormat, AudioStatus.sample_bits == 16 ? fourcc("twos") : fourcc("raw "));
    mac_wput(description + scdNumChannels, AudioStatus.channel_count);
    mac_wput(description + scdSampleSize, AudioStatus.sample_bits);
    // The field is 16.16 fixed point, in which 44100 Hz is 0xAC440000. The rate is stored without
    // conversion.
    mac_lput(description + scdSampleRate, AudioStatus.rate);
    mac_lput(description + scdSampleCount, audio_frames_per_block);
    mac_lput(description + scdBuffer, 0);
    mac_lput(description + scdReserved, 0);
}

// Opens the mixer with a description of the host's format. Both the description and the slot for
// the new instance lie in the data block, because the 68k side needs Mac addresses for them. It
// therefore has to follow a successful open.
int32_t init_output_device() {
    if (!audio_open) return noHardware;
    if (!audio_data) return badComponentInstance;
    // A repeated call keeps the mixer that is already open; a second one would overwrite the only
    // record of the first.
    if (AudioStatus.mixer_instance) return noErr;

    describe_output(audio_data + OUTPUT_DESCRIPTION);
    // audio_fetch_block takes 0 here to mean that there is no block.
    mac_lput(audio_data + MIXED_BLOCK, 0);
    // A failed open stores nothing, and must not leave us with the instance that we closed earlier.
    mac_lput(audio_data + MIXER_INSTANCE, 0);
    const int32_t result = run(OPEN_MIXER, {.a = {audio_data + MIXER_INSTANCE, audio_data + OUTPUT_DESCRIPTION}});
    // Read whatever the result was: after a failure the slot still holds 0, which stands for no
    // mixer.
    AudioStatus.mixer_instance = mac_lget(audio_data + MIXER_INSTANCE);
    return result;
}

template <typename Value>
int32_t answer(uint32_t info, Value value) {
    // The width must be exactly what the caller made room for. Four bytes for a 16-bit answer
    // would run over what follows it.
    static_assert(sizeof value == 2 || sizeof value == 4);
    (sizeof value == 2 ? mac_wput : mac_lput)(info, value);
    return noErr;
}

// Stores a count and a handle to the packed entries. Two 16-bit entries, 8 and 16, give a count of
// 2 and a handle to the 4 bytes 00 08 00 10.
template <typename Entry>
int32_t answer_list(uint32_t info, const std::vector<Entry> &entries) {
    // NewHandle takes the size in D0 and returns the handle in A0, 0 if memory is short. Nothing
    // has been written to the caller's list by then.
    const uint32_t handle = call_trap(trap::NewHandle, {.d = {uint32_t(entries.size() * sizeof(Entry))}}).a[0];
    if (!handle) return memFullErr;

    mac_wput(info + silCount, entries.size());
    mac_lput(info + silInfoHandle, handle);
    for (size_t i = 0; i < entries.size(); i++) answer(mac_lget(handle) + i * sizeof(Entry), entries[i]);
    return noErr;
}

// The order of the tests matters. While a source is active even the current value is refused as
// busy. Otherwise the current value succeeds without touching the host, and a new one must be
// among those offered before set is called. A value that is not offered and a set that fails give
// the same refusal.
template <typename Entry>
int32_t change_format(uint32_t value, uint32_t current, const std::vector<Entry> &offered, bool (*set)(uint32_t),
                      int32_t refusal) {
    if (AudioStatus.active_sources) return siDeviceBusyErr;
    if (value == current) return noErr;
    return std::ranges::count(offered, value) && set(value) ? noErr : refusal;
}

}  // namespace

int32_t AudioDispatch(uint32_t params, uint32_t /*globals*/) {
    // Counts from the end of the call. For a get-information call, 0 is the pointer at params + 4,
    // 1 the selector at params + 8, and 2 the source at params + 12.
    const auto argument = [&](int from_last) { return mac_lget(params + cpParams + 4 * from_last); };

    // The cast restores the sign: an open request is stored as 0xFFFF and has to match -1.
    switch (int16_t(mac_wget(params + cpWhat))) {
    case kComponentOpenSelect: return open_component();
    case kComponentCloseSelect: return close_component();
    case kComponentCanDoSelect: return false;
    case kComponentVersionSelect: return COMPONENT_VERSION;
    case kComponentRegisterSelect: return noErr;
    case kSoundComponentInitOutputDeviceSelect: return init_output_device();
    // The count decides whether change_format reports a busy device and what "hwbs" answers.
    case kSoundComponentAddSourceSelect: AudioStatus.active_sources++; return delegate(params);
    case kSoundComponentRemoveSourceSelect:
        if (AudioStatus.active_sources > 0) AudioStatus.active_sources--;
        return delegate(params);
    case kSoundComponentGetInfoSelect: return AudioGetInfo(argument(0), argument(1), argument(2));
    case kSoundComponentSetInfoSelect: return AudioSetInfo(argument(0), argument(1), argument(2));
    // Answered without the mixer, unlike stop and pause, which are passed on.
    case kSoundComponentStartSourceSelect: return noErr;
    case kSoundComponentStopSourceSelect:
    case kSoundComponentPauseSourceSelect: return delegate(params);
    case kSoundComponentPlaySourceBufferSelect:
        // The arguments from last to first are the actions, the parameter block and the source,
        // which play_source_buffer_code expects in D0, A0 and A1.
        return run(PLAY_SOURCE_BUFFER,
                   {.d = {argument(0)}, .a = {argument(1), argument(2), AudioStatus.mixer_instance}});
    default: return badComponentSelector;
    }
}

// Here info is the address that the answer goes to. The selectors with "av" in them return lists,
// the other listed ones a 2-byte or 4-byte value. Any selector not listed is the mixer's to
// answer.
int32_t AudioGetInfo(uint32_t info, uint32_t selector, uint32_t source) {
    switch (selector) {
    case fourcc("chan"): return answer<uint16_t>(info, AudioStatus.channel_count);
    case fourcc("chav"): return answer_list(info, audio_channel_counts);
    case fourcc("srat"): return answer<uint32_t>(info, AudioStatus.rate);
    case fourcc("srav"): return answer_list(info, audio_sample_rates);
    case fourcc("ssiz"): return answer<uint16_t>(info, AudioStatus.sample_bits);
    case fourcc("ssav"): return answer_list(info, audio_sample_sizes);
    case fourcc("hwbs"): return answer<uint16_t>(info, AudioStatus.active_sources != 0);
    case fourcc("hmut"): return answer<uint16_t>(info, audio_get_main_mute());
    case fourcc("hvol"): return answer<uint32_t>(info, audio_get_main_volume());
    case fourcc("smut"): return answer<uint16_t>(info, audio_get_speaker_mute());
    case fourcc("svol"): return answer<uint32_t>(info, audio_get_speaker_volume());
    // Constant, since AudioSetInfo accepts "pmut" and "pvol" without storing them.
    case fourcc("pmut"): return answer<uint16_t>(info, false);
    case fourcc("pvol"): return answer<uint32_t>(info, FULL_VOLUME);
    case fourcc("hdst"):
    case fourcc("hstp"): return answer<uint16_t>(info, VOLUME_STEPS);
    default: return delegate_info(GET_INFO, info, selector, source);
    }
}

// For the selectors listed, value is the setting itself, not an address as in AudioGetInfo. Format
// changes can be refused, while volume and mute changes always report success.
int32_t AudioSetInfo(uint32_t value, uint32_t selector, uint32_t source) {
    switch (selector) {
    case fourcc("chan"):
        return change_format(value, AudioStatus.channel_count, audio_channel_counts, audio_set_channels, badChannel);
    case fourcc("srat"):
        return change_format(value, AudioStatus.rate, audio_sample_rates, audio_set_sample_rate, siInvalidSampleRate);
    case fourcc("ssiz"):
        return change_format(value, AudioStatus.sample_bits, audio_sample_sizes, audio_set_sample_size,
                             siInvalidSampleSize);
    case fourcc("hmut"): audio_set_main_mute(value); return noErr;
    case fourcc("hvol"): audio_set_main_volume(value); return noErr;
    case fourcc("smut"): audio_set_speaker_mute(value); return noErr;
    case fourcc("svol"): audio_set_speaker_volume(value); return noErr;
    case fourcc("pmut"):
    case fourcc("pvol"): return noErr;
    default: return delegate_info(SET_INFO, value, selector, source);
    }
}

// Only forgets: nothing is freed or closed in Mac memory, and no 68k code runs. The next open
// allocates and writes a new data block.
void AudioReset() {
    audio_data = 0;
    open_count = 0;
    AudioStatus.mixer_instance = 0;
    AudioStatus.active_sources = 0;
}

// Has the mixer produce its next block and returns a copy of the samples. The result is empty
// before the first open, when there is no mixer or no block, and when the samples are not in
// readable Mac memory. It runs 68k code, so the caller must be where that is allowed.
std::vector<uint8_t> audio_fetch_block() {
    if (!audio_data) return {};
    const uint32_t mixed_block = audio_data + MIXED_BLOCK;
    // The mixer stores the address of a description at mixed_block. Without a mixer the slot is
    // cleared, so that an address from an earlier fetch is not used again.
    if (AudioStatus.mixer_instance)
        run(FETCH_BLOCK, {.a = {mixed_block, AudioStatus.mixer_instance}});
    else
        mac_lput(mixed_block, 0);

    const uint32_t description = mac_lget(mixed_block);
    if (!description) return {};
    // The count comes from Mac memory, so it is capped at the host's block. In 16-bit stereo a
    // frame has 4 bytes, so 1000 frames would be 4000 bytes.
    const uint32_t frames = std::min(mac_lget(description + scdSampleCount), audio_frames_per_block);
    const auto samples = mac_readable(mac_lget(description + scdBuffer), frames * AudioStatus.frame_size());
    if (!samples) return {};
    return {samples->begin(), samples->end()};
}

// There is no sound input.
OSErr SoundInOpen(uint32_t /*pb*/, uint32_t /*dce*/) { return noErr; }
OSErr SoundInPrime(uint32_t /*pb*/, uint32_t /*dce*/) { return paramErr; }
// A request to kill pending input succeeds, as SoundInPrime never leaves any pending. All other
// codes are unknown.
OSErr SoundInControl(uint32_t pb, uint32_t /*dce*/) {
    return mac_wget(pb + csCode) == killCode ? noErr : siUnknownInfoType;
}
OSErr SoundInStatus(uint32_t /*pb*/, uint32_t /*dce*/) { return siUnknownInfoType; }
OSErr SoundInClose(uint32_t /*pb*/, uint32_t /*dce*/) { return noErr; }
