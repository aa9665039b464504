// What the Theora commands read of the window movies (DirectShow and MCI):
// their playing flag and volume, the stored movie width and height, and the
// MPEG probe. The window movies own these; this file is the one place that
// reaches them, so that the Theora code stays apart from their back ends.
#include "media/theora_movie.h"
#include "core/frame_state.h"
#include "media/movie_geometry.h"
#include "media/movie_player.h"

uint8_t WindowMoviePlaying() { return g_MoviePlaying; }
int64_t WindowMovieVolume() { return g_MovieState.volume; }
int64_t* StoredMovieWidth() { return &g_MovieState.width; }
int64_t* StoredMovieHeight() { return &g_MovieState.height; }
int ProbeMovieMpeg(const char* name) { return ProbeMpegFile(name); }
