#include "vm/vm_host.h"

// Without a platform the soak samples read zero.
static void NoCounters(ProcessCounters* out) { *out = ProcessCounters{}; }

VmHost g_VmHost = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {}, {}, NoCounters};
