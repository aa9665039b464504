// A save that another program holds open without sharing: the system
// refuses the open though the file is there, and the save command must
// neither take it for absent nor replace it.
#include <windows.h>

#include "files/save_data.h"
#include "vm/save_sections.h"
#include "../files/files_fixture.h"
#include "core/user_settings.h"
#include "vm/variables.h"

namespace {

class SaveOpenTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    FreeDataBlocks(-1);
    ASSERT_EQ(AllocVariableTable(1100), 0);
    g_VariableTable[1000].dimCount = 0;
    ASSERT_EQ(InitIntVariable(1000, 5), 0);
  }
  void TearDown() override {
    FreeDataBlocks(-1);
    FreeVariableTable();
    FilesTest::TearDown();
  }
};

TEST_F(SaveOpenTest, ASaveHeldWithoutSharingIsReportedAndKept) {
  const SaveCommandNames names{"SAVE", "DNO", "held"};
  ASSERT_EQ(BuildVariableSection(1, 1000, true, 0), 0);
  ASSERT_EQ(BuildVariableSection(2, 1000, true, 0), 0);
  ASSERT_EQ(WriteBlocksToFile("save\\held.sd", names), 0);
  const std::string old = ReadFileBytes(dir_.Join("save/held.sd"));
  ASSERT_GT(old.size(), 4112u);

  HANDLE h = CreateFileA("save\\held.sd", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  RecordedReports().clear();
  ASSERT_EQ(BuildVariableSection(1, 1000, true, 0), 0);
  EXPECT_EQ(WriteBlocksToFile("save\\held.sd", names), -1);
  EXPECT_EQ(Codes(), std::vector<uint32_t>{102140});
  LoadedSection s{};
  RecordedReports().clear();
  EXPECT_EQ(ReadSectionFromFile("save\\held.sd", 2, names, &s), -1);
  EXPECT_EQ(Codes(), std::vector<uint32_t>{102140});
  CloseHandle(h);

  EXPECT_EQ(ReadFileBytes(dir_.Join("save/held.sd")), old);
  EXPECT_EQ(GetFileAttributesA("save\\held.sd.tmp"), INVALID_FILE_ATTRIBUTES);
  // Nothing at the path is still an absent save: a new file is made.
  EXPECT_EQ(WriteBlocksToFile("save\\other.sd", names), 0);
}

}  // namespace
