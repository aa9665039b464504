/*
 * Frees the sound resources of an object tree, and sets up the silent channel whose playback is
 * requested through the command ring.
 */
#include "media/sound_system.h"
#include "core/engine_lock.h"
#include "media/sound_channel.h"
#include "media/sound_ring.h"
#include "media/sound_stream.h"
#include "scene/object_tree.h"
#include <cstring>

// Callers hold the engine lock; siblings are looped over and only child levels recurse, so stack
// use follows tree depth.
void ReleaseSoundTree(ObjectNode* first) {
  for (ObjectNode* n = first; n; n = n->nextSibling) {
    if (n->firstChild) ReleaseSoundTree(n->firstChild);
    if (SoundChannelRecord* r = SoundRecordOf(n)) ReleaseSoundChannel(r);
  }
}

int StartSoundKeepAlive() {
  ObjectNode* node;
  SoundChannelRecord* r;
  {
    // Held only while the node and its record are set up; the posts below run after it is
    // released.
    EngineLockGuard lock;
    if (!g_SoundTree) return -1;
    node = CreateObjectNode(g_SoundTree, "ROOT", 0, kSilentSoundId);
    r = AttachSoundRecord(node);
    if (!r) return -1;
    strcpy(r->fileName, " ");
    r->format = kSoundFormatWav;
  }
  PostSoundCommand(node, kSoundCmdVolume, nullptr, 2);
  PostSoundCommand(node, kSoundCmdLoad, " ", 0);
  PostSoundCommand(node, kSoundCmdPlay, nullptr, 0);
  return 0;
}
