// The E-mote players' view: the renderer's view transforms for a unit
// target seen straight on.
#include "gpu/emote_players_win.h"

#include "gpu/d3d_renderer_win.h"
#include "media/emote_library.h"

void PrepareEmoteView() {
  if (g_EmoteEnabled) SetViewTransformsD3D(1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
}
