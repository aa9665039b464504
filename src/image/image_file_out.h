// The names under which saved images reach files/atomic_file.h: a saved
// image is written to "<target>.qxpart" beside its target and replaces it
// only once every byte is on the disk; any failure removes the temporary
// file and leaves an old file of that name as it was. The fault hook and
// its steps are the atomic-write module's own.
#pragma once
#include <cstddef>

#include "files/atomic_file.h"

constexpr const char* kImageFileSuffix = ".qxpart";
// Longest target path (bytes, without the terminator): an argument text with
// an extension appended.
constexpr size_t kImageFilePathMax = kAtomicPathMax;

enum ImageFileStep {
  kImageFileCreate = kAtomicStepCreate,
  kImageFileWrite = kAtomicStepWrite,
  kImageFileFlush = kAtomicStepFlush,
  kImageFileSync = kAtomicStepSync,
  kImageFileClose = kAtomicStepClose,
  kImageFileReplace = kAtomicStepReplace
};
typedef AtomicFileFaultHook ImageFileFaultHook;
inline AtomicFileFaultHook& g_ImageFileFaultHook = g_AtomicFileFaultHook;
