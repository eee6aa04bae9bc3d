// The character's face: it blinks on its own deterministic rhythm, squints while squeezed thin,
// screws up and squashes for a moment after a wall hit, opens wide at a catch, and changes nothing
// of the run it watches.
#include <algorithm>
#include <cmath>

#include "RunnerTestKit.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "runners/CharacterFace.h"

namespace runners_test {
namespace {

constexpr float FRAME = 1.0f / 60.0f;
constexpr float AT_REST = CHARACTER_START_SCALE.y / CHARACTER_START_SCALE.x;

// The most open the eyes are over some frames (a blink in between is passed over this way).
float MostOpen(FaceState& face, float seconds, float aspect) {
  float most = 0.0f;
  for (int i = 0; i < int(seconds / FRAME); ++i) {
    face.Step(FRAME, aspect, false, false);
    most = std::max(most, face.eyeOpen());
  }
  return most;
}

TEST(FaceState, SquintsTheThinnerTheCharacterIsSqueezed) {
  struct Case {
    float aspect;  // height over width
    float most, least;
  };
  const Case cases[] = {
      {AT_REST, 1.0f, 1.0f},        // as a level starts
      {1.0f, 1.0f, 1.0f},           // square
      {0.2f, 1.0f, 1.0f},           // squeezed flat: no squint
      {2.0f, 0.85f, 0.7f},          // a little thin
      {5.0f, 0.45f, 0.35f},         // thin
      {7.0f, 0.45f, 0.35f},         // as thin as it goes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.aspect);
    FaceState face(7);
    MostOpen(face, 0.5f, c.aspect);  // the eyes narrow over a few frames
    const float open = MostOpen(face, 1.5f, c.aspect);
    EXPECT_LE(open, c.most + 1e-4f);
    EXPECT_GE(open, c.least - 1e-4f);
  }
  // Back to its rest shape, it opens its eyes again.
  FaceState face(7);
  MostOpen(face, 1.0f, 6.0f);
  MostOpen(face, 0.5f, AT_REST);
  EXPECT_NEAR(MostOpen(face, 1.0f, AT_REST), 1.0f, 1e-3f);
}

TEST(FaceState, WincesAndSquashesForAMomentAfterAHitThenComesBack) {
  FaceState face(3);
  MostOpen(face, 0.5f, AT_REST);
  EXPECT_EQ(face.squash(), Vec3(1.0f));
  face.Step(FRAME, AT_REST, true, false);
  EXPECT_EQ(face.mouth(), FaceState::Mouth::WINCE);
  EXPECT_LT(face.eyeOpen(), 0.2f);
  EXPECT_FLOAT_EQ(face.wince(), 1.0f);
  const Vec3 squash = face.squash();
  EXPECT_LT(squash.y, 0.85f) << "flattened against the wall";
  EXPECT_GT(squash.x, 1.1f);
  EXPECT_LT(squash.z, 0.85f);
  // Still screwed up a little later, then itself again.
  for (int i = 0; i < 10; ++i) face.Step(FRAME, AT_REST, false, false);
  EXPECT_EQ(face.mouth(), FaceState::Mouth::WINCE);
  for (int i = 0; i < int(FaceState::SQUASH_TIME / FRAME) + 2; ++i) face.Step(FRAME, AT_REST, false, false);
  EXPECT_EQ(face.mouth(), FaceState::Mouth::SMILE);
  EXPECT_FLOAT_EQ(face.wince(), 0.0f);
  EXPECT_EQ(face.squash(), Vec3(1.0f)) << "exactly at rest again";
  EXPECT_FLOAT_EQ(MostOpen(face, 1.0f, AT_REST), 1.0f);
}

TEST(FaceState, OpensWideAtACatchThenSettles) {
  FaceState face(5);
  MostOpen(face, 0.3f, AT_REST);
  EXPECT_FLOAT_EQ(face.eyeSize(), 1.0f);
  face.Step(FRAME, AT_REST, false, true);
  EXPECT_EQ(face.mouth(), FaceState::Mouth::OPEN);
  float biggest = face.eyeSize();
  for (int i = 0; i < 20; ++i) {
    face.Step(FRAME, AT_REST, false, false);
    biggest = std::max(biggest, face.eyeSize());
  }
  EXPECT_GT(biggest, 1.25f);
  MostOpen(face, FaceState::WIDE_TIME, AT_REST);
  EXPECT_FLOAT_EQ(face.eyeSize(), 1.0f);
  EXPECT_EQ(face.mouth(), FaceState::Mouth::SMILE);
  EXPECT_EQ(face.squash(), Vec3(1.0f)) << "a catch does not squash";
}

// The starts of the blinks over some seconds of frames.
std::vector<double> Blinks(uint32_t seed, float seconds) {
  FaceState face(seed);
  std::vector<double> starts;
  bool shut = false;
  for (int i = 0; i < int(seconds / FRAME); ++i) {
    face.Step(FRAME, AT_REST, false, false);
    const bool now = face.eyeOpen() < 0.5f;
    if (now && !shut) starts.push_back(face.time());
    shut = now;
  }
  return starts;
}

TEST(FaceState, BlinksNowAndThenTheSameWayEveryTimeEachFaceItsOwnWay) {
  const std::vector<double> a = Blinks(11, 60.0f);
  EXPECT_EQ(a, Blinks(11, 60.0f)) << "the same face blinks the same way";
  EXPECT_NE(a, Blinks(12, 60.0f)) << "another face has its own rhythm";
  ASSERT_GE(a.size(), 10u);
  EXPECT_LE(a.size(), 40u);
  EXPECT_LT(a.front(), 3.0) << "a face is seen blinking soon";
  double shortest = 1e9, longest = 0.0;
  for (size_t i = 1; i < a.size(); ++i) {
    shortest = std::min(shortest, a[i] - a[i - 1]);
    longest = std::max(longest, a[i] - a[i - 1]);
  }
  EXPECT_GT(longest - shortest, 1.0) << "irregular, not a metronome";
  EXPECT_LE(longest, 5.5);
}

// ---- on the character in a run ---------------------------------------------------------------

struct FaceInRunTest : RunnerTest {
  void SetUp() override { Launch(0); }

  SceneObject* Model() {
    SceneObject* holder = player->object()->Find("PlayerAnim");
    return holder && holder->childCount() > 0 ? holder->GetChild(holder->childCount() - 1) : nullptr;
  }
  CharacterFace* Face() {
    SceneObject* model = Model();
    return model ? model->GetComponent<CharacterFace>() : nullptr;
  }
  SceneObject* NextWallCell() {
    SceneObject* wall = NextWall();
    return wall && wall->childCount() > 0 ? wall->GetChild(0) : nullptr;
  }
  // The tallest an eye is drawn over some frames, in its holder's space.
  float TallestEye(CharacterFace* face, float seconds) {
    float most = 0.0f;
    for (int i = 0; i < int(seconds / STEP); ++i) {
      Step();
      most = std::max(most, face->eyes[0]->localScale().y);
    }
    return most;
  }
};

TEST_F(FaceInRunTest, TheCharacterSquintsWhenSqueezedThinAndWincesAfterAHit) {
  CharacterFace* face = Face();
  ASSERT_NE(face, nullptr);
  ASSERT_EQ(face->eyes.size(), 2u);
  drag->Drag(1.0f);
  const float atRest = TallestEye(face, 1.0f);
  SqueezeTo(0.3f);
  Step();
  ASSERT_NEAR(width(), 0.3f, 0.02f);
  EXPECT_LT(TallestEye(face, 0.5f), 0.5f * atRest) << "squinting";
  SqueezeTo(CHARACTER_START_SCALE.x);
  EXPECT_NEAR(TallestEye(face, 1.0f), atRest, 1e-3f);

  SceneObject* cell = NextWallCell();
  ASSERT_NE(cell, nullptr);
  const Vec3 squeeze = player->object()->localScale();
  Touch(cell);
  Step(2);
  ASSERT_TRUE(player->hittingObstacle);
  EXPECT_EQ(face->state().mouth(), FaceState::Mouth::WINCE);
  EXPECT_TRUE(face->winceMouth->activeSelf());
  EXPECT_FALSE(face->smile->activeSelf());
  EXPECT_LT(face->squashed->localScale().y, 0.95f) << "the drawn body squashes";
  EXPECT_EQ(player->object()->localScale(), squeeze) << "the game's squeeze is left alone";
  Seconds(1.0f);
  EXPECT_EQ(face->squashed->localScale(), Vec3(1.0f));
  EXPECT_TRUE(face->smile->activeSelf());
  EXPECT_FALSE(face->winceMouth->activeSelf());
}

TEST_F(FaceInRunTest, TheEyesOpenWideWhenTheBaitIsCaught) {
  CharacterFace* face = Face();
  ASSERT_NE(face, nullptr);
  drag->Drag(1.0f);
  const float atRest = TallestEye(face, 0.5f);
  g->catchedBait = true;  // as the catch sets it
  Step();
  EXPECT_EQ(face->state().mouth(), FaceState::Mouth::OPEN);
  EXPECT_TRUE(face->openMouth->activeSelf());
  EXPECT_GT(TallestEye(face, 0.3f), 1.2f * atRest);
}

// A run plays out the same whether the character has a face, a pattern and sparkles or is the bare
// body: what is drawn never feeds back, and nothing of it draws from the game's generator.
TEST(FaceIsDrawnOnly, ARunIsTheSameWithFacesAsWithoutThem) {
  struct Outcome {
    Vec3 position, scale, bait, camera;
    int block = 0, gems = 0, bounces = 0;
    uint32_t nextRandom = 0;
    bool hadFace = false, hadSparkles = false;
  };
  auto run = [](bool faces) {
    struct Run : RunnerTest {
      void TestBody() override {}
    } t;
    t.Launch(2);
    const LevelDatabase& db = t.db();
    int cosmic = 0;
    while (cosmic < int(db.skins.size()) && db.skins[size_t(cosmic)].group != "COSMIC") ++cosmic;
    EXPECT_LT(cosmic, int(db.skins.size()));
    const Skin skin = db.skins[size_t(cosmic)];
    if (!faces)
      t.world().RegisterTemplate(skin.prefab, [skin](World& w) {
        SceneObject* root = w.CreateObject(skin.prefab);
        SceneObject* body = w.CreateObject("Body", root);
        body->SetLocalPosition({0.0f, 0.5f, 0.0f});
        body->AddComponent<MeshRenderer>(Mesh::RoundedBox(Vec3(1.0f), 0.35f, 3),
                                         Material::Create(skin.name, "Character", Shading::CHARACTER));
        return root;
      });
    t.g->currentSkin = cosmic;
    t.g->ReloadSkin();
    t.Step();
    Outcome o;
    SceneObject* holder = t.player->object()->Find("PlayerAnim");
    for (SceneObject* model : holder->children()) {
      o.hadFace |= model->GetComponent<CharacterFace>() != nullptr;
      o.hadSparkles |= model->FindDeep("Sparkles") != nullptr;
    }
    t.RunWithBot(12.0f);
    o.position = t.position();
    o.scale = t.player->object()->localScale();
    o.bait = t.bait->object()->position();
    o.camera = t.camera->object()->position();
    o.block = t.player->currentBlock;
    o.gems = t.g->gemsCount;
    o.bounces = t.bounces;
    o.nextRandom = t.world().random().NextU32();
    return o;
  };
  const Outcome with = run(true), without = run(false);
  EXPECT_TRUE(with.hadFace);
  EXPECT_TRUE(with.hadSparkles);
  EXPECT_FALSE(without.hadFace);
  EXPECT_EQ(with.position, without.position);
  EXPECT_EQ(with.scale, without.scale);
  EXPECT_EQ(with.bait, without.bait);
  EXPECT_EQ(with.camera, without.camera);
  EXPECT_EQ(with.block, without.block);
  EXPECT_EQ(with.gems, without.gems);
  EXPECT_EQ(with.bounces, without.bounces);
  EXPECT_EQ(with.nextRandom, without.nextRandom) << "the game's generator was drawn from";
  EXPECT_GT(with.block, 2) << "the run went somewhere";
}

}  // namespace
}  // namespace runners_test
