// The source-line tokenizer over any bytes, with the block-comment flag
// from the first byte: every token lies inside the line, kinds are the
// known ones, and the flag comes back 0 or 1.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "fuzz_support.h"
#include "vm/text_walks.h"

namespace {
struct Line {
  const char* begin;
  const char* end;
  int64_t counted;
};
void CheckToken(void* context, int kind, const char* text, size_t length, int64_t index) {
  Line* l = (Line*)context;
  static const char kCr[] = "\r";
  bool inside = text >= l->begin && text + length <= l->end;
  if (!inside && !(text == kCr || (length == 1 && text[0] == '\r'))) abort();
  if (index != l->counted) abort();
  if (kind != kTokenCommentText) ++l->counted;
  switch (kind) {
    case -1: case 0: case 11: case 12: case 14: case 15: case 16: case 31: case 32:
    case 51: case 52: case 53: case 54: case 55: case 56: case 57: break;
    default: abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  int64_t comment = data[0] & 1;
  char* line = (char*)malloc(size - 1 ? size - 1 : 1);
  if (size > 1) memcpy(line, data + 1, size - 1);
  Line l{line, line + size - 1, 0};
  int64_t n = TokenizeLine(line, size - 1, &comment, CheckToken, &l);
  if (n != l.counted || (comment != 0 && comment != 1)) abort();
  if (n > 0) FuzzReached();
  free(line);
  return 0;
}
