// The WebP reader: KZWBP.DLL gives the image size and decodes the file into
// the record's pixels. The size is checked before any buffer is made, and
// a file the DLL cannot read or decode fails the load.
#include <cstring>

#include "core/error_report.h"
#include "files/file_locator.h"
#include "image/image_dlls.h"
#include "image/image_loading.h"
#include "image/image_readers.h"
#include "scene/layer_image.h"

static bool WebpReady() { return g_WebpAvailable && g_KzWebpInfo && g_KzWebpDecode; }

static void WebpUnavailable() { ShowMessageF("", "WebP の読込に対応していません。"); }

int DecodeWebpImage(LayerImage* r, const uint8_t* data, uint32_t size, const char* path) {
  if (!WebpReady()) {
    WebpUnavailable();
    return -1;
  }
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WEBP", 4) != 0) {
    ShowMessageF("", "File Check Error.");
    return -1;
  }
  int32_t width = 0, height = 0;
  if (g_KzWebpInfo(data, size, &width, &height) != 0) {
    ShowMessageF("", "File Check Error.");
    return -1;
  }
  if (width < 1 || height < 1 || width > kImageSizeMax || height > kImageSizeMax) {
    ReportScriptErrorF(100091, 1, path);
    return -1;
  }
  r->hasTransparency = 1;
  uint32_t* pixels = ProvideImageBuffer(r, width, height, path);
  if (!pixels) return -1;
  if (g_KzWebpDecode(data, pixels, size, width, height) != 0) {
    ShowMessageF("", "File Check Error.");
    return -1;
  }
  return 0;
}

int ReadWebpImage(LocatedFile* file, LayerImage* r, const char* path) {
  if (!WebpReady()) {
    WebpUnavailable();
    return -1;
  }
  if (ReadImageSource(file, path) != 0) return -1;
  return DecodeWebpImage(r, file->data, file->size, path);
}
