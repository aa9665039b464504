// Reads of the system variables (numbers below 1000): values computed from
// the engine's state at the moment of the read. State of modules not built
// yet reads as its start value.
#pragma once
#include <cstddef>
#include <cstdint>
#include "vm/vm_host.h"

int64_t ReadSystemIntVariable(uint32_t id, int64_t index);
double ReadSystemFloatVariable(uint32_t id, int64_t index);
// Fills buffer[size] (it starts empty; other ids leave it so).
void ReadSystemStringVariable(uint32_t id, char* buffer, size_t size, int64_t index);
// The message text streams' buffers (ids 122 and 123) belong to the text
// floor: read through g_VmHost.messageBufferText; while it is empty both
// read empty.
