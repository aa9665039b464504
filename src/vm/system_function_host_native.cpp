// The native build has no shell: its system functions of the host are none.
#include "vm/system_function.h"

const SystemFunctionEntry kHostSystemFunctions[] = {{0, nullptr}};
const int kHostSystemFunctionCount = 0;
