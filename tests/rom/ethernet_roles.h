// What a test and the Ethernet check agree on.
#pragma once

// The check's first argument. Without one it leaves the network alone.
enum {
    ROLE_ANSWER = 1,  // obeys the frames that it gets
    ROLE_CALL = 2,    // finds a Mac that answers, has it echo frames and tells it to quit
};

enum { TEST_ETHER_TYPE = 0x88B5 };  // set aside for experiments

// The first byte behind the header. Any other is ignored.
enum {
    FRAME_ECHO = 'e',
    FRAME_REPLY = 'r',  // the rest of an echo, back to its sender
    FRAME_JOIN = 'j',   // the multicast address that follows
    FRAME_LEAVE = 'l',
    FRAME_BABBLE = 'b',  // send replies for a second, then quit
    FRAME_QUIT = 'q',
};
