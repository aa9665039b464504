// Loading image files into layer records: the name is resolved through the
// file locator, the reader for the file's ImageFileType fills the record's
// pixels, and every successful read ends with the same post-load step.
#pragma once
#include <cstdint>

struct LayerImage;
struct LocatedFile;

// The layer command's slot: the command named in the report of a file that
// is not an image (100030) unless the caller gives its own.
constexpr int kLayerCommandSlot = 1;

// An empty name makes a blank image; otherwise LoadImageFile. 0 or -1.
int LoadLayerImage(LayerImage* record, const char* name, int commandSlot = kLayerCommandSlot);
// 0 loaded (or the blank image for a name no source holds, without a
// report), -1 after the reader's or the dispatcher's report.
int LoadImageFile(LayerImage* record, const char* name, int commandSlot = kLayerCommandSlot);

// A reader: the located file (not yet loaded), the record, the resolved
// path for messages. 0 success, non-zero failure.
typedef int (*ImageReaderFn)(LocatedFile* file, LayerImage* record, const char* path);

struct ImageReaderEntry {
  ImageReaderFn reader;     // null: no reader for this type
  uint32_t failureReport;   // report the dispatcher adds on failure (0: none)
  // 1: after a success every pixel has alpha 255 unless the reader set
  // has-transparency, so the transparent-pixel pass has nothing to do and
  // is skipped (it is a whole pass over the image).
  uint8_t opaqueUnlessTransparent;
};
// Indexed by ImageFileType (0..10).
constexpr int kImageFileTypeCount = 11;
extern const ImageReaderEntry kImageReaders[kImageFileTypeCount];

// Reads the whole file by its source kind into a fresh heap buffer (the
// loaders report their own errors). 0 with file->data (free() it), -1.
int ReadImageSource(LocatedFile* file, const char* path);

// Gives the record a buffer for width x height (the buffer rule, reporting
// as 100010 with the path): sets width, height and both buffer sizes and
// makes the buffer owned buffer and pixels. Null after the report (the
// record then has no pixels).
uint32_t* ProvideImageBuffer(LayerImage* record, int32_t width, int32_t height, const char* path);
