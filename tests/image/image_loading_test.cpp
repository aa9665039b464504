// LoadLayerImage through the file locator: dispatch by the type code of the
// source (memory-group entries carry theirs, loose files take it from the
// extension), the dispatcher's reports, the post-load step, and the blank
// image for a name no source holds.
#include <algorithm>
#include <filesystem>

#include "core/block_pool.h"
#include "files/file_locator.h"
#include "media/emote_library.h"
#include "emote_fake_library.h"
#include "image_fixtures.h"
#include "test_support.h"
#include "tools/common/direct_compression.h"
#include "tools/common/gif_writer.h"
#include "tools/common/qcg_writer.h"

namespace {

class ImageLoading : public ImageTest {
 protected:
  void SetUp() override {
    ImageTest::SetUp();
    BindDirectCompression();
    ClearMemoryGroups();
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    const uint8_t order[8] = {1, 2, 3, 4, 5, 6, 0, 0};
    std::memcpy(g_ImageExtensionOrder, order, 8);
    g_LooseFilesFirstUnpacked = g_LooseFilesFirstPacked = 0;
    g_PackedMode = g_InsideProgramMode = 0;
  }
  void TearDown() override {
    ClearMemoryGroups();
    std::filesystem::current_path(saved_);
    ImageTest::TearDown();
  }
  // Keeps bytes in memory group 0 under a resolved name, with a type code.
  static void Keep(const char* name, const Bytes& bytes, uint8_t type) {
    MemoryGroup& g = g_MemoryGroups[0];
    int i = g.count++;
    g.names[i] = (char*)std::calloc(kMemoryGroupNameSize, 1);
    std::strcpy(g.names[i], name);
    g.data[i] = (uint8_t*)std::malloc(bytes.size() ? bytes.size() : 1);
    if (!bytes.empty()) std::memcpy(g.data[i], bytes.data(), bytes.size());
    g.sizes[i] = (uint32_t)bytes.size();
    g.types[i] = type;
  }
  TempDir dir_;
  std::filesystem::path saved_;
};

// A QCG header of the given width and nothing else.
Bytes MakeQcgHeaderOnly(uint32_t width) {
  Bytes f = {'Q', 'C', 'G', 0};
  Put32(&f, width);
  Put32(&f, 1);
  while (f.size() < 56) f.push_back(0);
  return f;
}

Bytes Bmp32(std::vector<uint32_t> values, int w, int h) {
  BmpRecipe s;
  s.bits = 32, s.width = w, s.height = h, s.values = std::move(values);
  return MakeBmp(s);
}

TEST_F(ImageLoading, DispatchByTypeAndItsReports) {
  PngRecipe png;
  png.width = 2, png.height = 1, png.colour = 2, png.rows = {{1, 2, 3, 4, 5, 6}};
  Bytes junk = {'j', 'u', 'n', 'k', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::vector<uint32_t> webpPx = {0xFF112233u, 0x00000000u};
  // GIF: a transparent index on a screen larger than the image.
  GifImageRecipe gifImage;
  gifImage.width = 2, gifImage.height = 1, gifImage.indices = {0, 1};
  Bytes gif = GifWriter(3, 2, {0x123456, 0x654321}).GraphicControl(true, 0).Image(gifImage).Finish();
  std::vector<uint32_t> qcgPx = {0x00FF0000u, 0x80123456u};
  struct Case {
    const char* what;
    Bytes bytes;
    uint8_t type;
    int result;
    std::vector<uint32_t> codes;
    int32_t width, height;
  } cases[] = {
      {"bmp", Bmp32({0x00FF0000u, 0x01FF0000u}, 2, 1), kFileTypeBmp, 0, {}, 2, 1},
      {"png", MakePng(png), kFileTypePng, 0, {}, 2, 1},
      {"jpg", MakeJpeg(3, 2, 3), kFileTypeJpg, 0, {}, 3, 2},
      {"webp", MakeWebp(webpPx, 2, 1, -1), kFileTypeWebp, 0, {}, 2, 1},
      {"jpg in CMYK", MakeJpeg(3, 2, 4), kFileTypeJpg, -1, {100210}, -1, -1},
      {"jpg 8193 wide", MakeJpeg(8193, 1, 1), kFileTypeJpg, -1, {100091, 100210}, -1, -1},
      {"png that is not one", junk, kFileTypePng, -1, {100200}, -1, -1},
      {"bmp without BM", junk, kFileTypeBmp, -1, {100070}, -1, -1},
      {"psd", junk, kFileTypePsd, -1, {100220}, -1, -1},
      {"wav", junk, kFileTypeWav, -1, {100030}, -1, -1},
      {"ogg", junk, kFileTypeOgg, -1, {100030}, -1, -1},
      {"unknown type", junk, kFileTypeNone, -1, {100030}, -1, -1},
      {"type above the table", junk, 200, -1, {100030}, -1, -1},
      {"gif", gif, kFileTypeGif, 0, {}, 3, 2},
      {"qcg", MakeQcg(qcgPx, 2, 1, kQcgZlib), kFileTypeQcg, 0, {}, 2, 1},
      {"gif that is not one", junk, kFileTypeGif, -1, {100215}, -1, -1},
      {"gif 8193 wide", GifWriter(8193, 1, {0}).Image(GifImageRecipe{}).Finish(), kFileTypeGif, -1, {100091, 100215}, -1, -1},
      // A QCG failure reports nothing more than the reader did.
      {"qcg 8193 wide", MakeQcgHeaderOnly(8193), kFileTypeQcg, -1, {100091}, -1, -1},
      // E-mote off: the 2 x 2 placeholder is the image.
      {"psb", junk, kFileTypePsb, 0, {}, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearMemoryGroups();
    Keep("cg\\picture.bmp", c.bytes, c.type);
    reports_.reports.clear();
    g_StopFlag = 0;
    ASSERT_EQ(MakeEmptyImage(record_, ""), 0);
    // A filtered copy in use: every load frees it.
    record_->filteredCopy = (uint32_t*)std::malloc(16);
    record_->pixels = record_->filteredCopy;
    EXPECT_EQ(LoadLayerImage(record_, "CG/Picture.bmp"), c.result);
    EXPECT_EQ(Codes(), c.codes);
    if (c.result == 0) {
      EXPECT_EQ(record_->width, c.width);
      EXPECT_EQ(record_->height, c.height);
      EXPECT_EQ(record_->bufferWidth, c.width);
      EXPECT_EQ(record_->bufferHeight, c.height);
      EXPECT_EQ(record_->filteredCopy, nullptr);
      EXPECT_EQ(record_->pixels, record_->ownedBuffer);
      // After the post-load step no pixel has alpha 0 with a colour.
      for (uint32_t p : Pixels()) {
        if ((p >> 24) == 0) {
          EXPECT_EQ(p, kTransparentPixel);
        }
      }
    } else {
      EXPECT_EQ(g_StopFlag, 1);
    }
    if (record_->filteredCopy) {
      std::free(record_->filteredCopy);
      record_->filteredCopy = nullptr;
      record_->pixels = record_->ownedBuffer;
    }
  }
}

TEST_F(ImageLoading, PostLoadStepNormalisesTransparentPixels) {
  Keep("a.bmp", Bmp32({0x00FF0000u, 0x01FF0000u, 0x80123456u}, 3, 1), kFileTypeBmp);
  ASSERT_EQ(LoadLayerImage(record_, "a.bmp"), 0);
  EXPECT_EQ(Pixels(), (std::vector<uint32_t>{kTransparentPixel, 0x01FF0000u, 0x80123456u}));
  EXPECT_EQ(record_->hasTransparency, 1);
  // A later 24-bit load clears has-transparency again.
  BmpRecipe s;
  s.bits = 24, s.width = 1, s.height = 1, s.values = {0xFF010203u};
  Keep("b.bmp", MakeBmp(s), kFileTypeBmp);
  ASSERT_EQ(LoadLayerImage(record_, "b.bmp"), 0);
  EXPECT_EQ(record_->hasTransparency, 0);
  EXPECT_EQ(Pixels(), std::vector<uint32_t>{0xFF010203u});
  // A PNG with alpha goes through the pass too (an opaque one has nothing
  // for it to change and skips it).
  PngRecipe png;
  png.width = 2, png.height = 1, png.colour = 6, png.rows = {{1, 2, 3, 0, 4, 5, 6, 7}};
  Keep("c.png", MakePng(png), kFileTypePng);
  ASSERT_EQ(LoadLayerImage(record_, "c.png"), 0);
  EXPECT_EQ(record_->hasTransparency, 1);
  EXPECT_EQ(Pixels(), (std::vector<uint32_t>{kTransparentPixel, 0x07040506u}));
  // A QCG image always counts as transparent.
  Keep("d.png", MakeQcg({0x00FF0000u, 0xFF010203u}, 2, 1, kQcgSnappy), kFileTypeQcg);
  ASSERT_EQ(LoadLayerImage(record_, "d.png"), 0);
  EXPECT_EQ(record_->hasTransparency, 1);
  EXPECT_EQ(Pixels(), (std::vector<uint32_t>{kTransparentPixel, 0xFF010203u}));
  // A GIF's screen outside its image is transparent too, whether or not the
  // image has a transparent index.
  GifImageRecipe image;
  image.width = 2, image.height = 1, image.indices = {0, 1};
  Keep("e.png", GifWriter(3, 1, {0x123456, 0x654321}).Image(image).Finish(), kFileTypeGif);
  ASSERT_EQ(LoadLayerImage(record_, "e.png"), 0);
  EXPECT_EQ(record_->hasTransparency, 0);
  EXPECT_EQ(Pixels(), (std::vector<uint32_t>{0xFF123456u, 0xFF654321u, kTransparentPixel}));
}

// Pictures loaded and let go round after round, as a scene that cross-fades
// between two yards does: from the second round on every pixel buffer comes
// from the block pool (the buffers the last round let go), the pixels are
// the file's each time, and the pool holds no more than one round's buffers.
// A reload into a record whose buffer is too small gives that buffer back
// whole; one into a larger buffer keeps it.
TEST_F(ImageLoading, PicturesOfOneSizeReuseTheBuffersTheLastOnesLetGo) {
  DrainBlockPool();
  const int w = 320, h = 240;  // a buffer above the pool's smallest block
  ASSERT_GE(PixelBufferBytes(w, h), kBlockPoolMinBytes);
  std::vector<uint32_t> a((size_t)w * h), b((size_t)w * h);
  for (size_t i = 0; i < a.size(); ++i) {
    a[i] = 0xFF000000u | (uint32_t)(i * 2654435761u >> 8);
    b[i] = 0xFF000000u | (uint32_t)(i * 40503u + 7u);
  }
  BmpRecipe bs;
  bs.bits = 24, bs.width = w, bs.height = h, bs.values = b;
  Keep("a.bmp", Bmp32(a, w, h), kFileTypeBmp);
  Keep("b.bmp", MakeBmp(bs), kFileTypeBmp);
  const uint64_t reusedAtStart = ReadBlockPoolCounts().reused;
  for (int round = 0; round < 12; ++round) {
    LayerImage* from = NewRecord();
    LayerImage* to = NewRecord();
    uint64_t reused = ReadBlockPoolCounts().reused;
    ASSERT_EQ(LoadLayerImage(from, "a.bmp"), 0);
    ASSERT_EQ(LoadLayerImage(to, "b.bmp"), 0);
    if (round > 0) { EXPECT_GE(ReadBlockPoolCounts().reused, reused + 2) << round; }
    EXPECT_TRUE(std::equal(a.begin(), a.end(), from->pixels)) << round;
    EXPECT_TRUE(std::equal(b.begin(), b.end(), to->pixels)) << round;
    ReleaseLayerRecord(from);
    ReleaseLayerRecord(to);
    // The two buffers and the larger file's bytes, at most, wait for the
    // next round: nothing piles up.
    EXPECT_LE(ReadBlockPoolCounts().blocks, 3) << round;
  }
  EXPECT_GE(ReadBlockPoolCounts().reused, reusedAtStart + 22);

  // Reloads into one record: a small buffer goes back whole for a larger
  // picture, and the larger buffer serves the small picture after it.
  BmpRecipe small;
  small.bits = 24, small.width = 2, small.height = 1, small.values = {0xFF010203u, 0xFF040506u};
  Keep("small.bmp", MakeBmp(small), kFileTypeBmp);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(LoadLayerImage(record_, "small.bmp"), 0);
    EXPECT_EQ(Pixels(), small.values);
    ASSERT_EQ(LoadLayerImage(record_, "a.bmp"), 0);
    EXPECT_EQ(Pixels(), a);
  }
  DrainBlockPool();
  EXPECT_EQ(0, ReadBlockPoolCounts().blocks);
}

TEST_F(ImageLoading, EmoteDataThatTheLibraryRefusesFailsTheLoad) {
  // The library is bound but gives no player for the data: the load fails
  // with both messages, never as a success, and the layer stays an E-mote
  // layer with the placeholder size.
  Keep("chara.psb", Bytes{'P', 'S', 'B', 0, 1, 2, 3}, kFileTypePsb);
  g_EmoteEnabled = 1;
  int r = LoadLayerImage(record_, "chara.psb");
  g_EmoteEnabled = 0;
  EXPECT_EQ(r, -1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"EmotePlayer読み込みに失敗しました.",
                                               "E-mote 読込に失敗しました. = chara.psb"}));
  EXPECT_EQ(record_->textureKind, 2);
  EXPECT_EQ(record_->emotePlayer, 0u);
  EXPECT_EQ(record_->width, 2);
  EXPECT_EQ(record_->height, 2);
}

TEST_F(ImageLoading, EmoteDataMakesAPlayerAndAReloadReplacesIt) {
  Keep("chara.psb", Bytes{'Q', 'X', 7}, kFileTypePsb);
  BindFakeEmoteLibrary();
  ASSERT_EQ(LoadLayerImage(record_, "chara.psb"), 0);
  // The data reaches the library whole; the new player gets its three
  // values, scale 0 and its start, in this order.
  EXPECT_EQ(g_fake.calls, (std::vector<std::string>{"119 77 3 [81 88 7]", "214 101 0.5", "218 101 0.5",
                                                    "216 101 0.5", "222 101 0 0 0", "205 101"}));
  EXPECT_EQ(record_->emotePlayer, 101u);
  EXPECT_EQ(record_->textureKind, 2);
  EXPECT_EQ(EmotePlayerTable.images[0], record_);
  EXPECT_EQ(record_->width, 2);
  EXPECT_EQ(record_->height, 2);
  // Loaded again: the old player goes first, and the layer stays an E-mote
  // layer in the slot the old one freed.
  g_fake.calls.clear();
  ASSERT_EQ(LoadLayerImage(record_, "chara.psb"), 0);
  EXPECT_EQ(g_fake.calls.front(), "202 101");
  EXPECT_EQ(g_fake.calls[1], "119 77 3 [81 88 7]");
  EXPECT_EQ(record_->emotePlayer, 102u);
  EXPECT_EQ(record_->textureKind, 2);
  EXPECT_EQ(EmotePlayerTable.images[0], record_);
  EXPECT_EQ(EmotePlayerTable.images[1], nullptr);
  EXPECT_TRUE(Boxes().empty());
  ReleaseEmotePlayer(record_);
  UnbindFakeEmoteLibrary();
}

TEST_F(ImageLoading, MissingAndEmptyNamesGiveTheBlankImage) {
  for (const char* name : {"no/such/picture", "nothing.png", ""}) {
    SCOPED_TRACE(name);
    Keep("other.bmp", Bmp32({0xFF000000u}, 1, 1), kFileTypeBmp);
    ASSERT_EQ(LoadLayerImage(record_, "other.bmp"), 0);
    record_->hasTransparency = 1;
    reports_.reports.clear();
    EXPECT_EQ(LoadLayerImage(record_, name), 0);
    EXPECT_TRUE(reports_.reports.empty());
    EXPECT_EQ(g_StopFlag, 0);
    EXPECT_EQ(record_->width, 1);
    EXPECT_EQ(record_->height, 1);
    EXPECT_EQ(record_->hasTransparency, 0);
    EXPECT_EQ(Pixels(), std::vector<uint32_t>{kTransparentPixel});
    ClearMemoryGroups();
  }
}

TEST_F(ImageLoading, LooseFilesResolveByTheExtensionOrder) {
  PngRecipe png;
  png.width = 1, png.height = 1, png.colour = 2, png.rows = {{9, 8, 7}};
  BmpRecipe bmp;
  bmp.bits = 24, bmp.width = 1, bmp.height = 1, bmp.values = {0xFF010203u};
  ASSERT_TRUE(WriteFileBytes(dir_.Join("pic.png"), std::string((const char*)MakePng(png).data(), MakePng(png).size())));
  ASSERT_TRUE(WriteFileBytes(dir_.Join("pic.bmp"), std::string((const char*)MakeBmp(bmp).data(), MakeBmp(bmp).size())));
  // Order 1 (.png) before 2 (.bmp), then the other way round.
  ASSERT_EQ(LoadLayerImage(record_, "pic"), 0);
  EXPECT_EQ(Pixels(), std::vector<uint32_t>{0xFF090807u});
  g_ImageExtensionOrder[0] = 2, g_ImageExtensionOrder[1] = 1;
  ASSERT_EQ(LoadLayerImage(record_, "PIC"), 0);
  EXPECT_EQ(Pixels(), std::vector<uint32_t>{0xFF010203u});
  EXPECT_TRUE(reports_.reports.empty());
}

}  // namespace
