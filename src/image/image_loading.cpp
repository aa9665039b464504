// LoadLayerImage / LoadImageFile: name resolution, dispatch by file type and
// the post-load step; the small readers that need no decoder of their own
// (PSD refusal, E-mote data).
#include "image/image_loading.h"

#include <cstdlib>
#include <cstring>

#include "core/block_pool.h"
#include "core/error_report.h"
#include "core/frame_pacing.h"
#include "files/file_locator.h"
#include "gpu/emote_players.h"
#include "gpu/emote_keep.h"
#include "image/image_readers.h"
#include "scene/layer_image.h"
#include "media/emote_library.h"
#include "vm/table_files.h"

const ImageReaderEntry kImageReaders[kImageFileTypeCount] = {
    {nullptr, 100030, 0},           // 0 unknown
    {ReadBmpImage, 0, 0},           // 1 bmp
    {ReadPngImage, 0, 1},           // 2 png
    {ReadJpegImage, 100210, 1},     // 3 jpg
    {LoadGifImage, 100215, 0},      // 4 gif
    {nullptr, 100030, 0},           // 5 wav
    {nullptr, 100030, 0},           // 6 ogg
    {ReadPsdImage, 0, 0},           // 7 psd (refused by the reader itself)
    {LoadQcgImage, 0, 0},           // 8 qcg
    {ReadEmoteData, 0, 0},          // 9 psb
    {ReadWebpImage, 0, 0},          // 10 webp
};

int ReadImageSource(LocatedFile* file, const char* path) {
  file->data = nullptr;
  file->size = 0;
  if (file->kind < kSourceDisk || file->kind > kSourceMemoryGroup) return -1;
  return LoadLocatedFile(file, path) == 0 ? 0 : -1;
}

uint32_t* ProvideImageBuffer(LayerImage* r, int32_t width, int32_t height, const char* path) {
  r->width = r->bufferWidth = width;
  r->height = r->bufferHeight = height;
  uint32_t* buffer = ReplacePixelBuffer(r->ownedBuffer, width, height, path ? path : "");
  r->ownedBuffer = buffer;
  r->pixels = buffer;
  if (!buffer) FreeFilteredCopy(r);
  return buffer;
}

int ReadPsdImage(LocatedFile* file, LayerImage*, const char* path) {
  if (ReadImageSource(file, path) != 0) return -1;
  ReportScriptErrorF(100220, 1, path);
  return -1;
}

int ReadEmoteData(LocatedFile* file, LayerImage* r, const char* path) {
  uint32_t* buffer = ProvideImageBuffer(r, 2, 2, path);
  if (!buffer) return -1;
  std::memset(buffer, 0, 2 * 2 * 4);
  if (!g_EmoteEnabled) return 0;  // the placeholder is the image
  r->textureKind = kTextureKindEmote;
  if (ReadImageSource(file, path) != 0) return -1;
  ReleaseEmotePlayer(r);
  // Releasing the previous player cleared the kind; the new one keeps it.
  r->textureKind = kTextureKindEmote;
  if (CreateEmotePlayer(r, file->data, (uint32_t)file->size) != 0) {
    ShowMessageF("", "E-mote 読込に失敗しました. = %s", path);
    return -1;  // the caller frees the data
  }
  std::free(file->data);
  file->data = nullptr;
  file->size = 0;
  if (auto scale = BoundEmoteEntry<EmotePlayerFloatPadFn>(222)) scale(r->emotePlayer, 0.0f, 0, 0);
  if (auto start = BoundEmoteEntry<EmotePlayerFn>(205)) start(r->emotePlayer);
  NoteEmoteCall(r, 205, nullptr, nullptr, 0);
  return 0;
}

int LoadImageFile(LayerImage* r, const char* name, int commandSlot) {
  if (!name) name = "";
  LocatedFile file{};
  char path[kLocatorPathMax + 1] = {};
  // The locator rewrites the name in place; the caller's text stays as given.
  size_t n = std::strlen(name);
  char* given = (char*)std::malloc(n + 1);
  if (!given) {
    ReportError(100010, 1);
    return -1;
  }
  std::memcpy(given, name, n + 1);
  int found = ResolveResourceFile(&file, path, given, kResolveImage);
  std::free(given);
  if (found < 0) return -1;
  if (found == 1) return MakeEmptyImage(r, name);

  r->hasTransparency = 0;
  const ImageReaderEntry& entry = kImageReaders[file.type < kImageFileTypeCount ? file.type : 0];
  int result = entry.reader ? entry.reader(&file, r, path) : -1;
  // The file's bytes, whatever the reader made of them: the pool keeps a
  // large file's buffer for the next file of its size.
  GivePooledBlock(file.data);
  if (result != 0) {
    if (entry.failureReport == 100030)
      ReportErrorF(100030, 1, CommandName(commandSlot), path);
    else if (entry.failureReport)
      ReportError(entry.failureReport, 1);
    return -1;
  }
  r->bufferWidth = r->width;
  r->bufferHeight = r->height;
  if (entry.opaqueUnlessTransparent && !r->hasTransparency) {
    // The same post-load step without a pass that would change no pixel.
    r->pixels = r->ownedBuffer;
    FreeFilteredCopy(r);
    ResetPacingClock();
  } else {
    FinishImageLoad(r);
  }
  return 0;
}

int LoadLayerImage(LayerImage* r, const char* name, int commandSlot) {
  if (!name || !name[0]) return MakeEmptyImage(r, name ? name : "");
  return LoadImageFile(r, name, commandSlot);
}
