// The scripts' file commands: the file command (slot 20) saves a layer's
// image as BMP, PNG, JPEG or WebP, keeps a file in a memory group, creates
// folder trees, copies and deletes files and starts programs; the
// file-information command (slot 21) answers whether a folder, file or
// resource exists, a file's size and the program that opens a file type.
#pragma once
#include <cstddef>

constexpr int kFileCommandSlot = 20;
constexpr int kFileInfoSlot = 21;

// Handler protocol: 0 go on, -1 end the thread's turn.
int CmdFile();
int CmdFileInfo();

// The working copy of a folder path (bytes, with the terminator).
constexpr size_t kFolderTreeCopySize = 524;
// Creates the folder named by the text before each single-byte '\' of path
// (existing folders are no error). -1, creating nothing, for a path that
// does not fit the working copy; else 0.
int CreateDirectoryTree(const char* path);
// 1 when a search finds path and it is a folder, else 0.
int IsDirectoryPath(const char* path);
// True when text ends with suffix, letters compared without case.
bool EndsWithNoCase(const char* text, const char* suffix);
