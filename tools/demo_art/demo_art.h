// The sample game's pictures and sounds, drawn and synthesised by our own
// code, one file of each format the engine reads: a 640x480 night-sky title
// picture (JPEG), a glowing petal with soft alpha edges and the message
// window (PNG), clear pictures that text is drawn into (PNG), a morning
// schoolyard (lossless WebP), the same yard at sunset (BMP), a character
// with soft edges (QCG), music (Ogg), a chime (WAV) and an E-mote character
// in our own data format; and the opening movie (Ogg Theora with Vorbis
// sound), a night sky where a shooting star passes and a blossom opens,
// which lies beside the program rather than in the pack.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "files/pack_writer.h"
#include "vm/kzbin_writer.h"

std::vector<uint8_t> MakeDemoTitle();
std::vector<uint8_t> MakeDemoSprite();
std::vector<uint8_t> MakeDemoMessageWindow();
std::vector<uint8_t> MakeDemoMessageText();
std::vector<uint8_t> MakeDemoClear(int width, int height);
std::vector<uint8_t> MakeDemoMorning();
std::vector<uint8_t> MakeDemoEvening();
std::vector<uint8_t> MakeDemoCharacter();

// The two schoolyards share their layout; rows above kDemoSkyBand are one
// flat sky colour (0xFFRRGGBB), the place where a test can measure how far
// a cross-fade between them has gone.
constexpr int kDemoSkyBand = 110;
uint32_t DemoMorningSky(int y);
uint32_t DemoEveningSky(int y);

// The opening movie: 640 x 480 at 30 frames a second, kDemoOpeningFrames
// frames (3 s) with a synthesised mono sound of the same length; its last
// kDemoOpeningHold frames show one still picture. DemoOpeningPixel is the
// encoder's input (0xFFRRGGBB), the picture a test compares what the
// program shows with.
constexpr int kDemoOpeningWidth = 640, kDemoOpeningHeight = 480;
constexpr int kDemoOpeningFrames = 90;
constexpr int kDemoOpeningHold = 21;
constexpr int kDemoOpeningSoundRate = 22050;
uint32_t DemoOpeningPixel(int frame, int x, int y);
std::vector<float> DemoOpeningSound();
std::vector<uint8_t> MakeDemoOpening();
// Where the game finds it, from the program's folder.
constexpr char kDemoOpeningName[] = "movie/opening.ogv";

// Every file of the game with the name the script asks for and its
// ImageFileType (files/file_locator.h), as the pack holds them.
struct DemoFile {
  std::string name;
  std::vector<uint8_t> bytes;
  uint8_t type = 0;
  bool zlib = false;  // packed compressed
};
std::vector<DemoFile> MakeDemoFiles();
// The files the game reads from beside the program instead (a Theora movie
// is opened as a file of its own): names relative to the program's folder.
std::vector<DemoFile> MakeDemoLooseFiles();
// Writes the pack's files into a folder under their names, and with
// listName a list of them for qxpack's --list (host path, name, method,
// type), and the loose files under folder/loose as the game folder holds
// them; false when one is empty or cannot be written.
bool WriteDemoFiles(const std::string& folder, const std::string& listName = "");
// The entries of the game's data.qpf: the compiled program's files and
// every file above, as scripts/make-demo.sh packs them with the tools.
std::vector<PackWriterEntry> DemoPackEntries(const KzbinProgram& program);
