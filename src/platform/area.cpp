#include "platform/area.h"
