// Shared set-up of the image tests: image files made at test time by our own
// small writers (tools/common/image_writers.h: BMP, PNG, and JPEG through
// libjpeg) and by KZWBP.DLL's own encoder for WebP, bytes held at the very end of readable
// memory (under Wine a no-access page follows them; natively the sanitizer
// guards an exact-size block), a fresh layer record, and reports and boxes
// recorded instead of shown.
#pragma once
#ifdef _WIN32
#include <windows.h>  // before jpeglib.h, whose types must live beside it
#endif
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/engine_globals.h"
#include "core/error_report.h"
#include "image/image_dlls.h"
#include "image/image_loading.h"
#include "image/image_readers.h"
#include "image/jpeg_support.h"
#include "scene/layer_image.h"
#include "tools/common/image_writers.h"
#include "engine_fixture.h"
#include "report_recorder.h"
#ifdef _WIN32
#include "image/png_binding_win.h"
#include "image/webp_binding.h"
#else
#include "image/image_dlls_native.h"
#endif

// ---------------------------------------------------------------- guarded bytes
// A copy of the bytes that ends exactly where readable memory ends.
class GuardedBytes {
 public:
  explicit GuardedBytes(const Bytes& b) : size_((uint32_t)b.size()) {
#ifdef _WIN32
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    size_t page = si.dwPageSize;
    size_t pages = (b.size() + page - 1) / page + 1;
    base_ = (uint8_t*)VirtualAlloc(nullptr, pages * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    DWORD old;
    VirtualProtect(base_ + (pages - 1) * page, page, PAGE_NOACCESS, &old);
    data_ = base_ + (pages - 1) * page - b.size();
#else
    base_ = (uint8_t*)std::malloc(b.size() ? b.size() : 1);
    data_ = base_;
#endif
    if (!b.empty()) std::memcpy(data_, b.data(), b.size());
  }
  ~GuardedBytes() {
#ifdef _WIN32
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    std::free(base_);
#endif
  }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  const uint8_t* data() const { return data_; }
  uint32_t size() const { return size_; }

 private:
  uint8_t* base_;
  uint8_t* data_;
  uint32_t size_;
};

// ---------------------------------------------------------------- binding
// Binds the PNG and WebP entries: the DLLs beside the test program under
// Wine, the linked-in code natively.
inline void BindImageLibraries() {
#ifdef _WIN32
  if (!g_KzPngPreload) BindPngDll();
  if (!g_WebpAvailable) BindWebpDll();
#else
  BindImageLibrariesNative();
#endif
}

// WebP through KZWBP.DLL's own encoder (quality -1: lossless).
inline Bytes MakeWebp(const std::vector<uint32_t>& pixels, int width, int height, int quality) {
  BindImageLibraries();
  Bytes out((size_t)KzWebpEncodeCapacity(width, height));
  int n = g_KzWebpEncode ? g_KzWebpEncode(pixels.data(), out.data(), width, height, 6, quality) : 0;
  out.resize(n > 0 ? (size_t)n : 0);
  return out;
}

// ---------------------------------------------------------------- records and reports
class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BindImageLibraries();
    reports_.everyDialog = true;  // every report of a test, not only the first
    ResetCoreFloor();
    record_ = NewRecord();
  }
  void TearDown() override {
    ReleaseLayerRecord(record_);
    ResetCoreFloor();
  }
  // A record as AllocLayerImage leaves it (no node needed here).
  static LayerImage* NewRecord() {
    LayerImage* r = (LayerImage*)std::calloc(1, sizeof(LayerImage));
    r->refCount = 1;
    r->width = r->height = r->bufferWidth = r->bufferHeight = 1;
    r->opacity = 256;
    r->visible = 1;
    return r;
  }
  // Every report's code in order, 0 for a box.
  std::vector<uint32_t> Codes() const {
    std::vector<uint32_t> c;
    for (const auto& r : reports_.reports) c.push_back(r.code);
    return c;
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> b;
    for (const auto& r : reports_.reports)
      if (r.code == 0) b.push_back(r.text);
    return b;
  }
  std::vector<uint32_t> Pixels() const {
    if (!record_->pixels) return {};
    return std::vector<uint32_t>(record_->pixels, record_->pixels + (size_t)record_->width * record_->height);
  }
  LayerImage* record_ = nullptr;
  ReportRecorder reports_;
};
