// The E-mote command run by the script machine against the recording
// stand-in library: every argument reaches the player in the command's
// order, the text requests arrive as UTF-8, the five values take their
// defaults, the pair count is cut to the shorter array, and a layer without
// a player gets none of the player requests.
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "core/startup_state.h"
#include "emote_fake_library.h"
#include "scene/object_tree.h"
#include "tools/qxasm/asm.h"
#include "vm/variables.h"
#include "vm/vm_fixture.h"

namespace {

const char kPrelude[] = R"(config width=640 height=480
vars 1100
error 100242 "blank in %s"
error 101230 "%s: %s too long"
command 13 EXIT (restart 0 0)
command 53 LET
decl global v1001 string[4] = ""
decl global v1002 float[3] = 0
decl global v1003 string[2] = ""
script 0 "main.kzs"
label SYSTEM_START
)";

class EmoteCommand : public EmoteFakeLibraryTest {
 protected:
  void TearDown() override {
    ResetVmFloor();
    ResetCoreFloor();
    EmoteFakeLibraryTest::TearDown();
  }
  // Runs the body; before() sees the trees and variables of the program.
  void Run(const std::string& body, const std::function<void()>& before = nullptr) {
    KzbinProgram p;
    std::string error;
    ASSERT_TRUE(AssembleText(kPrelude + body + "\nexit 0\n", &p, &error)) << error;
    DestroyObjectTrees();
    ASSERT_EQ(StartProgram(p), 0);
    if (before) before();
    Reset();
    ASSERT_NO_FATAL_FAILURE(RunScriptToEnd());
  }
  // A layer W0/NAME whose record holds player `handle` in slot 0.
  static LayerImage* Chara(const char* path, uint32_t handle) {
    LayerImage* r = AttachNewLayerRecord(CreateObjectNode(g_LayerTree, path, 0, 1));
    r->emotePlayer = handle;
    r->textureKind = kTextureKindEmote;
    return r;
  }
};

TEST_F(EmoteCommand, EveryArgumentReachesThePlayerInTheCommandsOrder) {
  // The arguments are written in the reverse of the order the player gets them.
  Run(R"(emote count=2, values=v1002[0], names=v1001[0], time=500, f3=7, f1=-3, five=1, value3=20000, value2=-5000, value1=2500, request=1, mode=1, text="\x93\xfa\x96\x7b", name="chara", number=3)",
      [] {
        Chara("W0/chara.3", 101);
        SetStringElement(1001, 0, "eye");
        SetStringElement(1001, 1, "\x93\xfa");
        SetStringElement(1001, 2, "mouth");
        SetElementFromDouble(1002, 0, 0.25);
        SetElementFromDouble(1002, 1, -2);
        SetElementFromDouble(1002, 2, 1);
      });
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "245 101 \"\xe6\x97\xa5\xe6\x9c\xac\" 1",
                         "253 101",
                         "214 101 0.25",
                         "218 101 -0.5",
                         "216 101 2",
                         "235 101 -3 1 7 1 1",
                         // Names pass as they stand, without conversion.
                         "233 101 eye 0.25 30 0",
                         "233 101 \x93\xfa -2 30 0",
                     }));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(EmoteCommand, EachRequestAloneAndItsVariants) {
  struct Case {
    const char* args;
    std::vector<std::string> calls;
  } cases[] = {
      {"text=\"smile\", mode=0", {"247 101 \"smile\""}},
      {"text=\"smile\", mode=2", {"247 101 \"smile\""}},
      {"text=\"smile\"", {}},  // a text without its mode is not a request
      {"mode=1", {}},
      {"request=0", {}},
      {"five=0, f1=9", {"236 101"}},
      {"five=2", {"235 101 0 1 1 1 1"}},
      {"value2=10000", {"218 101 1"}},
      // No time: the values apply at once. The count is cut to the shorter
      // array (two names), and a count of 0 or below passes nothing.
      {"names=v1003[0], values=v1002[0], count=9", {"233 101 a 0 0 0", "233 101 b 0 0 0"}},
      {"names=v1003[0], values=v1002[0], count=-1", {}},
      {"names=v1003[0], count=2", {}},  // both arrays are needed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Run(std::string("emote name=\"p\", ") + c.args, [] {
      Chara("W0/p", 101);
      SetStringElement(1003, 0, "a");
      SetStringElement(1003, 1, "b");
    });
    EXPECT_EQ(Calls(), c.calls);
  }
}

TEST_F(EmoteCommand, ALayerWithoutAPlayerOrAMissingLayerGetsNoPlayerRequest) {
  const char* body = R"(emote name="%s", text="x", mode=1, request=1, value1=1, five=0, names=v1001[0], values=v1002[0], count=1, time=100)";
  char text[512];
  // A layer without a player: only the named values go, with handle 0.
  std::snprintf(text, sizeof text, body, "plain");
  Run(text, [] {
    Chara("W0/plain", 0);
    SetStringElement(1001, 0, "eye");
  });
  EXPECT_EQ(Calls(), std::vector<std::string>{"233 0 eye 0 6 0"});
  // A missing layer: nothing at all, and the script goes on.
  std::snprintf(text, sizeof text, body, "nothing");
  Run(text);
  EXPECT_TRUE(Calls().empty());
}

}  // namespace
