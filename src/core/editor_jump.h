// The error dialog's editor jump: the command-line parameters that open a
// script file at a line in the author's editor, by the editor's file name.
#pragma once
#include <cstddef>
#include <cstdint>

// Copies the part of path after its last '\' or '/' (Shift-JIS aware) into
// out[size]; returns 0 when that part is empty, else 1.
int FileNameFromPath(char* out, size_t size, const char* path);
// Parameters for the editor executable exeName (a file name, compared
// ignoring case) to open path at line; any other editor gets " path".
void BuildEditorParameters(char* out, size_t size, const char* exeName, const char* path, int32_t line);
