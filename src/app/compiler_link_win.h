// The developer link: in developer mode start-up runs the external script
// compiler "system\ZEVad\ZEVad.exe" and takes the compiled files it hands
// over through the two named shared-memory blocks as the file locator's
// memory list; and the shell start of the settings tool.
#pragma once
#include <windows.h>

// 0 success (the working folder is now the current directory); 1 the
// compiler is missing, could not start, ended without result or reported
// failure; -1 the shared memory failed (after its box).
int RunExternalCompiler();
// Whether "system\ZEVad\ZEVad.exe" exists under the current directory.
bool CheckCompilerPresent();
// Starts the program with ShellExecuteExA (owner: the main window when it
// exists), waiting for it when asked. Always -1.
int RunShellAndWait(const char* program, const char* parameters, bool wait);
