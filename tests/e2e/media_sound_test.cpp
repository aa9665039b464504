// Sound end to end: quelix.exe with sound on plays WAV and Ogg files from a
// pack through DirectSound (the ALSA null device under Wine). The script
// tests/e2e/scripts/media_sound.qxa checks what the info command reads back
// and ends with exit code 0; a failed check names its number in the report
// of a missing label "FAIL_<n>". Every way to quit with sounds playing ends
// within 5 s, threaded and not.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "files/file_locator.h"
#include "files/pack_writer.h"
#include "e2e_live_win.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"
#include "tools/sound_fixtures/sound_fixtures.h"

namespace {

std::vector<PackWriterEntry> SoundFiles() {
  std::vector<PackWriterEntry> files;
  auto add = [&](const char* name, std::vector<uint8_t> bytes) {
    PackWriterEntry e;
    e.name = name;
    e.data = std::move(bytes);
    e.type = FileTypeFromExtension(name);
    files.push_back(std::move(e));
  };
  add("music\\bgm.ogg", MakeOgg(ToneSamples(2, 44100, 3.0, 440, 8000), 2, 44100));
  add("se.wav", MakeWave(WaveRecipe{}, Samples16(ToneSamples(1, 8000, 1.0, 300))));
  add("adpcm.wav", MakeImaAdpcmWave(ToneSamples(1, 22050, 1.5, 500), 22050));
  add("mono.wav", MakeWave(WaveRecipe{}, Samples16(std::vector<int16_t>(32000, -12345))));
  WaveRecipe stereo;
  stereo.channels = 2;
  std::vector<int16_t> pairs;
  for (int i = 0; i < 16000; ++i) pairs.insert(pairs.end(), {1000, -2000});
  add("stereo.wav", MakeWave(stereo, Samples16(pairs)));
  return files;
}

// A game folder whose pack holds the compiled script and the sound files.
GameRecipe SoundGame(const std::string& text) {
  GameRecipe recipe;
  recipe.script = text;
  recipe.pack = SoundFiles();
  return recipe;
}

// How the runs are read: every record but the shutdown is a report (a
// layer record too), a missing support library's box aside.
RunOptions SoundRun(uint32_t ms, const EnvList& env = {}) {
  RunOptions run;
  run.timeoutMs = ms;
  run.env = env;
  run.notReports = {};
  return run;
}

// Runs the sound game of text and expects it to end by itself within ms
// with exit code 0 and no report.
void RunToCleanExit(const std::string& text, uint32_t ms) {
  GameResult result;
  ASSERT_TRUE(RunGameCleanly(SoundGame(text), SoundRun(ms), &result));
}

}  // namespace

TEST(MediaSoundE2E, ScriptPlaysLoopsFadesPausesAndReleases) {
  // The script reads loop counts and positions after waits of real time:
  // emulated, the sound thread does not keep up with the clock.
  QX_SKIP_WHEN_EMULATED();
  GameResult result;
  ASSERT_TRUE(RunGameCleanly(SoundGame(ReadFileBytes(SourceDir() + "\\tests\\e2e\\scripts\\media_sound.qxa")),
                             SoundRun(60000), &result))
      << "the sound script did not end";
  auto shutdowns = result.records.Of("shutdown");
  ASSERT_EQ(shutdowns.size(), 1u);
  EXPECT_EQ(shutdowns[0].text, "frame=255 sound=1 window=1");
}

// Sounds playing, then every way out: the script's exit, an outside
// WM_CLOSE and WM_QUIT, unthreaded and threaded.
TEST(MediaSoundE2E, EveryQuitWithSoundsPlayingEndsInTime) {
  const char* kText = R"(config width=320 height=240 show=1 title="sound" sound=1 threaded=%d
vars 1100
command 13 EXIT (restart 0 0)
command 42 GOTO (label 1 0)
command 104 WAIT (frames 0 0) (ms 0 0)
command 89 SOUND (path 1 0) (enabled 0 3) (file 1 0) (play 0 0) (pause 0 0) (fade 0 0)
decl global v1 int[5] = 0
script 0 "quit.kzs"
label SYSTEM_START
cmd 89 ; 0 s : "bgm" ; 2 s : "music/bgm" ; 3 i : 1 ; 5 i : 300
cmd 89 ; 0 s : "se" ; 2 s : "se" ; 3 i : 1
cmd 89 ; 0 s : "ad" ; 2 s : "adpcm" ; 3 i : 1
wait 0, 300
%s
)";
  enum How { Exit, Close, Quit };
  for (int threaded = 0; threaded < 2; ++threaded) {
    for (How how : {Exit, Close, Quit}) {
      SCOPED_TRACE(std::string(threaded ? "threaded " : "") + (how == Exit ? "exit" : how == Close ? "close" : "quit"));
      char text[2048];
      snprintf(text, sizeof text, kText, threaded,
               how == Exit ? "exit 0" : "label SPIN\nwait 0, 50\ngoto \"SPIN\"");
      LiveGame run;
      ASSERT_TRUE(run.Start(SoundGame(text), SoundRun(0)));
      if (how != Exit) {
        ASSERT_TRUE(run.WaitForWindow(10000));
        HWND w = run.window();
        Sleep(600);  // the sounds are playing
        if (how == Close) PostMessageA(w, WM_CLOSE, 0, 0);
        else PostThreadMessageA(GetWindowThreadProcessId(w, nullptr), WM_QUIT, 0, 0);
      }
      DWORD t0 = GetTickCount();
      ASSERT_TRUE(run.WaitForEnd(how == Exit ? 15000 : 5000)) << "still running";
      if (how != Exit) {
        EXPECT_LT(GetTickCount() - t0, 5000u);
      }
      EXPECT_EQ(run.exitCode(), 0u);
      GameRecords records = run.Records();
      EXPECT_TRUE(records.reports.empty()) << DescribeRecords(records.reports);
      auto shutdowns = records.Of("shutdown");
      ASSERT_EQ(shutdowns.size(), 1u);
      EXPECT_EQ(shutdowns[0].text, threaded ? "frame=9 sound=1 window=1" : "frame=255 sound=1 window=1");
    }
  }
}

// A script that loads and starts music waits for both on the sound thread;
// an idle thread must take the commands as they come, not after its idle
// sleep. Ten loads and plays of the Ogg on ten channels, one frame: each
// pair used to cost at least one 20 ms sleep (over 200 ms in all).
TEST(MediaSoundE2E, LoadsAndPlaysDoNotWaitForTheIdleSleep) {
  QX_SKIP_WHEN_EMULATED();
  std::string text = R"(config width=320 height=240 show=1 title="sound" sound=1
vars 1100
error 108180 "no label %s"
command 13 EXIT (restart 0 0)
command 42 GOTO (label 1 0)
command 44 IF
command 48 END
command 53 LET
command 104 WAIT (frames 0 0) (ms 0 0)
command 89 SOUND (path 1 0) (enabled 0 3) (file 1 0) (play 0 0)
decl global v1 int[5] = 0
decl global v1000 int[4] = 0
script 0 "latency.kzs"
label SYSTEM_START
wait 0, 300
let v1000[0] = v1[0]
)";
  for (int i = 0; i < 10; ++i)
    text += "cmd 89 ; 0 s : \"m" + std::to_string(i) + "\" ; 2 s : \"music/bgm\" ; 3 i : 1\n";
  text += "let v1000[1] = v1[0] - v1000[0]\nif v1000[1] > 150\n  goto \"FAIL_SLOW\"\nend\nexit 0\n";
  ASSERT_NO_FATAL_FAILURE(RunToCleanExit(text, 15000));
}

// With no channel live the sound thread sleeps until a command comes: the
// keep-alive channel faded out and a second of nothing, then music with a
// fade-in. The play is taken at once, and the passes go on by the clock
// from it: the fade reaches full volume and the position advances.
TEST(MediaSoundE2E, APlayAfterALongIdleIsTakenAtOnceAndKeepsItsPasses) {
  QX_SKIP_WHEN_EMULATED();
  const char* kText = R"(config width=320 height=240 show=1 title="sound" sound=1
vars 1100
error 108180 "no label %s"
command 13 EXIT (restart 0 0)
command 42 GOTO (label 1 0)
command 44 IF
command 48 END
command 53 LET
command 55 LOOP (count 0 0) (end 3 0)
command 56 LOOPBREAK (n 0 0)
command 58 LOOPEND
command 104 WAIT (frames 0 0) (ms 0 0)
command 89 SOUND (path 1 0) (enabled 0 3) (file 1 0) (play 0 0) (pause 0 0) (fade 0 0)
command 91 SOUNDINFO (path 1 0) (q 0 0)*22 (out 0 0)
decl global v1 int[5] = 0
decl global v1000 int[8] = 0
script 0 "idle.kzs"
label SYSTEM_START
wait 0, 200
cmd 89 ; 0 s : ":ROOT" ; 3 i : 0
loop 100
  cmd 91 ; 0 s : ":ROOT" ; 3 i : 1 ; 23 i : v1000[0]
  if v1000[0] == 0
    loopbreak
  end
  wait 0, 20
endloop
if v1000[0] != 0
  goto "FAIL_KEEPALIVE_PLAYS"
end
wait 0, 1000
let v1000[1] = v1[0]
cmd 89 ; 0 s : "bgm" ; 2 s : "music/bgm" ; 3 i : 1 ; 5 i : 300
let v1000[2] = v1[0] - v1000[1]
if v1000[2] > 150
  goto "FAIL_PLAY_WAITED"
end
loop 100
  cmd 91 ; 0 s : "bgm" ; 5 i : 1 ; 23 i : v1000[3]
  if v1000[3] == 256
    loopbreak
  end
  wait 0, 20
endloop
if v1000[3] != 256
  goto "FAIL_FADE_STOPPED"
end
cmd 91 ; 0 s : "bgm" ; 15 i : 1 ; 23 i : v1000[4]
wait 0, 200
cmd 91 ; 0 s : "bgm" ; 15 i : 1 ; 23 i : v1000[5]
if v1000[5] <= v1000[4]
  goto "FAIL_POSITION_STOPPED"
end
exit 0
)";
  ASSERT_NO_FATAL_FAILURE(RunToCleanExit(kText, 20000));
}

// DirectSound that does not answer within 3 s ends the start-up with the
// freeze message; one that answers late but within the time does not.
TEST(MediaSoundE2E, StartupWatchdogOnDirectSoundCreation) {
  KzbinProgram program = MinimalProgram();
  program.config.sound = 1;
  struct Case { const char* delay; bool freeze; };
  for (const Case& c : {Case{"4500", true}, Case{"1500", false}}) {
    SCOPED_TRACE(c.delay);
    GameRecipe recipe;
    recipe.program = program;
    GameResult result;
    ASSERT_TRUE(RunGame(recipe, SoundRun(15000, {{"KZ_TEST_SOUND_CREATE_DELAY", c.delay}}), &result));
    std::vector<TestLogRecord> boxes;
    for (const TestLogRecord& r : result.records.Of("msgbox"))
      if (r.text.find(".DLL") == std::string::npos) boxes.push_back(r);
    if (c.freeze) {
      ASSERT_EQ(boxes.size(), 1u) << DescribeRecords(boxes);
      EXPECT_FALSE(boxes[0].captionNull);
      EXPECT_EQ(boxes[0].caption, "");
      EXPECT_EQ(boxes[0].text, "DirectSoundの初期化でフリーズを検出しました。\r\n強制的に終了します。");
    } else {
      EXPECT_TRUE(boxes.empty()) << DescribeRecords(boxes);
      EXPECT_EQ(result.exitCode, 0u);
    }
    auto shutdowns = result.records.Of("shutdown");
    ASSERT_EQ(shutdowns.size(), 1u);
    EXPECT_EQ(shutdowns[0].text, "frame=255 sound=1 window=1");
  }
}

// With sound off the sound commands do nothing (no node, no keep-alive);
// a group path with a file is refused with 101292, naming the command.
TEST(MediaSoundE2E, SoundOffAndAGroupWithAFile) {
  const char* kHead = R"(config width=320 height=240 show=1 title="sound" sound=%d
vars 1100
error 108180 "no label %%s"
error 101292 "group with a file: %%s"
command 13 EXIT (restart 0 0)
command 42 GOTO (label 1 0)
command 44 IF
command 48 END
command 89 SOUND (path 1 0) (enabled 0 3) (file 1 0) (play 0 0)
command 91 SOUNDINFO (path 1 0) (q 0 0)*22 (out 0 0)
decl global v1000 int[4] = 0
script 0 "off.kzs"
label SYSTEM_START
%s
exit 0
)";
  struct Case { int sound; const char* body; uint32_t report; const char* text; };
  const Case cases[] = {
      {0,
       "cmd 89 ; 0 s : \"se\" ; 2 s : \"se\" ; 3 i : 1\n"
       "cmd 91 ; 0 s : \"se\" ; 2 i : 1 ; 23 i : v1000[0]\n"
       "cmd 91 ; 0 s : \":ROOT\" ; 2 i : 1 ; 23 i : v1000[1]\n"
       "if v1000[0] != 0 || v1000[1] != 0\n  goto \"FAIL_1\"\nend",
       0, ""},
      {1, "cmd 89 ; 0 s : \"grp/\" ; 2 s : \"se\"", 101292, "group with a file: SOUND"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    char text[2048];
    snprintf(text, sizeof text, kHead, c.sound, c.body);
    GameResult result;
    ASSERT_TRUE(RunGame(SoundGame(text), SoundRun(15000), &result));
    const std::vector<TestLogRecord>& reports = result.records.reports;
    if (c.report == 0) {
      EXPECT_TRUE(reports.empty()) << DescribeRecords(reports);
      EXPECT_EQ(result.exitCode, 0u);
    } else {
      ASSERT_EQ(reports.size(), 1u) << DescribeRecords(reports);
      EXPECT_EQ(reports[0].code, c.report);
      EXPECT_NE(reports[0].text.find(c.text), std::string::npos) << DescribeRecords(reports);
    }
  }
}

// DirectSound refused: the box of the result (its text for DSERR_NODRIVER
// depends on whether sound is required), or error 110010 for a refused
// cooperative level; the engine runs on without sound.
TEST(MediaSoundE2E, DirectSoundFailuresAreShownAndSoundGoesOff) {
  struct Case { const char* result; int mode; const char* box; uint32_t report; };
  const Case cases[] = {
      {"0x88780078", 1, "サウンド機能が無効になっています。アプリケーション終了までサウンドは出力されません。", 0},
      {"0x88780078", 2,
       "利用可能なサウンドドライバが存在しませんでした。起動にはサウンド機能が正常に動作している必要があります。", 0},
      {"0x8878000A", 1,
       "サウンドリソースが使用中でした。他の音楽プレーヤー等、起動、常駐しているソフトがあれば終了させてください。", 0},
      {"0x8007000E", 1, "メモリ不足です。", 0},
      {"0x80070057", 1, "無効なパラメータです。", 0},
      {"0x80040110", 1, "このオブジェクトは集合体をサポートしません。", 0},
      {"-1", 1, nullptr, 110010},
      {"0x80004005", 1, nullptr, 0},  // any other result: nothing shown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.result) + " mode " + std::to_string(c.mode));
    KzbinProgram program = MinimalProgram();
    program.config.sound = (uint32_t)c.mode;
    program.errors.push_back({110010, "cooperative level refused"});
    GameRecipe recipe;
    recipe.program = program;
    GameResult result;
    ASSERT_TRUE(RunGame(recipe, SoundRun(15000, {{"KZ_TEST_SOUND_CREATE_RESULT", c.result}}), &result));
    EXPECT_EQ(result.exitCode, 0u);
    std::vector<TestLogRecord> boxes, dialogs;
    for (const TestLogRecord& r : result.records.all) {
      if (r.kind == "msgbox" && r.text.find(".DLL") == std::string::npos) boxes.push_back(r);
      if (r.kind == "dialog") dialogs.push_back(r);
    }
    if (c.box) {
      ASSERT_EQ(boxes.size(), 1u) << DescribeRecords(boxes);
      EXPECT_EQ(boxes[0].caption, "サウンド初期化エラー");
      EXPECT_EQ(boxes[0].text, c.box);
    } else {
      EXPECT_TRUE(boxes.empty()) << DescribeRecords(boxes);
    }
    if (c.report) {
      ASSERT_EQ(dialogs.size(), 1u) << DescribeRecords(dialogs);
      EXPECT_EQ(dialogs[0].code, c.report);
    } else {
      EXPECT_TRUE(dialogs.empty()) << DescribeRecords(dialogs);
    }
  }
}
