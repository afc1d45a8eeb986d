#include "platform/host_names.h"
