// The two hashes of the engine's file formats, shared by the engine and the
// tools: MurmurHash2 (seed 0) keys pack entry names and data, object names
// and script labels; Crc32 checks repair blocks, serves the math command and
// derives the script section key.
#pragma once
#include <cstddef>
#include <cstdint>

// MurmurHash2, 32-bit, seed 0: the running value starts at the byte length.
uint32_t MurmurHash2(const void* data, size_t length);

// The standard reflected CRC-32 (polynomial 0xEDB88320, initial value all
// ones, final complement).
// Where the processor has the carry-less multiply, whole 16-byte blocks
// fold through it (the test log's record of a layer sums every pixel after
// each command that changes it: 1.2 MB for a 640 x 480 layer).
uint32_t Crc32(const void* data, size_t length);
// The same sum through the byte tables alone, everywhere: the plain path
// the folded one is checked against.
uint32_t Crc32Tables(const void* data, size_t length);
