// Binding of the E-mote library: the driver library must exist (it is only
// probed), then KZEmote.dll's ordinals fill the entry table and E-mote is
// on; either library missing leaves E-mote off without a box.
#include <gtest/gtest.h>
#include <windows.h>
#include "media/emote_library.h"
#include "process_win.h"
#include "test_support.h"

namespace {

TEST(EmoteLibrary, BindsOnlyWhenBothLibrariesExist) {
  TempDir dir;
  // Any library with ordinals 1 and 2 serves as a stand-in: KZZLB.DLL.
  const std::string stand = BuildBinDir() + "\\KZZLB.DLL";
  SetDllDirectoryA(dir.path().c_str());
  struct Case {
    bool driver, emote, enabled;
  } cases[] = {{false, false, false}, {false, true, false}, {true, false, false}, {true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "driver " << c.driver << " emote " << c.emote);
    DeleteFileA(dir.Join("emotedriver.dll").c_str());
    DeleteFileA(dir.Join("KZEmote.dll").c_str());
    if (c.driver) { ASSERT_TRUE(CopyFileA(stand.c_str(), dir.Join("emotedriver.dll").c_str(), FALSE)); }
    if (c.emote) { ASSERT_TRUE(CopyFileA(stand.c_str(), dir.Join("KZEmote.dll").c_str(), FALSE)); }
    EXPECT_EQ(LoadEmoteLibrary(), 0);
    EXPECT_EQ(g_EmoteEnabled, c.enabled ? 1 : 0);
    EXPECT_EQ(EmoteEntryTable[1] != nullptr, c.enabled);
    EXPECT_EQ(EmoteEntryTable[2] != nullptr, c.enabled);
    EXPECT_EQ(EmoteEntryTable[3], nullptr);  // the stand-in has no ordinal 3
    EXPECT_EQ(EmoteEntryTable[101], nullptr);
    // The driver is only probed: it is not kept loaded.
    EXPECT_EQ(GetModuleHandleA("emotedriver.dll"), nullptr);
    FreeEmoteLibrary();
    EXPECT_EQ(g_EmoteEnabled, 0);
  }
  SetDllDirectoryA(nullptr);
}

}  // namespace
