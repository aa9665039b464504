// The native build has no shell: nothing is started and no file type has
// a program.
#include "files/program_start.h"

int StartShellProgram(const char*, const char*, bool) { return -1; }

void FindAssociatedProgram(const char*, char* out, size_t size) {
  if (size) out[0] = 0;
}
