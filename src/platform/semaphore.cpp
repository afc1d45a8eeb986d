#include "platform/semaphore.h"
