// The save and load commands: build sections of variables, variable sets
// and layer images in the data blocks and write them to a save-data file or
// a memory slot (slot 86), read one section back (slot 54), empty the data
// blocks (slot 87), and the command beside them that only evaluates its
// arguments (slot 88). The restore steps refuse anything in a section that
// does not fit its target before the target is touched.
#pragma once
#include <cstddef>
#include <cstdint>

struct ObjectNode;

// Command slots.
constexpr int kSaveWriteSlot = 86, kSaveReadSlot = 54, kSaveBlocksFreeSlot = 87, kEvalOnly88Slot = 88;

int CmdSaveWrite();
int CmdSaveRead();
int CmdSaveBlocksFree();
int CmdEvalOnly88();

// Restores a variable record (uncompressed) into variable number (whole or
// the one element). 0, or -1 after a report or box.
int RestoreVariable(uint32_t variable, bool whole, int64_t element, const uint8_t* record, size_t length,
                    const char* shownName, const char* command);
// Restores every record of a kind-2 section (the records as stored), each
// into the variable it names, once the whole set has been checked against
// its targets. 0, or -1 after a report or box with no variable changed.
int RestoreVariableSet(const uint8_t* payload, uint32_t length, const char* shownName, const char* command);
// Replaces the layer node at path with a new layer of the saved size and
// pixels. 0, or -1 after a report.
int RestoreLayerImage(ObjectNode* node, const char* path, const uint8_t* payload, size_t length);

// Lower-cases the name, turns '/' into '\', refuses 102160 / 102150 and
// appends ".sd"; out takes at least 40 bytes. 0 or -1 after the report.
int NormalizeSaveFileName(const char* name, char* out, const char* command);
