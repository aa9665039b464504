// The few disk operations of the file code that differ between the program
// and the native build: opening by an engine path (backslashes), attribute
// tests, folder listing, 64-bit positions, and the copy, delete and search
// of the scripts' file commands. Reading goes through the C
// runtime so the same code runs natively and under Wine.
#pragma once
#include <cstdint>
#include <cstdio>

// fopen(path, "rb") for a path with backslash separators.
FILE* OpenFileForRead(const char* path);

// Opens a file that the caller must not mistake for absent when it cannot be
// read (a save about to be rewritten): kOpenMissing only when nothing is at
// the path; an entry that is there but cannot be opened, or is a folder,
// gives kOpenFailed with the C runtime's error number in *error.
enum OpenExistingResult { kOpenOk = 0, kOpenMissing = 1, kOpenFailed = 2 };
int OpenExistingFile(const char* path, FILE** file, int* error);
// Null in the program. Tests install one that returns an error number to
// make OpenExistingFile's open fail as for a file that another program holds
// or that may not be read (0 lets the open go on); whether the entry is
// there is still asked of the disk.
typedef int (*OpenFaultHook)(const char* path);
extern OpenFaultHook g_OpenFaultHook;

enum DiskEntryKind { kDiskMissing = 0, kDiskFile = 1, kDiskFolder = 2 };
// What the path names (GetFileAttributesA in the program).
int DiskEntryKindOf(const char* path);

// Calls fn for every entry of the folder ("." and ".." included, as the
// system lists them); returns -1 when the folder cannot be listed, else 0.
// fn returns non-zero to stop the listing early (the listing then gives 0).
typedef int (*FolderEntryFn)(void* context, const char* name, bool isFolder);
int ListFolder(const char* folder, FolderEntryFn fn, void* context);

int SeekFile64(FILE* f, int64_t offset, int whence);
int64_t TellFile64(FILE* f);
// Length of an open file, or -1; the position is left at the end.
int64_t FileLength64(FILE* f);

// fopen(path, "wb") for a path with backslash separators.
FILE* OpenFileForWrite(const char* path);
// fopen(path, "ab") for a path with backslash separators.
FILE* OpenFileForAppend(const char* path);
// Removes a file. 0 or -1.
int RemoveDiskFile(const char* path);

// Copies from to to, replacing an existing to. 0 or -1.
int CopyDiskFile(const char* from, const char* to);
// Removes an empty folder. 0 or -1.
int RemoveDiskFolder(const char* path);
// What a search for path finds (FindFirstFileA in the program, so a
// trailing separator finds nothing there), and a file's size in *size
// (0 for a folder or nothing).
int FindDiskEntry(const char* path, int64_t* size);
