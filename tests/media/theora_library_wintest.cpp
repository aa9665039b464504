// TheoraLib.dll held from the start-up: a movie's load and its close bind
// and unbind the entry table, and the library stays mapped between movies
// (the same module, not mapped afresh by the next movie's frame); the
// fault seam still fails a load while it is held.
#include <gtest/gtest.h>
#include <windows.h>
#include "media/theora_library.h"

namespace {

TEST(TheoraLibraryHold, TheLibraryStaysMappedAcrossMoviesOnceHeld) {
  UnloadTheoraLibrary();
  // Not held: a close unmaps the library, and the next load maps it afresh.
  ASSERT_EQ(LoadTheoraLibrary(), 1);
  UnloadTheoraLibrary();
  ASSERT_EQ(GetModuleHandleA("TheoraLib.dll"), nullptr) << "something else holds the library";

  HoldTheoraLibrary();
  HMODULE held = GetModuleHandleA("TheoraLib.dll");
  ASSERT_NE(held, nullptr);
  EXPECT_FALSE(TheoraLibraryLoaded()) << "holding does not bind the table";
  for (int movie = 0; movie < 3; ++movie) {
    SCOPED_TRACE(movie);
    ASSERT_EQ(LoadTheoraLibrary(), 1);
    EXPECT_TRUE(TheoraLibraryLoaded());
    EXPECT_NE(TheoraEntryTable.mDecodeFrame, nullptr);
    UnloadTheoraLibrary();
    EXPECT_FALSE(TheoraLibraryLoaded());
    EXPECT_EQ(TheoraEntryTable.mCreate, nullptr);
    EXPECT_EQ(GetModuleHandleA("TheoraLib.dll"), held) << "the close unmapped the held library";
  }

  g_TheoraLoadFaultHook = +[]() { return 1; };
  EXPECT_EQ(LoadTheoraLibrary(), 0);
  EXPECT_FALSE(TheoraLibraryLoaded());
  g_TheoraLoadFaultHook = nullptr;
  ASSERT_EQ(LoadTheoraLibrary(), 1);
  UnloadTheoraLibrary();
}

}  // namespace
