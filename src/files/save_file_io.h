// The disk operations of the save-data writer that differ between the
// program and the native build beyond those of files/file_system.h: putting
// a finished file in place of the old one in one step, removing a file and
// creating a folder.
// A test hook can make any step fail, to show that no save is ever lost.
#pragma once
#include <cstdio>

// Replaces target by source atomically (MoveFileExA with replace and
// write-through in the program, rename natively). 0 or -1.
int ReplaceFileAtomically(const char* source, const char* target);
// Removes a file; errors are ignored.
void RemoveFileQuietly(const char* path);
// Creates one folder; 0 when it exists afterwards, -1 otherwise.
int MakeFolder(const char* path);

// The steps of a file write, in order.
enum SaveWriteStep { kSaveStepCreate = 0, kSaveStepWrite = 1, kSaveStepFlush = 2, kSaveStepClose = 3,
                     kSaveStepReplace = 4, kSaveStepCount = 5 };
// Null in the program; tests install one that returns non-zero to make a step fail.
typedef int (*SaveFaultHook)(int step);
extern SaveFaultHook g_SaveFaultHook;
