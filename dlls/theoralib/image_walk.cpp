#include "dlls/theoralib/image_walk.h"

#include <ogg/ogg.h>

#include <cstring>

namespace {

constexpr uint32_t kReadChunk = 1 << 16;

struct WalkStream {
  int serial;
  bool fresh;            // no packet handed out yet
  int64_t lastPage;      // sequence number of the stream's last page, -1 before it
  bool partial;          // a packet began and has not ended
  uint32_t partialSize;
  Table<Span> spans;     // of the packet being gathered
};

void DropPartial(WalkStream* s) {
  s->partial = false;
  s->partialSize = 0;
  s->spans.count = 0;
}

}  // namespace

bool OpenSource(ImageSource* source, void* image, TheoraReadFn read, TheoraSizeFn size) {
  if (!read || !size) return false;
  int32_t total = size();
  if (total <= 0) return false;
  source->image = image;
  source->read = read;
  source->size = (uint32_t)total;
  return true;
}

bool ReadSource(const ImageSource& source, uint32_t offset, void* destination, uint32_t count) {
  uint8_t* out = (uint8_t*)destination;
  while (count > 0) {
    if (offset >= source.size || offset > 0x7FFFFFFFu) return false;
    uint32_t want = count < kReadChunk ? count : kReadChunk;
    int32_t got = source.read(source.image, out, (int32_t)offset, (int32_t)want);
    if (got <= 0 || (uint32_t)got > want) return false;
    out += got;
    offset += (uint32_t)got;
    count -= (uint32_t)got;
  }
  return true;
}

bool GatherPacket(const ImageSource& source, const Span* spans, uint32_t count, uint32_t size, Table<uint8_t>* buffer) {
  if (!Reserve(buffer, size ? size : 1)) return false;
  uint32_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (spans[i].size > size - at || !ReadSource(source, spans[i].offset, buffer->items + at, spans[i].size))
      return false;
    at += spans[i].size;
  }
  buffer->count = at;
  return at == size;
}

bool WalkImage(const ImageSource& source, PacketFn fn, void* context) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  Table<WalkStream> streams;
  uint64_t fed = 0;       // bytes of the image handed to the sync
  uint64_t judged = 0;    // image offset of the first byte the sync has not yet passed on
  bool ok = true, go = true;
  while (go) {
    ogg_page page;
    long n = ogg_sync_pageseek(&sync, &page);
    if (n < 0) {  // bytes that begin no page
      judged += (uint64_t)-n;
      continue;
    }
    if (n == 0) {
      if (fed >= source.size) break;
      uint32_t want = source.size - fed < kReadChunk ? (uint32_t)(source.size - fed) : kReadChunk;
      char* buffer = ogg_sync_buffer(&sync, (long)want);
      if (!buffer) {
        ok = false;
        break;
      }
      int32_t got = source.read(source.image, buffer, (int32_t)fed, (int32_t)want);
      if (got <= 0 || (uint32_t)got > want) break;
      ogg_sync_wrote(&sync, got);
      fed += (uint32_t)got;
      continue;
    }
    uint64_t pageAt = judged;
    judged += (uint64_t)n;
    const unsigned char* h = page.header;
    if (h[4] != 0 || page.header_len < 27) continue;  // an Ogg version we do not know
    int serial = ogg_page_serialno(&page);
    WalkStream* s = nullptr;
    for (uint32_t i = 0; i < streams.count; ++i)
      if (streams.items[i].serial == serial) s = &streams.items[i];
    if (!s) {
      if (!ogg_page_bos(&page)) continue;  // a stream whose start was lost
      if (!Push(&streams, WalkStream{serial, true, -1, false, 0, {}})) {
        ok = false;
        break;
      }
      s = &streams.items[streams.count - 1];
    }
    int64_t sequence = (int64_t)(uint32_t)ogg_page_pageno(&page);
    if (s->lastPage >= 0 && sequence != s->lastPage + 1) DropPartial(s);  // a page lost between
    s->lastPage = sequence;
    bool continued = (h[5] & 1) != 0;
    const int segments = h[26];
    const uint8_t* lacing = h + 27;
    uint32_t pos = 0;
    int i = 0;
    if (continued && !s->partial) {
      // The page goes on with a packet whose start was lost: skip its end.
      while (i < segments) {
        int v = lacing[i++];
        pos += (uint32_t)v;
        if (v < 255) break;
      }
    } else if (!continued && s->partial) {
      DropPartial(s);  // the packet was cut short
    }
    int lastEnd = -1;
    for (int k = i; k < segments; ++k)
      if (lacing[k] < 255) lastEnd = k;
    const uint64_t bodyAt = pageAt + (uint64_t)page.header_len;
    uint32_t runStart = pos;
    for (; i < segments && go; ++i) {
      int v = lacing[i];
      pos += (uint32_t)v;
      if (v == 255 && i != segments - 1) continue;
      if (pos > (uint32_t)page.body_len) {  // lacing beyond the body: the page lies
        DropPartial(s);
        break;
      }
      if (pos > runStart) {
        if (!Push(&s->spans, Span{(uint32_t)(bodyAt + runStart), pos - runStart})) {
          ok = go = false;
          break;
        }
        s->partialSize += pos - runStart;
      }
      s->partial = true;
      runStart = pos;
      if (v == 255) break;  // the packet goes on on the next page
      PacketView view{serial, s->fresh, i == lastEnd && ogg_page_eos(&page), i == lastEnd ? ogg_page_granulepos(&page) : -1,
                      s->spans.items, s->spans.count, s->partialSize};
      s->fresh = false;
      go = fn(context, view);
      DropPartial(s);
    }
  }
  for (uint32_t i = 0; i < streams.count; ++i) Release(&streams.items[i].spans);
  Release(&streams);
  ogg_sync_clear(&sync);
  return ok;
}
