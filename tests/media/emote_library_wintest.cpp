// Binding of the E-mote library: the driver library must exist (it is only
// probed), then KZEmote.dll's ordinals fill the entry table and E-mote is
// on; either library missing leaves E-mote off without a box.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "media/emote_library.h"
#include "process_win.h"
#include "test_support.h"

namespace {

TEST(EmoteLibrary, BindsOnlyWhenBothLibrariesExist) {
  // Our own KZEmote.dll and emotedriver.dll sit beside the test program,
  // where the search finds them before any other folder: with both there
  // every ordinal the program binds is filled. The cases with a library
  // missing run the program from a folder without it (the end-to-end tests
  // of the support DLLs); here they are checked only where the build left
  // them out.
  TempDir dir;
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string own = self;
  own = own.substr(0, own.find_last_of("\\/"));
  const bool beside = GetFileAttributesA((own + "\\KZEmote.dll").c_str()) != INVALID_FILE_ATTRIBUTES &&
                      GetFileAttributesA((own + "\\emotedriver.dll").c_str()) != INVALID_FILE_ATTRIBUTES;
  const std::string stand = BuildBinDir() + "\\KZZLB.DLL";
  SetDllDirectoryA(dir.path().c_str());
  struct Case {
    bool driver, emote, enabled;
  } cases[] = {{false, false, false}, {false, true, false}, {true, false, false}, {true, true, true}};
  for (const Case& c : cases) {
    if (beside && !c.enabled) continue;
    SCOPED_TRACE(testing::Message() << "driver " << c.driver << " emote " << c.emote);
    DeleteFileA(dir.Join("emotedriver.dll").c_str());
    DeleteFileA(dir.Join("KZEmote.dll").c_str());
    if (!beside && c.driver) ASSERT_TRUE(CopyFileA(stand.c_str(), dir.Join("emotedriver.dll").c_str(), FALSE));
    if (!beside && c.emote) ASSERT_TRUE(CopyFileA(stand.c_str(), dir.Join("KZEmote.dll").c_str(), FALSE));
    EXPECT_EQ(LoadEmoteLibrary(), 0);
    EXPECT_EQ(g_EmoteEnabled, c.enabled ? 1 : 0);
    EXPECT_EQ(EmoteEntryTable[1] != nullptr, c.enabled);
    EXPECT_EQ(EmoteEntryTable[2] != nullptr, c.enabled);
    // The stand-in KZZLB.DLL has no ordinal 3; ours has every bound one.
    EXPECT_EQ(EmoteEntryTable[3] != nullptr, beside && c.enabled);
    EXPECT_EQ(EmoteEntryTable[101] != nullptr, beside && c.enabled);
    EXPECT_EQ(EmoteEntryTable[256] != nullptr, beside && c.enabled);
    EXPECT_EQ(EmoteEntryTable[122], nullptr);  // outside the bound ranges
    // The driver is only probed: it is not kept loaded.
    EXPECT_EQ(GetModuleHandleA("emotedriver.dll"), nullptr);
    FreeEmoteLibrary();
    EXPECT_EQ(g_EmoteEnabled, 0);
  }
  SetDllDirectoryA(nullptr);
}

}  // namespace
