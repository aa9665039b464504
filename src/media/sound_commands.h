// The sound commands of the scripts: CmdSound (slot 89) makes sound nodes,
// loads files and posts requests to the sound thread; CmdSoundRelease
// (slot 90) stops and removes nodes; CmdSoundInfo (slot 91) reads a
// channel into a variable element.
#pragma once
#include <cstdint>

struct SoundChannelRecord;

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
