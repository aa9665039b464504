// The soak records' sampling of the process on Windows: installed into
// g_ReadProcessCounters at start-up.
#pragma once
#include "vm/script_test_seams.h"

void ReadProcessCountersWin(ProcessCounters* out);
