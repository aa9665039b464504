#include "app/engine_wiring.h"
#include "app/command_table.h"
#include "core/frame_pacing.h"
#include "core/key_states.h"
#include "gpu/emote_players.h"
#include "media/sound_channel.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "text/message_text.h"
#include "vm/declare_assign.h"
#include "vm/script_code.h"
#include "vm/script_thread.h"
#include "vm/system_variables.h"
#ifdef _WIN32
#include "app/engine_main_win.h"
#include "app/window_proc_win.h"
#include "gpu/d3d_layer_textures_win.h"
#include "gpu/d3d_renderer_win.h"
#endif

static void TellSoundPaused(bool paused) { g_SoundInactivePause = paused ? 1 : 0; }
static void TellSoundKeepRunning(uint8_t keepRunning) { g_SoundKeepRunning = keepRunning; }

#ifdef _WIN32
static void ReleaseTilesOf(LayerImage* record) { ReleaseLayerTextures(record); }
#endif

void WireEngine() {
  g_CommandBindings = kCommandBindingTable;
  g_CommandBindingCount = kCommandBindingCount;
  g_ThreadStandingHook = AttachStandingThreadRecords;
  g_ThreadRecordsFreeHook = FreeThreadRecords;
  g_MessageBufferTextHook = MessageBufferText;
  g_InputVariableWriteHook = WriteKeyVariable;
  g_InactivePauseSoundHook = TellSoundPaused;
  g_KeepRunningSoundHook = TellSoundKeepRunning;
  // E-mote players: their time from the pacing, their release with the record.
  g_PacingElapsedHook = FeedEmotePlayersElapsed;
  g_EmoteRecordFreeHook = ForgetEmoteRecord;
#ifdef _WIN32
  g_PacingSleepHook = PacingSleepWin;
  g_D3DHooks.monitorRect = g_MonitorRect;
  g_D3DHooks.forceDeviceReset = &g_ForceDeviceReset;
  g_ReleaseLayerTexturesHook = ReleaseTilesOf;
#endif
}
