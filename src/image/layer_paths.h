// What the layer commands share: a name with its number appended, the
// resolution of a layer path against the layer base path, and the test-log
// record of a layer's state after a completed call.
#pragma once
#include <cstddef>
#include <cstdint>

struct ObjectNode;
struct LayerImage;

// "name" with the number appended as ".N", written into out.
const char* ComposeNumberedName(char* out, size_t size, const char* name, int64_t number);

// Resolves against the layer base path. Returns the group result (0/1), or
// -1 after a report: a blank (100242, by the resolver) or a path too long to
// name any layer (101230 with the command name of slot, since no such layer
// can exist).
int ResolveLayerPath(int slot, char* out, const char* name);

// Unattended runs: one "layer" record with what the layer now holds, so that
// tests of the real program can read the values back.
void LogLayerState(const char* path, const ObjectNode* node, const LayerImage* r);
