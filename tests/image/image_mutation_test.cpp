// Every reader against damaged files: bytes flipped, runs overwritten,
// files cut short or grown, from a good file of each kind. Whatever comes
// back, nothing is read or written outside the buffers (the sanitizers
// natively, a no-access page behind the file under Wine) and nothing
// crashes.
#include "image_fixtures.h"
#include "tools/common/direct_compression.h"
#include "tools/common/gif_writer.h"
#include "tools/common/qcg_writer.h"

namespace {

// Builds a table of small valid pictures, each paired with the decoder that should read it, then
// feeds that decoder 400 damaged copies of each. The damage comes from a generator with a fixed
// seed, so a failing round comes back on the next run. A decoder may refuse a damaged file or
// accept it; only an accepted one has its pixel pointer and dimensions checked. The fixture's
// single record serves every round and is emptied after each.
typedef int (*DecodeFn)(LayerImage*, const uint8_t*, uint32_t, const char*);

struct Subject {
  const char* what;
  DecodeFn decode;
  Bytes file;
};

std::vector<Subject> Subjects() {
  std::vector<Subject> s;
  BmpRecipe b8;
  b8.bits = 8, b8.width = 7, b8.height = 5, b8.palette = std::vector<uint32_t>(256, 0x123456);
  for (int i = 0; i < 35; ++i) b8.values.push_back((uint32_t)(i * 7) & 0xFF);
  s.push_back({"bmp 8-bit", DecodeBmpImage, MakeBmp(b8)});
  BmpRecipe b4 = b8;
  b4.bits = 4, b4.palette.resize(16);
  // The values were made for 256 colours; the low four bits keep them inside the 16-entry palette,
  // so 238 (0xEE) becomes 14.
  for (uint32_t& v : b4.values) v &= 15;
  s.push_back({"bmp 4-bit", DecodeBmpImage, MakeBmp(b4)});
  BmpRecipe b24;
  b24.bits = 24, b24.width = 5, b24.height = 3;
  for (int i = 0; i < 15; ++i) b24.values.push_back(0xFF000000u | (uint32_t)i * 0x0A0B0C);
  s.push_back({"bmp 24-bit", DecodeBmpImage, MakeBmp(b24)});
  BmpRecipe b32 = b24;
  b32.bits = 32, b32.compression = 3, b32.infoSize = 108;
  b32.masks = {0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u};
  s.push_back({"bmp 32-bit bit fields", DecodeBmpImage, MakeBmp(b32)});
  s.push_back({"jpeg baseline", DecodeJpegImage, MakeJpeg(24, 16, 3, false, 80)});
  s.push_back({"jpeg progressive", DecodeJpegImage, MakeJpeg(24, 16, 3, false, 80, true)});
  s.push_back({"jpeg grey", DecodeJpegImage, MakeJpeg(16, 8, 1, false, 80)});
  PngRecipe p;
  p.width = 6, p.height = 4, p.colour = 6;
  for (int y = 0; y < 4; ++y) p.rows.push_back(Bytes(24, (uint8_t)(y * 60 + 1)));
  s.push_back({"png RGBA", DecodePngImage, MakePng(p)});
  PngRecipe pp;
  // Six pixels of 4 bits fill 3 bytes a row, and 48 palette bytes make 16 RGB entries, so every
  // index from 0 to 15 has a colour.
  pp.width = 6, pp.height = 2, pp.colour = 3, pp.depth = 4, pp.palette = Bytes(48, 7), pp.trns = {0, 9};
  pp.rows = {Bytes{0x01, 0x23, 0x45}, Bytes{0xFE, 0xDC, 0xBA}};
  s.push_back({"png palette", DecodePngImage, MakePng(pp)});
  std::vector<uint32_t> px;
  for (int i = 0; i < 48; ++i) px.push_back((uint32_t)(i * 5) << 24 | (uint32_t)i * 0x030507);
  s.push_back({"webp lossless", DecodeWebpImage, MakeWebp(px, 8, 6, -1)});
  s.push_back({"webp lossy", DecodeWebpImage, MakeWebp(px, 8, 6, 70)});
  for (uint32_t method : {kQcgRaw, kQcgZlib, kQcgSnappy, kQcgWebp})
    s.push_back({QcgMethodName(method), DecodeQcgImage, MakeQcg(px, 8, 6, method)});
  std::vector<uint8_t> indices;
  // 11 x 9 pixels need 99 indices; the remainder stays at 12 or below, inside the 16-colour
  // palette.
  for (int i = 0; i < 99; ++i) indices.push_back((uint8_t)(i * i % 13));
  GifImageRecipe plain;
  plain.width = 11, plain.height = 9, plain.left = 2, plain.top = 1, plain.indices = indices;
  GifImageRecipe interlaced = plain;
  interlaced.interlaced = true, interlaced.localTable = {0x010203, 0x040506, 0x070809};
  std::vector<uint32_t> palette;
  for (uint32_t i = 0; i < 16; ++i) palette.push_back(i * 0x0F0E0D);
  s.push_back({"gif", DecodeGifImage, GifWriter(14, 10, palette).GraphicControl(true, 3).Image(plain).Finish()});
  // An 11 x 9 image placed at 2, 1 ends at 13, 10, so here it overhangs the 12 x 9 screen by one
  // column and one row even before any damage.
  s.push_back({"gif interlaced, extensions, two images", DecodeGifImage,
               GifWriter(12, 9, palette).Comment("hello").Image(interlaced).Application("NETSCAPE2.0", {1, 0, 0}).Image(plain).Finish()});
  return s;
}

class ImageMutation : public ImageTest {
 protected:
  void SetUp() override {
    ImageTest::SetUp();
    // Done before the test body, so the bindings are in place when Subjects() encodes its files.
    BindDirectCompression();
  }
};

TEST_F(ImageMutation, DamagedFilesNeverReachOutsideTheirBuffers) {
  uint32_t x = 12345;
  auto next = [&x] {
    // The low bits of such a generator repeat quickly, so the shift drops them. The state runs on
    // across subjects: adding one changes the damage done to those after it.
    x = x * 1103515245u + 12345u;
    return x >> 8;
  };
  for (const Subject& s : Subjects()) {
    SCOPED_TRACE(s.what);
    ASSERT_GT(s.file.size(), 20u);
    for (int round = 0; round < 400; ++round) {
      Bytes f = s.file;
      switch (round % 4) {
        case 0:  // a few bytes flipped
          // The mask is 1 to 255, never 0, so each XOR really changes its byte.
          for (int k = 1 + (int)(next() % 4); k > 0; --k) f[next() % f.size()] ^= (uint8_t)(1 + next() % 255);
          break;
        case 1: {  // a run overwritten with one value
          size_t at = next() % f.size(), n = 1 + next() % 8;
          // Each byte of the run is drawn anew, and the run stops at the end of the file.
          for (size_t i = at; i < f.size() && i < at + n; ++i) f[i] = (uint8_t)(next() % 3 == 0 ? 0xFF : next());
          break;
        }
        case 2:  // cut short
          // The new length is 0 to size - 1, so an empty file can occur.
          f.resize(next() % f.size());
          break;
        default:  // grown or cut inside, with a flipped byte
          f.resize(f.size() + next() % 64, (uint8_t)next());
          f[next() % f.size()] ^= 0x80;
          break;
      }
      reports_.reports.clear();
      g_StopFlag = 0;
      GuardedBytes file(f);
      int r = s.decode(record_, file.data(), file.size(), "m");
      if (r == 0) {
        ASSERT_NE(record_->pixels, nullptr);
        ASSERT_GE(record_->width, 1);
        ASSERT_GE(record_->height, 1);
        ASSERT_LE(record_->width, kImageSizeMax);
        ASSERT_LE(record_->height, kImageSizeMax);
      }
      // Keep each round small, whatever size the last file claimed.
      ASSERT_EQ(MakeEmptyImage(record_, ""), 0);
    }
  }
}

}  // namespace
