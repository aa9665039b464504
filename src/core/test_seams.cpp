/*
 * Reads the unattended-run switches from the environment into one record and acts on them while
 * frames run. LoadTestSeams fills g_TestSeams, RunTestSeams consults it for the given frame and
 * answers 1 to end the run, and RecordShutdown appends a closing record. With the test log off the
 * record keeps neutral values, so RunTestSeams falls through to 0.
 */
#include "core/test_seams.h"
#include "core/clock.h"
#include "core/error_report.h"
#include "core/sjis.h"
#include "core/test_log.h"
#include <cstdlib>

TestSeams g_TestSeams = {0, 0, -1, 0, -1, 0, -1, 0, 0};
const FrameSeams* g_FrameSeams = nullptr;

static uint32_t g_pacedStartMs = 0;

static int64_t EnvNumber(const char* name, int64_t otherwise) {
  const char* v = std::getenv(name);
  // An unset and an empty variable both give the fallback; text without a leading number gives 0.
  return v && *v ? std::strtoll(v, nullptr, 10) : otherwise;
}

void LoadTestSeams() {
  // Resetting before the log test lets a reload with the switch off drop the values of an earlier
  // load.
  g_TestSeams = {0, 0, -1, 0, -1, 0, -1, 0, 0};
  if (!TestLogActive()) return;
  g_TestSeams.exitAtFrame = (uint64_t)EnvNumber("KZ_TEST_EXIT_FRAME", 0);
  g_TestSeams.fatalAtFrame = (uint64_t)EnvNumber("KZ_TEST_FATAL_FRAME", 0);
  g_TestSeams.windowState = (int32_t)EnvNumber("KZ_TEST_WINDOW_STATE", -1);
  g_TestSeams.quitOnCloseEvent = EnvNumber("KZ_TEST_QUIT_ON_CLOSE", 0) != 0;
  g_TestSeams.osBuild = EnvNumber("KZ_TEST_OS_BUILD", -1);
  g_TestSeams.noScripts = EnvNumber("KZ_TEST_NO_SCRIPTS", 0) != 0;
  g_TestSeams.buildSize = EnvNumber("KZ_TEST_BUILD_SIZE", -1);
  g_TestSeams.noFrameMemory = EnvNumber("KZ_TEST_NO_FRAME_MEMORY", 0) != 0;
  g_TestSeams.realBoxes = EnvNumber("KZ_TEST_REAL_BOXES", 0) != 0;
}

int RunTestSeams(uint64_t frame, uint8_t* closeEvent) {
  if (frame == 2) g_pacedStartMs = ClockMs();
  if (g_TestSeams.fatalAtFrame && frame == g_TestSeams.fatalAtFrame) {
    ReportError(100010, 1);
    // A warning after the fatal report: it shows nothing and must not
    // cancel the stop.
    ReportError(100010, 0);
  }
  if (g_TestSeams.exitAtFrame && frame >= g_TestSeams.exitAtFrame) {
    // The outer test also ends later frames, but equality limits the record to one. Ending at
    // frame 62 reports frames=60; ending at frame 1 or 2 reports nothing.
    if (frame == g_TestSeams.exitAtFrame && frame > 2) {
      char text[64];
      FormatSjis(text, sizeof text, "frames=%u ms=%u", (unsigned)(frame - 2), (unsigned)(ClockMs() - g_pacedStartMs));
      TestLogAppend("frames", "", text, 0, false);
    }
    return 1;
  }
  if (g_TestSeams.quitOnCloseEvent && closeEvent && *closeEvent) {
    *closeEvent = 0;
    return 1;
  }
  return 0;
}

void RecordShutdown(uint8_t frameStatus, uint8_t soundStatus, uint8_t mainWindowCreated) {
  if (!TestLogActive()) return;
  char text[64];
  FormatSjis(text, sizeof text, "frame=%u sound=%u window=%u", frameStatus, soundStatus, mainWindowCreated);
  TestLogAppend("shutdown", "", text, 0, false);
}
