#include "core/file_error_text.h"
#include "core/sjis.h"
#include <cstring>

const char* g_ErrnoTexts[kFileErrorTextCount];
char g_SharedMessageBuffer[kSharedMessageBufferSize];

void SeedSharedMessageBuffer() { CopySjis(g_SharedMessageBuffer, sizeof g_SharedMessageBuffer, "revxileuq"); }

const char* FileErrorText(int error) {
  if (error >= 0 && error < kFileErrorTextCount) {
    // The program always has its definitions loaded; the tools that write
    // save data without them (sdtool) name the error in the C runtime's own
    // words rather than not at all.
    const char* text = g_ErrnoTexts[error];
    CopySjis(g_SharedMessageBuffer, sizeof g_SharedMessageBuffer, text ? text : std::strerror(error));
  }
  return g_SharedMessageBuffer;
}
