// A sound device in memory for the channel and stream tests: each buffer
// is a byte array with cursors the test moves, and the last volume, pan and
// frequency set on it.
#pragma once
#include <cstring>
#include <vector>
#include "core/clock.h"
#include "core/engine_globals.h"
#include "files/file_locator.h"
#include "media/sound_channel.h"
#include "media/sound_pass.h"
#include "media/sound_ring.h"
#include "media/sound_stream.h"
#include "scene/object_tree.h"
#include "engine_fixture.h"
#include "floor_wiring.h"

struct FakeBuffer {
  std::vector<uint8_t> bytes;
  uint32_t play = 0, write = 0;
  int32_t volume = 0, pan = 0;
  uint32_t frequency = 0;
  bool playing = false;
  bool failCursors = false;
  bool failWrite = false;
};

struct FakeDevice {
  static int buffersAlive;
  static FakeBuffer* Of(SoundChannelRecord* r) { return static_cast<FakeBuffer*>(r->buffer); }
  static int Create(SoundChannelRecord* r) {
    FakeBuffer* b = new FakeBuffer;
    b->bytes.assign(r->bufferSize, 0xEE);
    b->frequency = r->pcm.rate;
    r->buffer = b;
    ++buffersAlive;
    return 0;
  }
  static void Release(SoundChannelRecord* r) {
    delete Of(r);
    r->buffer = nullptr;
    --buffersAlive;
  }
  static int Play(SoundChannelRecord* r) {
    Of(r)->playing = true;
    return 0;
  }
  static void Volume(SoundChannelRecord* r, int32_t v) { Of(r)->volume = v; }
  static void Pan(SoundChannelRecord* r, int32_t v) { Of(r)->pan = v; }
  static void Frequency(SoundChannelRecord* r, uint32_t v) { Of(r)->frequency = v; }
  static int Cursors(SoundChannelRecord* r, uint32_t* play, uint32_t* write) {
    if (Of(r)->failCursors) return -1;
    *play = Of(r)->play;
    *write = Of(r)->write;
    return 0;
  }
  static int Write(SoundChannelRecord* r, uint32_t offset, const uint8_t* data, uint32_t size) {
    if (Of(r)->failWrite) return -3040;
    auto& b = Of(r)->bytes;
    for (uint32_t i = 0; i < size; ++i) b[(offset + i) % b.size()] = data[i];
    return 0;
  }
  static int Read(SoundChannelRecord* r, uint32_t offset, uint8_t* out, uint32_t size) {
    auto& b = Of(r)->bytes;
    if (offset + size > b.size()) return -1;
    memcpy(out, b.data() + offset, size);
    return (int)size;
  }
};
inline int FakeDevice::buffersAlive = 0;

inline const SoundDeviceOps kFakeSoundDevice = {FakeDevice::Create, FakeDevice::Release, FakeDevice::Play,
                                                FakeDevice::Volume, FakeDevice::Pan,     FakeDevice::Frequency,
                                                FakeDevice::Cursors, FakeDevice::Write,  FakeDevice::Read};

// Adds a file to a memory group (group 0 is the locator's first source).
inline void AddSoundTestFile(const char* name, const std::vector<uint8_t>& bytes, int group = 0) {
  MemoryGroup& g = g_MemoryGroups[group];
  char* n = (char*)calloc(kMemoryGroupNameSize, 1);
  strcpy(n, name);
  uint8_t* d = (uint8_t*)malloc(bytes.size() ? bytes.size() : 1);
  memcpy(d, bytes.data(), bytes.size());
  g.names[g.count] = n;
  g.data[g.count] = d;
  g.sizes[g.count] = (uint32_t)bytes.size();
  g.types[g.count] = FileTypeFromExtension(name);
  ++g.count;
}

// Sound on with the fake device, a sound tree with "S0", the ring and a
// test clock; memory-group files stand for the game's sound files.
class SoundFixture {
 public:
  SoundFixture() {
    g_SoundDevice = &kFakeSoundDevice;
    g_SoundMode = 1;
    g_SoundTreePaused = 0;
    ResetCoreFloor();
    WireMediaSoundTree();
    CreateStandingNodes();
    InitSoundCommandRing();
    clock_ = 1000;
    g_TestClock = &clock_;
    FakeDevice::buffersAlive = 0;
  }
  ~SoundFixture() {
    FreeRecords(g_SoundTree);
    ClearMemoryGroups();
    DestroyObjectTrees();
    g_TestClock = nullptr;
    g_SoundDevice = nullptr;
    g_SoundMode = 0;
    ResetCoreFloor();
  }
  static void FreeRecords(ObjectNode* n) {
    if (!n) return;
    for (ObjectNode* c = n->firstChild; c; c = c->nextSibling) FreeRecords(c);
    FreeSoundRecord(n);
  }
  uint32_t clock_;
  void Advance(uint32_t ms) { clock_ += ms; }
  void AddFile(const char* name, const std::vector<uint8_t>& bytes, int group = 0) {
    AddSoundTestFile(name, bytes, group);
  }
  ObjectNode* S0() { return FindObjectByPath(g_SoundTree, "S0", 1); }
  // A channel node under "S0" (or a group with group = 1).
  ObjectNode* Channel(const char* path, uint8_t group = 0, int64_t key = 1) {
    ObjectNode* n = CreateObjectNode(g_SoundTree, path, group, key);
    AttachSoundRecord(n);
    return n;
  }
  // A load is located here, on the posting thread, as the sound command
  // does (a name nothing has goes with no location).
  void Post(ObjectNode* n, uint8_t kind, int32_t arg = 0, const char* name = nullptr) {
    LocatedFile located{};
    if (kind == kSoundCmdLoad && name) LocateFile(&located, name, 0);
    PostSoundCommand(n, kind, name, arg, &located);
  }
  // One pass of the sound thread's work.
  void Pass() {
    DrainSoundCommands();
    ObjectNode* first = g_SoundTree->firstChild;
    UpdateSoundFades(first);
    TrackPlayPositions(first);
    RefillSoundStreams(first);
  }
};
