// Patches to the parts of Mac OS that come from the System file.
#pragma once

#include <cstdint>

// Called for each resource that Mac OS loads, with the Mac address of its data and the size that its block claims.
void CheckLoad(uint32_t type, int16_t id, uint32_t data, uint32_t size);
