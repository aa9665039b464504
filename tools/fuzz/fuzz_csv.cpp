// The CSV field walk and the text-line split over any bytes: the fields the
// read command stores (data with CR LF appended) are as many as the count
// command finds on the data as loaded, and every field lies inside the data.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "fuzz_support.h"
#include "vm/text_walks.h"

namespace {
struct Bounds {
  const char* begin;
  const char* end;
  int64_t fields;
};
void CheckField(void* context, const char* text, size_t length) {
  Bounds* b = (Bounds*)context;
  if (text < b->begin || text + length > b->end) abort();
  ++b->fields;
}
int CheckLine(void* context, const char* text, size_t length, bool) {
  Bounds* b = (Bounds*)context;
  if (text < b->begin || text + length > b->end) abort();
  return 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly sized copies, so that a read past the end is caught.
  char* raw = (char*)malloc(size ? size : 1);
  if (size) memcpy(raw, data, size);
  int64_t counted = CsvWalk(raw, size, nullptr, nullptr);
  if (counted > 0) FuzzReached();
  char* padded = (char*)malloc(size + 2);
  if (size) memcpy(padded, data, size);
  padded[size] = '\r';
  padded[size + 1] = '\n';
  Bounds b{padded, padded + size + 2, 0};
  int64_t stored = CsvWalk(padded, size + 2, CheckField, &b);
  if (stored != b.fields || stored != counted) abort();
  Bounds lines{raw, raw + size, 0};
  SplitTextLines(raw, size, CheckLine, &lines);
  free(padded);
  free(raw);
  return 0;
}
