// Files written whole or not at all: a failure at any step keeps the old
// file and leaves no temporary one, the data reaches the disk before the
// new file takes the old one's place (the order of the steps, recorded for
// the module and for the save-data writer), a folder is never replaced, and
// a device is written in place with its errors reported.
#include <cerrno>
#include <filesystem>

#include "files/atomic_file.h"
#include "files/save_data.h"
#include "vm/save_sections.h"
#include "files/save_file_io.h"
#include "../files/files_fixture.h"
#include "vm/variables.h"

namespace {

int g_failStep = -1;
std::vector<int> g_steps;
int FailStep(int step) { return step == g_failStep ? 1 : 0; }
int RecordStep(int step) {
  g_steps.push_back(step);
  return 0;
}

class AtomicFileTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    g_failStep = -1;
    g_steps.clear();
  }
  void TearDown() override {
    g_AtomicFileFaultHook = nullptr;
    FilesTest::TearDown();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

const std::vector<int> kWholeWrite = {kAtomicStepCreate, kAtomicStepWrite, kAtomicStepFlush, kAtomicStepSync,
                                      kAtomicStepClose, kAtomicStepReplace};

}  // namespace

TEST_F(AtomicFileTest, AFailureAtAnyStepKeepsTheOldFileAndLeavesNoTemporary) {
  const std::string fresh = "new bytes, all of them";
  g_AtomicFileFaultHook = FailStep;
  for (int step = kAtomicStepCreate; step < kAtomicStepCount; ++step) {
    SCOPED_TRACE(step);
    ASSERT_NO_FATAL_FAILURE(WriteRaw("out.bin", Bytes("old")));
    g_failStep = step;
    int error = 0;
    EXPECT_EQ(WriteWholeAtomicFile("out.bin", ".part", fresh.data(), fresh.size(), &error), -1);
    EXPECT_NE(error, 0);
    EXPECT_EQ(ReadFileBytes(dir_.Join("out.bin")), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"out.bin"});
  }
  // Without an old file, a failure leaves nothing at all.
  std::filesystem::remove(dir_.Join("out.bin"));
  g_failStep = kAtomicStepReplace;
  EXPECT_EQ(WriteWholeAtomicFile("out.bin", ".part", fresh.data(), fresh.size(), nullptr), -1);
  EXPECT_TRUE(Names().empty());
  g_failStep = -1;
  EXPECT_EQ(WriteWholeAtomicFile("out.bin", ".part", fresh.data(), fresh.size(), nullptr), 0);
  EXPECT_EQ(ReadFileBytes(dir_.Join("out.bin")), fresh);
  EXPECT_EQ(Names(), std::vector<std::string>{"out.bin"});
}

TEST_F(AtomicFileTest, TheDataIsFlushedToTheDiskBeforeItReplacesTheTarget) {
  g_AtomicFileFaultHook = RecordStep;
  ASSERT_NO_FATAL_FAILURE(WriteRaw("out.bin", Bytes("old")));
  AtomicFile out;
  ASSERT_EQ(OpenAtomicFile(&out, "out.bin", ".part"), 0);
  ASSERT_EQ(WriteAtomicFile(&out, "ab", 2), 0);
  ASSERT_EQ(WriteAtomicFile(&out, "cd", 2), 0);
  ASSERT_EQ(FinishAtomicFile(&out, true), 0);
  EXPECT_EQ(g_steps, (std::vector<int>{kAtomicStepCreate, kAtomicStepWrite, kAtomicStepWrite, kAtomicStepFlush,
                                       kAtomicStepSync, kAtomicStepClose, kAtomicStepReplace}));
  EXPECT_EQ(ReadFileBytes(dir_.Join("out.bin")), "abcd");
}

// The save-data writer goes through the same steps: its new file is on the
// disk before it takes the old one's place.
TEST_F(AtomicFileTest, TheSaveDataWriterFlushesBeforeItReplaces) {
  ASSERT_EQ(AllocVariableTable(1010), 0);
  g_VariableTable[1000].dimCount = 0;
  InitIntVariable(1000, 0);
  g_VariableTable[1000].ints[0] = 42;
  SaveCommandNames names{"save", "dno", "s.sd"};
  g_AtomicFileFaultHook = RecordStep;
  for (int round = 0; round < 2; ++round) {  // a new file, then a rewrite
    SCOPED_TRACE(round);
    g_steps.clear();
    ASSERT_EQ(BuildVariableSection(1, 1000, true, 0), 0);
    ASSERT_EQ(WriteBlocksToFile("s.sd", names), 0);
    EXPECT_EQ(g_steps, kWholeWrite);
  }
  g_AtomicFileFaultHook = nullptr;
  FreeDataBlocks(-1);
  FreeVariableTable();
  EXPECT_EQ(Names(), std::vector<std::string>{"s.sd"});
}

TEST_F(AtomicFileTest, AFolderIsNeverReplaced) {
  std::filesystem::create_directories(dir_.Join("folder/inner"));
  int error = 0;
  EXPECT_EQ(WriteWholeAtomicFile("folder", ".part", "x", 1, &error), -1);
  EXPECT_EQ(error, EISDIR);
  EXPECT_TRUE(std::filesystem::is_directory(dir_.Join("folder/inner")));
  EXPECT_EQ(Names(), std::vector<std::string>{"folder"});
}

#ifndef _WIN32
// A device cannot be replaced: it is written in place, no temporary file
// appears beside it, and a full device is a failure with its reason.
TEST_F(AtomicFileTest, ADeviceIsWrittenInPlaceWithItsErrors) {
  struct Case {
    const char* path;
    int result;
    int error;
    std::vector<int> steps;  // neither a sync nor a replace
  } cases[] = {
      {"/dev/null", 0, 0, {kAtomicStepCreate, kAtomicStepWrite, kAtomicStepFlush, kAtomicStepClose}},
      {"/dev/full", -1, ENOSPC, {kAtomicStepCreate, kAtomicStepWrite, kAtomicStepFlush}},
  };
  g_AtomicFileFaultHook = RecordStep;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    g_steps.clear();
    int error = -1;
    EXPECT_EQ(WriteWholeAtomicFile(c.path, ".part", "abc", 3, &error), c.result);
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(std::filesystem::exists(std::string(c.path) + ".part"));
    EXPECT_EQ(g_steps, c.steps);
  }
}
#endif
