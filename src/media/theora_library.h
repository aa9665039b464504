// TheoraLib.dll as the engine sees it: the 24 entry points bound by name
// into TheoraEntryTable, their C calling convention, and the callbacks the
// engine hands to the movie decoder. Handles are 32-bit values (0 = none),
// never pointers, so that the same table serves the 32- and 64-bit builds.
// The library itself (dlls/theoralib) includes this header for the types.
#pragma once
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define THEORALIB_CALL __cdecl
#else
#define THEORALIB_CALL
#endif

// read (image, destination, offset, count): copies min(count, size - offset)
// bytes of the movie image and returns that count.
typedef int32_t(THEORALIB_CALL* TheoraReadFn)(void* image, void* destination, int32_t offset, int32_t count);
// size (): the movie image's size in bytes.
typedef int32_t(THEORALIB_CALL* TheoraSizeFn)();
// row (decoder, y): the address of frame-buffer row y (width × 4 bytes), or
// null when there is no such row.
typedef uint8_t*(THEORALIB_CALL* TheoraRowFn)(int32_t decoder, int32_t y);
// resize (decoder, width, height): makes the frame buffer width × height;
// 0 when done, else the decoder gives up the picture.
typedef int32_t(THEORALIB_CALL* TheoraResizeFn)(int32_t decoder, int32_t width, int32_t height);

extern "C" {
typedef int32_t(THEORALIB_CALL* TheoraMCreateFn)();
typedef int32_t(THEORALIB_CALL* TheoraMFreeFn)(int32_t decoder);
typedef int32_t(THEORALIB_CALL* TheoraMInitFn)(int32_t decoder);
typedef int32_t(THEORALIB_CALL* TheoraMLoadFn)(int32_t decoder, void* image, TheoraReadFn read, TheoraSizeFn size,
                                               void* frameBuffer, TheoraRowFn row, TheoraResizeFn resize,
                                               int32_t flags);
typedef int32_t(THEORALIB_CALL* TheoraMExistsFn)(int32_t decoder);
typedef int32_t(THEORALIB_CALL* TheoraMDecodeFrameFn)(int32_t decoder, int32_t frame);
typedef int32_t(THEORALIB_CALL* TheoraMSetVReversFn)(int32_t decoder, int32_t topDown);
typedef int32_t(THEORALIB_CALL* TheoraMSetDecodeModeFn)(int32_t decoder, int32_t level);
typedef int32_t(THEORALIB_CALL* TheoraMNowFrameFn)(int32_t decoder);
typedef int32_t(THEORALIB_CALL* TheoraMTotalFrameFn)(int32_t decoder);
typedef int32_t(THEORALIB_CALL* TheoraMTotalTimeFn)(int32_t decoder);
typedef int32_t(THEORALIB_CALL* TheoraMInfoFn)(int32_t decoder, int32_t id);
typedef int32_t(THEORALIB_CALL* TheoraMCommentFn)(int32_t decoder, int32_t index, char* out, int32_t size);
typedef int32_t(THEORALIB_CALL* TheoraWCreateFn)();
typedef int32_t(THEORALIB_CALL* TheoraWFreeFn)(int32_t decoder);
typedef int32_t(THEORALIB_CALL* TheoraWInitFn)(int32_t decoder);
typedef int32_t(THEORALIB_CALL* TheoraWLoadFn)(int32_t decoder, void* image, TheoraReadFn read, TheoraSizeFn size);
typedef int32_t(THEORALIB_CALL* TheoraWExistsFn)(int32_t decoder);
typedef int32_t(THEORALIB_CALL* TheoraWDecodeSampleFn)(int32_t decoder, int16_t* out, int32_t frames);
typedef int32_t(THEORALIB_CALL* TheoraWNowSampleFn)(int32_t decoder);
typedef int32_t(THEORALIB_CALL* TheoraWTotalSampleFn)(int32_t decoder);
typedef int32_t(THEORALIB_CALL* TheoraWTotalTimeFn)(int32_t decoder);
typedef int32_t(THEORALIB_CALL* TheoraWInfoFn)(int32_t decoder, int32_t id);
typedef int32_t(THEORALIB_CALL* TheoraWCommentFn)(int32_t decoder, int32_t index, char* out, int32_t size);
}

// The ids of theoralib_m_info and theoralib_w_info.
enum TheoraInfoId : int32_t {
  kTheoraInfoWidth = 0,        // picture width (m)
  kTheoraInfoHeight = 1,       // picture height (m)
  kTheoraInfoRateNumerator = 2,    // frames per second numerator (m)
  kTheoraInfoRateDenominator = 3,  // frames per second denominator (m)
  kTheoraInfoChannels = 0,     // channels (w)
  kTheoraInfoSampleRate = 1,   // samples per second (w)
};

constexpr int kTheoraEntryCount = 24;
// Bound in the order of the library's names (kTheoraEntryNames), one
// pointer-sized slot each.
struct TheoraEntries {
  TheoraMCreateFn mCreate;
  TheoraMFreeFn mFree;
  TheoraMInitFn mInit;
  TheoraMLoadFn mLoad;
  TheoraMExistsFn mExists;
  TheoraMDecodeFrameFn mDecodeFrame;
  TheoraMSetVReversFn mSetVRevers;
  TheoraMSetDecodeModeFn mSetDecodeMode;
  TheoraMNowFrameFn mNowFrame;
  TheoraMTotalFrameFn mTotalFrame;
  TheoraMTotalTimeFn mTotalTime;
  TheoraMInfoFn mInfo;
  TheoraMCommentFn mComment;
  TheoraWCreateFn wCreate;
  TheoraWFreeFn wFree;
  TheoraWInitFn wInit;
  TheoraWLoadFn wLoad;
  TheoraWExistsFn wExists;
  TheoraWDecodeSampleFn wDecodeSample;
  TheoraWNowSampleFn wNowSample;
  TheoraWTotalSampleFn wTotalSample;
  TheoraWTotalTimeFn wTotalTime;
  TheoraWInfoFn wInfo;
  TheoraWCommentFn wComment;
};
static_assert(sizeof(TheoraEntries) == sizeof(void*) * kTheoraEntryCount, "one pointer per entry");

extern const char* const kTheoraEntryNames[kTheoraEntryCount];
extern TheoraEntries TheoraEntryTable;

// Unloads a loaded library, loads TheoraLib.dll and binds the 24 entries:
// 1, or 0 when the library cannot be loaded or an entry is missing (the
// table is then empty). Natively the library's code is linked in and bound
// the same way.
int LoadTheoraLibrary();
void UnloadTheoraLibrary();
// 1 while the table is bound.
int TheoraLibraryLoaded();
#ifdef _WIN32
// The program's start-up: maps TheoraLib.dll (when there is one) and keeps
// it mapped for the whole run, so that a movie's load and its unload at the
// close only bind and unbind the table. Mapping the library costs a frame
// its budget (10-20 ms under Wine); the start-up frame is judged apart. A
// library that is missing here is not reported: the movie's own load
// reports it.
void HoldTheoraLibrary();
#endif

// Tests: a non-null hook makes the next loads fail as for a missing DLL
// while it returns non-zero.
extern int (*g_TheoraLoadFaultHook)();
