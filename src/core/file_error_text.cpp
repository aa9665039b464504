#include "core/file_error_text.h"
#include "core/sjis.h"

const char* g_ErrnoTexts[kFileErrorTextCount];
char g_SharedMessageBuffer[kSharedMessageBufferSize];

void SeedSharedMessageBuffer() { CopySjis(g_SharedMessageBuffer, sizeof g_SharedMessageBuffer, "revxileuq"); }

const char* FileErrorText(int error) {
  if (error >= 0 && error < kFileErrorTextCount) {
    const char* text = g_ErrnoTexts[error];
    CopySjis(g_SharedMessageBuffer, sizeof g_SharedMessageBuffer, text ? text : "");
  }
  return g_SharedMessageBuffer;
}
