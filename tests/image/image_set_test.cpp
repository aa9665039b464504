// Image sets over fixtures written by the image-set writer: every frame's
// pixels and mask against libjpeg's own decoding of the same parts, the
// clamping of frame numbers, damaged and cut parts, damaged files refused
// with their codes, a failed allocation, and the three script commands.
#include "image_fixtures.h"  // first: windows.h before jpeglib.h

#include <climits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/startup_state.h"
#include "core/screen_geometry.h"
#include "files/file_locator.h"
#include "image/image_set.h"
#include "scene/layer_delete.h"
#include "scene/layer_image.h"
#include "scene/dirty_regions.h"
#include "scene/gpu_switches.h"
#include "layer_builders.h"
#include "reference_jpeg.h"
#include "test_support.h"
#include "tools/imagesettool/image_set_writer.h"
#include "tools/qxasm/asm.h"
#include "vm/variables.h"
#include "vm/vm_fixture.h"
#include "recording_hosts.h"

namespace {

const char kPrelude[] = R"(config width=640 height=480
vars 1100
error 101250 "%s: no layer %s"
error 100242 "blank in %s"
error 101140 "wrong type"
command 13 EXIT (restart 0 0)
command 53 LET
command 109 ISLOAD (name 1 0) (number 0 0) (file 1 0) (frame 0 0)
command 110 ISFREE (name 1 0) (number 0 0)
command 111 ISINFO (name 1 0) (number 0 0) (out 1 0) (count 0 0) (v1 0 0) (v2 0 0) (v3 0 0)
decl global v1000 int[16] = 0
decl global v1001 string[2] = ""
script 0 "main.kzs"
label SYSTEM_START
)";


ImageSetFrame Frame(int w, int h, uint32_t seed, bool mask) {
  std::vector<uint32_t> p = GenerateFramePixels(w, h, seed);
  return {EncodeFrameColour(p, w, h, 85), mask ? EncodeFrameMask(p, w, h, 85) : Bytes()};
}

void PutU32(Bytes* b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) (*b)[at + k] = (uint8_t)(v >> (8 * k));
}

class ImageSetTest : public ::testing::Test {
 protected:
  ReportRecorder reports_;
  void SetUp() override {
    reports_.everyDialog = true;  // every report of a test, not only the first of the run
    BindImageLibraries();
    g_ScreenGeometry.logicalWidth = 640;
    g_ScreenGeometry.logicalHeight = 480;
    // Sets come from memory group 0; no loose file is ever found.
    ClearMemoryGroups();
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    g_LooseFilesFirstUnpacked = g_LooseFilesFirstPacked = 0;
    g_PackedMode = g_InsideProgramMode = 0;
  }
  void TearDown() override {
    ResetVmFloor();
    ResetSceneFloor();
    g_ImageSetAllocate = std::calloc;
    g_ScreenGeometry.logicalWidth = g_ScreenGeometry.logicalHeight = 0;
    ClearMemoryGroups();
    std::filesystem::current_path(saved_);
    ResetCoreFloor();
  }

  static void Keep(const std::string& name, const Bytes& bytes) {
    MemoryGroup& g = g_MemoryGroups[0];
    int i = g.count++;
    g.names[i] = (char*)calloc(kMemoryGroupNameSize, 1);
    strcpy(g.names[i], name.c_str());
    g.data[i] = (uint8_t*)malloc(bytes.size() ? bytes.size() : 1);
    if (!bytes.empty()) memcpy(g.data[i], bytes.data(), bytes.size());
    g.sizes[i] = (uint32_t)bytes.size();
    g.types[i] = 0;
  }

  // Starts the machine on the body (the trees then exist); before runs the
  // C++ set-up that needs them.
  void Start(const std::string& body) {
    ASSERT_NO_FATAL_FAILURE(StartScriptText(kPrelude + body + "\nexit 0\n"));
    reports_.Clear();
  }
  void Run(const std::string& body, const std::function<void()>& before = nullptr) {
    ASSERT_NO_FATAL_FAILURE(Start(body));
    if (before) before();
    ASSERT_NO_FATAL_FAILURE(RunScriptToEnd());
  }
  static std::vector<uint32_t> Pixels(const ObjectNode* n) {
    const LayerImage* r = LayerOf(n);
    if (!r || !r->pixels) return {};
    return std::vector<uint32_t>(r->pixels, r->pixels + (size_t)r->width * r->height);
  }
  static int LoadInto(ObjectNode* n, const Bytes& file, const char* name = "anim\\set.qis") {
    Keep(name, file);
    return LoadImageSetData(n, name);
  }

  std::filesystem::path saved_;
  TempDir dir_;
};

// What a frame of the table shows: its colour part decoded by libjpeg with
// alpha from its grey mask part when that part is a mask of the frame's
// size, else opaque.
TEST_F(ImageSetTest, EveryFrameShowsItsPixelsAndMask) {
  enum MaskKind { kNone, kSame, kLarger, kColourMask, kZero };
  struct FrameCase {
    const char* what;
    int w, h, components;
    MaskKind mask;
  } frames[] = {
      {"8x8 with its mask", 8, 8, 3, kSame},
      {"17x9 with its mask (width not a multiple of 4)", 17, 9, 3, kSame},
      {"1x1 with its mask", 1, 1, 3, kSame},
      {"grey 7x5 colour part with its mask", 7, 5, 1, kSame},
      {"4x4 with a larger mask (ignored)", 4, 4, 3, kLarger},
      {"4x4 with a colour mask (ignored)", 4, 4, 3, kColourMask},
      {"6x2 with a mask of 0 (colour kept)", 6, 2, 3, kZero},
      {"5x3 without a mask part", 5, 3, 3, kNone},
  };
  ImageSetFile set;
  set.maskFlag = 1;
  uint32_t seed = 0;
  for (const FrameCase& f : frames) {
    std::vector<uint32_t> p = GenerateFramePixels(f.w, f.h, ++seed);
    ImageSetFrame fr;
    fr.colour = f.components == 3 ? EncodeFrameColour(p, f.w, f.h, 85) : MakeJpeg(f.w, f.h, 1);
    if (f.mask == kSame) fr.mask = EncodeFrameMask(p, f.w, f.h, 85);
    if (f.mask == kLarger) fr.mask = EncodeFrameMask(GenerateFramePixels(8, 8, seed), 8, 8, 85);
    if (f.mask == kColourMask) fr.mask = EncodeFrameColour(p, f.w, f.h, 85);
    if (f.mask == kZero) fr.mask = EncodeFrameMask(std::vector<uint32_t>(p.size(), 0x00FFFFFFu), f.w, f.h, 85);
    set.frames.push_back(fr);
  }
  ASSERT_NO_FATAL_FAILURE(Start(""));
  ObjectNode* n = MakeLayer("W0/s", 2, 2, SolidFill(0xFFFFFFFFu));
  ASSERT_EQ(LoadInto(n, WriteImageSet(set)), 0);
  // Each in turn, then a few again out of order: the kept decompressor
  // serves them all.
  std::vector<int> order;
  for (int i = 0; i < (int)set.frames.size(); ++i) order.push_back(i);
  for (int i : {6, 0, 3, 1}) order.push_back(i);
  for (int i : order) {
    const FrameCase& f = frames[i];
    SCOPED_TRACE(f.what);
    ShowImageSetFrame(n, i);
    int w = 0, h = 0;
    std::vector<uint32_t> expected = ReferenceJpegColour(set.frames[i].colour, &w, &h);
    ASSERT_EQ(w, f.w);
    if (f.mask == kSame || f.mask == kZero) {
      std::vector<uint8_t> alpha = ReferenceJpegGrey(set.frames[i].mask);
      ASSERT_EQ(alpha.size(), expected.size());
      for (size_t k = 0; k < expected.size(); ++k) expected[k] = (expected[k] & 0x00FFFFFFu) | (uint32_t)alpha[k] << 24;
    }
    EXPECT_EQ(LayerOf(n)->width, f.w);
    EXPECT_EQ(LayerOf(n)->height, f.h);
    EXPECT_EQ(LayerOf(n)->hasTransparency, 1);
    EXPECT_EQ(Pixels(n), expected);
    if (f.mask == kZero) {
      // Alpha 0 keeps the colour: no transparent-grey normalisation here.
      EXPECT_EQ(Pixels(n)[0] >> 24, 0u);
      EXPECT_NE(Pixels(n)[0], kTransparentPixel);
    }
  }
  EXPECT_TRUE(reports_.Codes().empty());
}

TEST_F(ImageSetTest, FrameNumbersAreClampedAndMaskFlagZeroIsOpaque) {
  ImageSetFile set;
  for (int i = 0; i < 10; ++i) set.frames.push_back(Frame(2 + i, 3, (uint32_t)i, true));
  set.maskFlag = 0;  // the mask parts are there but not used
  struct Case {
    int64_t asked;
    int shown;
  } cases[] = {{-5, 0}, {0, 0}, {4, 4}, {9, 9}, {10, 9}, {1000, 9}, {INT64_MIN, 0}, {INT64_MAX, 9}};
  ASSERT_NO_FATAL_FAILURE(Start(""));
  ObjectNode* n = MakeLayer("W0/s", 1, 1, SolidFill(0xFFFFFFFFu));
  ASSERT_EQ(LoadInto(n, WriteImageSet(set)), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    ShowImageSetFrame(n, c.asked);
    int w, h;
    EXPECT_EQ(Pixels(n), ReferenceJpegColour(set.frames[c.shown].colour, &w, &h));
    EXPECT_EQ(LayerOf(n)->width, 2 + c.shown);
    EXPECT_EQ(LayerOf(n)->hasTransparency, 0);
  }
}

// Frame 1 holds no image, frame 2 is cut inside its scan; frames 0 and 3
// are whole. A libjpeg error in a later frame must come back to that
// frame's decode (its return point armed there) and leave a decompressor
// that the next frame makes anew.
TEST_F(ImageSetTest, ABrokenFrameDoesNotStopTheNextOne) {
  ImageSetFile set;
  set.maskFlag = 1;
  set.frames = {Frame(16, 16, 1, true), Frame(16, 16, 2, true), Frame(64, 64, 3, true), Frame(16, 16, 4, true)};
  set.frames[1].colour.assign(40, 0xFF);
  // A mask of the layer's size behind the broken colour part: it is never
  // applied, since the colour part failed.
  set.frames[1].mask = EncodeFrameMask(std::vector<uint32_t>(16 * 16, 0x40000000u), 16, 16, 85);
  Bytes cut = set.frames[2].colour;
  cut.resize(cut.size() * 3 / 4);
  set.frames[2].colour = cut;
  set.frames[2].mask.clear();

  ASSERT_NO_FATAL_FAILURE(Start(""));
  ObjectNode* n = MakeLayer("W0/s", 1, 1, SolidFill(0xFFFFFFFFu));
  ASSERT_EQ(LoadInto(n, WriteImageSet(set)), 0);
  ShowImageSetFrame(n, 0);
  std::vector<uint32_t> first = Pixels(n);
  uint32_t builds = ImageSetDecoderBuilds();

  ShowImageSetFrame(n, 1);
  EXPECT_EQ(Pixels(n), first) << "the broken frame changed the layer";
  EXPECT_EQ(LayerOf(n)->width, 16);

  // The cut part ends with its decoded rows, never reading on into the
  // bytes behind it: the same as the JPEG reader makes of the cut file.
  ShowImageSetFrame(n, 2);
  LayerImage* alone = (LayerImage*)calloc(1, sizeof(LayerImage));
  alone->refCount = 1;
  ASSERT_EQ(DecodeJpegImage(alone, cut.data(), (uint32_t)cut.size(), "cut.jpg"), 0);
  std::vector<uint32_t> expectedCut(alone->pixels, alone->pixels + 64 * 64);
  ReleaseLayerRecord(alone);
  // The missing mask part is a JPEG error of its own: the colour stays.
  EXPECT_EQ(Pixels(n), expectedCut);

  ShowImageSetFrame(n, 3);
  int w, h;
  std::vector<uint32_t> expected = ReferenceJpegColour(set.frames[3].colour, &w, &h);
  std::vector<uint8_t> alpha = ReferenceJpegGrey(set.frames[3].mask);
  for (size_t k = 0; k < expected.size(); ++k) expected[k] = (expected[k] & 0x00FFFFFFu) | (uint32_t)alpha[k] << 24;
  EXPECT_EQ(Pixels(n), expected);
  // Destroyed after frame 1's error and after frame 2's missing mask, made
  // again by the next decode each time.
  EXPECT_EQ(ImageSetDecoderBuilds(), builds + 2);
  EXPECT_TRUE(reports_.Codes().empty());
}

// Every number that points into the file is checked against its size in
// 64 bits before anything is unscrambled; a refused set leaves the layer's
// old set in place.
TEST_F(ImageSetTest, DamagedSetsAreRefusedWithTheirCodes) {
  ImageSetFile good;
  good.frames = {Frame(4, 4, 1, false), Frame(4, 4, 2, false)};
  const Bytes base = WriteImageSet(good);
  const uint32_t n = 2, tables = 32 + 12 * n;
  struct Case {
    const char* what;
    std::function<void(Bytes*)> damage;
  } cases[] = {
      {"shorter than the header", [](Bytes* b) { b->resize(20); }},
      {"no file at all", [](Bytes* b) { b->clear(); }},
      {"tables beyond the file", [](Bytes* b) { PutU32(b, 8, 1000); }},
      {"a count whose tables wrap 32 bits", [](Bytes* b) { PutU32(b, 8, 0x15555556u); }},
      {"an offset beyond the file", [&](Bytes* b) { PutU32(b, 32 + 4, (uint32_t)b->size()); }},
      {"an offset into the tables", [&](Bytes* b) { PutU32(b, 32, tables - 4); }},
      {"an offset into the header", [&](Bytes* b) { PutU32(b, 32, 8); }},
      {"a colour size beyond the file", [&](Bytes* b) { PutU32(b, 32 + 4 * n + 4, (uint32_t)b->size()); }},
      {"a mask size beyond the file", [&](Bytes* b) { PutU32(b, 32 + 8 * n, (uint32_t)b->size()); }},
      {"offset and sizes that wrap 32 bits",
       [&](Bytes* b) {
         PutU32(b, 32 + 4 * n, 0xFFFFFFF0u);
         PutU32(b, 32 + 8 * n, 0x20u);
       }},
  };
  ASSERT_NO_FATAL_FAILURE(Start(""));
  ObjectNode* node = MakeLayer("W0/s", 1, 1, SolidFill(0xFFFFFFFFu));
  ImageSetFile old;
  old.frames = {Frame(3, 3, 9, false)};
  ASSERT_EQ(LoadInto(node, WriteImageSet(old), "old.qis"), 0);
  ImageSetDescriptor* before = LayerOf(node)->imageSet;
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = base;
    c.damage(&b);
    reports_.Clear();
    ResetErrorReportState();
    std::string name = "bad" + std::to_string(k++) + ".qis";
    EXPECT_EQ(LoadInto(node, b, name.c_str()), -1);
    EXPECT_EQ(reports_.Codes(), std::vector<uint32_t>{104010});
    EXPECT_EQ(LayerOf(node)->imageSet, before);
  }
  // The undamaged file loads, and a set of no frames loads and shows nothing.
  reports_.Clear();
  EXPECT_EQ(LoadInto(node, base, "good.qis"), 0);
  EXPECT_EQ(LayerOf(node)->imageSet->frameCount, 2u);
  EXPECT_EQ(LoadInto(node, WriteImageSet(ImageSetFile()), "empty.qis"), 0);
  std::vector<uint32_t> pixels = Pixels(node);
  ShowImageSetFrame(node, 0);
  ShowImageSetFrame(node, -1);
  EXPECT_EQ(Pixels(node), pixels);
  EXPECT_TRUE(reports_.Codes().empty());
}

// A frame taller than any layer may be is refused with the size report of
// the other readers before any buffer is made; the layer keeps its frame.
TEST_F(ImageSetTest, AFrameAboveTheSizeLimitIsRefused) {
  ImageSetFile set;
  set.frames = {Frame(4, 4, 1, false), {MakeJpeg(1, kImageSizeMax + 1, 1), Bytes()}, Frame(4, 4, 2, false)};
  ASSERT_NO_FATAL_FAILURE(Start(""));
  ObjectNode* n = MakeLayer("W0/s", 1, 1, SolidFill(0xFFFFFFFFu));
  ASSERT_EQ(LoadInto(n, WriteImageSet(set)), 0);
  ShowImageSetFrame(n, 0);
  std::vector<uint32_t> first = Pixels(n);
  ShowImageSetFrame(n, 1);
  EXPECT_EQ(reports_.Codes(), std::vector<uint32_t>{100091});
  EXPECT_EQ(Pixels(n), first);
  ShowImageSetFrame(n, 2);
  int w, h;
  EXPECT_EQ(Pixels(n), ReferenceJpegColour(set.frames[2].colour, &w, &h));
}

TEST_F(ImageSetTest, AFailedDescriptorAllocationFreesTheDataAndFails) {
  ImageSetFile set;
  set.frames = {Frame(4, 4, 1, false)};
  ASSERT_NO_FATAL_FAILURE(Start(""));
  ObjectNode* n = MakeLayer("W0/s", 1, 1, SolidFill(0xFFFFFFFFu));
  g_ImageSetAllocate = [](size_t, size_t) -> void* { return nullptr; };
  // The data would leak here without the free (the leak checker of the
  // native run sees it).
  EXPECT_EQ(LoadInto(n, WriteImageSet(set)), -1);
  EXPECT_EQ(reports_.Codes(), std::vector<uint32_t>{100010});
  EXPECT_EQ(LayerOf(n)->imageSet, nullptr);
  g_ImageSetAllocate = std::calloc;
}

TEST_F(ImageSetTest, CommandsLoadShowQueryAndRelease) {
  ImageSetFile first;
  first.maskFlag = 1;
  first.values[0] = 11, first.values[1] = 0xFFFFFFFFu, first.values[2] = 33;
  for (int i = 0; i < 3; ++i) first.frames.push_back(Frame(3 + i, 2, (uint32_t)i, true));
  ImageSetFile second;
  for (int i = 0; i < 5; ++i) second.frames.push_back(Frame(4, 4, (uint32_t)i, false));
  const std::string body = R"(layer name="s", number=2, file="", z=1
let v1000[5] = -7
cmd 109 ; 0 s : "s" ; 1 i : 2 ; 2 s : "Anim/First.QIS" ; 3 i : 1000
cmd 111 ; 0 s : "s.2" ; 2 s : v1000[0] ; 3 i : 0
cmd 111 ; 0 s : "s.2" ; 2 s : v1000[1] ; 4 i : 0 ; 5 i : 0
cmd 111 ; 0 s : "s.2" ; 2 s : v1000[2] ; 5 i : 0
cmd 111 ; 0 s : "s.2" ; 2 s : v1000[3] ; 6 i : 0
cmd 111 ; 0 s : "s.2" ; 2 s : v1000[5]
cmd 109 ; 0 s : "s.2" ; 3 i : -5
cmd 109 ; 0 s : "s.2" ; 2 s : "anim/second.qis"
cmd 111 ; 0 s : "s.2" ; 2 s : v1000[6] ; 3 i : 0
cmd 110 ; 0 s : "s" ; 1 i : 2
cmd 111 ; 0 s : "s.2" ; 2 s : v1000[7] ; 3 i : 0
cmd 109 ; 0 s : "s.2" ; 3 i : 1
cmd 109 ; 0 s : "s.2" ; 2 s : "ANIM/first.qis")";
  ASSERT_NO_FATAL_FAILURE(Run(body, [&] {
    Keep("anim\\first.qis", WriteImageSet(first));
    Keep("anim\\second.qis", WriteImageSet(second));
  }));
  EXPECT_EQ(reports_.Codes(), std::vector<uint32_t>{});
  EXPECT_EQ(GetIntElement(1000, 0), 3);
  EXPECT_EQ(GetIntElement(1000, 1), 11);  // the first present query answers
  EXPECT_EQ(GetIntElement(1000, 2), 0xFFFFFFFFll);
  EXPECT_EQ(GetIntElement(1000, 3), 33);
  EXPECT_EQ(GetIntElement(1000, 5), -7);  // no query: nothing written
  EXPECT_EQ(GetIntElement(1000, 6), 5);   // the second set replaced the first
  EXPECT_EQ(GetIntElement(1000, 7), 0);   // released
  // Frame 1000 then -5 of the first set: frame 0 (3 x 2) with its mask;
  // after the release a frame request shows nothing; the last load only
  // attaches the set.
  LayerImage* r = LayerOf(FindObjectByPath(g_LayerTree, "W0/s.2", 0));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->width, 3);
  EXPECT_EQ(r->height, 2);
  EXPECT_EQ(r->hasTransparency, 1);
  ASSERT_NE(r->imageSet, nullptr);
  EXPECT_EQ(r->imageSet->frameCount, 3u);
  int w, h;
  std::vector<uint32_t> expected = ReferenceJpegColour(first.frames[0].colour, &w, &h);
  std::vector<uint8_t> alpha = ReferenceJpegGrey(first.frames[0].mask);
  for (size_t k = 0; k < expected.size(); ++k) expected[k] = (expected[k] & 0x00FFFFFFu) | (uint32_t)alpha[k] << 24;
  EXPECT_EQ(std::vector<uint32_t>(r->pixels, r->pixels + 6), expected);
}

TEST_F(ImageSetTest, CommandFailuresGiveTheirCodes) {
  struct Case {
    const char* what;
    const char* line;
    std::vector<uint32_t> codes;
  } cases[] = {
      {"load into a missing layer", R"(cmd 109 ; 0 s : "none" ; 2 s : "set.qis")", {101250}},
      {"load without a layer name", R"(cmd 109 ; 2 s : "set.qis")", {101250}},
      {"release of a missing layer", R"(cmd 110 ; 0 s : "none")", {101250}},
      {"info on a missing layer", R"(cmd 111 ; 0 s : "none" ; 2 s : v1000[0] ; 3 i : 0)", {101250}},
      {"a file no source has", R"(cmd 109 ; 0 s : "s" ; 2 s : "gone.qis")", {104060, 104010}},
      {"a name longer than any path", R"(cmd 109 ; 0 s : "s" ; 2 s : "x" + "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789")", {104060, 104010}},
      {"no set: a zero into a string", R"(cmd 111 ; 0 s : "s" ; 2 s : v1001[0] ; 3 i : 0)", {101140}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShutdownScriptVM();
    DestroyObjectTrees();
    ResetCoreFloor();
    ASSERT_NO_FATAL_FAILURE(Run(std::string("layer name=\"s\", file=\"\", z=1\n") + c.line));
    EXPECT_EQ(reports_.Codes(), c.codes);
  }
}

// The set lives on the layer's record: deleting the layer frees it (the
// leak checker of the native run watches), and a record shared by two
// layers keeps it until the last one goes.
TEST_F(ImageSetTest, TheSetGoesWithItsRecord) {
  ImageSetFile set;
  set.frames = {Frame(4, 4, 1, false)};
  ASSERT_NO_FATAL_FAILURE(Start(""));
  ObjectNode* a = MakeLayer("W0/a", 1, 1, SolidFill(0xFFFFFFFFu));
  ObjectNode* b = CreateObjectNode(g_LayerTree, "W0/b", 0, 2);
  ShareLayerRecord(b, LayerOf(a));
  ASSERT_EQ(LoadInto(a, WriteImageSet(set)), 0);
  DestroyObjectNode(a);
  ASSERT_NE(LayerOf(b)->imageSet, nullptr);
  ShowImageSetFrame(b, 0);
  EXPECT_EQ(LayerOf(b)->width, 4);
  DestroyObjectNode(b);
  EXPECT_TRUE(reports_.Codes().empty());
}

}  // namespace
