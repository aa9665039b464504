// The commands that read whole text files from the engine's file sources
// into string arrays: CSV fields (slot 7), their count (slot 8) and text
// lines (slot 98); slot 99 only decodes its arguments.
#pragma once
#include <cstddef>

// Longest file name the commands take (bytes, without the terminator).
constexpr size_t kScriptFileNameMax = 263;

// Copies name into out[kScriptFileNameMax + 1] with ASCII letters lowered
// and '/' turned into '\' (second bytes of two-byte characters untouched).
// False for a longer name (nothing that long can be found).
bool PrepareScriptFileName(char* out, const char* name);
// Turns every '/' of text into '\', skipping second bytes.
void SlashesToBackslashes(char* text);

// Command slots.
constexpr int kCsvReadStrSlot = 7, kCsvCountFieldsSlot = 8, kTextFileReadSlot = 98, kEvalOnly99Slot = 99;

int CmdCsvReadStr();
int CmdCsvCountFields();
int CmdTextFileRead();
int CmdEvalOnly99();
