// libjpeg (the 6b interface) from memory, shared by the JPEG reader and the
// later JPEG users: an error manager whose error_exit jumps back to the
// caller instead of ending the process, and a memory source that ends a
// short stream with an end-of-image marker.
#pragma once
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <jpeglib.h>

// The jump buffer sits right behind libjpeg's error manager.
struct JpegErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// error_exit: longjmp with 1 to the manager's jump buffer.
void JpegErrorExit(j_common_ptr cinfo);
// output_message: the program has no console, so messages go nowhere.
void JpegDiscardMessage(j_common_ptr cinfo);
// jpeg_std_error with the two replacements above.
jpeg_error_mgr* InitJpegErrorManager(JpegErrorManager* manager);

struct JpegMemorySource {
  jpeg_source_mgr pub;
  const uint8_t* data;
  uint32_t size;
  uint8_t handedOver;
};
// The first request for data gets the whole file; every later one (the
// stream ran out: a cut or damaged file) gets a bare end-of-image marker
// and a warning, so libjpeg ends the image instead of reading the file's
// start again as scan data.
void InstallJpegMemorySource(j_decompress_ptr cinfo, JpegMemorySource* source, const uint8_t* data,
                             uint32_t size);
