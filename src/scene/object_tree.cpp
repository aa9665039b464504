/*
 * Keeps named nodes in four trees, where a parent holds its children twice: in a sibling list
 * ordered by z and in arrays sorted by name key. Paths are walked group by group along the sibling
 * lists; the sorted arrays serve the final leaf lookup. Creation enters a node in both structures,
 * and taking one out for good needs both UnlinkChild and RemoveChildFromIndex, while a z change
 * touches the list alone. At teardown the layer and menu records go before the nodes, because they
 * are reached through them.
 */
#include "scene/object_tree.h"
#include "core/error_report.h"
#include "files/hashes.h"
#include "scene/layer_image.h"
#include "scene/menu_record.h"
#include "core/object_path.h"
#include "scene/standing_records.h"
#include <cstdlib>
#include <cstring>

ObjectNode* g_LayerTree = nullptr;
ObjectNode* g_ThreadTree = nullptr;
ObjectNode* g_SoundTree = nullptr;
ObjectNode* g_MenuTree = nullptr;
char g_LayerBasePath[256];
char g_ThreadBasePath[256];
char g_SoundBasePath[256];
char g_MenuBasePath[256];

// Bit 31 of the hash is replaced, so leaves sort before groups, and a leaf and a group of one name
// get keys that differ in that bit alone. The key's top byte picks the index bucket: leaves fall
// in 0 to 127, groups in 128 to 255.
uint32_t ObjectNameKey(const char* name, int32_t length, uint8_t group) {
  uint32_t h = MurmurHash2(name, (size_t)length);
  return (h & 0x7FFFFFFFu) | (group ? 0x80000000u : 0);
}

// Splits path at its last '/' (walking by characters): the text before is
// the parent's path, the rest the name.
static const char* LastComponent(const char* path) {
  const char* last = path;
  for (const char* p = path; *p;) {
    // A lead byte takes its second byte along; one standing right before the NUL is stepped over
    // alone, so the walk cannot run past the end.
    if (LeadByteTable[(uint8_t)*p] && p[1]) {
      p += 2;
      continue;
    }
    if (*p == '/') last = p + 1;
    ++p;
  }
  return last;
}

ObjectNode* FindChildGroup(ObjectNode* parent, const char* name, int32_t length) {
  if (!parent) return nullptr;
  uint32_t key = ObjectNameKey(name, length, 1);
  for (ObjectNode* c = parent->firstChild; c; c = c->nextSibling)
    if (c->nameKey == key && c->nameLength == length && memcmp(c->name, name, (size_t)length) == 0) return c;
  return nullptr;
}

// Walks the components followed by '/'; *last receives the final component.
// Missing groups give null (and, when report is set, 100230 naming them).
static ObjectNode* WalkGroups(ObjectNode* start, const char* path, const char** last, bool report) {
  ObjectNode* node = start;
  const char* begin = path;
  for (const char* p = path; *p;) {
    if (LeadByteTable[(uint8_t)*p] && p[1]) {
      p += 2;
      continue;
    }
    if (*p == '/') {
      // An empty component is looked up like any other, with length 0, and so can find a group
      // whose name is empty.
      ObjectNode* next = FindChildGroup(node, begin, (int32_t)(p - begin));
      if (!next) {
        if (report) {
          char component[256];
          size_t n = (size_t)(p - begin);
          if (n > sizeof component - 1) n = sizeof component - 1;
          memcpy(component, begin, n);
          component[n] = 0;
          ReportErrorF(100230, 1, component);
        }
        return nullptr;
      }
      node = next;
      begin = p + 1;
    }
    ++p;
  }
  *last = begin;
  return node;
}

ObjectNode* FindParentByPath(const char* path, ObjectNode* start) {
  const char* last;
  return WalkGroups(start, path, &last, true);
}

ObjectNode* FindObjectByPath(ObjectNode* start, const char* path, int mode) {
  if (!start || !path) return nullptr;
  const char* last;
  ObjectNode* parent = WalkGroups(start, path, &last, false);
  if (!parent) return nullptr;
  int32_t length = (int32_t)strlen(last);
  if (mode == 0) {
    uint32_t key = ObjectNameKey(last, length, 0);
    // Without entries the bucket arrays may not be allocated yet, so this test must come before
    // they are read.
    if (!parent->indexedCount) return nullptr;
    uint32_t b = key >> 24;
    int lo = parent->bucketStarts[b];
    int hi = lo + parent->bucketCounts[b];
    // Starting one entry early changes nothing: that entry belongs to a lower bucket, so its key
    // cannot match.
    if (lo > 0) --lo;
    for (int i = lo; i < hi && i < parent->indexedCount; ++i)
      if (parent->indexKeys[i] == key && strcmp(parent->indexNodes[i]->name, last) == 0) return parent->indexNodes[i];
    return nullptr;
  }
  uint32_t key = ObjectNameKey(last, length, 1);
  for (ObjectNode* c = parent->firstChild; c; c = c->nextSibling) {
    // Modes other than 1 drop the group bit from both keys, so a leaf or a group is returned,
    // whichever comes first in z order.
    bool keyMatch = mode == 1 ? c->nameKey == key : (c->nameKey & 0x7FFFFFFFu) == (key & 0x7FFFFFFFu);
    if (keyMatch && strcmp(c->name, last) == 0) return c;
  }
  return nullptr;
}

static bool AllocIndex(ObjectNode* n) {
  // indexKeys stands for all four arrays: a partial allocation is undone and nulled below, so a
  // set pointer means a complete index and a failed attempt can be repeated.
  if (n->indexKeys) return true;
  n->indexKeys = (uint32_t*)calloc(kObjectChildMax, sizeof(uint32_t));
  n->indexNodes = (ObjectNode**)calloc(kObjectChildMax, sizeof(ObjectNode*));
  n->bucketStarts = (uint16_t*)calloc(257, sizeof(uint16_t));
  n->bucketCounts = (uint16_t*)calloc(257, sizeof(uint16_t));
  if (n->indexKeys && n->indexNodes && n->bucketStarts && n->bucketCounts) return true;
  free(n->indexKeys);
  free(n->indexNodes);
  free(n->bucketStarts);
  free(n->bucketCounts);
  n->indexKeys = nullptr;
  n->indexNodes = nullptr;
  n->bucketStarts = n->bucketCounts = nullptr;
  return false;
}

// A bucket's start is the number of keys with a smaller top byte. With 0x10000000 and 0x41000005
// indexed, adding 0x41000002 gives b = 65, lo = 1 and hi = 2; the scan stops at p = 1, the old
// second entry moves to 2, and starts 66 to 256 rise from 2 to 3.
void IndexChildNode(ObjectNode* parent, ObjectNode* child) {
  if (!AllocIndex(parent) || parent->indexedCount >= kObjectChildMax) return;
  uint32_t k = child->nameKey, b = k >> 24;
  int n = parent->indexedCount, lo = 0, hi = 0;
  if (n > 0) {
    lo = parent->bucketStarts[b];
    hi = lo + parent->bucketCounts[b];
    if (lo > 0) --lo;
  }
  int p = hi;
  // A new key goes before equal ones, so of several leaves with one name a mode 0 lookup finds the
  // one indexed last.
  for (int i = lo; i < hi; ++i)
    if (parent->indexKeys[i] >= k) {
      p = i;
      break;
    }
  for (uint32_t j = b + 1; j <= 256; ++j) parent->bucketStarts[j]++;
  parent->bucketCounts[b]++;
  memmove(parent->indexKeys + p + 1, parent->indexKeys + p, (size_t)(n - p) * sizeof(uint32_t));
  memmove(parent->indexNodes + p + 1, parent->indexNodes + p, (size_t)(n - p) * sizeof(ObjectNode*));
  parent->indexKeys[p] = k;
  parent->indexNodes[p] = child;
  parent->indexedCount = n + 1;
}

// The child's nameKey must still be the one it was indexed under, so a rename has to take the
// entry out first. Names may repeat under one parent, which is why the node pointer is compared as
// well as the key.
int RemoveChildFromIndex(ObjectNode* parent, ObjectNode* child) {
  if (!parent || !parent->indexKeys || !child) return -1;
  uint32_t k = child->nameKey, b = k >> 24;
  int n = parent->indexedCount;
  int lo = parent->bucketStarts[b], hi = lo + parent->bucketCounts[b];
  if (lo > 0) --lo;
  for (int i = lo; i < hi && i < n; ++i) {
    if (parent->indexKeys[i] == k && parent->indexNodes[i] == child) {
      for (uint32_t j = b + 1; j <= 256; ++j) parent->bucketStarts[j]--;
      parent->bucketCounts[b]--;
      memmove(parent->indexKeys + i, parent->indexKeys + i + 1, (size_t)(n - i - 1) * sizeof(uint32_t));
      memmove(parent->indexNodes + i, parent->indexNodes + i + 1, (size_t)(n - i - 1) * sizeof(ObjectNode*));
      parent->indexedCount = n - 1;
      return 0;
    }
  }
  return -1;
}

void InsertChildByZ(ObjectNode* parent, ObjectNode* child, int64_t z) {
  child->parent = parent;
  child->z = z;
  ObjectNode* after = nullptr;  // the child goes before the first sibling with a greater z
  ObjectNode* c = parent->firstChild;
  // Equal keys are passed over, so the newcomer lands behind them: z 5 put into 1, 5, 5, 9 comes
  // just before the 9.
  while (c && c->z <= z) {
    after = c;
    c = c->nextSibling;
  }
  child->prevSibling = after;
  child->nextSibling = c;
  if (after)
    after->nextSibling = child;
  else
    parent->firstChild = child;
  if (c)
    c->prevSibling = child;
  else
    parent->lastChild = child;
  parent->childCount++;
}

// The child must be in this parent's list, which is not checked. Its own links and its index entry
// stay as they were; InsertChildByZ rewrites the links when the child is put back.
void UnlinkChild(ObjectNode* parent, ObjectNode* child) {
  if (!parent || !child) return;
  if (child->prevSibling)
    child->prevSibling->nextSibling = child->nextSibling;
  else
    parent->firstChild = child->nextSibling;
  if (child->nextSibling)
    child->nextSibling->prevSibling = child->prevSibling;
  else
    parent->lastChild = child->prevSibling;
  parent->childCount--;
}

// The name index needs no change, since it is sorted by key and not by z. Setting the z a node
// already has still moves it behind its equals.
int SetObjectZ(ObjectNode* node, int64_t z) {
  if (!node || !node->parent) return 0;
  ObjectNode* parent = node->parent;
  UnlinkChild(parent, node);
  InsertChildByZ(parent, node, z);
  return 1;
}

int SwapObjectZ(ObjectNode* a, ObjectNode* b) {
  if (!a || !b) return 0;
  int64_t za = a->z, zb = b->z;
  SetObjectZ(a, zb);
  SetObjectZ(b, za);
  return 1;
}

ObjectNode* GetNthChild(ObjectNode* node, int64_t n) {
  if (!node) return nullptr;
  ObjectNode* c = node->firstChild;
  for (int64_t i = 1; i < n && c; ++i) c = c->nextSibling;
  return c;
}

ObjectNode* CreateObjectNode(ObjectNode* start, const char* path, uint8_t group, int64_t z) {
  if (!path) {
    ReportError(900020, 1);
    return nullptr;
  }
  ObjectNode* parent = FindParentByPath(path, start);
  if (!parent) return nullptr;
  const char* name = LastComponent(path);
  size_t length = strlen(name);
  // The key index holds kObjectChildMax children: a further child would
  // overflow it.
  if (parent->childCount >= kObjectChildMax) {
    ReportError(100010, 1);
    return nullptr;
  }
  ObjectNode* node = (ObjectNode*)calloc(1, sizeof(ObjectNode));
  char* copy = (char*)malloc(length + 1);
  // Everything that can fail comes before the node is linked, so a failure leaves the children as
  // they were. The index is allocated here because IndexChildNode would return without a report.
  if (!node || !copy || !AllocIndex(parent)) {
    free(node);
    free(copy);
    ReportError(100010, 1);
    return nullptr;
  }
  memcpy(copy, name, length + 1);
  node->name = copy;
  node->nameLength = (int32_t)length;
  node->nameKey = ObjectNameKey(copy, node->nameLength, group);
  node->group = group ? 1 : 0;
  node->z = z;
  IndexChildNode(parent, node);
  InsertChildByZ(parent, node, z);
  return node;
}

void FreeObjectNodeTree(ObjectNode* node) {
  if (!node) return;
  for (ObjectNode* c = node->firstChild; c;) {
    ObjectNode* next = c->nextSibling;
    FreeObjectNodeTree(c);
    c = next;
  }
  free(node->name);
  free(node->indexKeys);
  free(node->indexNodes);
  free(node->bucketStarts);
  free(node->bucketCounts);
  free(node);
}

static void FreeLayerRecords(ObjectNode* node) {
  if (!node) return;
  for (ObjectNode* c = node->firstChild; c; c = c->nextSibling) FreeLayerRecords(c);
  ReleaseLayerRecord(LayerOf(node));
  node->extension = nullptr;
}

static void FreeMenuRecords(ObjectNode* node) {
  if (!node) return;
  for (ObjectNode* c = node->firstChild; c; c = c->nextSibling) FreeMenuRecords(c);
  FreeMenuRecord(node);
}

void DestroyObjectTrees() {
  if (g_SceneHost.threadRecordsFree) g_SceneHost.threadRecordsFree(g_ThreadTree);
  FreeLayerRecords(g_LayerTree);
  FreeMenuRecords(g_MenuTree);
  ObjectNode** roots[] = {&g_LayerTree, &g_ThreadTree, &g_SoundTree, &g_MenuTree};
  // The roots are cleared so that a repeated call, such as the one that opens CreateStandingNodes,
  // finds nothing left to free.
  for (ObjectNode** r : roots) {
    FreeObjectNodeTree(*r);
    *r = nullptr;
  }
}

static ObjectNode* NewRoot() {
  ObjectNode* n = (ObjectNode*)calloc(1, sizeof(ObjectNode));
  if (!n) ReportError(100010, 1);
  return n;
}

// A null hook counts as success and leaves the standing node without a record. If the node or the
// hook fails, the root stays in place for the next DestroyObjectTrees to free.
static int StandingTree(ObjectNode** root, char* basePath, const char* base, const char* name, int64_t z,
                        StandingNodeHook hook) {
  strcpy(basePath, base);
  if (!(*root = NewRoot())) return 1;
  ObjectNode* node = CreateObjectNode(*root, name, 1, z);
  if (!node) return 1;
  return hook ? hook(*root, node) : 0;
}

int CreateStandingNodes() {
  DestroyObjectTrees();
  int failed = 0;
  failed |= StandingTree(&g_LayerTree, g_LayerBasePath, "W0", "W0", 1, AttachStandingLayerRecords);
  // Thread tree: a bare root; its records, the unnamed group and "SYSTEM"
  // are the script machine's.
  g_ThreadBasePath[0] = 0;
  if (!(g_ThreadTree = NewRoot()) || (g_SceneHost.threadStanding && g_SceneHost.threadStanding(g_ThreadTree)))
    failed = 1;
  failed |= StandingTree(&g_SoundTree, g_SoundBasePath, "S0", "S0", 1, g_SceneHost.soundStanding);
  failed |= StandingTree(&g_MenuTree, g_MenuBasePath, "M0", "M0", 0, AttachStandingMenuRecords);
  return failed;
}
