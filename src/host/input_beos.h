// The host's keyboard and mouse as the Mac's.
#pragma once

#include "platform/window.h"

filter_result filter_func(const BMessage &message);
