// The file names of the text-file commands: lower case and backslashes,
// the second byte of a two-byte character left alone, and names longer
// than any path refused rather than cut into another name.
#include <gtest/gtest.h>
#include <string>
#include "vm/file_commands.h"

TEST(ScriptFileNames, LowerCaseBackslashesAndLength) {
  struct Case {
    std::string in;
    bool ok;
    std::string out;
  } cases[] = {
      {"Data/Text/A.CSV", true, "data\\text\\a.csv"},
      {"\x83/x/\x83" "A", true, "\x83/x\\\x83" "A"},  // '/' and 'A' as second bytes stay
      {"end\x82", true, "end\x82"},
      {std::string(263, 'a'), true, std::string(263, 'a')},
      {std::string(264, 'a'), false, ""},
  };
  for (const Case& c : cases) {
    char out[kScriptFileNameMax + 1];
    EXPECT_EQ(PrepareScriptFileName(out, c.in.c_str()), c.ok) << c.in;
    if (c.ok) {
      EXPECT_EQ(std::string(out), c.out) << c.in;
    }
  }
}
