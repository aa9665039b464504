// The program's wiring: every host entry through which a lower floor calls
// up is filled, and the script machine's table gets the commands of every floor.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "app/command_table.h"
#include "app/engine_wiring.h"
#ifdef _WIN32
#include "app/menu_commands_win.h"
#include "app/window_commands_win.h"
#endif
#include "core/core_host.h"
#include "gpu/gpu_host.h"
#include "image/image_host.h"
#include "scene/scene_host.h"
#include "text/text_host.h"
#include "vm/vm_host.h"
#include "image/layer_command.h"
#include "media/sound_commands.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "text/text_commands.h"
#include "vm/declare_assign.h"
#include "vm/script_code.h"
#include "vm/script_thread.h"
#include "vm/system_variables.h"

namespace {
// Every host record is a row of function pointers: the entries left empty.
template <class Host>
std::vector<size_t> EmptyEntries(const Host& host) {
  static_assert(sizeof(Host) % sizeof(void (*)()) == 0);
  void (*entries[sizeof(Host) / sizeof(void (*)())])();
  std::memcpy(entries, &host, sizeof host);
  std::vector<size_t> empty;
  for (size_t k = 0; k < sizeof entries / sizeof entries[0]; ++k)
    if (!entries[k]) empty.push_back(k);
  return empty;
}

struct Hosts {
  CoreHost core = g_CoreHost;
  SceneHost scene = g_SceneHost;
  VmHost vm = g_VmHost;
  TextHost text = g_TextHost;
  ImageHost image = g_ImageHost;
  GpuHost gpu = g_GpuHost;
  void Restore() const {
    g_CoreHost = core, g_SceneHost = scene, g_VmHost = vm;
    g_TextHost = text, g_ImageHost = image, g_GpuHost = gpu;
  }
};
}  // namespace

TEST(EngineWiring, EveryHostEntryIsFilledAndTheTableReachesEveryFloor) {
  const Hosts wired;
  g_CommandBindingSets = nullptr;
  g_CommandBindingSetCount = 0;
  g_CoreHost = {}, g_SceneHost = {}, g_VmHost = {}, g_TextHost = {}, g_ImageHost = {}, g_GpuHost = {};
  WireEngine();
  EXPECT_EQ(g_CommandBindingSets, kCommandBindingSets);
  EXPECT_EQ(g_CommandBindingSetCount, kCommandBindingSetCount);
#ifdef _WIN32
  // The program fills every entry of every floor's record: none is left
  // that nothing sets.
  WireSoundTree();
  WireDesktop();
  using Empty = std::vector<size_t>;
  EXPECT_EQ(EmptyEntries(g_CoreHost), Empty{});
  EXPECT_EQ(EmptyEntries(g_SceneHost), Empty{});
  EXPECT_EQ(EmptyEntries(g_VmHost), Empty{});
  EXPECT_EQ(EmptyEntries(g_TextHost), Empty{});
  EXPECT_EQ(EmptyEntries(g_ImageHost), Empty{});
  EXPECT_EQ(EmptyEntries(g_GpuHost), Empty{});
#else
  // Without windows what works inside the process is filled; the desktop's
  // entries stay empty.
  EXPECT_NE(g_CoreHost.scriptPosition, nullptr);
  EXPECT_NE(g_CoreHost.inactivePauseChanged, nullptr);
  EXPECT_NE(g_CoreHost.keepRunningChanged, nullptr);
  EXPECT_NE(g_CoreHost.pacingElapsed, nullptr);
  EXPECT_EQ(g_CoreHost.messageBox, nullptr);
  EXPECT_EQ(g_CoreHost.errorDialog, nullptr);
  EXPECT_NE(g_SceneHost.threadStanding, nullptr);
  EXPECT_NE(g_SceneHost.threadRecordsFree, nullptr);
  EXPECT_EQ(g_SceneHost.soundStanding, nullptr);
  WireSoundTree();
  EXPECT_NE(g_SceneHost.soundStanding, nullptr);
  EXPECT_NE(g_SceneHost.emoteRecordFree, nullptr);
  EXPECT_NE(g_VmHost.messageBufferText, nullptr);
  EXPECT_NE(g_VmHost.messageBufferWrite, nullptr);
  EXPECT_NE(g_VmHost.resetTextStream, nullptr);
  EXPECT_NE(g_VmHost.inputVariableWrite, nullptr);
  EXPECT_NE(g_VmHost.endThread, nullptr);
  EXPECT_EQ(g_VmHost.pausedGateWait, nullptr);
#endif
  wired.Restore();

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
