// The sound commands of the scripts: CmdSound (slot 89) makes sound nodes,
// loads files and posts requests to the sound thread; CmdSoundRelease
// (slot 90) stops and removes nodes; CmdSoundInfo (slot 91) reads a
// channel into a variable element.
#pragma once
#include <cstdint>

struct SoundChannelRecord;

// Command slots.
constexpr int kSoundSlot = 89, kSoundReleaseSlot = 90, kSoundInfoSlot = 91;

// The argument ids of CmdSound (0, the node path, is shared by all three).
enum SoundArgId : int {
  kSoundArgPath = 0,
  kSoundArgEnabled = 1,
  kSoundArgFile = 2,
  kSoundArgPlay = 3,  // 1 play, any other value fades out
  kSoundArgPause = 4,  // 1 pause, any other value resumes
  kSoundArgFadeTime = 5,
  kSoundArgStartPoint = 6,
  kSoundArgLoopPoint = 7,
  kSoundArgEndPoint = 8,
  kSoundArgLoopCount = 9,
  kSoundArgVolume = 10,
  kSoundArgPan = 11,
  kSoundArgFrequency = 12,
  kSoundArgExists = 13,
};
// The argument ids of CmdSoundInfo: the selectors, of which the first
// present of 1..7 answers alone, else each present one of the rest in
// CmdSoundInfo's order; and the output element.
enum SoundInfoId : int {
  kSoundInfoLoaded = 1,
  kSoundInfoEnabled = 2,
  kSoundInfoPlaying = 3,
  kSoundInfoPaused = 4,
  kSoundInfoVolume = 5,
  kSoundInfoPan = 6,
  kSoundInfoFrequency = 7,
  kSoundInfoFileName = 8,
  kSoundInfoFormat = 9,
  kSoundInfoStartPoint = 10,
  kSoundInfoLoopPoint = 11,
  kSoundInfoEndPoint = 12,
  kSoundInfoPlayLimit = 13,
  kSoundInfoPlayCounter = 14,
  kSoundInfoPositionMs = 15,
  kSoundInfoTotalMs = 16,
  kSoundInfoChannels = 17,
  kSoundInfoBits = 18,
  kSoundInfoRate = 19,
  kSoundInfoLevelFirst = 20,
  kSoundInfoLevelSecond = 21,
  kSoundInfoSourceKind = 22,
  kSoundInfoOutput = 23,
};

int CmdSound();
int CmdSoundRelease();
int CmdSoundInfo();

// The release of CmdSoundRelease for a node found by a path (group = the
// path named a group): a group's nodes depth first, then the node; each is
// stopped on the sound thread and freed once its stop has run. The
// standing "S0" and the keep-alive channel stay.
struct ObjectNode;
void ReleaseSoundNodes(ObjectNode* node, int group);

// The output level at the play cursor: the magnitude of the frame's first
// sample (second = 0) or of its second sample (of its only one in mono);
// -1 without a buffer, for other formats or when the frame cannot be read.
int32_t ReadSoundLevel(SoundChannelRecord* r, int second);
