// Flow control: IF blocks, counted loops, goto, gosub and return with their
// parameters, the label test and the wait command. Jumps are written into
// the thread's program counter; blocks, loops and calls keep their frames
// in the thread record.
#pragma once
#include <cstdint>
#include "vm/vm_host.h"

struct ObjectNode;
struct ScriptThreadRecord;

// Command slots.
constexpr int kIfSlot = 44, kElseSlot = 11, kBranchEndSlot = 45, kIfEndSlot = 48, kBreakSlot = 46;
constexpr int kContinueSlot = 47, kLoopSlot = 55, kLoopEndSlot = 58, kLoopBreakSlot = 56;
constexpr int kLoopContinueSlot = 57, kGotoSlot = 42, kGosubSlot = 43, kReturnSlot = 79;
constexpr int kLabelExistsSlot = 52, kWaitSlot = 104, kFlowNopSlot = 51;

int CmdIf();
int CmdElse();
int CmdBranchEnd();
int CmdIfEnd();
int CmdBreak();
int CmdContinue();
int CmdLoop();
int CmdLoopEnd();
// LOOP END as the runner's decoded form of it calls it, with its thread.
int RunLoopEnd(ScriptThreadRecord* thread, void* unused);
int CmdLoopBreak();
int CmdLoopContinue();
int CmdGoto();
int CmdGosub();
int CmdReturn();
int CmdLabelExists();
int CmdWait();
int CmdFlowNop();

// A thread whose RETURN has no call to return to ends through
// g_VmHost.endThread (the wiring binds the node deletion); while it is
// empty the thread stops running.

// Packed parameter counts of the call and return instructions' operand
// word, each clamped to the 16 values a frame holds.
struct PackedCounts {
  uint8_t ints, floats, strings;
};
PackedCounts UnpackCounts(uint16_t word);
uint16_t PackCounts(int ints, int floats, int strings);
