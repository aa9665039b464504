// The native build has no DLLs: TheoraLib's code is linked in
// (dlls/theoralib) and bound here the way the program binds the DLL, so
// that the movie code, its tests and the fuzz target run the same calls.
#include "media/theora_library.h"
#include <cstring>

extern "C" {
// Fills TheoraEntryTable with the addresses of the linked-in decoder functions, so callers go
// through the table just as they do with a DLL. LoadTheoraLibrary clears the table through
// UnloadTheoraLibrary, consults the fault hook, assigns the 24 slots and then raises g_loaded,
// which TheoraLibraryLoaded reports. These prototypes have C linkage, so the linker does not
// compare their parameters with the definitions; they must be kept in step by hand.
int32_t theoralib_m_create();
int32_t theoralib_m_free(int32_t);
int32_t theoralib_m_init(int32_t);
int32_t theoralib_m_load(int32_t, void*, TheoraReadFn, TheoraSizeFn, void*, TheoraRowFn, TheoraResizeFn, int32_t);
int32_t theoralib_m_exists(int32_t);
int32_t theoralib_m_decodeframe(int32_t, int32_t);
int32_t theoralib_m_setvrevers(int32_t, int32_t);
int32_t theoralib_m_setdecodemode(int32_t, int32_t);
int32_t theoralib_m_nowframe(int32_t);
int32_t theoralib_m_totalframe(int32_t);
int32_t theoralib_m_totaltime(int32_t);
int32_t theoralib_m_info(int32_t, int32_t);
int32_t theoralib_m_comment(int32_t, int32_t, char*, int32_t);
int32_t theoralib_w_create();
int32_t theoralib_w_free(int32_t);
int32_t theoralib_w_init(int32_t);
int32_t theoralib_w_load(int32_t, void*, TheoraReadFn, TheoraSizeFn);
int32_t theoralib_w_exists(int32_t);
int32_t theoralib_w_decodesample(int32_t, int16_t*, int32_t);
int32_t theoralib_w_nowsample(int32_t);
int32_t theoralib_w_totalsample(int32_t);
int32_t theoralib_w_totaltime(int32_t);
int32_t theoralib_w_info(int32_t, int32_t);
int32_t theoralib_w_comment(int32_t, int32_t, char*, int32_t);
}

// 1 exactly while the table is filled; it stands in for a module handle.
static int g_loaded = 0;

// Nothing is released but the bindings: decoders still open are not freed here, so their handles
// must be given back through the table first. Calling it twice does no harm.
void UnloadTheoraLibrary() {
  g_loaded = 0;
  std::memset(&TheoraEntryTable, 0, sizeof TheoraEntryTable);
}

int LoadTheoraLibrary() {
  UnloadTheoraLibrary();
  // Asked after the unload, so a simulated failure leaves an empty table, not the earlier
  // bindings.
  if (g_TheoraLoadFaultHook && g_TheoraLoadFaultHook()) return 0;
  TheoraEntries& t = TheoraEntryTable;
  // Assigning by member lets the compiler check each signature against its pointer type.
  t.mCreate = theoralib_m_create;
  t.mFree = theoralib_m_free;
  t.mInit = theoralib_m_init;
  t.mLoad = theoralib_m_load;
  t.mExists = theoralib_m_exists;
  t.mDecodeFrame = theoralib_m_decodeframe;
  t.mSetVRevers = theoralib_m_setvrevers;
  t.mSetDecodeMode = theoralib_m_setdecodemode;
  t.mNowFrame = theoralib_m_nowframe;
  t.mTotalFrame = theoralib_m_totalframe;
  t.mTotalTime = theoralib_m_totaltime;
  t.mInfo = theoralib_m_info;
  t.mComment = theoralib_m_comment;
  t.wCreate = theoralib_w_create;
  t.wFree = theoralib_w_free;
  t.wInit = theoralib_w_init;
  t.wLoad = theoralib_w_load;
  t.wExists = theoralib_w_exists;
  t.wDecodeSample = theoralib_w_decodesample;
  t.wNowSample = theoralib_w_nowsample;
  t.wTotalSample = theoralib_w_totalsample;
  t.wTotalTime = theoralib_w_totaltime;
  t.wInfo = theoralib_w_info;
  t.wComment = theoralib_w_comment;
  g_loaded = 1;
  return 1;
}

int TheoraLibraryLoaded() { return g_loaded; }
