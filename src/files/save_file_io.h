// The disk operations of the file writers that differ between the program
// and the native build beyond those of files/file_system.h: forcing a
// file's data to the disk, putting a finished file in place of the old one
// in one step, removing a file and creating a folder.
// The save data is written through files/atomic_file.h; its fault hook is
// that module's one hook, under the name the save tests know.
#pragma once
#include <cstdio>

#include "files/atomic_file.h"

// Forces what the system holds of an open file's data to the disk
// (FlushFileBuffers in the program, fsync natively). 0, or -1 with errno set.
int FlushFileToDisk(FILE* f);
// True when path names a device rather than a file or folder: something
// written in place, as it cannot be replaced.
bool IsDeviceFile(const char* path);
// Replaces target by source atomically (MoveFileExA with replace and
// write-through in the program, rename natively). 0, or -1 with errno set.
int ReplaceFileAtomically(const char* source, const char* target);
// Removes a file; errors are ignored.
void RemoveFileQuietly(const char* path);
// Creates one folder; 0 when it exists afterwards, -1 otherwise.
int MakeFolder(const char* path);

// The steps of a save-data write, in order.
enum SaveWriteStep {
  kSaveStepCreate = kAtomicStepCreate,
  kSaveStepWrite = kAtomicStepWrite,
  kSaveStepFlush = kAtomicStepFlush,
  kSaveStepSync = kAtomicStepSync,
  kSaveStepClose = kAtomicStepClose,
  kSaveStepReplace = kAtomicStepReplace,
  kSaveStepCount = kAtomicStepCount
};
typedef AtomicFileFaultHook SaveFaultHook;
inline AtomicFileFaultHook& g_SaveFaultHook = g_AtomicFileFaultHook;
