#include "support/test_mac.h"
