/*
 * Makes Ogg Theora movies in memory, some with a Vorbis tone, and alters finished ones into
 * damaged or unusual variants. MakeTheoraMovie paints numbered colours or a pattern and
 * MakeTheoraMovieOf converts a caller's pictures; both hand plane and sound callbacks to
 * EncodeMovie, which does the encoding and paging. The alterations work on the finished bytes:
 * OggPages finds the pages, a function edits their contents, and RewriteOggChecksums must follow
 * if readers are to accept the edited pages. A frame's number is carried by its colour, so
 * TheoraFrameNumber can recover it from a decoded pixel.
 */
#include "tools/theora_fixtures/theora_fixtures.h"

#include <ogg/ogg.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

// Numbers are spread over red and green in steps of 16, so that the
// encoder's small errors never move a colour to another number.
constexpr int kStep = 16;

// The page points into memory owned by the libogg stream and holds only until the next call on it,
// so the bytes are copied at once.
void AppendPage(std::vector<uint8_t>* out, const ogg_page& page) {
  out->insert(out->end(), page.header, page.header + page.header_len);
  out->insert(out->end(), page.body, page.body + page.body_len);
}

// Forces out pages that are not yet full, which ogg_stream_pageout would hold back.
void Flush(std::vector<uint8_t>* out, ogg_stream_state* s) {
  ogg_page page;
  while (ogg_stream_flush(s, &page)) AppendPage(out, page);
}

uint8_t Clamp(int v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

// The libvorbis structures keep pointers to one another, so a Sound must stay where it is once set
// up. Without audio everything but rate stays uninitialised and must not be touched.
struct Sound {
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  ogg_stream_state stream;
  long rate = 22050;
};

// Moves every block that is ready through the encoder and ends the page, so the sound lies next to
// the pictures of the same time. Too few samples for a block simply yield no packet.
void SoundPackets(Sound* s, std::vector<uint8_t>* out) {
  while (vorbis_analysis_blockout(&s->dsp, &s->block) == 1) {
    vorbis_analysis(&s->block, nullptr);
    vorbis_bitrate_addblock(&s->block);
    ogg_packet op;
    while (vorbis_bitrate_flushpacket(&s->dsp, &op)) ogg_stream_packetin(&s->stream, &op);
  }
  Flush(out, &s->stream);
}

// Rows top..bottom-1 of the 4:2:0 planes (frame width fw) in colour c.
void FillPlanes(uint32_t c, std::vector<uint8_t>* y, std::vector<uint8_t>* cb, std::vector<uint8_t>* cr, int top,
                int bottom, int fw) {
  int r = (int)(c >> 16 & 0xFF), g = (int)(c >> 8 & 0xFF), b = (int)(c & 0xFF);
  // Integer RGB to YCbCr in video range: black gives 16 and white (56100 + 128 >> 8) + 16 = 235.
  // In the chroma lines the factors add up to zero, so greys give 128.
  uint8_t vy = Clamp(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
  uint8_t vb = Clamp(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
  uint8_t vr = Clamp(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
  std::memset(y->data() + (size_t)top * fw, vy, (size_t)(bottom - top) * fw);
  // Chroma has half the rows and columns, so an odd bottom loses its last half row: rows 0 to 4
  // colour two chroma rows.
  std::memset(cb->data() + (size_t)(top / 2) * (fw / 2), vb, (size_t)((bottom - top) / 2) * (fw / 2));
  std::memset(cr->data() + (size_t)(top / 2) * (fw / 2), vr, (size_t)((bottom - top) / 2) * (fw / 2));
}

int ChromaShiftX(const TheoraRecipe& s) { return s.pixelFormat == 444 ? 0 : 1; }
int ChromaShiftY(const TheoraRecipe& s) { return s.pixelFormat == 420 ? 1 : 0; }

}  // namespace

// Theora codes whole 16 x 16 blocks, so offset plus size is rounded up: width 16 stays 16, but
// with an offset of 4 it becomes 32.
int TheoraFrameWidth(const TheoraRecipe& recipe) { return (recipe.pictureX + recipe.width + 15) & ~15; }
int TheoraFrameHeight(const TheoraRecipe& recipe) { return (recipe.pictureY + recipe.height + 15) & ~15; }

// The value depends on the arguments alone, so a decoded frame can be compared with it sample by
// sample. Only luma changes with the frame, repeating after 8.
uint8_t TheoraPatternSample(const TheoraRecipe& recipe, int plane, int x, int y, int frame) {
  if (plane == 0) {
    int px = x - recipe.pictureX, py = y - recipe.pictureY;
    // Outside the picture luma is black. Inside, the sum below reaches at most 40 + 139 + 39 + 21
    // = 239, so the cast loses nothing.
    if (px < 0 || py < 0 || px >= recipe.width || py >= recipe.height) return 16;
    return (uint8_t)(40 + px * 140 / recipe.width + py * 40 / recipe.height + (frame % 8) * 3);
  }
  int cw = TheoraFrameWidth(recipe) >> ChromaShiftX(recipe), ch = TheoraFrameHeight(recipe) >> ChromaShiftY(recipe);
  if (plane == 1) return (uint8_t)(70 + y * 110 / ch);
  return (uint8_t)(190 - x * 110 / cw);
}

// Red holds the low four bits of the number and green the next four, each in the middle of its
// step: 37 is 5 + 2 * 16, so red 88, green 40. The colours repeat after 256 frames.
uint32_t TheoraFrameColour(int n) {
  uint32_t r = (uint32_t)(n % 16) * kStep + 8, g = (uint32_t)((n / 16) % 16) * kStep + 8, b = 128;
  return 0xFF000000u | r << 16 | g << 8 | b;
}

// Undoes TheoraFrameColour and allows an error of up to 5 in red and green; blue is ignored. Red
// 91 and green 38 give 5 and 2, so frame 37. Red 95 also lands on 5 but is 7 away from 88, and the
// answer is -1.
int TheoraFrameNumber(uint32_t pixel) {
  int r = (int)(pixel >> 16 & 0xFF), g = (int)(pixel >> 8 & 0xFF);
  int lo = (r - 8 + kStep / 2) / kStep, hi = (g - 8 + kStep / 2) / kStep;
  if (lo < 0 || lo > 15 || hi < 0 || hi > 15) return -1;
  int n = hi * 16 + lo;
  uint32_t want = TheoraFrameColour(n);
  int dr = r - (int)(want >> 16 & 0xFF), dg = g - (int)(want >> 8 & 0xFF);
  return dr > -6 && dr < 6 && dg > -6 && dg < 6 ? n : -1;
}

namespace {

// What the encoder is told about a movie, and where its pictures and sound
// come from: frame(i, y, cb, cr) fills the coded frame's planes (sizes as
// the layout gives them), sound(out, n) the next n mono samples.
struct MovieLayout {
  int width, height, pictureX, pictureY, frames;
  int fpsNumerator, fpsDenominator, keyEvery, quality, pixelFormat, serial;
  bool audio;
};
using PlaneFill = std::function<void(int frame, uint8_t* y, uint8_t* cb, uint8_t* cr)>;
using SoundFill = std::function<void(float* out, int count)>;

// Writes the headers, then for each frame its picture page followed by the sound due by then.
// Returns an empty vector if the encoder refuses the layout or a frame.
std::vector<uint8_t> EncodeMovie(const MovieLayout& layout, const PlaneFill& frame, const SoundFill& soundFill) {
  std::vector<uint8_t> out;
  th_info info;
  th_info_init(&info);
  const int shiftX = layout.pixelFormat == 444 ? 0 : 1, shiftY = layout.pixelFormat == 420 ? 1 : 0;
  const int fw = (layout.pictureX + layout.width + 15) & ~15, fh = (layout.pictureY + layout.height + 15) & ~15;
  info.frame_width = (uint32_t)fw;
  info.frame_height = (uint32_t)fh;
  info.pic_width = (uint32_t)layout.width;
  info.pic_height = (uint32_t)layout.height;
  info.pic_x = (uint32_t)layout.pictureX;
  info.pic_y = (uint32_t)layout.pictureY;
  info.fps_numerator = (uint32_t)layout.fpsNumerator;
  info.fps_denominator = (uint32_t)layout.fpsDenominator;
  info.aspect_numerator = info.aspect_denominator = 1;
  info.colorspace = TH_CS_UNSPECIFIED;
  info.pixel_fmt = layout.pixelFormat == 444 ? TH_PF_444 : layout.pixelFormat == 422 ? TH_PF_422 : TH_PF_420;
  info.quality = layout.quality;
  // With no target bitrate libtheora goes by quality.
  info.target_bitrate = 0;
  // The low 6 bits of a granule position count frames since the key frame, which limits how far
  // apart key frames can be.
  info.keyframe_granule_shift = 6;
  // The encoder keeps its own copy of the settings, so info can be cleared even before the result
  // is checked.
  th_enc_ctx* enc = th_encode_alloc(&info);
  th_info_clear(&info);
  if (!enc) return out;
  // Values below 1 make every frame a key frame.
  ogg_uint32_t keyEvery = (ogg_uint32_t)(layout.keyEvery > 0 ? layout.keyEvery : 1);
  th_encode_ctl(enc, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &keyEvery, sizeof keyEvery);

  ogg_stream_state video;
  ogg_stream_init(&video, layout.serial);
  Sound sound;
  if (layout.audio) {
    vorbis_info_init(&sound.info);
    vorbis_encode_init_vbr(&sound.info, 1, sound.rate, 0.1f);
    vorbis_comment_init(&sound.comment);
    vorbis_analysis_init(&sound.dsp, &sound.info);
    vorbis_block_init(&sound.dsp, &sound.block);
    // The sound takes the serial after the video's, so movies to be chained need serials that
    // avoid both.
    ogg_stream_init(&sound.stream, layout.serial + 1);
  }

  // Headers: each stream's first header alone on the first pages, then the rest.
  th_comment comment;
  th_comment_init(&comment);
  ogg_packet op;
  bool firstHeader = true;
  // libtheora wants its headers fetched until none is left before it takes a frame. Ogg in turn
  // wants the first page of every stream ahead of other pages, so the sound's first header goes
  // out between the first and second video headers.
  while (th_encode_flushheader(enc, &comment, &op) > 0) {
    ogg_stream_packetin(&video, &op);
    if (firstHeader) {
      Flush(&out, &video);
      if (layout.audio) {
        ogg_packet id, comm, code;
        vorbis_analysis_headerout(&sound.dsp, &sound.comment, &id, &comm, &code);
        ogg_stream_packetin(&sound.stream, &id);
        Flush(&out, &sound.stream);
        ogg_stream_packetin(&sound.stream, &comm);
        ogg_stream_packetin(&sound.stream, &code);
      }
      firstHeader = false;
    }
  }
  th_comment_clear(&comment);
  // Ends the header pages here, so coded frames begin on a fresh page; TheoraDataStart depends on
  // that.
  Flush(&out, &video);
  if (layout.audio) Flush(&out, &sound.stream);

  const int cw = fw >> shiftX, ch = fh >> shiftY;
  std::vector<uint8_t> y((size_t)fw * fh), cb((size_t)cw * ch), cr((size_t)cw * ch);
  // owed carries the fraction of a sample from frame to frame. At 30 fps a frame takes exactly 735
  // samples; at 24 fps it takes 918.75, and four frames get 918, 919, 919 and 919, which is 3675
  // with no drift.
  double samplesPerFrame = (double)sound.rate * layout.fpsDenominator / layout.fpsNumerator, owed = 0;
  for (int i = 0; i < layout.frames; ++i) {
    frame(i, y.data(), cb.data(), cr.data());
    th_ycbcr_buffer planes;
    planes[0] = {fw, fh, fw, y.data()};
    planes[1] = {cw, ch, cw, cb.data()};
    planes[2] = {cw, ch, cw, cr.data()};
    // Drops what was written, so callers see a failure and not half a movie, then leaves the loop
    // so that the clean-up still runs.
    if (th_encode_ycbcr_in(enc, planes) != 0) {
      out.clear();
      break;
    }
    while (th_encode_packetout(enc, i == layout.frames - 1, &op) > 0) ogg_stream_packetin(&video, &op);
    // A page per frame, as a player's muxer interleaves them by time: a
    // movie cut short keeps the frames before the cut.
    Flush(&out, &video);
    if (layout.audio) {
      owed += samplesPerFrame;
      int n = (int)owed;
      owed -= n;
      if (n > 0) {
        float** buffer = vorbis_analysis_buffer(&sound.dsp, n);
        soundFill(buffer[0], n);
        vorbis_analysis_wrote(&sound.dsp, n);
      }
      // A count of 0 ends the sound. It must precede the SoundPackets call, which then collects
      // the final packets.
      if (i == layout.frames - 1) vorbis_analysis_wrote(&sound.dsp, 0);
      SoundPackets(&sound, &out);
    }
  }
  Flush(&out, &video);
  ogg_stream_clear(&video);
  if (layout.audio) {
    // Without frames the loop did not run, so the sound is ended here.
    if (layout.frames == 0) {
      vorbis_analysis_wrote(&sound.dsp, 0);
      SoundPackets(&sound, &out);
    }
    Flush(&out, &sound.stream);
    ogg_stream_clear(&sound.stream);
    // Cleared in the reverse of the set-up order, since block refers to dsp and dsp to info.
    vorbis_block_clear(&sound.block);
    vorbis_dsp_clear(&sound.dsp);
    vorbis_comment_clear(&sound.comment);
    vorbis_info_clear(&sound.info);
  }
  th_encode_free(enc);
  return out;
}

}  // namespace

std::vector<uint8_t> MakeTheoraMovie(const TheoraRecipe& recipe) {
  if (recipe.width < 1 || recipe.height < 1 || recipe.frames < 0) return {};
  if (recipe.pixelFormat != 420 && recipe.pixelFormat != 422 && recipe.pixelFormat != 444) return {};
  // Flat colours are painted by FillPlanes, which knows only 4:2:0 and no picture offset; other
  // layouts need the pattern.
  if ((recipe.pixelFormat != 420 || recipe.pictureX || recipe.pictureY) && !recipe.pattern) return {};
  MovieLayout layout = {recipe.width,        recipe.height,         recipe.pictureX, recipe.pictureY,
                        recipe.frames,       recipe.fpsNumerator,   recipe.fpsDenominator,
                        recipe.keyEvery,     recipe.quality,        recipe.pixelFormat,
                        recipe.serial,       recipe.audio};
  const int fw = TheoraFrameWidth(recipe), fh = TheoraFrameHeight(recipe);
  const int cw = fw >> ChromaShiftX(recipe), ch = fh >> ChromaShiftY(recipe);
  std::vector<uint8_t> yv, cbv, crv;
  auto frame = [&](int i, uint8_t* yp, uint8_t* cbp, uint8_t* crp) {
    if (recipe.pattern) {
      for (int row = 0; row < fh; ++row)
        for (int x = 0; x < fw; ++x) yp[(size_t)row * fw + x] = TheoraPatternSample(recipe, 0, x, row, i);
      for (int row = 0; row < ch; ++row)
        for (int x = 0; x < cw; ++x) {
          cbp[(size_t)row * cw + x] = TheoraPatternSample(recipe, 1, x, row, i);
          crp[(size_t)row * cw + x] = TheoraPatternSample(recipe, 2, x, row, i);
        }
      return;
    }
    // Flat colours in 4:2:0, through vectors the plane filler writes.
    yv.assign((size_t)fw * fh, 0);
    cbv.assign((size_t)cw * ch, 0);
    crv.assign((size_t)cw * ch, 0);
    // Numbering starts at firstNumber, so the second part of a chained movie can carry on where
    // the first ended.
    FillPlanes(TheoraFrameColour(recipe.firstNumber + i), &yv, &cbv, &crv, 0, fh, fw);
    // Paints the top rows over in the colour of number 200 (red 136, green 200), limited to the
    // frame height.
    if (recipe.topBand > 0)
      FillPlanes(TheoraFrameColour(200), &yv, &cbv, &crv, 0, recipe.topBand < fh ? recipe.topBand : fh, fw);
    // Replaces the luma of the whole frame, band included, by a moving texture between 64 and 191;
    // chroma keeps the flat colours.
    if (recipe.textured)
      for (int row = 0; row < fh; ++row)
        for (int x = 0; x < fw; ++x)
          yv[(size_t)row * fw + x] = (uint8_t)(64 + (x / 2 + row / 3 + i * 3 + ((x / 16 + row / 16) % 2) * 24) % 128);
    std::memcpy(yp, yv.data(), yv.size());
    std::memcpy(cbp, cbv.data(), cbv.size());
    std::memcpy(crp, crv.data(), crv.size());
  };
  // A 440 Hz tone.
  double phase = 0;
  auto tone = [&phase](float* out, int count) {
    for (int i = 0; i < count; ++i) {
      out[i] = (float)(0.3 * std::sin(phase));
      phase += 2 * 3.14159265358979 * 440.0 / 22050.0;
    }
  };
  return EncodeMovie(layout, frame, tone);
}

std::vector<uint8_t> MakeTheoraMovieOf(const TheoraContent& content) {
  if (content.width < 1 || content.height < 1 || content.frames < 0 || !content.picture) return {};
  MovieLayout layout = {content.width,    content.height,  0, 0, content.frames, content.fpsNumerator,
                        content.fpsDenominator, content.keyEvery, content.quality, 420, content.serial,
                        !content.sound.empty()};
  const int fw = (content.width + 15) & ~15, fh = (content.height + 15) & ~15, cw = fw / 2;
  // One buffer serves all frames, so picture must fill every pixel on each call, or the previous
  // frame shows through.
  std::vector<uint32_t> rgb((size_t)content.width * content.height);
  // Frame pixels past the picture repeat its last column and row.
  auto pixel = [&](int x, int y) {
    // At width 17 the frame is 32 wide, and columns 17 to 31 repeat column 16. This avoids a hard
    // edge at the picture's border, which would cost bits and blur into it.
    return rgb[(size_t)(y < content.height ? y : content.height - 1) * content.width +
               (x < content.width ? x : content.width - 1)];
  };
  auto frame = [&](int i, uint8_t* yp, uint8_t* cbp, uint8_t* crp) {
    content.picture(i, rgb.data());
    for (int y = 0; y < fh; ++y)
      for (int x = 0; x < fw; ++x) {
        uint32_t c = pixel(x, y);
        int r = (int)(c >> 16 & 0xFF), g = (int)(c >> 8 & 0xFF), b = (int)(c & 0xFF);
        yp[(size_t)y * fw + x] = Clamp(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
      }
    // Each chroma sample from the mean of its 2 x 2 pixels.
    for (int y = 0; y < fh / 2; ++y)
      for (int x = 0; x < cw; ++x) {
        int r = 0, g = 0, b = 0;
        for (int k = 0; k < 4; ++k) {
          // k runs through left and right of the upper row, then of the lower one.
          uint32_t c = pixel(2 * x + (k & 1), 2 * y + (k >> 1));
          r += (int)(c >> 16 & 0xFF), g += (int)(c >> 8 & 0xFF), b += (int)(c & 0xFF);
        }
        r /= 4, g /= 4, b /= 4;
        cbp[(size_t)y * cw + x] = Clamp(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
        crp[(size_t)y * cw + x] = Clamp(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
      }
  };
  // Counts samples across calls. Sound shorter than the movie is followed by silence; what goes
  // beyond the last frame is not used.
  size_t next = 0;
  auto sound = [&](float* out, int count) {
    for (int i = 0; i < count; ++i, ++next) out[i] = next < content.sound.size() ? content.sound[next] : 0.0f;
  };
  return EncodeMovie(layout, frame, sound);
}

// An Ogg chain is plain concatenation, but the two movies must use different serial numbers for
// readers to tell them apart.
std::vector<uint8_t> ChainTheoraMovies(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second) {
  std::vector<uint8_t> out(first);
  out.insert(out.end(), second.begin(), second.end());
  return out;
}

// Returns the offset of the first page whose granule position is not 0; header pages carry 0.
// Bytes that do not start with an Ogg page give 0.
size_t TheoraDataStart(const std::vector<uint8_t>& movie) {
  size_t at = 0;
  while (at + 27 <= movie.size() && std::memcmp(movie.data() + at, "OggS", 4) == 0) {
    int64_t granule = 0;
    // Ogg stores the position low byte first, so it is read from the last byte down.
    for (int k = 7; k >= 0; --k) granule = granule << 8 | movie[at + 6 + k];
    if (granule != 0) return at;
    size_t segments = movie[at + 26], length = 27 + segments;
    if (at + length > movie.size()) break;
    // The segment table lists the body's piece lengths, so their sum is the body size.
    for (size_t i = 0; i < segments; ++i) length += movie[at + 27 + i];
    at += length;
  }
  return at;
}

std::vector<uint8_t> TruncatedTheora(const std::vector<uint8_t>& movie, size_t keep) {
  return std::vector<uint8_t>(movie.begin(), movie.begin() + (keep < movie.size() ? keep : movie.size()));
}

// Inverting changes every byte it touches, and the checksums are left as they were, so pages hit
// by it no longer match theirs. Starting at 0 also destroys the first "OggS".
std::vector<uint8_t> DamagedTheora(const std::vector<uint8_t>& movie, size_t at, size_t count) {
  std::vector<uint8_t> out(movie);
  for (size_t i = at; i < at + count && i < out.size(); ++i) out[i] = (uint8_t)~out[i];
  return out;
}

// Lists only complete pages and stops at the first bytes that are not one. The spots are offsets,
// so they also fit a copy of the movie.
std::vector<OggPageSpot> OggPages(const std::vector<uint8_t>& movie) {
  std::vector<OggPageSpot> pages;
  size_t at = 0;
  while (at + 27 <= movie.size() && std::memcmp(movie.data() + at, "OggS", 4) == 0) {
    size_t segments = movie[at + 26], header = 27 + segments, body = 0;
    if (at + header > movie.size()) break;
    for (size_t i = 0; i < segments; ++i) body += movie[at + 27 + i];
    if (at + header + body > movie.size()) break;
    pages.push_back(OggPageSpot{at, header, body});
    at += header + body;
  }
  return pages;
}

// Works in place: libogg computes the sum over header and body and stores it in the header. Page
// lengths must not have changed.
void RewriteOggChecksums(std::vector<uint8_t>* movie) {
  for (const OggPageSpot& p : OggPages(*movie)) {
    ogg_page page;
    page.header = movie->data() + p.at;
    page.header_len = (long)p.headerLength;
    page.body = movie->data() + p.at + p.headerLength;
    page.body_len = (long)p.bodyLength;
    ogg_page_checksum_set(&page);
  }
}

std::vector<uint8_t> ManyEmptyPacketsMovie(int count) {
  TheoraRecipe s;
  s.frames = 1;
  std::vector<uint8_t> movie = MakeTheoraMovie(s);
  ogg_stream_state os;
  ogg_stream_init(&os, s.serial);
  // The one-frame movie uses pages 0 to 2: first header, other headers, frame. Going on with 3
  // avoids a gap that readers would take for lost pages.
  os.pageno = 3;
  ogg_packet op;
  std::memset(&op, 0, sizeof op);
  op.packet = (unsigned char*)"";
  for (int i = 0; i < count; ++i) {
    // An empty packet still takes one entry in the segment table, so a page holds at most 255 of
    // them.
    ogg_stream_packetin(&os, &op);
    ogg_page page;
    while (ogg_stream_pageout(&os, &page)) {
      movie.insert(movie.end(), page.header, page.header + page.header_len);
      movie.insert(movie.end(), page.body, page.body + page.body_len);
    }
  }
  ogg_stream_clear(&os);
  return movie;
}

// Spoils the first key frame by one bit and mends the checksum, so the page is accepted and the
// refusal comes from the Theora decoder. Returns an empty vector if no key frame is found.
std::vector<uint8_t> UndecodableFirstFrame(const std::vector<uint8_t>& movie) {
  std::vector<uint8_t> out(movie);
  for (const OggPageSpot& p : OggPages(out)) {
    // The top bit is set in header packets and the next one in frames that build on others, so
    // both must be 0. Three bytes cover every bit read below.
    if (p.bodyLength < 3 || (out[p.at + p.headerLength] & 0xC0) != 0) continue;  // not a key frame's packet
    uint8_t* packet = out.data() + p.at + p.headerLength;
    auto bit = [packet](size_t at) { return packet[at / 8] >> (7 - at % 8) & 1; };
    // After the frame type and the first quantiser, up to two more
    // quantisers, each behind a bit that says it follows; then the key
    // frame's three reserved bits, which must be 0.
    size_t at = 8;
    // With no further quantiser, bit 8 is 0 and the reserved bits start at 9; with two more they
    // start at 22, still in the third byte.
    for (int more = 0; more < 2 && bit(at++);) at += 6, ++more;
    if (at / 8 >= p.bodyLength) return {};
    packet[at / 8] ^= (uint8_t)(0x80 >> (at % 8));
    RewriteOggChecksums(&out);
    return out;
  }
  return {};
}

// Overwrites header fields of a finished movie; a value of 0 leaves its field alone. The coded
// frames stay as they are, so the header can claim a size they do not have. Sizes in blocks count
// 16 pixels: 257 blocks are 4112 pixels.
void SetTheoraHeader(std::vector<uint8_t>* movie, int blocksWide, int blocksHigh, int pictureWide, int pictureHigh,
                     uint32_t rateNumerator, uint32_t rateDenominator) {
  std::vector<OggPageSpot> pages = OggPages(*movie);
  // Theora's first header is 42 bytes long and alone on its page. Anything shorter or without the
  // signature is left unchanged.
  if (pages.empty() || pages[0].bodyLength < 42) return;
  uint8_t* h = movie->data() + pages[0].at + pages[0].headerLength;
  if (std::memcmp(h, "\x80theora", 7) != 0) return;
  // Theora fields are stored high byte first, unlike Ogg's own: 257 in two bytes is 01 01.
  auto put = [](uint8_t* at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = (uint8_t)(v >> (8 * (bytes - 1 - i)));
  };
  if (blocksWide) put(h + 10, (uint64_t)blocksWide, 2);
  if (blocksHigh) put(h + 12, (uint64_t)blocksHigh, 2);
  if (pictureWide) put(h + 14, (uint64_t)pictureWide, 3);
  if (pictureHigh) put(h + 17, (uint64_t)pictureHigh, 3);
  if (rateNumerator) put(h + 22, rateNumerator, 4);
  if (rateDenominator) put(h + 26, rateDenominator, 4);
  RewriteOggChecksums(movie);
}
