// The program with its data appended: quelix.exe carrying one pack (the
// compiled scripts, some entries zlib-compressed; appended by the qxpack
// tool, which sets the build-size resource) in an otherwise empty
// folder beside the support DLLs starts from that pack, runs the script to
// its exit command and ends cleanly. The same folder with the plain program
// has no engine configuration anywhere, which shows where the files came
// from.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "files/pack_writer.h"
#include "e2e_runner_win.h"
#include "process_win.h"
#include "test_support.h"
#include "tools/common/direct_compression.h"
#include "vm/kzbin_format.h"
#include "vm/kzbin_writer.h"

namespace {

// SYSTEM_START: the exit command, nothing else.
KzbinProgram ExitingProgram() {
  KzbinProgram p;
  p.variableCount = 1100;
  p.commands[13] = {true, "EXIT", {{"restart", 0, 0}}};
  KzbinScript main;
  main.number = 0;
  main.name = "main.kzs";
  KzbinInstruction exitCommand;
  exitCommand.slot = 13;
  exitCommand.line = 1;
  main.code.push_back(exitCommand);
  p.scripts.push_back(main);
  p.labels.push_back({"SYSTEM_START", 0, 0, 0, 0});
  return p;
}

std::vector<uint8_t> ProgramPack(std::vector<uint32_t> damagedBlocksOfScript = {}) {
  std::vector<PackWriterEntry> entries;
  bool zlib = false;
  for (auto& f : WriteKzbin(ExitingProgram())) {
    PackWriterEntry e;
    e.name = f.first;
    e.data = f.second;
    e.method = zlib ? 1 : 0;  // every other entry goes through KZZLB.DLL
    zlib = !zlib;
    entries.push_back(std::move(e));
  }
  std::vector<uint8_t> image;
  std::string error;
  EXPECT_TRUE(BuildPackImage(entries, PackWriterOptions(), &image, &error)) << error;
  if (!damagedBlocksOfScript.empty()) {
    char name[32];
    snprintf(name, sizeof name, kScriptCodeNameFormat, 0);
    EXPECT_TRUE(DamagePackEntryBlocks(&image, name, damagedBlocksOfScript, &error)) << error;
  }
  return image;
}

struct RunResult {
  bool ended = false;  // started, and ended by itself in time
  DWORD exitCode = 0xFFFFFFFF;
  std::vector<TestLogRecord> log;
};

// A fresh game folder holding only quelix.exe (appended or plain) and the
// support DLLs, no kzbin folder; runs it with the test log switch.
RunResult RunReleaseGame(bool appended, const std::vector<uint8_t>& pack) {
  RunResult r;
  GameFolder game(ExitingProgram());
  EXPECT_TRUE(game.ok());
  TakeKzbinIntoPack(game, ExitingProgram());  // the scripts come from the pack, or from nowhere
  std::string exe = game.exe();
  if (appended) {
    // The pack tool makes the appended form, as a game's release build does.
    TempDir work;
    EXPECT_TRUE(WriteHostFile(work.Join("data.qpf"), pack));
    ProgramRun tool = RunProgram(BuildBinDir() + "\\qxpack.exe", "append \"" + exe + "\" data.qpf quelix.exe",
                                 work.path(), {}, 30000);
    EXPECT_TRUE(tool.started && !tool.timedOut && tool.exitCode == 0) << "qxpack append failed";
    EXPECT_TRUE(CopyFileA(work.Join("quelix.exe").c_str(), exe.c_str(), FALSE));
  }
  EXPECT_EQ(GetFileAttributesA((game.dir() + "\\kzbin").c_str()), INVALID_FILE_ATTRIBUTES);
  GameResult result;
  r.ended = RunGameToEnd(game, RunOptions().Timeout(60000), &result);
  r.exitCode = result.exitCode;
  // A support library the build does not ship (yet) is announced by a box
  // and start-up goes on; that says nothing about the files.
  for (const TestLogRecord& x : result.records.all)
    if (!(x.kind == "msgbox" && x.text.rfind("KZ", 0) == 0 && x.text.find(".DLL ") != std::string::npos))
      r.log.push_back(x);
  return r;
}

}  // namespace

TEST(FilesAppendedE2E, RunsFromTheDataAppendedToTheProgram) {
  BindDirectCompression();
  RunResult r = RunReleaseGame(true, ProgramPack());
  ASSERT_TRUE(r.ended) << "the exit command did not end the run";
  EXPECT_EQ(r.exitCode, 0u);
  // Nothing reported; the shutdown record says the main window was created,
  // so start-up ran to the end on the appended files.
  ASSERT_EQ(r.log.size(), 1u) << DescribeRecords(r.log);
  EXPECT_EQ(r.log[0].kind, "shutdown");
  EXPECT_NE(r.log[0].text.find("window=1"), std::string::npos) << DescribeRecords(r.log);
}

TEST(FilesAppendedE2E, RepairsOneDamagedBlockInsideTheProgramFile) {
  BindDirectCompression();
  // The script code is a zlib entry: its damaged stream fails to inflate,
  // the parity rebuilds the block and the second attempt succeeds.
  RunResult r = RunReleaseGame(true, ProgramPack({0}));
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.exitCode, 0u);
  // Nothing reported; the shutdown record says the main window was created,
  // so start-up ran to the end on the appended files.
  ASSERT_EQ(r.log.size(), 1u) << DescribeRecords(r.log);
  EXPECT_EQ(r.log[0].kind, "shutdown");
  EXPECT_NE(r.log[0].text.find("window=1"), std::string::npos) << DescribeRecords(r.log);
}

TEST(FilesAppendedE2E, PlainProgramInTheSameFolderFindsNoScripts) {
  RunResult r = RunReleaseGame(false, {});
  ASSERT_TRUE(r.ended);
  ASSERT_EQ(r.log.size(), 2u) << DescribeRecords(r.log);
  EXPECT_EQ(r.log[0].code, 104060);
  EXPECT_EQ(r.log[0].text, "[kzbin\\kzcfg.qbn]ファイルが\n存在しません。");
  EXPECT_EQ(r.log[1].kind, "shutdown");
  EXPECT_NE(r.log[1].text.find("window=0"), std::string::npos) << DescribeRecords(r.log);
}
