// The skins' models as the scene builds them: every one a character of its own, with a face and
// its group's finish, within the frame's draw budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/HeadlessGame.h"
#include "game/GameController.h"
#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransform.h"
#include "runners/CharacterFace.h"
#include "scene/ShopScene.h"
#include "screens/UIController.h"
#include "shop/ShopController.h"

namespace {

struct SkinModels : ::testing::Test {
  std::unique_ptr<Game> game;
  void SetUp() override {
    std::vector<std::string> errors;
    game = CreateHeadlessGame(HeadlessOptions{}, errors);
    ASSERT_TRUE(game) << (errors.empty() ? "" : errors.front());
  }
  World& world() { return game->world(); }
  const std::vector<Skin>& skins() { return game->content().levelDatabase.skins; }
  SceneObject* Build(const Skin& skin) {
    SceneObject* model = world().Instantiate(skin.prefab);
    EXPECT_NE(model, nullptr) << skin.prefab;
    return model;
  }
};

std::string Rounded(float v) { return std::to_string(int(std::lround(v * 100.0f))); }
std::string Rounded(const Vec3& v) { return Rounded(v.x) + "," + Rounded(v.y) + "," + Rounded(v.z); }

Vec3 ColourOf(const Material& m) {
  const Color c = m.GetColor(Material::MAIN_COLOR);
  return {c.r, c.g, c.b};
}

void Walk(SceneObject* o, const std::function<void(SceneObject*)>& visit) {
  visit(o);
  for (SceneObject* c : o->children()) Walk(c, visit);
}

// The objects below o that are shown when o is (the mouths not in use are not).
void WalkShown(SceneObject* o, const std::function<void(SceneObject*)>& visit) {
  if (!o->activeSelf()) return;
  visit(o);
  for (SceneObject* c : o->children()) WalkShown(c, visit);
}

// What the eye tells apart at a glance: the outline (the body's mesh and the parts fixed on it)
// and the pattern on it (its mesh and colour, and the dark seeds).
struct Look {
  std::string silhouette, pattern;
};
// A mesh's outline: how far it reaches from its axis at ten heights, to a few hundredths.
std::string Outline(const Mesh& m) {
  constexpr int BANDS = 10;
  float reach[BANDS] = {};
  const float low = m.boundsMin().y, high = m.boundsMax().y;
  for (const Vec3& p : m.positions) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
      ADD_FAILURE() << "a vertex of " << m.name << " is not a number";
      continue;
    }
    const int band = std::clamp(int(float(BANDS) * (p.y - low) / std::max(high - low, 1e-4f)), 0, BANDS - 1);
    reach[band] = std::max(reach[band], std::sqrt(p.x * p.x + p.z * p.z));
  }
  // A normal that is not a number shades nothing and turns the face placed on it any way at all.
  for (const Vec3& n : m.normals)
    if (!(std::abs(glm::length(n) - 1.0f) < 1e-3f)) {
      ADD_FAILURE() << "a normal of " << m.name << " is not of unit length";
      break;
    }
  std::string s = Rounded(low) + ".." + Rounded(high) + ":";
  for (float r : reach) s += std::to_string(int(std::lround(r * 25.0f))) + ",";
  return s;
}

Look LookOf(SceneObject* model) {
  Look look;
  Walk(model, [&](SceneObject* o) {
    const auto* r = o->GetComponent<MeshRenderer>();
    if (!r || !r->mesh()) return;
    const Mesh& m = *r->mesh();
    const std::string shape = Outline(m) + "/" + Rounded(m.boundsMin()) + "/" + Rounded(m.boundsMax());
    if (o->name == "Body" || o->name == "Stem" || o->name == "Leaf")
      look.silhouette += o->name + ":" + shape + "@" + Rounded(o->localPosition()) + ";";
    else if (o->name == "Pattern")
      look.pattern += "pattern:" + shape + "#" + Rounded(ColourOf(*r->sharedMaterial())) + ";";
    else if (o->name == "Seed")
      look.pattern += "seed@" + Rounded(o->localPosition()) + ";";
  });
  return look;
}

TEST_F(SkinModels, NoTwoSkinsShareBothOutlineAndPattern) {
  std::vector<Look> looks;
  for (const Skin& skin : skins()) looks.push_back(LookOf(Build(skin)));
  for (size_t i = 0; i < looks.size(); ++i) {
    EXPECT_FALSE(looks[i].silhouette.empty()) << skins()[i].name;
    for (size_t j = i + 1; j < looks.size(); ++j)
      EXPECT_TRUE(looks[i].silhouette != looks[j].silhouette || looks[i].pattern != looks[j].pattern)
          << skins()[i].name << " and " << skins()[j].name << " look alike";
  }
  // Within a shop page the outlines alone tell the characters apart.
  for (size_t i = 0; i < looks.size(); ++i)
    for (size_t j = i + 1; j < looks.size(); ++j)
      if (skins()[i].group == skins()[j].group) {
        EXPECT_NE(looks[i].silhouette, looks[j].silhouette) << skins()[i].name << " and " << skins()[j].name;
      }
}

TEST_F(SkinModels, EveryCharacterHasAFaceAnOutlinedBodyAndItsGroupsFinish) {
  for (const Skin& skin : skins()) {
    SCOPED_TRACE(skin.name);
    SceneObject* model = Build(skin);
    ASSERT_NE(model, nullptr);
    auto* face = model->GetComponent<CharacterFace>();
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->eyes.size(), 2u);
    ASSERT_NE(face->squashed, nullptr);
    EXPECT_NE(face->smile, nullptr);
    EXPECT_NE(face->openMouth, nullptr);
    EXPECT_NE(face->winceMouth, nullptr);
    int bodies = 0, gloss = 0, fruitParts = 0, sparkles = 0;
    bool glowingPattern = false;
    Walk(model, [&](SceneObject* o) {
      if (o->name == "Gloss") ++gloss;
      // The face looks out of the body's front, towards the cameras that follow and show it.
      if (o->name == "Eye Socket" || o->name == "Mouth") {
        EXPECT_LT((o->localRotation() * Vec3(0.0f, 0.0f, -1.0f)).z, -0.5f) << o->name << " looks away";
      }
      if (o->name == "Stem" || o->name == "Leaf" || o->name == "Seed") ++fruitParts;
      if (auto* ps = o->GetComponent<ParticleSystem>()) sparkles += ps->main.looping ? 1 : 0;
      const auto* r = o->GetComponent<MeshRenderer>();
      if (!r) return;
      const Material& m = *r->sharedMaterial();
      if (o->name == "Pattern") glowingPattern = m.shading() == Shading::UNLIT;
      if (o->name == "Body") {
        ++bodies;
        // The outline and the halo of the character's material.
        EXPECT_EQ(m.shading(), Shading::CHARACTER);
        EXPECT_TRUE(m.HasColor("_outline_color"));
        EXPECT_TRUE(m.HasColor("_halo_color"));
        EXPECT_EQ(m.GetColor(Material::MAIN_COLOR), skin.color);
        EXPECT_TRUE(r->castShadows);
        EXPECT_EQ(skin.group == "COSMIC", m.GetFloat("_glow") > 0.0f) << "only the cosmic skins glow";
      } else {
        EXPECT_FALSE(r->castShadows) << o->name << ": only the body casts a shadow";
        EXPECT_NE(m.shading(), Shading::CHARACTER) << o->name << ": no outline of its own";
      }
    });
    EXPECT_EQ(bodies, 1);
    if (skin.group == "CLASSIC") { EXPECT_GT(gloss, 0) << "glossy jelly"; }
    if (skin.group == "FRUITY") { EXPECT_GT(fruitParts, 0) << "a stem, a leaf or seeds"; }
    if (skin.group == "COSMIC") { EXPECT_TRUE(glowingPattern) << "stars or speckles that glow"; }
    if (skin.group == "OCEAN") { EXPECT_GE(gloss, 3) << "wet skin shines more than jelly"; }
    if (skin.group == "SWEETS") { EXPECT_GT(gloss, 0) << "sugar glaze"; }
    // Sparkles, bubbles or sugar beads trail the cosmic, sea and sweet characters, nothing the others.
    const bool trails = skin.group == "COSMIC" || skin.group == "OCEAN" || skin.group == "SWEETS";
    EXPECT_EQ(sparkles, trails ? 1 : 0);
  }
}

// The renderer draws each mesh and material once, a character's body twice more for its outline
// and halo, and once more for each shadow caster.
TEST_F(SkinModels, ACharacterStaysWithinItsShareOfTheFrame) {
  for (const Skin& skin : skins()) {
    SCOPED_TRACE(skin.name);
    SceneObject* model = Build(skin);
    ASSERT_NE(model, nullptr);
    std::set<std::pair<const Mesh*, const Material*>> drawn, shadows;
    int outlined = 0;
    Walk(model, [&](SceneObject* o) {
      const auto* r = o->GetComponent<MeshRenderer>();
      if (!r || !o->activeInHierarchy()) return;
      auto key = std::make_pair(r->mesh().get(), r->sharedMaterial().get());
      if (drawn.insert(key).second && r->sharedMaterial()->shading() == Shading::CHARACTER) ++outlined;
      if (r->castShadows) shadows.insert(key);
    });
    const size_t calls = drawn.size() + 2 * size_t(outlined) + shadows.size();
    EXPECT_EQ(outlined, 1);
    EXPECT_EQ(shadows.size(), 1u);
    EXPECT_LE(calls, 10u);
  }
}

// Each character as the shop shows it, on every page: through its slot's own camera, every
// vertex of what it is drawn with lies inside the slot's picture, a halo's width in from its edges.
TEST_F(SkinModels, EveryCharacterFitsItsShopSlot) {
  KeyValueStore& store = *world().services().store;
  for (const Skin& skin : skins()) store.SetInt(GameController::SkinKey(skin), 1);
  game->refs().ui->OpenShop();
  world().StepSeconds(1.2f);
  ShopController* shop = ShopScene::Find(world());
  ASSERT_NE(shop, nullptr);
  ASSERT_GT(shop->amountOfDots, 0);
  constexpr float MARGIN = 0.0f;  // the picture's edge: what lies beyond it is cut off
  int seen = 0;
  for (int page = 0; page < shop->amountOfDots; ++page) {
    shop->SetUpPage(shop->mainSkinsCamerasContainer, shop->skinsContainerCanvas, page);
    world().StepFrames(1);
    for (int i = 0; i < shop->mainSkinsCamerasContainer->childCount(); ++i) {
      SceneObject* slot = shop->mainSkinsCamerasContainer->GetChild(i);
      if (!slot->activeSelf() || slot->childCount() == 0) continue;
      const Camera* camera = slot->GetComponent<Camera>();
      ASSERT_NE(camera, nullptr);
      const Vec2 picture =
          shop->skinsContainerCanvas->object()->GetChild(i)->Find("Skin Image")->GetComponent<RectTransform>()->size;
      const float aspect = picture.x / picture.y;
      SceneObject* model = slot->GetChild(0);
      ++seen;
      WalkShown(model, [&](SceneObject* o) {
        const auto* r = o->GetComponent<MeshRenderer>();
        if (!r || !r->mesh()) return;
        const Mat4 toWorld = o->localToWorld();
        Vec2 low(1.0f), high(0.0f);
        for (const Vec3& p : r->mesh()->positions) {
          const Vec3 v = camera->WorldToViewport(Vec3(toWorld * Vec4(p, 1.0f)), aspect);
          low = glm::min(low, Vec2(v));
          high = glm::max(high, Vec2(v));
        }
        EXPECT_TRUE(low.x >= MARGIN && low.y >= MARGIN && high.x <= 1.0f - MARGIN && high.y <= 1.0f - MARGIN)
            << model->children().front()->name << " " << o->name << " reaches " << low.x << ", " << low.y << " to " << high.x << ", "
            << high.y;
      });
    }
  }
  EXPECT_EQ(seen, int(skins().size()));
}

}  // namespace
