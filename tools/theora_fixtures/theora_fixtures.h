// Movie fixtures made at test time: Ogg Theora images (libtheoraenc) whose
// frames are flat colours that say the frame number, or a spatial pattern
// in every channel (any chroma format, odd sizes, a picture offset), with
// or without a Vorbis sound stream, chained movies that change picture
// size, and the truncated and damaged variants the readers must survive;
// and movies of pictures and sound the caller draws and synthesises (the
// sample game's opening).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct TheoraRecipe {
  int width = 64, height = 48;
  int frames = 90;
  int fpsNumerator = 30, fpsDenominator = 1;
  int keyEvery = 16;     // a key frame at least this often
  bool audio = false;    // a Vorbis stream (a 440 Hz tone, mono 22050 Hz)
  int serial = 0x7E0;    // Theora stream serial; the sound stream takes serial + 1
  int firstNumber = 0;   // the number the first frame shows
  int topBand = 0;       // rows at the top that show number 200 instead (a multiple of 2)
  bool textured = false; // a moving luma pattern over the colours (for measuring, not numbering)
  int quality = 63;      // the encoder's quality, 0..63
  int pixelFormat = 420; // 420, 422 or 444
  int pictureX = 0, pictureY = 0;  // the picture's offset in the coded frame
  bool pattern = false;  // gradients in Y, Cb and Cr (TheoraPatternSample) instead of the numbered colours
};

// The encoder's input for a patterned movie: plane 0 (Y), 1 (Cb) or 2 (Cr)
// at (x, y) of that plane in the coded frame, in frame `frame`. Luma
// outside the picture is black.
uint8_t TheoraPatternSample(const TheoraRecipe& recipe, int plane, int x, int y, int frame);
// The coded frame's size for a recipe (whole 16-pixel blocks).
int TheoraFrameWidth(const TheoraRecipe& recipe);
int TheoraFrameHeight(const TheoraRecipe& recipe);

// The movie; empty when the encoder refused the recipe.
std::vector<uint8_t> MakeTheoraMovie(const TheoraRecipe& recipe);
// A movie of the caller's pictures and sound, 4:2:0: picture(i, out) draws
// frame i into out, width x height pixels 0xFFRRGGBB row by row; the sound,
// mono samples in -1..1 at 22050 Hz, is written along with the frames
// (silence past its end, cut at the movie's end); no sound stream when it
// is empty. Empty when the encoder refused it.
struct TheoraContent {
  int width = 0, height = 0, frames = 0;
  int fpsNumerator = 30, fpsDenominator = 1;
  int keyEvery = 32;
  int quality = 40;
  int serial = 0x7E0;
  std::function<void(int frame, uint32_t* out)> picture;
  std::vector<float> sound;
};
constexpr int kTheoraContentSoundRate = 22050;
std::vector<uint8_t> MakeTheoraMovieOf(const TheoraContent& content);
// Two movies one after the other (their serials must differ): a chained
// movie whose second part may have another picture size.
std::vector<uint8_t> ChainTheoraMovies(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second);

// The colour that frame number n shows (0xAARRGGBB, alpha 0xFF; n 0..255),
// and the number a decoded pixel shows: -1 when no number's colour is near.
uint32_t TheoraFrameColour(int n);
int TheoraFrameNumber(uint32_t pixel);

// Where the pages of frames and samples begin (after the header pages).
size_t TheoraDataStart(const std::vector<uint8_t>& movie);
// The first `keep` bytes of a movie.
std::vector<uint8_t> TruncatedTheora(const std::vector<uint8_t>& movie, size_t keep);
// The movie with `count` bytes from `at` inverted (pages there fail their
// checksum and are lost).
std::vector<uint8_t> DamagedTheora(const std::vector<uint8_t>& movie, size_t at, size_t count);

// Where each Ogg page of an image lies.
struct OggPageSpot {
  size_t at, headerLength, bodyLength;
};
std::vector<OggPageSpot> OggPages(const std::vector<uint8_t>& movie);
// Sets every page's checksum to match its bytes: a change made inside a
// page then reaches the packet readers instead of losing the page.
void RewriteOggChecksums(std::vector<uint8_t>* movie);
// The movie with its first video packet made undecodable (a reserved bit
// of its key frame set) and every checksum put right: it loads, and that
// picture fails in the decoder. Empty when there is no such packet.
std::vector<uint8_t> UndecodableFirstFrame(const std::vector<uint8_t>& movie);
// A one-frame movie followed by `count` empty packets of its stream: small
// on disk, but a reader that keeps a table of its packets needs count
// entries.
std::vector<uint8_t> ManyEmptyPacketsMovie(int count);
// Rewrites fields of the identification header on the first page (0 keeps
// a field): the frame's width and height in 16-pixel blocks, the picture's
// width and height, and the frame rate; the checksums are put right.
void SetTheoraHeader(std::vector<uint8_t>* movie, int blocksWide, int blocksHigh, int pictureWide, int pictureHigh,
                     uint32_t rateNumerator, uint32_t rateDenominator);
