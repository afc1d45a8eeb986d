// A stand-in for the Sound Manager's mixer. It has one source, and hands that source's samples on as they are.
#pragma once

#include "firmware.h"

enum { kAddSource = 0x0101, kRemoveSource, kGetInfo, kSetInfo, kPlaySourceBuffer = 0x0108 };
enum { SOURCE_ID = 0x5151, PLAY_ACTIONS = 0x77 };

typedef struct {
    int16_t left, right;
} Frame;

// What kPlaySourceBuffer takes here, in place of a sound parameter block.
typedef struct {
    const Frame *frames;
    uint32_t count;
} Sound;

typedef struct {
    uint8_t flags, paramSize;
    int16_t what;
    uint32_t params[3];  // the last argument first
} ComponentParameters;

typedef struct {
    bool open;
    int sources;
    uint32_t setting;  // the information 'mixr'
    int empty_blocks;  // how often it has been asked in vain since the sound began
} Mixer;

extern volatile Mixer mixer;
