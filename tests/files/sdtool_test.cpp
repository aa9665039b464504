// The sdtool as an author runs it: seed files written by the engine's own
// writer, listed section by section; the engine reads what it wrote, and a
// damaged file is named as such.
#include <cstdlib>

#include "files/save_data.h"
#include "files_fixture.h"

namespace {

int RunSdtool(const std::string& args, const std::string& output) {
#ifdef _WIN32
  std::string command = BinaryDir() + "\\bin\\sdtool.exe " + args + " >" + output + " 2>NUL";
#else
  std::string command = BinaryDir() + "/bin/sdtool " + args + " >" + output + " 2>/dev/null";
#endif
  return std::system(command.c_str());
}

}  // namespace

TEST_F(FilesTest, SdtoolListsTheSectionsOfASaveFile) {
  ASSERT_FALSE(BinaryDir().empty()) << "QX_BINARY_DIR is set by ctest";
  ASSERT_EQ(RunSdtool("seeds .", "seeds.txt"), 0);
  ASSERT_EQ(RunSdtool("dump vars.sd", "dump.txt"), 0);
  std::string dump = ReadFileBytes(dir_.Join("dump.txt"));
  for (const char* line : {"version 480 sections 4 entries 1024", "table dno 1 offset 4112",
                           "section at 4112 dno 1 kind 0 flag 1 field 1000"})
    EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
  ASSERT_EQ(RunSdtool("dump layer.sd", "layer.txt"), 0);
  EXPECT_NE(ReadFileBytes(dir_.Join("layer.txt")).find("dno 3 kind 1"), std::string::npos);

  LoadedSection s{};
  SaveCommandNames names{"LOAD", "dno", "vars"};
  ASSERT_EQ(ReadSectionFromFile("vars.sd", 2, names, &s), 0);
  EXPECT_EQ(s.kind, 0);
  EXPECT_EQ(s.field, 1001);
  free(s.payload);

  std::string cut = ReadFileBytes(dir_.Join("vars.sd"));
  cut.resize(cut.size() - 3);
  ASSERT_NO_FATAL_FAILURE(WriteRaw("cut.sd", std::vector<uint8_t>(cut.begin(), cut.end())));
  EXPECT_NE(RunSdtool("dump cut.sd", "cut.txt"), 0);
  EXPECT_NE(ReadFileBytes(dir_.Join("cut.txt")).find("damaged"), std::string::npos);
}
