/*
 * Pairs the slots of the sound, Theora, movie and Flash commands with their functions in one table
 * and exports it as a set; a command joins the set only through a row here.
 */
#include "media/media_command_bindings.h"
#include "media/flash_player.h"
#include "media/movie_player.h"
#include "media/sound_commands.h"
#include "media/theora_movie.h"

namespace {
const CommandBinding kBindings[] = {
    // Sound.
    {kSoundSlot, CmdSound}, {kSoundReleaseSlot, CmdSoundRelease}, {kSoundInfoSlot, CmdSoundInfo},
    // Theora movies.
    {kTheoraPlaySlot, CmdTheoraPlay}, {kTheoraCloseSlot, CmdTheoraClose}, {kTheoraInfoSlot, CmdTheoraInfo},
    // Movies in a video window, Flash movies.
    {kMoviePlaySlot, CmdMoviePlay}, {kMovieStopSlot, CmdMovieStop}, {kMovieInfoSlot, CmdMovieInfo},
    {kMovieEvalOnlySlot, CmdEvalOnly76}, {kFlashOpenSlot, CmdFlashOpen}, {kFlashCloseSlot, CmdFlashClose},
    {kFlashInfoSlot, CmdFlashInfo},
};
}  // namespace

// The length is taken from the array, so a new row needs no count changed.
const CommandBindingSet kMediaCommandBindings = {kBindings, sizeof kBindings / sizeof kBindings[0]};
