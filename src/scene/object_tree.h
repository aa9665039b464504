// The object trees: named nodes with children ordered by a signed 64-bit z
// key (equal keys keep insertion order), a sorted name-key index of the
// children for leaf lookups, node creation by '/'-path and the standing
// nodes that exist from start-up to exit ("W0", the unnamed thread group and
// "SYSTEM", "S0", "M0").
#pragma once
#include "scene/scene_host.h"
#include <cstdint>

constexpr int kObjectChildMax = 4096;


struct ObjectNode {
  ObjectNode* firstChild;
  ObjectNode* lastChild;
  ObjectNode* prevSibling;
  ObjectNode* nextSibling;
  ObjectNode* parent;
  char* name;  // heap copy, NUL-terminated; null for a tree root
  int32_t nameLength;
  uint32_t nameKey;  // MurmurHash2 of the name, bit 31 = group flag
  // Sorted key index of the children, allocated with the first child.
  uint32_t* indexKeys;       // [kObjectChildMax], ascending (unsigned)
  ObjectNode** indexNodes;   // [kObjectChildMax]
  uint16_t* bucketStarts;    // [257]; [256] = indexed count
  uint16_t* bucketCounts;    // [257]
  int32_t indexedCount;
  int32_t childCount;
  int64_t z;
  uint8_t group;    // 1 = group node
  void* extension;  // LayerImage, ScriptThreadRecord, SoundChannelRecord or MenuItemRecord
};

// Tree roots (bare nodes) and their base paths (256 bytes each).
extern ObjectNode* g_LayerTree;
extern ObjectNode* g_ThreadTree;
extern ObjectNode* g_SoundTree;
extern ObjectNode* g_MenuTree;
extern char g_LayerBasePath[256];
extern char g_ThreadBasePath[256];
extern char g_SoundBasePath[256];
extern char g_MenuBasePath[256];

// Name key of a name: MurmurHash2 (seed 0) with bit 31 := group.
uint32_t ObjectNameKey(const char* name, int32_t length, uint8_t group);

// Creates the node named by the last component of path under the node the
// earlier components name (groups). Reports 900020 (null path), 100230
// (missing component), 100010 (memory, and a parent that already holds
// kObjectChildMax children, whose index has no room); all fatal, null. Does not check whether
// a node of that name already exists.
ObjectNode* CreateObjectNode(ObjectNode* start, const char* path, uint8_t group, int64_t z);
// The node that will hold the last component of path (reports 100230).
ObjectNode* FindParentByPath(const char* path, ObjectNode* start);
// First child group named name[0..length) along the child list.
ObjectNode* FindChildGroup(ObjectNode* parent, const char* name, int32_t length);
// Silent lookup. mode 0: a leaf through the key index; 1: a group; any other
// value: group or leaf along the child list.
ObjectNode* FindObjectByPath(ObjectNode* start, const char* path, int mode);

void IndexChildNode(ObjectNode* parent, ObjectNode* child);
// Takes the child's entry out of the parent's key index; 0 when found.
int RemoveChildFromIndex(ObjectNode* parent, ObjectNode* child);
void InsertChildByZ(ObjectNode* parent, ObjectNode* child, int64_t z);
void UnlinkChild(ObjectNode* parent, ObjectNode* child);
int SetObjectZ(ObjectNode* node, int64_t z);
int SwapObjectZ(ObjectNode* a, ObjectNode* b);
// Exchanges two layers' z keys and names (each then found under the other's
// former name), after marking both dirty. Mode 1 also exchanges the
// positions, mode 2 the positions, visibility, the three 16-bit opacity
// fields and the blend mode. Returns 0.
int SwapLayers(ObjectNode* a, ObjectNode* b, int mode);
// n < 2: the first child; else n - 1 steps along the siblings (null past the end).
ObjectNode* GetNthChild(ObjectNode* node, int64_t n);

// The records of a tree's root and standing node, attached while the
// standing nodes are built: the layer and menu trees' are the scene's own
// (scene/standing_records.h); the sound tree's belong to the sound system
// and the thread tree's to the script machine, both reached through
// g_SceneHost (scene/scene_host.h): while those are empty "S0" and its root
// have no record and the thread tree is a bare root. Each returns 0 or
// non-zero after its own report.
typedef int (*StandingNodeHook)(ObjectNode* root, ObjectNode* standing);

// Builds the four trees and their standing nodes. 0 ok, non-zero after a
// report (it goes on with the other trees).
int CreateStandingNodes();
// For tests: frees every tree and forgets the roots.
void DestroyObjectTrees();
// Frees a node, its name, its index arrays and (recursively) its children;
// the extension is left to its owner. The node must already be unlinked.
void FreeObjectNodeTree(ObjectNode* node);
