// The program's wiring: every hook through which a lower floor calls up is
// set, and the script machine's table gets the commands of every floor.
#include <gtest/gtest.h>
#include "app/command_table.h"
#include "app/engine_wiring.h"
#ifdef _WIN32
#include "app/menu_commands_win.h"
#include "app/window_commands_win.h"
#endif
#include "core/frame_pacing.h"
#include "core/key_states.h"
#ifdef _WIN32
#include "gpu/d3d_renderer_win.h"
#endif
#include "image/layer_command.h"
#include "media/sound_commands.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "text/text_commands.h"
#include "vm/declare_assign.h"
#include "vm/script_code.h"
#include "vm/script_thread.h"
#include "vm/system_variables.h"

TEST(EngineWiring, EveryUpwardHookIsSetAndTheTableReachesEveryFloor) {
  g_CommandBindings = nullptr;
  g_CommandBindingCount = 0;
  g_ThreadStandingHook = nullptr;
  g_ThreadRecordsFreeHook = nullptr;
  g_MessageBufferTextHook = nullptr;
  g_InputVariableWriteHook = nullptr;
  g_InactivePauseSoundHook = nullptr;
  g_KeepRunningSoundHook = nullptr;
  g_PacingElapsedHook = nullptr;
  g_EmoteRecordFreeHook = nullptr;
#ifdef _WIN32
  g_ReleaseLayerTexturesHook = nullptr;
  g_D3DHooks = D3DHooks{};
#endif
  WireEngine();
  EXPECT_EQ(g_CommandBindings, kCommandBindingTable);
  EXPECT_EQ(g_CommandBindingCount, kCommandBindingCount);
  EXPECT_NE(g_ThreadStandingHook, nullptr);
  EXPECT_NE(g_ThreadRecordsFreeHook, nullptr);
  EXPECT_NE(g_MessageBufferTextHook, nullptr);
  EXPECT_NE(g_InputVariableWriteHook, nullptr);
  EXPECT_NE(g_InactivePauseSoundHook, nullptr);
  EXPECT_NE(g_KeepRunningSoundHook, nullptr);
  EXPECT_NE(g_PacingElapsedHook, nullptr);
  EXPECT_NE(g_EmoteRecordFreeHook, nullptr);
#ifdef _WIN32
  EXPECT_NE(g_ReleaseLayerTexturesHook, nullptr);
  EXPECT_NE(g_D3DHooks.monitorRect, nullptr);
  EXPECT_NE(g_D3DHooks.forceDeviceReset, nullptr);
#endif

  InitCommandTable();
  EXPECT_EQ(CommandTable[kLayerCommandSlot], CmdLayerSet);
  EXPECT_EQ(CommandTable[89], CmdSound);
  EXPECT_EQ(CommandTable[26], CmdTextStyle);
#ifdef _WIN32
  // The window, menu and tray commands exist only where there are windows.
  EXPECT_EQ(CommandTable[100], CmdTrayIcon);
  EXPECT_EQ(CommandTable[105], CmdWindow);
#else
  EXPECT_EQ(CommandTable[100], CmdDefault);
  EXPECT_EQ(CommandTable[105], CmdDefault);
#endif

  // The thread tree gets its standing records through the wiring.
  ASSERT_EQ(CreateStandingNodes(), 0);
  ObjectNode* system = FindObjectByPath(g_ThreadTree, "SYSTEM", 0);
  ASSERT_NE(system, nullptr);
  ASSERT_NE(system->extension, nullptr);
  EXPECT_EQ(((ScriptThreadRecord*)system->extension)->systemThread, 1);
  DestroyObjectTrees();
}
