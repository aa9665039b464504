// The sound command ring: 1024 slots that the script commands and the
// start-up post into under the engine lock and that the sound thread drains
// once per pass, running each slot's handler from SoundHandlerTable.
#pragma once
#include <atomic>
#include <cstdint>

struct LocatedFile;
struct ObjectNode;

constexpr uint32_t kSoundRingSize = 1024;
constexpr uint32_t kSoundRingNameSize = 256;

struct SoundCommandRing {
  uint32_t readIndex;   // advanced only by the sound thread
  uint32_t writeIndex;  // advanced only by producers
  ObjectNode** nodes;
  uint8_t* kinds;
  char** names;  // each slot's own 256-byte buffer
  // A load's file as the poster located it (kind none for other commands):
  // the sound thread loads from there and never looks the name up again.
  LocatedFile* located;
  int32_t* args;
  // Set by the sound thread after the slot's handler ran (release), polled
  // by the poster (acquire): a waiter that sees it sees the handler's work.
  std::atomic<uint32_t>* done;
};
extern SoundCommandRing g_SoundRing;

typedef int (*SoundHandler)(int slot);
extern SoundHandler SoundHandlerTable[15];

// 0xFF never started, 0 running, any other value ended; under the engine lock.
extern std::atomic<uint8_t> g_SoundThreadStatus;

// Allocates the arrays and name buffers once (later calls only reset the
// indexes) and fills SoundHandlerTable. 0, or -1 (100010 reported).
int InitSoundCommandRing();

// Posts one command: the slot index, or -1 when the ring is full (error
// 110200 reported, nothing written: a full ring keeps every pending
// command), when the name does not fit the slot, or before the ring exists.
// A load carries where its file was found (copied into the slot).
int PostSoundCommand(ObjectNode* node, uint8_t kind, const char* name, int32_t arg,
                     const LocatedFile* located = nullptr);
// Polls the slot's done flag every millisecond without the lock. Gives up
// when the sound thread is not running or the stop flag is set, so no quit
// path hangs here. 1 done, 0 given up.
int WaitSoundSlot(int slot);
// Posts and waits: 1 done, 0 not posted or given up.
int PostSoundCommandAndWait(ObjectNode* node, uint8_t kind, const char* name, int32_t arg,
                            const LocatedFile* located = nullptr);

// Runs every pending slot (under the lock; the sound thread's pass).
int DrainSoundCommands();
// 1 when commands are pending (takes the lock).
int SoundCommandsPending();
