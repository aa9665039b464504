// The soak records' sampling of the process on Windows: handed to
// g_VmHost.readProcessCounters by the program's wiring.
#pragma once
#include "vm/script_test_seams.h"

void ReadProcessCountersWin(ProcessCounters* out);
