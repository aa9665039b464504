// Object-path strings: the lead-byte table every path walk steps by, and the
// resolution of a relative '/'-path against a base path into an absolute
// one ('..' and '.' components, ':' for the root). Pure string work; the
// trees themselves live in scene/object_tree.h.
#pragma once
#include <cstdint>

// 1 for a byte that opens a two-byte character (0x81-0x9F, 0xA1-0xC6,
// 0xC9-0xFC), 0 otherwise.
extern const uint8_t LeadByteTable[256];

// Longest combined path and longest output (bytes, without the terminator).
constexpr int kObjectPathMax = 255;

// Builds the absolute path into out (at least kObjectPathMax + 1 bytes).
// Returns 1 when the path named a group (it ended in '/'), 0 otherwise; -1
// after reporting 100242 (fatal) for a blank inside a component while
// blankAllowed is 0; -2, without a report, when the path does not fit.
int ResolveObjectPath(char* out, const char* relativePath, const char* basePath, int blankAllowed);
