// Shared pieces of the fuzz targets: reports that format but show nothing,
// compiled files served from memory, a private scratch folder for readers
// that open files by path, and the reset of engine state between inputs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Once per process: presenters that drop every report (each report still
// formats its text in full), the decoding tables, the compression binding,
// and a fresh scratch folder. The current directory stays (libFuzzer reads
// its corpus by relative paths); FuzzEnterFolder changes into the scratch
// folder for one input and FuzzLeaveFolder back.
void FuzzInit();
// The scratch folder (absolute, no trailing separator).
const std::string& FuzzFolder();
void FuzzEnterFolder();
void FuzzLeaveFolder();
// Writes bytes to FuzzFolder()/name; false when it cannot.
bool FuzzWriteFile(const std::string& name, const uint8_t* data, size_t size);

// Compiled files served to the table loaders by name ("kzbin\\kze.qbn").
void FuzzServeFile(const std::string& name, const uint8_t* data, size_t size);
void FuzzServeClear();

// Clears the stop flag, the shown-once flag and the compiled tables.
void FuzzResetEngine();

// A heap copy the parsers may take ownership of (never null).
uint8_t* FuzzHeapCopy(const uint8_t* data, size_t size);

// A fixed small game (tests/e2e/scripts/flow_prelude.qxa and
// flow_blocks.qxa, assembled once) whose compiled file `name` is replaced
// by the input; the VM is started over it as the program does, and with
// passes > 0 the system thread then runs that many runner passes, each cut
// off after a bounded number of commands. Returns StartScriptVM's result.
int FuzzStartProgramWith(const char* name, const uint8_t* data, size_t size, int passes);

// Counts an input that got past the reader's open (or, for a reader of
// bytes in memory, its first acceptance: a header, a parse, a stream
// opened). The count is printed at exit as "QX_FUZZ_REACHED n"; ci_run.sh
// runs the seeds alone and fails a target whose seeds do not reach.
void FuzzReached();

// Finds and loads, with the hash check and repair, every name the seed
// packs hold (tools/fuzz/make_seeds.sh), from whatever packs are set up.
void FuzzLoadPackEntries();

// Reads a fuzz input as a stream of choices: a byte (0 once it is used
// up), or a value that is mostly one of a table's telling values and
// otherwise the next rawBytes bytes taken whole, little-endian, as a
// signed number of that width.
struct FuzzChoices {
  const uint8_t* p;
  size_t left;
  uint8_t Byte() {
    if (!left) return 0;
    --left;
    return *p++;
  }
  template <size_t N>
  int64_t Value(const int64_t (&table)[N], int rawBytes) {
    uint8_t sel = Byte();
    if (sel < 0xF0) return table[sel % N];
    uint64_t v = 0;
    for (int i = 0; i < rawBytes; ++i) v |= (uint64_t)Byte() << (8 * i);
    return rawBytes >= 8 ? (int64_t)v : (int64_t)(int32_t)(uint32_t)v;
  }
};
