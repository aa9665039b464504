// Fuzz target: TheoraLib over any bytes as a movie image, bound as the
// engine binds it. Every Ogg page of the input first gets a checksum that
// matches its bytes: a change inside a page would otherwise lose the page
// in libogg's check, and damaged packets would never reach the decoders.
// The load reads through the engine-style callbacks into a frame buffer
// the resize callback keeps; every frame (up to 64) is then decoded
// forward, a few again backwards and some twice, the total times asked, and
// the sound stream decoded and its position asked. Rows handed out are
// checked against the buffer. An input counts as reached once a frame was
// asked of the decoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <ogg/ogg.h>
#include "fuzz_support.h"
#include "media/theora_library.h"

namespace {

const uint8_t* g_data;
int32_t g_size;
std::vector<uint8_t> g_frame;
int32_t g_width, g_height;

int32_t THEORALIB_CALL Read(void* image, void* destination, int32_t offset, int32_t count) {
  if (image != (void*)g_data || offset < 0 || count < 0 || offset >= g_size) return 0;
  int32_t n = count < g_size - offset ? count : g_size - offset;
  std::memcpy(destination, g_data + offset, (size_t)n);
  return n;
}
int32_t THEORALIB_CALL Size() { return g_size; }
uint8_t* THEORALIB_CALL Row(int32_t, int32_t y) {
  return y >= 0 && y < g_height ? g_frame.data() + (size_t)y * (size_t)g_width * 4 : nullptr;
}
int32_t THEORALIB_CALL Resize(int32_t, int32_t w, int32_t h) {
  if (w < 1 || h < 1 || w > 8192 || h > 8192) abort();  // the library promised sane sizes
  g_width = w;
  g_height = h;
  g_frame.assign((size_t)w * (size_t)h * 4, 0);
  return 0;
}

// Walks the pages from the first capture pattern on, each after the one
// before (or the next capture pattern when a page does not fit), and sets
// each page's checksum.
void RewriteChecksums(std::vector<uint8_t>* bytes) {
  size_t at = 0;
  const size_t n = bytes->size();
  while (at + 27 <= n) {
    uint8_t* p = bytes->data() + at;
    if (std::memcmp(p, "OggS", 4) != 0) {
      ++at;
      continue;
    }
    size_t header = 27 + (size_t)p[26], body = 0;
    if (at + header > n) break;
    for (size_t i = 0; i < p[26]; ++i) body += p[27 + i];
    if (at + header + body > n) {
      ++at;
      continue;
    }
    ogg_page page;
    page.header = p;
    page.header_len = (long)header;
    page.body = p + header;
    page.body_len = (long)body;
    ogg_page_checksum_set(&page);
    at += header + body;
  }
}

std::vector<uint8_t> g_image;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool bound = LoadTheoraLibrary() == 1;
  if (!bound || size > (1u << 24)) return 0;
  g_image.assign(data, data + size);
  RewriteChecksums(&g_image);
  data = g_image.data();
  g_data = data;
  g_size = (int32_t)size;
  g_width = g_height = 0;
  g_frame.clear();
  const TheoraEntries& t = TheoraEntryTable;
  int32_t decoder = t.mCreate();
  t.mSetVRevers(decoder, 1);
  if (t.mLoad(decoder, (void*)data, Read, Size, nullptr, Row, Resize, 0) == 1) {
    int32_t total = t.mTotalFrame(decoder);
    if (total < 0) abort();
    if (total > 0) FuzzReached();
    int32_t last = total < 64 ? total : 64;
    for (int32_t i = 0; i < last; ++i) {
      int32_t shown = t.mDecodeFrame(decoder, i);
      // Asked again: the same answer (a frame that failed never comes back
      // as decoded from a picture that was never filled).
      if (t.mDecodeFrame(decoder, i) != shown) abort();
    }
    for (int32_t i = last - 1; i >= 0 && i >= last - 3; --i) t.mDecodeFrame(decoder, i);
    if (total > 64) t.mDecodeFrame(decoder, total - 1);
    if (t.mTotalTime(decoder) < 0) abort();
  }
  int32_t audio = t.wCreate();
  if (t.wLoad(audio, (void*)data, Read, Size) == 1) {
    std::vector<int16_t> pcm(4096 * 8);
    for (int i = 0; i < 32 && t.wDecodeSample(audio, pcm.data(), 4096) > 0; ++i) {
    }
  }
  t.wNowSample(audio);
  if (t.wTotalTime(audio) < 0 || t.wTotalSample(audio) < 0) abort();
  t.wFree(audio);
  t.mFree(decoder);
  return 0;
}
