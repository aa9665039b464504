// The Direct3D floor's wiring for its test programs (floor_wiring.h).
#include "floor_wiring.h"
#include "core/core_host.h"
#include "gpu/emote_players.h"
#include "scene/scene_host.h"
#ifdef _WIN32
#include "gpu/d3d_layer_textures_win.h"
#endif

#ifdef _WIN32
namespace {
// A wrapper whose address fits the host entry: one record in, nothing returned.
void ReleaseTilesOf(LayerImage* record) { ReleaseLayerTextures(record); }
}  // namespace
#endif

void WireGpuFloor() {
  // Comes first; the lines below add host entries and leave the media floor's command list in
  // force.
  WireMediaFloor();
  g_CoreHost.pacingElapsed = FeedEmotePlayersElapsed;
  g_SceneHost.emoteRecordFree = ForgetEmoteRecord;
#ifdef _WIN32
  g_SceneHost.releaseLayerTextures = ReleaseTilesOf;
#endif
}
