// Text that the Mac copies goes to the host's clipboard too.
#pragma once

#include <cstdint>

void ClipInit();
void ClipExit();

// `data` is a Mac address.
void PutScrap(uint32_t type, uint32_t data, int32_t length);
