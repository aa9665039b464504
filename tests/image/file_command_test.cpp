// The file and file-information commands run by the script machine in a
// fresh current folder: a layer saved in each format under the name the
// command makes of path A, a missing layer, folder trees, copy and delete,
// memory groups, and the exists and size answers with their variable types.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/engine_globals.h"
#include "core/error_report.h"
#include "files/file_locator.h"
#include "image/file_command.h"
#include "image/image_dlls.h"
#include "image/image_readers.h"
#include "image/image_save.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "layer_builders.h"
#include "recording_hosts.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"
#include "vm/variables.h"
#include "vm/vm_fixture.h"
#ifdef _WIN32
#include "image/png_binding_win.h"
#include "image/webp_binding.h"
#else
#include "image/image_dlls_native.h"
#endif

namespace {

// The saved pictures' pixels: opaque, every one differing from its neighbours.
uint32_t Picture(size_t i) { return 0xFF000000u | (uint32_t)(i * 0x030507); }

const char kPrelude[] = R"(config width=640 height=480
vars 1100
error 101250 "%s: no layer %s"
error 101000 "%s %s %d out of %d..%d"
error 101140 "numbers only"
command 13 EXIT (restart 0 0)
command 20 FILE (a 1 0) (b 1 0) (folder 1 0) (mkdir 0 0) (copy 0 0) (delete 0 0) (run 0 0) (runwait 0 0) (params 1 0) (quality 0 0) (layer 1 0) (number 0 0) (bmp 0 0) (png 0 0) (jpg 0 0) (webp 0 0) (group 0 0) (lower 0 0)
command 21 FILEINFO (folder 1 0) (file 1 0) (image 1 0) (sound 1 0) (exists 0 0) (size 0 0) (program 0 0) (out 1 0)
decl global v1000 int[16] = -1
decl global v1001 string[4] = "x"
decl global v1002 float[4] = -1
script 0 "main.kzs"
label SYSTEM_START
)";


class FileCommandTest : public ::testing::Test {
 protected:
  ReportRecorder reports_;
  void SetUp() override {
    reports_.everyDialog = true;  // every report of a test, not only the first of the run
#ifdef _WIN32
    if (!g_KzPngPreload) BindPngDll();
    if (!g_WebpAvailable) BindWebpDll();
#else
    BindImageLibrariesNative();
#endif
    home_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override {
    std::filesystem::current_path(home_);
    ResetVmFloor();
    ResetSceneFloor();
    ClearMemoryGroups();
    ResetCoreFloor();
  }
  // Runs the body behind the prelude to its end (or to the turn a command
  // ended); before runs once the trees exist.
  void Run(const std::string& body, const std::function<void()>& before = nullptr) {
    ASSERT_NO_FATAL_FAILURE(StartScriptText(kPrelude + body + "\nexit 0\n"));
    reports_.Clear();
    if (before) before();
    for (int pass = 0; pass < 20 && !g_StopFlag; ++pass) RunPasses(1);
  }
  static bool IsFile(const std::string& p) { return std::filesystem::is_regular_file(p); }
  static bool IsFolder(const std::string& p) { return std::filesystem::is_directory(p); }
  static int64_t I(int64_t k) { return GetIntElement(1000, k); }
  TempDir dir_;
  std::filesystem::path home_;
};

TEST_F(FileCommandTest, ALayerIsSavedUnderTheNameOfItsFormat) {
  struct Case {
    const char* args;  // path A and the format arguments
    const char* file;  // the file that appears
    int (*decode)(LayerImage*, const uint8_t*, uint32_t, const char*);
  };
  const Case cases[] = {
      {"0 s : \"shot\" ; 14 i : 1", "shot.jpg", DecodeJpegImage},
      {"0 s : \"Shot2.JPG\" ; 14 i : 1", "shot2.jpg", DecodeJpegImage},
      {"0 s : \"plain\"", "plain.png", DecodePngImage},
      {"0 s : \"b.Bmp\" ; 12 i : 1", "b.bmp", DecodeBmpImage},
      // The higher id wins whatever the order; the extension is added.
      {"0 s : \"c.bmp\" ; 13 i : 1 ; 12 i : 1", "c.bmp.png", DecodePngImage},
      // A value other than 1 selects nothing; the later id wins.
      {"0 s : \"w\" ; 12 i : 2 ; 15 i : 1", "w.webp", DecodeWebpImage},
      {"0 s : \"P.PNG\" ; 13 i : 1", "p.png", DecodePngImage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_NO_FATAL_FAILURE(Run(std::string("cmd 20 ; ") + c.args + " ; 10 s : \"pic\" ; 11 i : 3 ; 9 i : 100",
        [] { MakeLayer("W0/pic.3", 6, 5, PatternFill(Picture)); }));
    EXPECT_TRUE(reports_.Codes().empty());
    ASSERT_TRUE(IsFile(c.file));
    std::string bytes = ReadFileBytes(c.file);
    LayerImage* back = (LayerImage*)calloc(1, sizeof(LayerImage));
    back->refCount = 1;
    ASSERT_EQ(c.decode(back, (const uint8_t*)bytes.data(), (uint32_t)bytes.size(), c.file), 0);
    EXPECT_EQ(back->width, 6);
    EXPECT_EQ(back->height, 5);
    ReleaseLayerRecord(back);
  }
  // Exactly those files: no extension was doubled, no part left behind.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir_.path())) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 7);
}

// The quality reaches each writer as its format takes it: PNG's level shows
// in the zlib header of the image data, JPEG's in bytes equal to an encode
// at the clamped quality.
TEST_F(FileCommandTest, QualityIsDefaultedAndClampedByFormat) {
  const struct {
    const char* quality;
    int flevel;  // zlib's level class: 0 for 0..1, 1 for 2..5, 2 for 6, 3 for 7..9
  } png[] = {{"", 1}, {" ; 9 i : 12", 3}, {" ; 9 i : -4", 0}, {" ; 9 i : 6", 2}};
  for (const auto& c : png) {
    SCOPED_TRACE(c.quality);
    ASSERT_NO_FATAL_FAILURE(Run(std::string("cmd 20 ; 0 s : \"q\" ; 10 s : \"pic\"") + c.quality, [] { MakeLayer("W0/pic", 40, 30, PatternFill(Picture)); }));
    std::string f = ReadFileBytes("q.png");
    size_t at = f.find("IDAT");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ((uint8_t)f[at + 5] >> 6, c.flevel);
  }
  const struct {
    const char* quality;
    int effective;
  } jpeg[] = {{"", 90}, {" ; 9 i : 0", 1}, {" ; 9 i : 150", 100}, {" ; 9 i : 37", 37}};
  for (const auto& c : jpeg) {
    SCOPED_TRACE(c.quality);
    ASSERT_NO_FATAL_FAILURE(Run(std::string("cmd 20 ; 0 s : \"q\" ; 10 s : \"pic\" ; 14 i : 1") + c.quality,
        [] { MakeLayer("W0/pic", 40, 30, PatternFill(Picture)); }));
    uint8_t* expected;
    size_t size;
    ASSERT_EQ(EncodeJpegImage(LayerOf(FindObjectByPath(g_LayerTree, "W0/pic", 0)), c.effective, &expected, &size), 0);
    EXPECT_EQ(ReadFileBytes("q.jpg"), std::string((const char*)expected, size));
    free(expected);
  }
}

TEST_F(FileCommandTest, AMissingLayerIsReportedAndEndsTheTurn) {
  ASSERT_NO_FATAL_FAILURE(Run("cmd 20 ; 0 s : \"x\" ; 10 s : \"none\" ; 12 i : 1\nlet v1000[0] = 5"));
  EXPECT_EQ(reports_.Codes(), std::vector<uint32_t>{101250});
  EXPECT_NE(I(0), 5);
  EXPECT_FALSE(IsFile("x.bmp"));
}

TEST_F(FileCommandTest, FolderTreesCopyAndDelete) {
  ASSERT_TRUE(WriteFileBytes(dir_.Join("src.txt"), "data"));
  ASSERT_NO_FATAL_FAILURE(Run("cmd 20 ; 2 s : \"save/Data\" ; 3 i : 1\n"
      "cmd 20 ; 0 s : \"SRC.txt\" ; 1 s : \"save/data/Copy.txt\" ; 4 i : 1\n"
      "cmd 20 ; 2 s : \"keep/\" ; 3 i : 1\n"
      "cmd 20 ; 2 s : \"gone\\\\\" ; 3 i : 1\n"
      "cmd 20 ; 0 s : \"src.txt\" ; 2 s : \"gone\" ; 5 i : 1\n"
      // A folder that is not empty stays.
      "cmd 20 ; 2 s : \"save\" ; 5 i : 1\n"));
  EXPECT_TRUE(reports_.Codes().empty());
  EXPECT_TRUE(IsFolder("save/data"));
  EXPECT_EQ(ReadFileBytes(dir_.Join("save/data/copy.txt")), "data");
  EXPECT_TRUE(IsFolder("keep"));
  EXPECT_FALSE(IsFolder("gone"));
  EXPECT_FALSE(IsFile("src.txt"));
}

TEST_F(FileCommandTest, FolderTreeBuildsEveryLevelAndRefusesWhatDoesNotFit) {
  EXPECT_EQ(CreateDirectoryTree("a\\b\\c\\"), 0);
  EXPECT_TRUE(IsFolder("a/b/c"));
#ifndef _WIN32
  // The second byte of this character is '\': no folder ends there (the
  // host's names are bytes natively; the program's go through its code page).
  EXPECT_EQ(CreateDirectoryTree("\x95\\x\\"), 0);
  EXPECT_TRUE(IsFolder("\x95\\x"));
#endif
  std::string tooLong = std::string(kFolderTreeCopySize, 'q') + "\\";
  tooLong[10] = '\\';
  EXPECT_EQ(CreateDirectoryTree(tooLong.c_str()), -1);
  EXPECT_FALSE(IsFolder(std::string(10, 'q')));
  EXPECT_TRUE(EndsWithNoCase("shot.JPG", ".jpg"));
  EXPECT_FALSE(EndsWithNoCase("g", ".jpg"));
}

TEST_F(FileCommandTest, FileInfoAnswersExistsAndSize) {
  ASSERT_TRUE(WriteFileBytes(dir_.Join("f.bin"), std::string(1234, 'z')));
  ASSERT_TRUE(WriteFileBytes(dir_.Join("pic.png"), "not read"));
  ASSERT_TRUE(WriteFileBytes(dir_.Join("bgm.ogg"), "x"));
  std::filesystem::create_directory(dir_.Join("dir"));
  struct Query {
    const char* args;
    int64_t expected;
  };
  const Query queries[] = {
      {"0 s : \"dir\" ; 4 i : 1", 1},        {"0 s : \"f.bin\" ; 4 i : 1", 0},
      {"1 s : \"F.BIN\" ; 4 i : 1", 1},      {"1 s : \"f\" ; 4 i : 1", 0},
      {"2 s : \"pic\" ; 4 i : 1", 1},        {"3 s : \"bgm\" ; 4 i : 1", 1},
      {"3 s : \"pic\" ; 4 i : 1", 0},        {"1 s : \"f.bin\" ; 5 i : 1", 1234},
      {"0 s : \"f.bin\" ; 5 i : 1", 0},      {"1 s : \"dir\" ; 5 i : 1", 0},
      {"1 s : \"none\" ; 5 i : 1", 0},       {"0 s : \"dir\" ; 1 s : \"f.bin\" ; 5 i : 1", 1234},
      {"1 s : \"f.bin\" ; 0 s : \"dir\" ; 4 i : 1", 1},
  };
  std::string body;
  int k = 0;
  for (const Query& q : queries) body += "cmd 21 ; " + std::string(q.args) + " ; 7 s : v1000[" + std::to_string(k++) + "]\n";
  ASSERT_NO_FATAL_FAILURE(Run(body));
  EXPECT_TRUE(reports_.Codes().empty());
  for (k = 0; k < (int)(sizeof queries / sizeof queries[0]); ++k) EXPECT_EQ(I(k), queries[k].expected) << queries[k].args;
}

TEST_F(FileCommandTest, FileInfoAnswersGoByTheVariableType) {
  ASSERT_TRUE(WriteFileBytes(dir_.Join("f.bin"), "12345"));
  ASSERT_NO_FATAL_FAILURE(Run("cmd 21 ; 1 s : \"f.bin\" ; 5 i : 1 ; 7 s : v1002[1]\n"
      "cmd 21 ; 0 s : \"f.bin\" ; 6 i : 1 ; 7 s : v1001[0]\n"
      "cmd 21 ; 0 s : \"f.bin\" ; 6 i : 1 ; 7 s : v1000[2]\n"
      "cmd 21 ; 1 s : \"f.bin\" ; 4 i : 1 ; 7 s : v1001[1]\n"));
  EXPECT_EQ(GetDoubleElement(1002, 1), 5.0);
  EXPECT_STREQ(GetStringElement(1001, 0), "");
  EXPECT_EQ(I(2), 0);
  EXPECT_STREQ(GetStringElement(1001, 1), "x");
  EXPECT_EQ(reports_.Codes(), std::vector<uint32_t>{101140});
}

TEST_F(FileCommandTest, MemoryGroupKeepsTheFileAndRefusesOtherNumbers) {
  ASSERT_TRUE(WriteFileBytes(dir_.Join("pic.png"), "png bytes"));
  ASSERT_NO_FATAL_FAILURE(Run("cmd 20 ; 0 s : \"PIC\" ; 16 i : 2"));
  EXPECT_TRUE(reports_.Codes().empty());
  ASSERT_EQ(g_MemoryGroups[1].count, 1);
  EXPECT_STREQ(g_MemoryGroups[1].names[0], "pic.png");
  EXPECT_EQ(std::string((const char*)g_MemoryGroups[1].data[0], g_MemoryGroups[1].sizes[0]), "png bytes");
  for (int n : {0, 5}) {
    ASSERT_NO_FATAL_FAILURE(Run("cmd 20 ; 0 s : \"pic\" ; 16 i : " + std::to_string(n)));
    EXPECT_EQ(reports_.Codes(), std::vector<uint32_t>{101000}) << n;
  }
}

TEST_F(FileCommandTest, AFullMemoryGroupDropsItsOldestEntry) {
  ASSERT_TRUE(WriteFileBytes(dir_.Join("new.png"), "new"));
  ASSERT_NO_FATAL_FAILURE(Run("cmd 20 ; 0 s : \"new\" ; 16 i : 1", [] {
    MemoryGroup& g = g_MemoryGroups[0];
    for (int i = 0; i < kMemoryGroupKeepMax; ++i) {
      g.names[i] = (char*)calloc(kMemoryGroupNameSize, 1);
      snprintf(g.names[i], kMemoryGroupNameSize, "old%d.png", i);
      g.data[i] = (uint8_t*)malloc(1);
      g.sizes[i] = 1;
    }
    g.count = kMemoryGroupKeepMax;
  }));
  MemoryGroup& g = g_MemoryGroups[0];
  ASSERT_EQ(g.count, kMemoryGroupKeepMax);
  EXPECT_STREQ(g.names[0], "old1.png");
  EXPECT_STREQ(g.names[kMemoryGroupKeepMax - 1], "new.png");
}

}  // namespace
