// A thread state text as a string variable may hold it (saved games and
// scripts can put anything there), decoded into a fresh thread record of a
// small started game; what decodes is encoded again and must decode to the
// same text.
#include "fuzz_support.h"
#include "scene/object_tree.h"
#include "vm/script_thread.h"
#include "vm/thread_commands.h"
#include <cstdlib>
#include <cstring>

static void FreeRecord(ScriptThreadRecord* r) {
  ObjectNode* n = (ObjectNode*)calloc(1, sizeof(ObjectNode));
  if (!n) abort();
  n->extension = r;
  FreeThreadNodeTree(n);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInit();
  FuzzResetEngine();
  if (FuzzStartProgramWith("kzbin\\unused.qbn", nullptr, 0, 0) == 0) {
    ScriptThreadRecord* r = AttachThreadRecord(nullptr);
    if (r) {
      int n = DecodeThreadState((const char*)data, size, r);
      if (n > 0) {
        FuzzReached();
        static char text[kThreadStateTextMax];
        int m = EncodeThreadState(text, sizeof text, r);
        ScriptThreadRecord* again = AttachThreadRecord(nullptr);
        if (m < 0 || !again || DecodeThreadState(text, (size_t)m, again) != m) abort();
        static char second[kThreadStateTextMax];
        if (EncodeThreadState(second, sizeof second, again) != m || memcmp(text, second, (size_t)m) != 0) abort();
        FreeRecord(again);
      }
      FreeRecord(r);
    }
  }
  FuzzResetEngine();
  return 0;
}
