// Theora movies into a layer: the one movie state, the frame buffer the
// decoder library writes into, the 30 fps movie clock that the frame step
// ticks before the scripts run, the copy of each shown frame into the
// target layer, and the commands CmdTheoraPlay (73), CmdTheoraClose (74)
// and CmdTheoraInfo (75). The decoding is TheoraLib.dll's
// (media/theora_library.h).
#pragma once
#include <cstdint>

struct ObjectNode;

constexpr int kTheoraPlaySlot = 73;
constexpr int kTheoraCloseSlot = 74;
constexpr int kTheoraInfoSlot = 75;
constexpr uint32_t kTheoraFramesPerSecond = 30;

struct TheoraMovieState {
  int32_t decoder;       // library handles, 0 = none
  int32_t audioDecoder;
  uint8_t* frameBuffer;  // width × 4 bytes per row, rows top-down
  int32_t width, height;
  uint8_t** rows;        // row y -> frameBuffer + y × width × 4
  uint8_t* image;        // the movie file, whole
  uint32_t imageSize;
  int32_t currentFrame;
  int32_t totalFrames;
  uint32_t startTick;    // ms
  uint32_t elapsedMs;
  ObjectNode* target;
  uint8_t playing;
};
extern TheoraMovieState g_TheoraMovie;

// The frame buffer for width × height (no buffer for a height below 1):
// 0, or -1 after the "メモリ確保失敗" box.
int AllocMovieFrame(int32_t width, int32_t height);
// Loads the library and the movie named (as the file sources find it): 0,
// or -1 (after its report; a loader failure has none).
int OpenTheoraMovie(const char* name);
// Frees the decoders, the buffers and the image, and unloads the library.
void CloseTheoraMovie();
// Decodes the current frame and copies it into target's pixels, marking it
// dirty; a frame the library does not give leaves the layer as it was. Once
// a frame buffer the movie asked for could not be allocated, the movie is
// closed as at its end instead.
void DecodeMovieFrame(ObjectNode* target);
// The frame step's movie tick: while a movie plays, the frame the clock is
// at is shown, or the movie is closed once the clock passed its last frame.
void TickTheoraMovie();

// What the commands share with the window movies (DirectShow and MCI):
// their playing flag and volume, the stored movie width and height that
// arguments 4 and 5 change, and the MPEG probe of a file.
uint8_t WindowMoviePlaying();
int64_t WindowMovieVolume();
int64_t* StoredMovieWidth();
int64_t* StoredMovieHeight();
int ProbeMovieMpeg(const char* name);

int CmdTheoraPlay();
int CmdTheoraClose();
int CmdTheoraInfo();
