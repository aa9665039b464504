#include "swf_movie.h"
#include <zlib.h>
#include <cstdio>
#include <cstring>

namespace {

uint32_t Read16(const uint8_t* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8); }
uint32_t Read32(const uint8_t* p) { return Read16(p) | (Read16(p + 2) << 16); }

struct BitReader {
  const uint8_t* data;
  size_t size;
  size_t bit = 0;
  bool ok = true;
  uint32_t Get(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      if (bit / 8 >= size) {
        ok = false;
        return 0;
      }
      v = (v << 1) | ((data[bit / 8] >> (7 - bit % 8)) & 1);
      ++bit;
    }
    return v;
  }
  int32_t GetSigned(int n) {
    uint32_t v = Get(n);
    if (n > 0 && n < 32 && (v >> (n - 1)) & 1) v |= ~0u << n;
    return (int32_t)v;
  }
};

// The values an action list pushes and stores; only the stack effects of
// ActionPush and ActionSetVariable are followed.
void ReadActions(const uint8_t* p, size_t size, uint32_t frame, SwfMovie* movie) {
  std::vector<std::string> stack;
  size_t i = 0;
  while (i < size) {
    uint8_t code = p[i++];
    if (code == 0) return;
    size_t length = 0;
    if (code >= 0x80) {
      if (i + 2 > size) return;
      length = Read16(p + i);
      i += 2;
      if (length > size - i) return;
    }
    const uint8_t* a = p + i;
    if (code == 0x96) {
      size_t j = 0;
      while (j < length) {
        uint8_t type = a[j++];
        if (type == 0) {
          const void* end = std::memchr(a + j, 0, length - j);
          if (!end) return;
          size_t n = (size_t)((const uint8_t*)end - (a + j));
          stack.emplace_back((const char*)a + j, n);
          j += n + 1;
        } else if (type == 7) {
          if (j + 4 > length) return;
          stack.push_back(std::to_string((int32_t)Read32(a + j)));
          j += 4;
        } else {
          return;  // other kinds are beyond what the stand-in follows
        }
      }
    } else if (code == 0x1D) {
      if (stack.size() < 2) return;
      std::string value = stack.back();
      stack.pop_back();
      std::string name = stack.back();
      stack.pop_back();
      movie->variables.push_back({frame, name, value});
    }
    i += length;
  }
}

// Inflates into out (already at its full size) as far as the stream goes:
// got is what came out before its end, a cut or a damaged block. False
// only when zlib cannot start.
bool InflatePrefix(const uint8_t* in, size_t inSize, std::vector<uint8_t>* out, size_t* got) {
  z_stream z = {};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = (uInt)(inSize > 0xFFFFFFFFu ? 0xFFFFFFFFu : inSize);
  z.next_out = out->data();
  z.avail_out = (uInt)out->size();
  inflate(&z, Z_FINISH);
  *got = out->size() - z.avail_out;
  inflateEnd(&z);
  return true;
}

}  // namespace

int ReadSwfMovie(const uint8_t* data, size_t size, SwfMovie* movie) {
  *movie = SwfMovie();
  if (!data || size < 8 || data[1] != 'W' || data[2] != 'S' || (data[0] != 'F' && data[0] != 'C')) return -1;
  movie->version = data[3];
  uint32_t total = Read32(data + 4);
  std::vector<uint8_t> inflated;
  const uint8_t* body = data + 8;
  size_t bodySize = size - 8;
  if (data[0] == 'C') {
    // The header's length bounds what is inflated: a hostile length only
    // asks for as much as the stand-in is willing to hold.
    if (total < 8 || total > (64u << 20)) return -1;
    inflated.resize(total - 8);
    // A stream cut short or damaged keeps what inflated before the fault,
    // as a plain movie keeps the tags before its own.
    size_t got = 0;
    if (!InflatePrefix(body, bodySize, &inflated, &got)) return -1;
    inflated.resize(got);
    body = inflated.data();
    bodySize = inflated.size();
  }
  BitReader bits{body, bodySize};
  int n = (int)bits.Get(5);
  int32_t xmin = bits.GetSigned(n), xmax = bits.GetSigned(n), ymin = bits.GetSigned(n), ymax = bits.GetSigned(n);
  size_t at = (bits.bit + 7) / 8;
  if (!bits.ok || at + 4 > bodySize) return -1;
  movie->widthTwips = xmax - xmin;
  movie->heightTwips = ymax - ymin;
  movie->frameRate = Read16(body + at) / 256.0;
  // A rate of 0 would hold the movie at its first frame for ever.
  if (movie->frameRate == 0) movie->frameRate = kSwfDefaultFrameRate;
  movie->frameCount = (uint16_t)Read16(body + at + 2);
  at += 4;
  uint32_t frame = 0;
  while (at + 2 <= bodySize) {
    uint32_t head = Read16(body + at);
    at += 2;
    uint32_t code = head >> 6;
    size_t length = head & 0x3F;
    if (length == 0x3F) {
      if (at + 4 > bodySize) break;
      length = Read32(body + at);
      at += 4;
    }
    if (length > bodySize - at) break;
    if (code == 0) break;
    if (code == 1) ++frame;
    if (code == 12) ReadActions(body + at, length, frame, movie);
    at += length;
  }
  return 0;
}

bool SwfVariableAt(const SwfMovie& movie, const std::string& name, uint32_t frame, std::string* value) {
  bool found = false;
  for (const SwfVariableSet& v : movie.variables) {
    if (v.frame > frame || v.name != name) continue;
    *value = v.value;
    found = true;
  }
  return found;
}
