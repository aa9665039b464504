/*
 * Builds a test AVI and a test SWF in memory as byte vectors. On the AVI side OpenChunk leaves a
 * zero size, the contents are appended and CloseChunk fills the size in, so nested chunks must be
 * closed innermost first. On the SWF side each tag's body is built in its own vector, because the
 * tag's header depends on the body's length. An AVI frame carries its number as a colour, which
 * MovieFrameOfColour turns back into a number; an SWF frame carries the variables its recipe
 * assigns.
 */
#include "movie_fixtures.h"
#include <zlib.h>
#include <cstring>

namespace {

void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back((uint8_t)x);
  v.push_back((uint8_t)(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
void PutTag(std::vector<uint8_t>& v, const char* fourcc) { v.insert(v.end(), fourcc, fourcc + 4); }
// Overwrites four bytes already in v, low byte first; at + 3 must lie inside the vector.
void Set32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = (uint8_t)(x >> (8 * i));
}
// Opens a chunk (or a LIST/RIFF with its form type); returns where its size goes.
size_t OpenChunk(std::vector<uint8_t>& v, const char* id, const char* form = nullptr) {
  PutTag(v, id);
  size_t at = v.size();
  Put32(v, 0);
  if (form) PutTag(v, form);
  return at;
}
// The size leaves out the id and the size field but counts a form type. The pad byte comes after
// the size is set, so a chunk doesn't count its own padding, while the chunk around it, closed
// later, does.
void CloseChunk(std::vector<uint8_t>& v, size_t at) {
  Set32(v, at, (uint32_t)(v.size() - at - 4));
  if (v.size() & 1) v.push_back(0);
}

}  // namespace

// Frame 10 gives red 16 + 32 * 2 = 80 and green 16 + 32 * 1 = 48, so 0x5030C8. The colours repeat
// after 64 frames.
uint32_t MovieFrameColour(int frame) {
  uint32_t r = 16 + 32 * (uint32_t)(frame & 7), g = 16 + 32 * (uint32_t)((frame >> 3) & 7);
  return (r << 16) | (g << 8) | 200;
}

// Returns 0 to 63, so frame 70 reads back as 6.
int MovieFrameOfColour(uint32_t rgb) {
  int r = (int)((rgb >> 16) & 0xFF), g = (int)((rgb >> 8) & 0xFF), b = (int)(rgb & 0xFF);
  if (b < 185 || b > 215) return -1;
  // Each level owns a band of 32 values with its colour in the middle: red 90 gives level 2, whose
  // centre is 80, and the difference of 10 is accepted. Red 64 also gives level 2 but is 16 away,
  // so it is refused.
  int rl = (r - 16 + 16) / 32, gl = (g - 16 + 16) / 32;
  if (rl > 7 || gl > 7) return -1;
  int dr = r - (16 + 32 * rl), dg = g - (16 + 32 * gl);
  if (dr < -15 || dr > 15 || dg < -15 || dg > 15) return -1;
  return rl + 8 * gl;
}

// fps must not be 0, since the frame time is divided by it. A positive height in the DIB header
// means rows stored bottom-up, which makes no difference here because all rows of a frame are
// equal.
std::vector<uint8_t> MakeColourAvi(int width, int height, int fps, int frames) {
  const uint32_t stride = (uint32_t)width * 4;
  const uint32_t frameBytes = stride * (uint32_t)height;
  std::vector<uint8_t> v;
  size_t riff = OpenChunk(v, "RIFF", "AVI ");
  size_t hdrl = OpenChunk(v, "LIST", "hdrl");
  size_t avih = OpenChunk(v, "avih");
  Put32(v, 1000000u / (uint32_t)fps);   // microseconds per frame
  Put32(v, frameBytes * (uint32_t)fps);  // max bytes per second
  Put32(v, 0);                           // padding granularity
  Put32(v, 0x10);                        // AVIF_HASINDEX
  Put32(v, (uint32_t)frames);
  Put32(v, 0);                           // initial frames
  Put32(v, 1);                           // streams
  Put32(v, frameBytes);                  // suggested buffer size
  Put32(v, (uint32_t)width);
  Put32(v, (uint32_t)height);
  for (int i = 0; i < 4; ++i) Put32(v, 0);
  CloseChunk(v, avih);
  size_t strl = OpenChunk(v, "LIST", "strl");
  size_t strh = OpenChunk(v, "strh");
  PutTag(v, "vids");
  PutTag(v, "DIB ");
  Put32(v, 0);  // flags
  Put16(v, 0);  // priority
  Put16(v, 0);  // language
  Put32(v, 0);  // initial frames
  Put32(v, 1);  // scale
  Put32(v, (uint32_t)fps);  // rate
  Put32(v, 0);  // start
  Put32(v, (uint32_t)frames);
  Put32(v, frameBytes);
  Put32(v, 0xFFFFFFFFu);  // quality
  Put32(v, 0);            // sample size
  Put16(v, 0);
  Put16(v, 0);
  Put16(v, (uint32_t)width);
  Put16(v, (uint32_t)height);
  CloseChunk(v, strh);
  size_t strf = OpenChunk(v, "strf");
  // Size of this header itself: the fields from here to the four zeros below add up to 40 bytes.
  Put32(v, 40);
  Put32(v, (uint32_t)width);
  Put32(v, (uint32_t)height);
  Put16(v, 1);
  Put16(v, 32);
  Put32(v, 0);  // BI_RGB
  Put32(v, frameBytes);
  for (int i = 0; i < 4; ++i) Put32(v, 0);
  CloseChunk(v, strf);
  CloseChunk(v, strl);
  CloseChunk(v, hdrl);
  size_t movi = OpenChunk(v, "LIST", "movi");
  // movi is where the list's size field stands, so the form type is 4 bytes further on and the
  // first frame's chunk gets offset 4.
  size_t moviData = movi + 4;  // offsets of the index count from the "movi" form type
  std::vector<uint32_t> offsets;
  for (int f = 0; f < frames; ++f) {
    offsets.push_back((uint32_t)(v.size() - moviData));
    size_t chunk = OpenChunk(v, "00db");
    uint32_t c = MovieFrameColour(f);
    std::vector<uint8_t> row(stride, 0);
    for (int x = 0; x < width; ++x) {
      // DIB pixels are stored blue, green, red; the fourth byte keeps the zero the row was filled
      // with.
      row[4 * x] = (uint8_t)c;
      row[4 * x + 1] = (uint8_t)(c >> 8);
      row[4 * x + 2] = (uint8_t)(c >> 16);
    }
    for (int y = 0; y < height; ++y) v.insert(v.end(), row.begin(), row.end());
    CloseChunk(v, chunk);
  }
  CloseChunk(v, movi);
  size_t idx1 = OpenChunk(v, "idx1");
  for (int f = 0; f < frames; ++f) {
    PutTag(v, "00db");
    Put32(v, 0x10);  // AVIIF_KEYFRAME
    Put32(v, offsets[f]);
    Put32(v, frameBytes);
  }
  CloseChunk(v, idx1);
  CloseChunk(v, riff);
  return v;
}

namespace {

// Packs values high bit first, unlike the low-byte-first Put16 and Put32. Up to 7 bits wait in
// acc, so Flush must run before anything else is appended to the same vector.
struct BitWriter {
  std::vector<uint8_t>* out;
  uint32_t acc = 0;
  int count = 0;
  void Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      acc = (acc << 1) | ((value >> i) & 1);
      if (++count == 8) {
        out->push_back((uint8_t)acc);
        acc = 0;
        count = 0;
      }
    }
  }
  void Flush() {
    // Fills the last byte with zero bits; on a byte boundary nothing is added.
    if (count) Put(0, 8 - count);
  }
};

// Smallest two's complement width that holds v, sign bit included, up to 31. For 6400 it is 14, as
// 13 bits reach only 4095.
int SignedBits(int32_t v) {
  int bits = 1;
  while (bits < 31 && (v >= (1 << (bits - 1)) || v < -(1 << (bits - 1)))) ++bits;
  return bits;
}

// The code sits above a 6-bit length. A length of 63 announces a 32-bit length after it, so a body
// of exactly 63 bytes needs the long form too. Code 9 with 3 bytes gives 0x0243.
void PutSwfTag(std::vector<uint8_t>& v, int code, const std::vector<uint8_t>& body) {
  if (body.size() < 63) {
    Put16(v, (uint32_t)(code << 6) | (uint32_t)body.size());
  } else {
    Put16(v, (uint32_t)(code << 6) | 0x3F);
    Put32(v, (uint32_t)body.size());
  }
  v.insert(v.end(), body.begin(), body.end());
}

}  // namespace

std::vector<uint8_t> MakeSwf(const SwfRecipe& recipe) {
  std::vector<uint8_t> body;  // everything after the 8-byte header
  int32_t xmax = recipe.width * 20, ymax = recipe.height * 20;
  int bits = SignedBits(xmax) > SignedBits(ymax) ? SignedBits(xmax) : SignedBits(ymax);
  // The stage rectangle: a 5-bit field width, then xmin, xmax, ymin and ymax in that width. At 320
  // x 240 this is 5 + 4 * 14 = 61 bits, padded to 8 bytes.
  BitWriter w{&body};
  w.Put((uint32_t)bits, 5);
  w.Put(0, bits);
  w.Put((uint32_t)xmax, bits);
  w.Put(0, bits);
  w.Put((uint32_t)ymax, bits);
  w.Flush();
  // A rate of 10 becomes 2560, or 0x0A00. Only 16 bits are kept, so the rate must stay below 256.
  Put16(body, (uint32_t)(recipe.frameRate * 256.0 + 0.5));
  Put16(body, (uint32_t)recipe.frames);
  PutSwfTag(body, 9, {0, 0, 0});  // SetBackgroundColor
  for (int f = 0; f < recipe.frames; ++f) {
    std::vector<uint8_t> actions;
    for (const SwfAssignment& a : recipe.assignments) {
      // Assignments of one frame run in list order, so the last one for a name wins; one whose
      // frame is outside the movie is never written.
      if (a.frame != f) continue;
      std::vector<uint8_t> push;
      // The name goes on the stack before the value, because ActionSetVariable pops the value
      // first. Type 0 is a NUL-terminated string, type 7 a 32-bit integer.
      push.push_back(0);
      push.insert(push.end(), a.name.begin(), a.name.end());
      push.push_back(0);
      if (a.asInteger) {
        push.push_back(7);
        Put32(push, (uint32_t)a.value);
      } else {
        push.push_back(0);
        push.insert(push.end(), a.text.begin(), a.text.end());
        push.push_back(0);
      }
      actions.push_back(0x96);  // ActionPush
      Put16(actions, (uint32_t)push.size());
      actions.insert(actions.end(), push.begin(), push.end());
      actions.push_back(0x1D);  // ActionSetVariable
    }
    if (!actions.empty()) {
      actions.push_back(0);  // ActionEnd
      PutSwfTag(body, 12, actions);  // DoAction
    }
    // Written for frames without actions too, so that the tags match the frame count in the
    // header.
    PutSwfTag(body, 1, {});  // ShowFrame
  }
  PutSwfTag(body, 0, {});  // End
  std::vector<uint8_t> out = {(uint8_t)(recipe.compressed ? 'C' : 'F'), 'W', 'S', 6};
  // The length of the uncompressed movie, header included, even when the body is compressed.
  Put32(out, (uint32_t)(8 + body.size()));
  if (!recipe.compressed) {
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }
  uLongf packed = compressBound((uLong)body.size());
  std::vector<uint8_t> z(packed);
  // compress lowers packed from the upper bound to the real length, so only that much of z is
  // copied. On failure the result is an empty vector.
  if (compress(z.data(), &packed, body.data(), (uLong)body.size()) != Z_OK) return {};
  out.insert(out.end(), z.begin(), z.begin() + (long)packed);
  return out;
}
