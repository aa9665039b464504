// libjpeg error manager and memory source (see jpeg_support.h).
#include "image/jpeg_support.h"

#include <jerror.h>

// The cast holds only while pub is the first member of JpegErrorManager; the function that called
// setjmp must still be running.
void JpegErrorExit(j_common_ptr cinfo) { longjmp(((JpegErrorManager*)cinfo->err)->jump, 1); }

void JpegDiscardMessage(j_common_ptr) {}

jpeg_error_mgr* InitJpegErrorManager(JpegErrorManager* manager) {
  // Fills the whole table, so the two replacements must come after it.
  jpeg_error_mgr* e = jpeg_std_error(&manager->pub);
  e->error_exit = JpegErrorExit;
  e->output_message = JpegDiscardMessage;
  return e;
}

namespace {

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr cinfo) {
  JpegMemorySource* s = (JpegMemorySource*)cinfo->src;
  s->pub.next_input_byte = s->data;
  // An empty buffer makes libjpeg's first read call FillInput.
  s->pub.bytes_in_buffer = 0;
}

boolean FillInput(j_decompress_ptr cinfo) {
  JpegMemorySource* s = (JpegMemorySource*)cinfo->src;
  // An empty file skips the handover and gets the end marker at once.
  if (!s->handedOver && s->size > 0) {
    s->handedOver = 1;
    s->pub.next_input_byte = s->data;
    s->pub.bytes_in_buffer = s->size;
  } else {
    WARNMS(cinfo, JWRN_JPEG_EOF);
    s->pub.next_input_byte = kEndOfImage;
    s->pub.bytes_in_buffer = 2;
  }
  return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
  JpegMemorySource* s = (JpegMemorySource*)cinfo->src;
  if (count <= 0) return;
  size_t n = (size_t)count;
  // A skip past the end stops there: 500 asked with 20 left leaves 0, and the next read makes
  // FillInput supply the end marker.
  if (n > s->pub.bytes_in_buffer) n = s->pub.bytes_in_buffer;
  s->pub.next_input_byte += n;
  s->pub.bytes_in_buffer -= n;
}

void TermSource(j_decompress_ptr) {}

}  // namespace

void InstallJpegMemorySource(j_decompress_ptr cinfo, JpegMemorySource* source, const uint8_t* data,
                             uint32_t size) {
  source->pub.init_source = InitSource;
  source->pub.fill_input_buffer = FillInput;
  source->pub.skip_input_data = SkipInput;
  source->pub.resync_to_restart = jpeg_resync_to_restart;
  source->pub.term_source = TermSource;
  source->pub.next_input_byte = nullptr;
  source->pub.bytes_in_buffer = 0;
  source->data = data;
  source->size = size;
  source->handedOver = 0;
  // Call after jpeg_create_decompress, which clears src. Nothing is copied, so source and data
  // must outlive the decoding.
  cinfo->src = &source->pub;
}
