// TheoraLib's own sound output: a movie's Vorbis sound plays from inside
// the library through the system's sound output (waveOut in the Windows
// build), fed from a thread of its own, and tells how far the listener has
// heard. The native build plays into a record instead, on the wall clock
// (or the clock a test gives it), so that tests can see what was played
// and when.
#pragma once
#include <cstdint>

// Up to `frames` sample frames of interleaved 16-bit samples into out: the
// count written, 0 at the end of the sound. Called on the output's thread.
typedef int32_t (*SoundFillFn)(void* context, int16_t* out, int32_t frames);

struct SoundOut;

// Starts playing at once; null when there is no output to play through.
SoundOut* OpenSoundOut(int channels, int rate, SoundFillFn fill, void* context);
// Sample frames heard so far.
int64_t SoundOutHeard(SoundOut* out);
// Stops at once and waits for the thread; the fill is not called after.
void CloseSoundOut(SoundOut* out);

// What the outputs played, since the program started (natively: the
// record; in the Windows build the same counts of what went to the
// device).
struct SoundOutRecord {
  int32_t opened, closed;    // outputs
  int32_t channels, rate;    // of the last output opened
  int64_t frames;            // sample frames handed to the outputs
  int32_t loudest;           // the largest sample magnitude among them
};
SoundOutRecord SoundOutPlayed();

#ifndef _WIN32
// Natively: the clock the record plays on, in ms (null: the wall clock).
void SetSoundOutClock(int64_t (*ms)());
#endif
