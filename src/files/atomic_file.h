// Writing a file so that it holds either all of the new bytes or what it
// held before, never half of them. The bytes go to a temporary file beside
// the target (the target's name and a suffix the caller chooses); it is
// flushed to the disk, closed, and only then put in place of the target in
// one step. Any failure removes the temporary file and leaves an old file of
// that name as it was. A target that is a device (a pipe, /dev/full) cannot
// be replaced and is written straight, with every error still reported.
// The save data, the saved images and the author tools all write this way.
//
// One test hook sees every step just before it runs, so a test can make any
// step fail or record the order of the steps.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Longest target path (bytes, without the terminator) and suffix.
constexpr size_t kAtomicPathMax = 4095 + 8;
constexpr size_t kAtomicSuffixMax = 15;

// The steps of a write, in the order they run.
enum AtomicFileStep {
  kAtomicStepCreate = 0,   // the temporary file is created
  kAtomicStepWrite = 1,    // bytes are written (once per write)
  kAtomicStepFlush = 2,    // the C runtime's buffers go to the system
  kAtomicStepSync = 3,     // the system's cache goes to the disk (not for a device)
  kAtomicStepClose = 4,    // the file is closed
  kAtomicStepReplace = 5,  // the temporary file takes the target's place (not for a device)
  kAtomicStepCount = 6
};
// Null in the program; a test installs one. A non-zero answer makes the
// step fail as if the system had refused it.
typedef int (*AtomicFileFaultHook)(int step);
extern AtomicFileFaultHook g_AtomicFileFaultHook;

struct AtomicFile {
  FILE* file;
  const char* path;
  bool direct;  // the target is a device, written in place
  int error;    // errno of the first failure (EIO when the system gave none), 0 while none
  char temporary[kAtomicPathMax + kAtomicSuffixMax + 1];
};

// Creates the temporary file of path (path + suffix). 0, or -1 with
// out->error set and nothing left on disk. path must stay valid until the
// write is finished; a folder as the target fails here with EISDIR.
int OpenAtomicFile(AtomicFile* out, const char* path, const char* suffix);
// Writes size bytes. 0 or -1 (the write must then be abandoned).
int WriteAtomicFile(AtomicFile* out, const void* data, size_t size);
// For a writer that writes through out->file itself: 0 when every write so
// far went well, else -1.
int CheckAtomicFile(AtomicFile* out);
// written: every byte went out (a writer that wrote through out->file says
// whether it succeeded). Flushes to the disk, closes and puts the file in
// place of the target; 0, or -1 with out->error set and the temporary file
// removed.
int FinishAtomicFile(AtomicFile* out, bool written);
// The three calls for bytes already in memory. 0, or -1 with *error (when
// not null) set to the errno of the failure.
int WriteWholeAtomicFile(const char* path, const char* suffix, const void* data, size_t size, int* error);
