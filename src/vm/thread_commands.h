// Script-thread commands: the script-file query (slot 94), starting a
// named thread at a label with its parameters, z order, run flags, saved
// state and run-now request (95), deleting a thread or group (96) and the
// thread query (97); the state text that carries a thread's position and
// frame stacks through a string variable; and node removal from the thread
// tree with the deferred release of what was removed.
#pragma once
#include <cstddef>
#include <cstdint>

struct ObjectNode;
struct ScriptThreadRecord;

// Command slots.
constexpr int kScriptFileInfoSlot = 94, kThreadStartSlot = 95, kThreadDeleteSlot = 96, kThreadInfoSlot = 97;

int CmdScriptFileInfo();
int CmdThreadStart();
int CmdThreadDelete();
int CmdThreadInfo();

// Longest state text: 38 + 18 × 127 + 20 × 63 + 34 × 63 + 262 bytes.
constexpr size_t kThreadStateTextMax = 38 + 18 * 127 + 20 * 63 + 34 * 63 + 262;
// Writes the state text into text[size] (no terminator); its length, or -1
// without text or record or when it does not fit.
int EncodeThreadState(char* text, size_t size, const ScriptThreadRecord* record);
// Reads a state text of length bytes into the record: the bytes consumed;
// 0 after a reported error (900000 malformed, 102130 unknown file, 100010
// memory), the record then unchanged; -1 without text or record.
int DecodeThreadState(const char* text, size_t length, ScriptThreadRecord* record);

// Takes the node out of its parent's key index and child list. The node,
// its children and their thread records stay allocated until the next
// runner pass begins (a running handler or the runner's walk may still hold
// them); ReleaseDeletedThreads frees them. A null node does nothing.
void DeleteObjectNode(ObjectNode* node);
void ReleaseDeletedThreads();
// True when the node is no longer reached from the thread tree's root.
bool ThreadNodeDetached(const ObjectNode* node);
