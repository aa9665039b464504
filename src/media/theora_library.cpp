// The names of TheoraLib.dll's entry points and the table they are bound
// into; the binding itself is the platform's (theora_library_win.cpp loads
// the DLL, theora_library_native.cpp binds the library's code linked in).
#include "media/theora_library.h"

const char* const kTheoraEntryNames[kTheoraEntryCount] = {
    "theoralib_m_create",      "theoralib_m_free",         "theoralib_m_init",       "theoralib_m_load",
    "theoralib_m_exists",      "theoralib_m_decodeframe",  "theoralib_m_setvrevers", "theoralib_m_setdecodemode",
    "theoralib_m_nowframe",    "theoralib_m_totalframe",   "theoralib_m_totaltime",  "theoralib_m_info",
    "theoralib_m_comment",     "theoralib_w_create",       "theoralib_w_free",       "theoralib_w_init",
    "theoralib_w_load",        "theoralib_w_exists",       "theoralib_w_decodesample", "theoralib_w_nowsample",
    "theoralib_w_totalsample", "theoralib_w_totaltime",    "theoralib_w_info",       "theoralib_w_comment",
};

TheoraEntries TheoraEntryTable;
int (*g_TheoraLoadFaultHook)() = nullptr;
