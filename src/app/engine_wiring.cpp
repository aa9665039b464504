/*
 * Fills the host records through which the lower layers call up into the application, so that they
 * need not name its functions themselves. The three wiring functions store pointers and tables and
 * start no work; the slots have to be filled before the code that calls through them runs. The
 * small adapters above them read the globals at the time of each call, so windows created or
 * changed after the wiring are seen without wiring again.
 */
#include "app/engine_wiring.h"
#include "app/command_table.h"
#include "core/core_host.h"
#include "gpu/emote_players.h"
#include "gpu/gpu_host.h"
#include "image/image_host.h"
#include "media/media_host.h"
#include "media/sound_channel.h"
#include "scene/scene_host.h"
#include "scene/layer_delete.h"
#include "scene/object_tree.h"
#include "text/message_text.h"
#include "text/text_host.h"
#include "vm/declare_assign.h"
#include "vm/script_code.h"
#include "vm/script_thread.h"
#include "vm/script_vm.h"
#include "vm/thread_commands.h"
#include "vm/vm_host.h"
#include "core/key_states.h"
#ifdef _WIN32
#include "app/cursor_win.h"
#include "app/engine_main_win.h"
#include "app/engine_settings_win.h"
#include "app/input_sampling.h"
#include "app/process_counters_win.h"
#include "app/window_proc_win.h"
#include "app/engine_windows_win.h"
#include "core/modal_boxes_win.h"
#include "gpu/d3d_layer_textures_win.h"
#include "text/text_gdi.h"
#include <cstring>
#endif

static void ResetTextStream() { ResetTextStreamRecord(); }

#ifdef _WIN32
static void ReleaseTilesOf(LayerImage* record) { ReleaseLayerTextures(record); }
static bool ReadKeptMonitorRect(int32_t rect[4]) {
  // The size is taken from the global array because rect, as a parameter, is only a pointer and
  // its sizeof would be a pointer's size.
  std::memcpy(rect, g_MonitorRect, sizeof g_MonitorRect);
  return true;
}
static void KeepMonitorRect(const int32_t rect[4]) { std::memcpy(g_MonitorRect, rect, sizeof g_MonitorRect); }
// The roof's windows as the floors below may see them.
static HWND MainWindow() { return g_MainWindow; }
// Compared with 1 because the state for no window is -1, which would count as true in a plain
// test.
static bool MainWindowStands() { return g_WindowExists[0] == 1; }
static HINSTANCE ProgramInstance() { return g_Instance; }
// Null has two causes: window 0 has no record, or its root layer is unset, for instance after
// ForgetWindowRoot cleared it.
static ObjectNode* Window0Root() { return g_EngineWindows[0] ? g_EngineWindows[0]->rootLayer : nullptr; }
// Reading the request also clears it, so one request is answered with true once, and several made
// before the next call count as one. SetLogicalScreenSize is one place that raises it.
static bool TakeDeviceResetRequest() {
  bool asked = g_ForceDeviceReset != 0;
  g_ForceDeviceReset = 0;
  return asked;
}
#endif

void WireEngine() {
  // The table and its count belong together; changing one without the other would make readers
  // stop early or run past the end.
  g_CommandBindingSets = kCommandBindingSets;
  g_CommandBindingSetCount = kCommandBindingSetCount;
  // The ground: where the script stands, the inactive pause's word to the
  // sound thread, and the E-mote players' time from the pacing.
  g_CoreHost.scriptPosition = CurrentScriptPosition;
  g_CoreHost.inactivePauseChanged = TellSoundPaused;
  g_CoreHost.keepRunningChanged = TellSoundKeepRunning;
  g_CoreHost.pacingElapsed = FeedEmotePlayersElapsed;
  // The scene: the script machine's standing records, the E-mote release
  // with the record.
  g_SceneHost.threadStanding = AttachStandingThreadRecords;
  g_SceneHost.threadRecordsFree = FreeThreadRecords;
  g_SceneHost.emoteRecordFree = ForgetEmoteRecord;
  // The script machine: the message buffers, the key states' writes, and a
  // RETURN with no call to return to deletes its thread's node.
  g_VmHost.messageBufferText = MessageBufferText;
  g_VmHost.messageBufferWrite = WriteMessageBuffer;
  g_VmHost.resetTextStream = ResetTextStream;
  g_VmHost.inputVariableWrite = WriteKeyVariable;
  g_VmHost.endThread = DeleteObjectNode;
#ifdef _WIN32
  g_CoreHost.pacingSleep = PacingSleepWin;
  // A getter is stored instead of the handle, because g_MainWindow starts as null and the slot
  // then needs no update once the window exists.
  g_CoreHost.mainWindow = MainWindow;
  g_CoreHost.mainWindowStands = MainWindowStands;
  g_CoreHost.instance = ProgramInstance;
  g_MediaHost.mainWindowActive = Window0Active;
  // Deleting a window's root layer has to reach the window records, or Window0Root would go on
  // handing out the deleted node.
  g_SceneHost.forgetWindowRoot = ForgetWindowRoot;
  g_SceneHost.releaseLayerTextures = ReleaseTilesOf;
  g_ImageHost.windowPoint = EngineWindowPoint;
  g_TextHost.drawGlyph = DrawGlyphGdi;
  g_CoreHost.pacingYield = YieldFrameThread;
  g_GpuHost.readMonitorRect = ReadKeptMonitorRect;
  g_GpuHost.keepMonitorRect = KeepMonitorRect;
  g_GpuHost.takeDeviceResetRequest = TakeDeviceResetRequest;
  g_GpuHost.window0Root = Window0Root;
#endif
}

// Not part of WireEngine, so the sound's standing records are attached only where this is called
// as well.
void WireSoundTree() { g_SceneHost.soundStanding = AttachSoundStandingRecords; }

#ifdef _WIN32
// None of these slots is set by WireEngine, so a program that needs dialogs, cursor control or the
// settings command must call both.
void WireDesktop() {
  g_CoreHost.errorDialog = PresentErrorDialog;
  g_CoreHost.messageBox = PresentMessageBox;
  g_CoreHost.showSystemCursor = ShowSystemCursor;
  // Filled by position, so the order must match the fields of the host record. The three functions
  // have different signatures, which lets the compiler catch a swap.
  g_VmHost.cursor = {MoveCursorToClient, SetStandardCursor, SetCursorFromLayer};
  g_VmHost.presentationGeometry = Window0PresentationGeometry;
  g_VmHost.settings = {Window0Active, SetLogicalScreenSize};
  g_VmHost.pausedGateWait = WaitWhileInactivePaused;
  // Works together with the next slot: one supplies the position for the corner check, the other
  // asks the question once all four corners have been visited.
  g_VmHost.cursorPosition = ReadCursorOnScreen;
  g_VmHost.cornerStopQuestion = AskCornerStop;
  g_VmHost.readProcessCounters = ReadProcessCountersWin;
}
#endif
