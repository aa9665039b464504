// Command arguments: FetchCommandArgs decodes the current instruction's
// argument records by the command definitions (number, string or raw
// expression), checks each value by its check code and leaves the results
// in ArgumentSlots for the handler to read by argument id.
#pragma once
#include <cstdint>

// Argument ids are bytes: the map covers all 256 so that no id from a file
// can address outside it (the error-switches command reads ids up to 123).
constexpr int kArgumentIdCount = 256;
constexpr int kArgumentSlotMax = 256;

struct ArgumentSlot {
  uint8_t id;
  uint8_t exprType;
  uint8_t extra;
  uint32_t length;
  uint32_t offset;
  int64_t value;
  char* text;  // 4096 bytes, allocated the first time the slot holds a string
  const uint8_t* raw;
  uint32_t refVariable;
  int64_t refElement;
  uint8_t refFlag;
};

struct ArgumentSlotsRecord {
  uint8_t idMap[kArgumentIdCount];  // id -> slot 1..argc, 0 = absent
  int32_t argCount;
  ArgumentSlot slots[kArgumentSlotMax + 1];  // 1-based
};
extern ArgumentSlotsRecord ArgumentSlots;

int FetchCommandArgs(int slot);
// The call command's variant: strings always with the type-3 evaluator.
int FetchCommandArgsForCall(int slot);

inline bool ArgPresent(int id) { return ArgumentSlots.idMap[id & 0xFF] != 0; }
inline ArgumentSlot& Arg(int id) { return ArgumentSlots.slots[ArgumentSlots.idMap[id & 0xFF]]; }
inline int64_t ArgValue(int id) { return Arg(id).value; }
inline const char* ArgText(int id) { return Arg(id).text ? Arg(id).text : ""; }

// Checks value against check code; 0 or the error code (not reported).
// lo/hi receive the bounds for the report.
uint32_t CheckArgumentValue(uint8_t code, int64_t value, int64_t* lo, int64_t* hi);
