// The Direct3D fixture with our KZEmote.dll bound as the program binds it
// and the library's record of the calls it gets (QX_EMOTE_RECORD): E-mote
// characters on the device, drawn frame by frame.
#pragma once
#include <windows.h>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>
#include "d3d_fixture_win.h"
#include "emote_model_write.h"
#include "gpu/emote_players.h"
#include "media/emote_library.h"
#include "process_win.h"

namespace gpu_test {

class EmoteFrameFixture : public D3DFixture {
 protected:
  void SetUp() override {
    D3DFixture::SetUp();
    record_ = dir.Join("emote-calls.txt");
    SetEnvironmentVariableA("QX_EMOTE_RECORD", record_.c_str());
    ASSERT_TRUE(UseEmoteLibraries());
    ASSERT_EQ(LoadEmoteLibrary(), 0);
    ASSERT_EQ(g_EmoteEnabled, 1) << "KZEmote.dll and emotedriver.dll beside the test";
  }
  void TearDown() override {
    ReleaseAllEmotePlayers();
    D3DFixture::TearDown();
    FreeEmoteLibrary();
    SetEnvironmentVariableA("QX_EMOTE_RECORD", nullptr);
  }
  // What the E-mote loader and the layer command make of a character file:
  // an E-mote layer with its player and its one render-target tile.
  LayerImage* Chara(const char* name, float frames) {
    LayerImage* r = Leaf(name, 10, 0, 0, 2, 2, NoPixels);
    r->textureKind = kTextureKindEmote;
    std::vector<uint8_t> data = qxem::WriteModelBytes(qxem::SampleCharacter(frames));
    if (CreateEmotePlayer(r, data.data(), (uint32_t)data.size()) != 0) return nullptr;
    BoundEmoteEntry<EmotePlayerFloatPadFn>(222)(r->emotePlayer, 0.0f, 0, 0);
    BoundEmoteEntry<EmotePlayerFn>(205)(r->emotePlayer);
    EXPECT_EQ(0, RecreateLayerTextures(r, 0, 512, 256));
    return r;
  }
  std::vector<uint32_t> Frame(LayerImage* cap) {
    EXPECT_EQ(0, RenderFrameD3D());
    return Pixels(cap);
  }
  std::vector<std::string> Record() const {
    std::ifstream in(record_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[(size_t)y * kW + x] & 0xFFFFFF; }
  std::string record_;

 private:
  static uint32_t NoPixels(int32_t, int32_t) { return 0; }
};

}  // namespace gpu_test
