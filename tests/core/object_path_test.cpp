// Resolution of relative object paths (the locator tidies file names with
// it; the trees resolve node paths with it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine_globals.h"
#include "core/error_report.h"
#include "core/object_path.h"
#include "report_recorder.h"
#include "test_support.h"

TEST(ObjectPath, ResolveTable) {
  struct Case {
    const char* rel;
    const char* base;
    int blankAllowed;
    const char* out;
    int result;
  } cases[] = {
      {"bg", "W0", 0, "W0/bg", 0},
      {"bg/", "W0", 0, "W0/bg", 1},
      {"menu/btn", "W0", 0, "W0/menu/btn", 0},
      {":W1/a", "W0", 0, "W1/a", 0},
      {"../x", "W0", 0, "x", 0},
      {"./a", "W0", 0, "W0/a", 0},
      {"a b", "W0", 0, "W0/a b", 0},
      {"", "W0", 0, "W0/", 0},
      {"", "", 0, "", 0},
      {":", "W0", 0, "", 0},
      {":/", "W0", 0, "", 0},
      {"a/b/../c", "", 1, "a/c", 0},
      {"a/b/c/../../d", "", 1, "a/d", 0},
      {"longname/..", "", 1, "longname/..", 0},   // '..' at the very end is a name
      {"longname/../", "", 1, "", 0},             // up from one component: empty
      {"/a/b", "W0", 0, "W0/a/b", 0},             // a leading '/' is dropped, not absolute
      {"a//b", "", 1, "a//b", 0},
      {"a//b/../c", "", 1, "a/c", 0},             // slashes before the removed part become one
      {"x/a b", "", 1, "x/a b", 0},               // blanks allowed for file names
      // A second byte 0x5C or 0x2F of a two-byte character is never a separator.
      {"\x83\x5C/a.png", "", 1, "\x83\x5C/a.png", 0},
      {"\x95\x2F/../b", "", 1, "b", 0},
      {"\xB1/x", "W0", 0, "W0/\xB1/x", 0},          // 0xB1 opens a two-byte character: no split
  };
  for (const auto& c : cases) {
    char out[kObjectPathMax + 1];
    int r = ResolveObjectPath(out, c.rel, c.base, c.blankAllowed);
    EXPECT_EQ(r, c.result) << c.rel;
    EXPECT_STREQ(out, c.out) << c.rel;
  }
}

TEST(ObjectPath, BlankInComponentIsReported) {
  {
    ReportRecorder reports(ReportRecorder::kDialogsOnly);
    char out[kObjectPathMax + 1];
    EXPECT_EQ(ResolveObjectPath(out, "x/a b", "W0", 0), -1);
    EXPECT_EQ(reports.Codes(), std::vector<uint32_t>{100242u});
  }
  g_StopFlag = 0;
}

TEST(ObjectPath, TooLongIsRefusedNotCut) {
  char out[kObjectPathMax + 1];
  std::string fits(kObjectPathMax - 3, 'a');  // "W0/" + name = 255 bytes
  EXPECT_EQ(ResolveObjectPath(out, fits.c_str(), "W0", 0), 0);
  EXPECT_EQ(std::string(out).size(), static_cast<size_t>(kObjectPathMax));
  std::string longer = fits + "a";
  EXPECT_EQ(ResolveObjectPath(out, longer.c_str(), "W0", 0), -2);
  std::string script(4095, 'b');
  script[10] = '/';
  EXPECT_EQ(ResolveObjectPath(out, script.c_str(), "", 1), -2);
  EXPECT_EQ(ResolveObjectPath(out, (":" + script).c_str(), "", 1), -2);
}
