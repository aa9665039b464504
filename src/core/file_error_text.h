// The text the save-data writer shows for a C runtime file error: the
// compiled command definitions supply one per error number 0..36, and each
// shown text passes through a shared message buffer, so a number without
// a text shows what that buffer last held (start-up seeds it with a fixed
// word).
#pragma once
#include <cstddef>

constexpr int kFileErrorTextCount = 37;
constexpr size_t kSharedMessageBufferSize = 1024;

// Texts by C runtime error number, pointing into the loaded command
// definitions; null before they are loaded.
extern const char* g_ErrnoTexts[kFileErrorTextCount];
extern char g_SharedMessageBuffer[kSharedMessageBufferSize];

// Start-up's first step: the buffer holds "revxileuq".
void SeedSharedMessageBuffer();
// For 0..36 the compiled text (the C runtime's own when none is loaded, as
// in the tools) becomes the
// buffer's text; any other number leaves the buffer as it is. Returns the
// buffer.
const char* FileErrorText(int error);
