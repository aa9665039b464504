// What the scene asks of the floors above it, in one record: the records of
// the thread and sound trees' standing nodes (the script machine's and the
// sound system's), the windows that show a layer tree, and the Direct3D and
// E-mote sides of a layer record that is being freed. Only the program's
// wiring (app/engine_wiring.cpp) fills it; an empty entry is the safe
// default and every caller does without it (a bare root, no record, nothing
// to forget or release).
#pragma once

struct ObjectNode;
struct LayerImage;

struct SceneHost {
  // The thread tree's standing records: the root's record, the unnamed group
  // and "SYSTEM" (0, or non-zero after its report); and the release of the
  // thread records of a subtree.
  int (*threadStanding)(ObjectNode* root);
  void (*threadRecordsFree)(ObjectNode* node);
  // The sound tree's root and "S0" records (0, or non-zero after its report).
  int (*soundStanding)(ObjectNode* root, ObjectNode* standing);
  // Every window whose root layer is the node forgets it.
  void (*forgetWindowRoot)(const ObjectNode* node);
  // A record's last owner lets go: its texture tiles are released, then the
  // E-mote side deletes its player and every table slot that names it.
  void (*releaseLayerTextures)(LayerImage* record);
  void (*emoteRecordFree)(LayerImage* record);
};
extern SceneHost g_SceneHost;
