// What the windows ask of the application.
#pragma once

#include "platform/message.h"

constexpr uint32_t MSG_START = message_code("strt");
