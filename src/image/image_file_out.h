// Writing a saved image to disk without ever leaving half a file: the bytes
// go to a temporary file beside the target, which replaces the target only
// once every byte is written and the file is closed; any failure removes
// the temporary file and leaves an old file of that name as it was.
// A test hook can make any step fail.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Longest target path (bytes, without the terminator): an argument text with
// an extension appended.
constexpr size_t kImageFilePathMax = 4095 + 8;

struct ImageFileOut {
  FILE* file;
  const char* path;
  char temporary[kImageFilePathMax + 16];
};

enum ImageFileStep { kImageFileCreate = 0, kImageFileWrite = 1, kImageFileClose = 2, kImageFileReplace = 3 };
// Null in the program; a test installs one that returns non-zero to make
// the step fail.
typedef int (*ImageFileFaultHook)(int step);
extern ImageFileFaultHook g_ImageFileFaultHook;

// Opens the temporary file of path for writing. 0, or -1 with nothing left
// on disk. path must stay valid until the end of the write.
int OpenImageFileOut(ImageFileOut* out, const char* path);
// Writes size bytes. 0 or -1 (the write must then be abandoned).
int WriteImageFileOut(ImageFileOut* out, const void* data, size_t size);
// For a writer that writes through out->file itself: 0 when every write so
// far went well, else -1.
int CheckImageFileOut(ImageFileOut* out);
// written: every byte went out (a writer that wrote through out->file itself
// says whether it succeeded). Flushes, closes and puts the file in place
// of the target; 0, or -1 with the temporary file removed.
int FinishImageFileOut(ImageFileOut* out, bool written);
// The three steps for bytes already in memory. 0 or -1.
int WriteWholeImageFile(const char* path, const uint8_t* data, size_t size);
