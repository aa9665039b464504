// The engine side of the E-mote players against a library of recording
// stand-in functions: creation and its three refusals, release and slot
// reuse, release of everything with the driver, the activity poll, the time
// feed of the pacing, the move of a player by a copy, the driver set-up, the
// release with a freed record, and the text conversion.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "core/error_report.h"
#include "gpu/emote_keep.h"
#include "gpu/emote_players.h"
#include "media/emote_library.h"
#include "scene/dirty_regions.h"
#include "scene/layer_delete.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "emote_fake_library.h"

namespace {

class EmotePlayers : public EmoteFakeLibraryTest {};

TEST_F(EmotePlayers, CreationLoadsThePlayerAndSetsItsThreeValues) {
  LayerImage* image = NewImage();
  const uint8_t data[] = {1, 2, 3};
  ASSERT_EQ(CreateEmotePlayer(image, data, sizeof data), 0);
  EXPECT_EQ(image->emotePlayer, 101u);
  EXPECT_EQ(EmotePlayerTable.images[0], image);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"119 77 3 [1 2 3]", "214 101 0.5", "218 101 0.5", "216 101 0.5"}));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(EmotePlayers, RefusalsShowTheirMessagesAndLeaveNoPlayerBehind) {
  LayerImage* image = NewImage();
  // The library refuses the data.
  g_fake.refuseLoad = true;
  EXPECT_EQ(CreateEmotePlayer(image, "x", 1), 1);
  EXPECT_EQ(image->emotePlayer, 0u);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"EmotePlayer読み込みに失敗しました."});
  g_fake.refuseLoad = false;
  // An image that already has a player is not asked again.
  ASSERT_EQ(CreateEmotePlayer(image, "x", 1), 0);
  Reset();
  EXPECT_EQ(CreateEmotePlayer(image, "x", 1), 1);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"EmotePlayerがすでに読み込まれています."});
}

TEST_F(EmotePlayers, The129thPlayerIsRefusedWhileTheOthersPlayOn) {
  std::vector<LayerImage*> images;
  for (int i = 0; i < kEmotePlayerSlots; ++i) {
    images.push_back(NewImage());
    ASSERT_EQ(CreateEmotePlayer(images.back(), "x", 1), 0) << i;
  }
  LayerImage* extra = NewImage();
  Reset();
  EXPECT_EQ(CreateEmotePlayer(extra, "x", 1), 1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"EmotePlayer最大読込数をオーバーしました."});
  // The refused player is deleted at once, nothing else is touched.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"119 77 1 [120]", "202 229"}));
  EXPECT_EQ(extra->emotePlayer, 0u);
  for (int i = 0; i < kEmotePlayerSlots; ++i) {
    EXPECT_EQ(EmotePlayerTable.images[i], images[i]);
    EXPECT_EQ(images[i]->emotePlayer, 101u + i);
  }
  // A released layer frees its slot, and the next player takes it.
  ReleaseEmotePlayer(images[40]);
  ASSERT_EQ(CreateEmotePlayer(extra, "x", 1), 0);
  EXPECT_EQ(EmotePlayerTable.images[40], extra);
}

TEST_F(EmotePlayers, ReleaseClearsEverySlotOfTheImageAndItsKind) {
  LayerImage* a = NewImage();
  LayerImage* b = NewImage();
  ASSERT_EQ(CreateEmotePlayer(a, "x", 1), 0);
  ASSERT_EQ(CreateEmotePlayer(b, "x", 1), 0);
  a->textureKind = kTextureKindEmote;
  EmotePlayerTable.images[5] = a;  // a second slot naming the same image
  Reset();
  ReleaseEmotePlayer(a);
  EXPECT_EQ(Calls(), std::vector<std::string>{"202 101"});
  EXPECT_EQ(a->emotePlayer, 0u);
  EXPECT_EQ(a->textureKind, 0);
  EXPECT_EQ(EmotePlayerTable.images[0], nullptr);
  EXPECT_EQ(EmotePlayerTable.images[5], nullptr);
  EXPECT_EQ(EmotePlayerTable.images[1], b);
  // Releasing again, or an image without a player, calls nothing.
  Reset();
  ReleaseEmotePlayer(a);
  ReleaseEmotePlayer(nullptr);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(EmotePlayers, ReleasingEverythingDeletesThePlayersThenTheDriver) {
  LayerImage* a = NewImage();
  LayerImage* b = NewImage();
  ASSERT_EQ(CreateEmotePlayer(a, "x", 1), 0);
  ASSERT_EQ(CreateEmotePlayer(b, "x", 1), 0);
  ReleaseEmotePlayer(a);
  ASSERT_EQ(CreateEmotePlayer(a, "x", 1), 0);  // into slot 0 again
  Reset();
  ReleaseAllEmotePlayers();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"202 103", "202 102", "102 77"}));
  EXPECT_EQ(g_EmoteDriver, 0u);
  for (LayerImage* image : EmotePlayerTable.images) EXPECT_EQ(image, nullptr);
  // No driver left: nothing more to release.
  Reset();
  ReleaseAllEmotePlayers();
  EXPECT_TRUE(Calls().empty());
}

TEST_F(EmotePlayers, TheDriverIsMadeOverTheDeviceAfterTheOldPlayersGo) {
  LayerImage* a = NewImage();
  ASSERT_EQ(CreateEmotePlayer(a, "x", 1), 0);
  Reset();
  void* device = (void*)0x1234;
  g_fake.driver = 88;
  EXPECT_EQ(InitEmoteDriver(&device), 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"202 101", "102 77", "2 0x1234 0 0", "110 88 0"}));
  EXPECT_EQ(g_EmoteDriver, 88u);
  // A library that gives no driver: 1, and no start call.
  Reset();
  g_fake.driver = 0;
  EXPECT_EQ(InitEmoteDriver(&device), 1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"102 88", "2 0x1234 0 0"}));
  // Without the library nothing is called.
  Reset();
  g_EmoteEnabled = 0;
  EXPECT_EQ(InitEmoteDriver(&device), 1);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(EmotePlayers, ThePollAsksEachPlayerByBothRequestsUntilOneIsBusy) {
  LayerImage* a = NewImage();
  LayerImage* b = NewImage();
  ASSERT_EQ(CreateEmotePlayer(a, "x", 1), 0);
  ASSERT_EQ(CreateEmotePlayer(b, "x", 1), 0);
  struct Case {
    uint32_t busy255, busy246;  // per player handle 101 / 102, low byte counts
    int result;
    std::vector<std::string> calls;
  } cases[] = {
      {0, 0, 0, {"255 101", "246 101 \"\"", "255 102", "246 102 \"\""}},
      {102, 0, 1, {"255 101", "246 101 \"\"", "255 102"}},
      {0, 101, 1, {"255 101", "246 101 \"\""}},
      {101, 0, 1, {"255 101"}},
  };
  for (const Case& c : cases) {
    Reset();
    g_fake.busy255 = c.busy255;
    g_fake.busy246 = c.busy246;
    EXPECT_EQ(CheckEmotePlayersActive(), c.result);
    EXPECT_EQ(Calls(), c.calls);
  }
  // Only the low byte is the answer: high bits alone are not busy.
  g_fake.busy246 = 0;
  g_fake.busyHighBits = 0x100;
  g_fake.busy255 = 0;
  EXPECT_EQ(CheckEmotePlayersActive(), 0);
  g_fake.busy255 = 102;
  EXPECT_EQ(CheckEmotePlayersActive(), 1);
}

TEST_F(EmotePlayers, ThePacingHandsOverTheTimeTheLastFrameMeasured) {
  LayerImage* a = NewImage();
  LayerImage* b = NewImage();
  ASSERT_EQ(CreateEmotePlayer(a, "x", 1), 0);
  ASSERT_EQ(CreateEmotePlayer(b, "x", 1), 0);
  Reset();
  FeedEmotePlayersElapsed(20);  // nothing pending yet
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(EmotePlayerTable.pendingMs[0], 20.0f);
  EXPECT_EQ(EmotePlayerTable.pendingMs[1], 20.0f);
  FeedEmotePlayersElapsed(50000);  // a stall counts as one frame
  EXPECT_EQ(Calls(), (std::vector<std::string>{"254 101 1.2", "254 102 1.2"}));
  EXPECT_EQ(EmotePlayerTable.pendingMs[0], 16.0f);
  // The renderer took player b's time: only a's is passed.
  EmotePlayerTable.pendingMs[1] = 0.0f;
  Reset();
  FeedEmotePlayersElapsed(10000);
  EXPECT_EQ(Calls(), std::vector<std::string>{"254 101 0.96"});
  EXPECT_EQ(EmotePlayerTable.pendingMs[1], 10000.0f);
  // Without the library the feed does nothing.
  Reset();
  g_EmoteEnabled = 0;
  FeedEmotePlayersElapsed(30);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(EmotePlayerTable.pendingMs[1], 10000.0f);
}

TEST_F(EmotePlayers, ACopyMovesThePlayerAndItsSlots) {
  LayerImage* from = NewImage();
  LayerImage* to = NewImage();
  ASSERT_EQ(CreateEmotePlayer(from, "x", 1), 0);
  ASSERT_EQ(CreateEmotePlayer(to, "x", 1), 0);
  from->textureKind = to->textureKind = kTextureKindEmote;
  EmotePlayerTable.pendingMs[0] = 7.0f;
  Reset();
  MoveEmotePlayer(from, to);
  // The player already on the target is deleted first.
  EXPECT_EQ(Calls(), std::vector<std::string>{"202 102"});
  EXPECT_EQ(to->emotePlayer, 101u);
  EXPECT_EQ(to->textureKind, kTextureKindEmote);
  EXPECT_EQ(from->emotePlayer, 0u);
  EXPECT_EQ(from->textureKind, 1);
  EXPECT_EQ(EmotePlayerTable.images[0], to);
  EXPECT_EQ(EmotePlayerTable.images[1], nullptr);
  EXPECT_EQ(EmotePlayerTable.pendingMs[0], 7.0f);
  // The moved player is released with its new layer.
  Reset();
  ReleaseEmotePlayer(to);
  EXPECT_EQ(Calls(), std::vector<std::string>{"202 101"});
  // Nothing to move: a layer without a player, or not an E-mote layer.
  LayerImage* c = NewImage();
  c->emotePlayer = 5;
  c->textureKind = 1;
  MoveEmotePlayer(c, from);
  EXPECT_EQ(from->emotePlayer, 0u);
  EXPECT_EQ(c->emotePlayer, 5u);
  c->emotePlayer = 0;
}

// A device reset deletes the players with the old device and makes each
// character again from what it was made from: the same data, the tints,
// the calls that moved its timelines at the frames they came, the time it
// had reached, the five values. A character whose layer was copied comes
// back on the copy; one whose reset failed is forgotten, its layer plain.
TEST_F(EmotePlayers, AResetMakesEveryCharacterAgainAsTheScriptLeftIt) {
  LayerImage* a = NewImage();
  LayerImage* b = NewImage();
  LayerImage* copy = NewImage();
  const uint8_t dataA[] = {9, 8, 7}, dataB[] = {5, 4};
  ASSERT_EQ(CreateEmotePlayer(a, dataA, sizeof dataA), 0);  // 101
  ASSERT_EQ(CreateEmotePlayer(b, dataB, sizeof dataB), 0);  // 102
  a->textureKind = b->textureKind = kTextureKindEmote;
  NoteEmoteCall(a, 205, nullptr, nullptr, 0);  // as the loader starts it
  FeedEmotePlayersElapsed(500);
  FeedEmotePlayersElapsed(500);  // 30 frames handed over
  NoteEmoteCall(a, 247, "blink", nullptr, 0);
  const float tint = 0.75f, named[2] = {0.25f, 12.0f}, five[5] = {10, 0.5f, 1, 1, 1};
  NoteEmoteCall(a, 214, nullptr, &tint, 0);
  NoteEmoteCall(a, 233, "eyeL", named, 0);
  NoteEmoteCall(a, 235, nullptr, five, 0);
  NoteEmoteCall(a, 246, "ignored", nullptr, 0);
  FeedEmotePlayersElapsed(250);  // 30 more
  NoteEmoteCall(a, 247, "blink", nullptr, 0);  // started again: the first start is needless
  FeedEmotePlayersElapsed(0);                  // 15 more
  MoveEmotePlayer(b, copy);
  Reset();
  EXPECT_EQ(SuspendEmotePlayers(), 2);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"202 101", "202 102", "102 77"}));
  EXPECT_EQ(a->emotePlayer, 0u);
  EXPECT_EQ(a->textureKind, kTextureKindEmote) << "still an E-mote layer while the device is made again";
  EXPECT_EQ(EmotePlayerTable.images[0], nullptr);
  ASSERT_EQ(InitEmoteDriver(nullptr), 0);
  Reset();
  EXPECT_EQ(RestoreEmotePlayers(), 2);
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "119 77 3 [9 8 7]", "214 103 0.75", "218 103 0.5", "216 103 0.5", "222 103 0 0 0",
                         "205 103", "254 103 30", "233 103 eyeL 0.25 12 0", "254 103 30", "247 103 \"blink\"",
                         "254 103 15", "235 103 10 0.5 1 1 1",
                         "119 77 2 [5 4]", "214 104 0.5", "218 104 0.5", "216 104 0.5", "222 104 0 0 0",
                         "254 104 75"}));
  EXPECT_EQ(a->emotePlayer, 103u);
  EXPECT_EQ(copy->emotePlayer, 104u);
  EXPECT_EQ(b->emotePlayer, 0u);
  EXPECT_EQ(copy->textureKind, kTextureKindEmote);
  EXPECT_EQ(EmotePlayerTable.images[0], a);
  EXPECT_EQ(EmotePlayerTable.images[1], copy);
  EXPECT_EQ(KeptEmoteSourceCount(), 2);
  // A reset that fails: the characters are forgotten and their layers plain.
  SuspendEmotePlayers();
  Reset();
  DropSuspendedEmotePlayers();
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(a->textureKind, 0);
  EXPECT_EQ(copy->textureKind, 0);
  EXPECT_EQ(KeptEmoteSourceCount(), 0);
  EXPECT_EQ(RestoreEmotePlayers(), 0);
  // A released character is not kept.
  ASSERT_EQ(CreateEmotePlayer(b, dataB, sizeof dataB), 0);
  EXPECT_EQ(KeptEmoteSourceCount(), 1);
  ReleaseEmotePlayer(b);
  EXPECT_EQ(KeptEmoteSourceCount(), 0);
}

TEST_F(EmotePlayers, AFreedLayerRecordTakesItsPlayerAlong) {
  ObjectNode* node = CreateObjectNode(g_LayerTree, "W0/chara", 0, 1);
  LayerImage* r = AttachNewLayerRecord(node);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(CreateEmotePlayer(r, "x", 1), 0);
  ObjectNode* other = CreateObjectNode(g_LayerTree, "W0/shared", 0, 2);
  ShareLayerRecord(other, r);  // a second owner keeps the player
  Reset();
  g_SceneChanged = 0;
  DeleteObjectSubtree(node);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(EmotePlayerTable.images[0], r);
  DeleteObjectSubtree(other);
  EXPECT_EQ(Calls(), std::vector<std::string>{"202 101"});
  EXPECT_EQ(EmotePlayerTable.images[0], nullptr);
  EXPECT_EQ(g_SceneChanged, 1);
}

TEST(EmoteText, ShiftJisBecomesUtf8InANewBuffer) {
  struct Case {
    const char* sjis;
    int length;
    const char* utf8;
  } cases[] = {
      {"", 0, ""},
      {"smile", 5, "smile"},
      {"\x93\xfa\x96\x7b\x8c\xea", 6, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},  // 日本語
      {"\xb1\xb2", 2, "\xef\xbd\xb1\xef\xbd\xb2"},                              // half-width ｱｲ
      {"a\x82\xa0z", 4, "a\xe3\x81\x82z"},                                      // あ between letters
      {"abc", 2, "ab"},                                                        // the length bounds it
  };
  for (const Case& c : cases) {
    char* out = ConvertSjisToUtf8(c.sjis, c.length);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, c.utf8) << c.sjis;
    std::free(out);
  }
}

}  // namespace
