// The shell side of the file commands: starting a program or document the
// way the shell opens it, and asking which program opens a file type.
#pragma once
#include <cstddef>

// Starts file with the parameter text (owner: the main window, shown
// normally). With wait set, returns only once the started program ended.
// 0 when it started, -1 otherwise. Unattended runs also append a "shell"
// record (caption the file, text the parameters, code 1 for a wait) and
// keep the shell from showing its error box.
int StartShellProgram(const char* file, const char* parameters, bool wait);
// The program the system opens file with, into out[size] (empty when
// there is none).
void FindAssociatedProgram(const char* file, char* out, size_t size);
