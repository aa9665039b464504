/*
 * Carries out the script commands that create, control, release and query sound channels. A
 * command fetches its arguments and looks its path up in the sound tree; playback requests then go
 * through the command ring to the sound thread, which runs them in the order posted. Waits for a
 * request are made with the engine lock released, because the sound thread drains the ring under
 * that same lock. Queries post nothing and read the channel record directly under the lock.
 */
#include "media/sound_commands.h"
#include "core/engine_lock.h"
#include "core/error_report.h"
#include "files/file_locator.h"
#include "media/sound_channel.h"
#include "media/sound_ring.h"
#include "core/object_path.h"
#include "scene/object_tree.h"
#include "vm/command_args.h"
#include "vm/table_files.h"
#include "vm/variables.h"
#include <cstdlib>
#include <cstring>

// Resolves argument 0 against "S0": the node (or null) and whether the path
// named a group. -1 after a path error.
static int FindSoundNode(ObjectNode** node, char* path) {
  *node = nullptr;
  int group = ResolveObjectPath(path, ArgText(kSoundArgPath), g_SoundBasePath, 0);
  if (group < 0) return -1;
  EngineLockGuard lock;
  *node = FindObjectByPath(g_SoundTree, path, group);
  return group;
}

// Posts without waiting and drops the slot index, so a setting that finds the ring full does not
// stop the rest of the command.
static void Post(ObjectNode* node, uint8_t kind, int32_t arg) { PostSoundCommand(node, kind, nullptr, arg); }

int CmdSound() {
  if (FetchCommandArgs(kSoundSlot) != 0) return -1;
  // With sound off the command succeeds without touching the tree, so scripts run on unchanged.
  if (g_SoundMode == 0) return 0;
  char path[kObjectPathMax + 1];
  ObjectNode* node;
  int group = FindSoundNode(&node, path);
  if (group < 0) return -1;
  bool file = ArgPresent(kSoundArgFile);
  SoundChannelRecord* r = SoundRecordOf(node);
  if (!node) {
    // A group cannot hold a file. Past the two checks here, a new node is either a group without a
    // file or a plain node with one.
    if (group && file) {
      ReportScriptErrorF(101292, 1, CommandName(kSoundSlot));
      return -1;
    }
    if (!group && !file) return 0;
    EngineLockGuard lock;
    node = CreateObjectNode(g_SoundTree, path, (uint8_t)group, 1);
    if (!node || !(r = AttachSoundRecord(node))) return -1;
  }
  if (!r) return -1;
  if (file) {
    // The old sound is stopped before the new name is looked up, so a name that fails to resolve
    // still leaves the channel stopped.
    if (r->state != kSoundUnloaded) PostSoundCommandAndWait(node, kSoundCmdStop, nullptr, 0);
    static char name[4096];
    char found[kLocatorPathMax + 1];
    strncpy(name, ArgText(kSoundArgFile), sizeof name - 1);
    // strncpy writes no terminator when the source fills the buffer; names are cut at 4095
    // characters.
    name[sizeof name - 1] = 0;
    LocatedFile located;
    memset(&located, 0, sizeof located);
    int res;
    {
      EngineLockGuard lock;
      res = ResolveResourceFile(&located, found, name, kResolveSound);
    }
    if (res < 0) return -1;
    // A result of 1 ends the command as a success, and none of the settings below are posted.
    if (res == 1) return 0;
    uint8_t format = located.type == kFileTypeWav ? kSoundFormatWav : located.type == kFileTypeOgg ? kSoundFormatOgg : 0;
    if (!format) {
      ReportScriptErrorF(100030, 1, CommandName(kSoundSlot), found);
      return -1;
    }
    {
      EngineLockGuard lock;
      r->format = format;
    }
    // Opening a stream sets the end point to the full length of the file, so the load has to come
    // before the points posted below.
    PostSoundCommandAndWait(node, kSoundCmdLoad, found, 0, &located);
  }
  if (ArgPresent(kSoundArgEnabled)) {
    int32_t volume;
    {
      EngineLockGuard lock;
      r->enabled = (uint8_t)ArgValue(kSoundArgEnabled);
      volume = r->volume;
    }
    // Posting the current volume again makes the volume handler run after the enabled flag has
    // changed.
    Post(node, kSoundCmdVolume, volume);
  }
  if (ArgPresent(kSoundArgStartPoint)) Post(node, kSoundCmdStartPoint, (int32_t)ArgValue(kSoundArgStartPoint));
  if (ArgPresent(kSoundArgLoopPoint)) Post(node, kSoundCmdLoopPoint, (int32_t)ArgValue(kSoundArgLoopPoint));
  if (ArgPresent(kSoundArgEndPoint)) Post(node, kSoundCmdEndPoint, (int32_t)ArgValue(kSoundArgEndPoint));
  if (ArgPresent(kSoundArgLoopCount)) {
    {
      // The limit is stored here as well as posted, so CmdSoundInfo can report it before the sound
      // thread runs the post.
      EngineLockGuard lock;
      r->playLimit = (int32_t)ArgValue(kSoundArgLoopCount);
    }
    Post(node, kSoundCmdLoopCount, (int32_t)ArgValue(kSoundArgLoopCount));
  }
  if (ArgPresent(kSoundArgPan)) Post(node, kSoundCmdPan, (int32_t)ArgValue(kSoundArgPan));
  if (ArgPresent(kSoundArgFrequency)) Post(node, kSoundCmdFrequency, (int32_t)ArgValue(kSoundArgFrequency));
  if (ArgPresent(kSoundArgExists)) Post(node, kSoundCmdExists, 0);
  // Together with play, the volume is the target of a fade. It is posted ahead of the play or
  // fade-out, so it is in place when that runs.
  if (ArgPresent(kSoundArgVolume))
    Post(node, ArgPresent(kSoundArgPlay) ? kSoundCmdFadeTarget : kSoundCmdVolume, (int32_t)ArgValue(kSoundArgVolume));
  if (ArgPresent(kSoundArgPlay)) {
    int32_t time = ArgPresent(kSoundArgFadeTime) ? (int32_t)ArgValue(kSoundArgFadeTime) : 0;
    // Only a start is waited for; a fade-out returns at once and runs on in the sound thread's
    // passes.
    if (ArgValue(kSoundArgPlay) == 1) PostSoundCommandAndWait(node, kSoundCmdPlay, nullptr, time);
    else Post(node, kSoundCmdFadeOut, time);
  }
  // Posted last, so play and pause in one call start the channel and then pause it.
  if (ArgPresent(kSoundArgPause))
    PostSoundCommandAndWait(node, kSoundCmdPause, nullptr, ArgValue(kSoundArgPause) == 1 ? 1 : 0);
  return 0;
}

// Stops the node on the sound thread, then unlinks and frees it. The node
// goes only once its stop has run: every earlier command for it has run
// then too (the ring is in order), so none can reach a freed node.
static void ReleaseSoundNode(ObjectNode* node) {
  // If the stop was not posted or the wait gave up, the node stays linked and allocated, since the
  // ring may still hold commands for it.
  if (!PostSoundCommandAndWait(node, kSoundCmdStop, nullptr, 0)) return;
  EngineLockGuard lock;
  ObjectNode* parent = node->parent;
  RemoveChildFromIndex(parent, node);
  UnlinkChild(parent, node);
  FreeSoundRecord(node);
  node->firstChild = node->lastChild = nullptr;
  FreeObjectNodeTree(node);
}

// The standing group "S0" and the keep-alive channel stay for the whole run.
static bool IsStandingSoundNode(ObjectNode* node) {
  // The name counts only for a group directly under the root; an "S0" deeper in the tree is
  // released like other nodes.
  return node->z == kSilentSoundId || (node->parent == g_SoundTree && node->group && node->name &&
                                       strcmp(node->name, "S0") == 0);
}

static void ReleaseChildren(ObjectNode* node) {
  for (ObjectNode* c = node->firstChild; c;) {
    // Read first, because releasing c frees the link to its sibling.
    ObjectNode* next = c->nextSibling;
    if (c->group) ReleaseChildren(c);
    // A group that still has a child, such as a standing node or one whose stop did not run, is
    // kept so that the child keeps its parent.
    if (!c->firstChild && !IsStandingSoundNode(c)) ReleaseSoundNode(c);
    c = next;
  }
}

void ReleaseSoundNodes(ObjectNode* node, int group) {
  if (!node) return;
  if (group) ReleaseChildren(node);
  if (!node->firstChild && !IsStandingSoundNode(node)) ReleaseSoundNode(node);
}

int CmdSoundRelease() {
  if (FetchCommandArgs(kSoundReleaseSlot) != 0) return -1;
  char path[kObjectPathMax + 1];
  ObjectNode* node;
  int group = FindSoundNode(&node, path);
  if (group < 0) return -1;
  // A path that matches no node gives null here, which releases nothing and counts as success.
  ReleaseSoundNodes(node, group);
  return 0;
}

int32_t ReadSoundLevel(SoundChannelRecord* r, int second) {
  if (!r || !r->buffer || !g_SoundDevice) return -1;
  uint16_t channels = r->pcm.channels, bits = r->pcm.bits;
  if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16)) return -1;
  uint32_t play = 0, write = 0;
  if (g_SoundDevice->cursors(r, &play, &write) != 0) return -1;
  // At most 4 bytes (16-bit stereo), which is the size of the array below.
  uint32_t frame = bits / 8 * channels;
  uint8_t bytes[4];
  if (g_SoundDevice->read(r, play, bytes, frame) < (int)frame) return -1;
  int index = second && channels == 2 ? 1 : 0;
  // 16-bit samples are signed little-endian: bytes 0x18 0xFC give -1000, level 1000. 8-bit samples
  // are unsigned around 128: byte 100 gives -28, level 28. The widening to 32 bits lets -32768
  // become 32768.
  int32_t s = bits == 16 ? (int16_t)(bytes[2 * index] | bytes[2 * index + 1] << 8) : bytes[index] - 128;
  return s < 0 ? -s : s;
}

static int64_t InfoValue(ObjectNode* node, SoundChannelRecord* r, int id) {
  switch (id) {
    case kSoundInfoLoaded: return r->format > 0 ? 1 : 0;
    case kSoundInfoEnabled: return r->enabled;
    // Covers the states from fading in to fading out. A paused channel can still count as playing,
    // as the pause is a separate field.
    case kSoundInfoPlaying: return r->state >= kSoundFadingIn && r->state <= kSoundFadingOut ? 1 : 0;
    case kSoundInfoPaused: return r->paused;
    case kSoundInfoVolume: return r->volume;
    case kSoundInfoPan: return r->pan;
    case kSoundInfoFrequency: return r->frequency;
    case kSoundInfoFormat: return r->format;
    case kSoundInfoStartPoint: return r->startPoint;
    case kSoundInfoLoopPoint: return r->loopPoint;
    case kSoundInfoEndPoint: return r->endPoint;
    case kSoundInfoPlayLimit: return r->playLimit;
    case kSoundInfoPlayCounter: return r->playCounter;
    // With 176400 bytes per second, 88200 played bytes give 500 ms. The test avoids a division by
    // zero before a format is known.
    case kSoundInfoPositionMs: return r->bytesPerSecond ? r->playedBytes * 1000 / r->bytesPerSecond : 0;
    case kSoundInfoTotalMs: return r->totalMs;
    case kSoundInfoChannels: return r->pcm.channels;
    case kSoundInfoBits: return r->pcm.bits;
    case kSoundInfoRate: return r->pcm.rate;
    case kSoundInfoLevelFirst: return ReadSoundLevel(r, 0);
    case kSoundInfoLevelSecond: return ReadSoundLevel(r, 1);
    case kSoundInfoSourceKind: return r->sourceKind;
  }
  (void)node;
  return 0;
}

int CmdSoundInfo() {
  if (FetchCommandArgs(kSoundInfoSlot) != 0) return -1;
  if (!ArgPresent(kSoundInfoOutput)) return 0;
  uint32_t var = Arg(kSoundInfoOutput).refVariable;
  int64_t element = Arg(kSoundInfoOutput).refElement;
  char path[kObjectPathMax + 1];
  ObjectNode* node;
  if (FindSoundNode(&node, path) < 0) return -1;
  // Held to the end, so the record cannot be released by another lock holder between finding it
  // and reading it.
  EngineLockGuard lock;
  SoundChannelRecord* r = SoundRecordOf(node);
  // Without a channel the output is cleared according to the variable's own type: empty text, 0.0
  // or 0.
  if (!r) {
    VariableRecord* v = FindVariable(var);
    if (!v) return 0;
    if (v->type == kVarString) SetStringElement(var, element, "");
    else if (v->type == kVarFloat) SetElementFromDouble(var, element, 0.0);
    else SetNumberElement(var, element, 0);
    return 0;
  }
  // Relies on the ids 1 to 7 being consecutive; the lowest one present answers alone.
  for (int id = kSoundInfoLoaded; id <= kSoundInfoFrequency; ++id) {
    if (ArgPresent(id)) {
      SetNumberElement(var, element, InfoValue(node, r, id));
      return 0;
    }
  }
  static const int kOrder[] = {kSoundInfoFormat,     kSoundInfoFileName,   kSoundInfoStartPoint,  kSoundInfoLoopPoint,
                               kSoundInfoEndPoint,   kSoundInfoPlayLimit,  kSoundInfoPlayCounter, kSoundInfoPositionMs,
                               kSoundInfoTotalMs,    kSoundInfoChannels,   kSoundInfoBits,        kSoundInfoRate,
                               kSoundInfoLevelFirst, kSoundInfoLevelSecond, kSoundInfoSourceKind};
  // Each selector present writes to the same element, so the order of the list matters: with
  // format and rate both given, the rate is written last.
  for (int id : kOrder) {
    if (!ArgPresent(id)) continue;
    if (id == kSoundInfoFileName) SetStringElement(var, element, r->fileName);
    else SetNumberElement(var, element, InfoValue(node, r, id));
  }
  return 0;
}
