// Everything must read in every colour theme: each label against what is drawn behind it, the
// two states of every switch against each other, and the character against the track and the
// sky. The ratios come from the colours the screens are actually drawn with once a theme is
// painted: the themes, the screens' own colours, the labels' outlines.
#include "ScreensFixture.h"

#include <algorithm>
#include <set>

#include "platform/ui/Canvas.h"
#include "platform/ui/Contrast.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/RectTransform.h"
#include "platform/render/Texture.h"
#include "platform/ui/TextLayout.h"
#include "scene/ScreensScene.h"
#include "screens/AudioToggleButton.h"
#include "screens/VibrationToggleButton.h"

namespace {

using Colours = std::vector<Color>;

// The theme's colours as the 3D scene shows them behind the screens: the sky's two ends and the
// track's parts, each lit and in shadow.
Colours SceneColours(const ColorPreset& p) {
  Colours out;
  for (const Color& c : {p.backgroundStart, p.backgroundFinish, p.platformBody, p.platformSurface, p.obstacleBody,
                         p.obstacleSurface, p.railBody, p.railSurface, p.railPart}) {
    out.push_back(c.WithAlpha(1.0f));
    out.push_back(Color(c.r * 0.6f, c.g * 0.6f, c.b * 0.6f, 1.0f));
  }
  return out;
}

// Panels fill their rectangle; other pictures are shapes that may or may not lie behind a label.
bool IsPanel(const std::string& picture) {
  static const std::set<std::string> panels = {"", "rounded", "pill", "circle", "slot_background", "rounded_button"};
  return panels.count(picture) > 0;
}

bool Contains(const Box& b, Vec2 p) { return p.x >= b.lo.x && p.x <= b.hi.x && p.y >= b.lo.y && p.y <= b.hi.y; }

// A graphic drawn before a label: where, what it shows there, and whether it surely covers it.
struct Drawn {
  Box box;
  std::vector<Color> colours;
  bool always;
};

struct Finding {
  std::string what;
  float ratio;
  float needed;
};

struct ContrastTest : ScreensTest {
  FontMetrics font;
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(font.Load(FontMetrics::PathFor(SQUISH_RUN_ASSETS), error)) << error;
  }

  std::vector<ColorPreset> Themes() {
    std::vector<ColorPreset> out = {db().defaultPreset, db().turboPreset, db().gemRushPreset};
    out.insert(out.end(), db().colorPresets.begin(), db().colorPresets.end());
    return out;
  }

  // Every visible label of the active canvases against every colour that can lie behind its middle,
  // walking the graphics in the renderer's order.
  std::vector<Finding> Labels(const ColorPreset& theme, const std::string& screen) {
    std::vector<Finding> out;
    std::vector<Drawn> drawn;
    std::function<void(SceneObject*, bool)> walk = [&](SceneObject* o, bool root) {
      if (!o->activeInHierarchy()) return;
      if (!root)
        if (Canvas* own = o->GetComponent<Canvas>(); own && own->enabled()) return;
      for (const auto& component : o->components()) {
        auto* graphic = dynamic_cast<const Graphic*>(component.get());
        if (!graphic || !graphic->enabled() || !graphic->rectTransform()) continue;
        const Color colour = graphic->EffectiveColor();
        if (colour.a <= 0.01f) continue;
        const Box box = CanvasBox(graphic->rectTransform());
        if (auto* text = dynamic_cast<const Text*>(graphic)) {
          const Vec2 middle = (box.lo + box.hi) * 0.5f;
          // Off the screen: the neighbouring shop pages that wait to be paged in.
          if (text->text.empty() || std::abs(middle.x) > 540.0f || std::abs(middle.y) > 960.0f) continue;
          Check(*text, colour, box, drawn, theme, screen, out);
        } else if (auto* image = dynamic_cast<const Image*>(graphic)) {
          if (image->fillAmount() <= 0.0f) continue;
          bool whole = image->fillMethod == Image::FillMethod::NONE || image->fillAmount() >= 1.0f;
          drawn.push_back({box, {colour}, whole && IsPanel(image->shownPicture())});
        } else if (auto* raw = dynamic_cast<const RawImage*>(graphic)) {
          if (!raw->texture) continue;  // a camera's view: a model, never under a label
          Colours texels;
          for (const Color& t : raw->texture->pixels)
            texels.push_back(Color(t.r * colour.r, t.g * colour.g, t.b * colour.b, t.a * colour.a));
          drawn.push_back({box, texels, true});
        }
      }
      for (SceneObject* child : o->children()) walk(child, false);
    };
    std::vector<Canvas*> canvases;
    Canvas::CollectActive(world(), canvases);
    for (Canvas* c : canvases) walk(c->object(), true);
    return out;
  }

  void Check(const Text& text, const Color& colour, const Box& box, const std::vector<Drawn>& drawn,
             const ColorPreset& theme, const std::string& screen, std::vector<Finding>& out) {
    const Vec2 middle = (box.lo + box.hi) * 0.5f;
    Colours behind = SceneColours(theme);
    for (const auto& d : drawn) {
      if (!Contains(d.box, middle)) continue;
      Colours next;
      for (const Color& b : behind)
        for (const Color& c : d.colours) next.push_back(Contrast::Over(c, b));
      if (!d.always) next.insert(next.end(), behind.begin(), behind.end());
      behind = std::move(next);
      if (behind.size() > 400) {  // keep the worst few: the lightest and the darkest
        std::sort(behind.begin(), behind.end(),
                  [](const Color& a, const Color& b) { return Contrast::Luminance(a) < Contrast::Luminance(b); });
        behind.erase(behind.begin() + 20, behind.end() - 20);
      }
    }
    // An outlined label sits on its outline.
    if (text.outlineWidth >= 0.06f) behind = {text.OutlineColor()};
    float worst = 99.0f;
    for (const Color& b : behind) worst = std::min(worst, Contrast::Ratio(Contrast::Over(colour, b), b));
    const float size = LayOutText(font, text, text.rectTransform()->rectSize()).fontSize * text.object()->lossyScale().y;
    // Every label is drawn in the bold face.
    const float needed = size >= Contrast::LARGE_BOLD_SIZE ? Contrast::LARGE_TEXT_RATIO : Contrast::TEXT_RATIO;
    out.push_back({theme.name + " / " + screen + " / " + text.object()->name + " \"" + text.text + "\"", worst, needed});
  }

  // Each screen in turn, on a fresh game painted in the theme.
  void ForEachScreen(const ColorPreset& theme, const std::function<void(const std::string&)>& look) {
    const char* screens[] = {"start", "game", "level complete", "gem rush complete", "revive", "level failed",
                             "settings", "shop"};
    for (std::string s : screens) {
      int level = s == "gem rush complete" ? std::max(0, FirstLevelOfRush()) : 0;
      Launch(level);
      if (s == "game" || s == "level complete" || s == "gem rush complete" || s == "revive" || s == "level failed")
        StartRun();
      if (s == "level complete" || s == "gem rush complete") {
        g->Finish();
        Step(3.5f);
      } else if (s == "revive" || s == "level failed") {
        if (s == "level failed") {
          AdSettings a = ads().settings();
          a.reviveCountdownTime = 0.5f;
          ads().SetSettings(a);
        }
        g->GameOver();
        Step(s == "revive" ? 1.2f : 3.0f);
      } else if (s == "start") {
        Step(1.0f);  // faded in
      } else if (s == "settings") {
        ui->OpenSettings();
        Step(1.5f);
      } else if (s == "shop") {
        ui->OpenShop();
        Step(1.5f);
      }
      g->ConfirmPreset(theme, true);
      world().StepFrames(1);
      look(s);
    }
  }
  int FirstLevelOfRush() {
    for (size_t i = 0; i < db().levels.size(); ++i)
      if (db().levels[i].type == Level::LevelType::GEM_RUSH) return int(i);
    return -1;
  }
};

TEST_F(ContrastTest, EveryLabelReadsOnWhatIsBehindItInEveryTheme) {
  Launch();
  int checked = 0;
  for (const ColorPreset& theme : Themes())
    ForEachScreen(theme, [&](const std::string& screen) {
      for (const Finding& f : Labels(theme, screen)) {
        ++checked;
        EXPECT_GE(f.ratio, f.needed) << f.what;
      }
    });
  EXPECT_GT(checked, 200) << "the screens' labels were all looked at";
}

TEST_F(ContrastTest, SwitchStatesStandApartInEveryTheme) {
  Launch();
  SettingsController* settings = ui->settingsController;
  for (const ColorPreset& theme : Themes()) {
    g->ConfirmPreset(theme, true);
    for (Toggle* t : {settings->hapticToggle, settings->soundToggle, settings->musicToggle}) {
      // On shows the track in the theme's colour, off covers it with the toggle's graphic.
      const Image* track = t->object()->GetComponent<Image>();
      ASSERT_NE(track, nullptr);
      ASSERT_NE(t->graphic, nullptr);
      EXPECT_GE(Contrast::Ratio(track->color, Contrast::Over(t->graphic->color, track->color)), 3.0f)
          << theme.name << " / " << t->object()->name;
    }
  }
  // The start screen's quick switches: lit when on, greyed when off, over the scene.
  SceneObject* startRoot = ui->startCanvas->object();
  auto* audio = startRoot->Find("Audio Toggle Button")->GetComponent<AudioToggleButton>();
  auto* vibration = startRoot->Find("Vibration Toggle Button")->GetComponent<VibrationToggleButton>();
  for (const Color& off : {audio->disableColor, vibration->disableColor})
    EXPECT_GE(Contrast::Ratio(Color::White(), off), 3.0f);
}

TEST_F(ContrastTest, TheCharacterStandsOutFromTheTrackAndTheSkyInEveryTheme) {
  Launch();
  for (const Skin& skin : db().skins) {
    SceneObject* model = world().Instantiate(skin.prefab);
    ASSERT_NE(model, nullptr) << skin.prefab;
    std::vector<MeshRenderer*> renderers;
    model->GetComponentsInChildren(renderers, true);
    const Material* body = nullptr;
    for (MeshRenderer* r : renderers)
      if (r->sharedMaterial()->HasColor("_outline_color")) body = r->sharedMaterial().get();
    ASSERT_NE(body, nullptr) << skin.name << ": the body is outlined";
    ASSERT_TRUE(body->HasColor("_halo_color")) << skin.name << ": the contour has a halo";
    const Color colour = body->GetColor("_main_color"), outline = body->GetColor("_outline_color");
    const Color halo = body->GetColor("_halo_color");
    for (const ColorPreset& theme : Themes())
      for (const Color& around : {theme.platformSurface, theme.platformBody, theme.backgroundStart,
                                  theme.backgroundFinish}) {
        float best = std::max({Contrast::Ratio(colour, around), Contrast::Ratio(outline, around),
                               Contrast::Ratio(halo, around)});
        EXPECT_GE(best, 3.0f) << skin.name << " on " << theme.name;
      }
    world().DestroyImmediate(model);
  }
}

// A result screen is read over the scene it covers: every label and every button on it is drawn
// over something opaque (a card, a banner, the button's own face), so nothing of the 3D scene
// shows through its words or buttons.
TEST_F(ContrastTest, ResultScreensHideTheSceneUnderEveryLabelAndButton) {
  Launch();
  int checked = 0;
  ForEachScreen(db().defaultPreset, [&](const std::string& screen) {
    if (screen != "level complete" && screen != "gem rush complete" && screen != "revive" && screen != "level failed")
      return;
    std::vector<Box> opaque;  // the opaque panels drawn so far, in the renderer's order
    std::function<void(SceneObject*, bool, bool)> walk = [&](SceneObject* o, bool root, bool result) {
      if (!o->activeInHierarchy()) return;
      if (!root)
        if (Canvas* own = o->GetComponent<Canvas>(); own && own->enabled()) return;
      auto covered = [&](Vec2 p) {
        return std::any_of(opaque.begin(), opaque.end(), [&](const Box& b) { return Contains(b, p); });
      };
      if (result)
        if (Button* b = o->GetComponent<Button>(); b && o->GetComponent<RectTransform>()) {
          const Box box = CanvasBox(o->GetComponent<RectTransform>());
          ++checked;
          EXPECT_TRUE(covered((box.lo + box.hi) * 0.5f)) << screen << ": the scene shows behind " << o->name;
        }
      for (const auto& component : o->components()) {
        auto* graphic = dynamic_cast<const Graphic*>(component.get());
        if (!graphic || !graphic->enabled() || !graphic->rectTransform()) continue;
        const Color colour = graphic->EffectiveColor();
        if (colour.a <= 0.01f) continue;
        const Box box = CanvasBox(graphic->rectTransform());
        if (auto* text = dynamic_cast<const Text*>(graphic)) {
          if (!result || text->text.empty()) continue;
          ++checked;
          EXPECT_TRUE(covered((box.lo + box.hi) * 0.5f))
              << screen << ": the scene shows behind \"" << text->text << "\" (" << o->name << ")";
        } else if (auto* image = dynamic_cast<const Image*>(graphic)) {
          bool whole = image->fillMethod == Image::FillMethod::NONE || image->fillAmount() >= 1.0f;
          if (whole && colour.a >= 0.999f && IsPanel(image->shownPicture())) opaque.push_back(box);
        }
      }
      for (SceneObject* child : o->children()) walk(child, false, result);
    };
    std::vector<Canvas*> canvases;
    Canvas::CollectActive(world(), canvases);
    for (Canvas* c : canvases) walk(c->object(), true, c->sortOrder == ScreensScene::RESULT_ORDER);
  });
  EXPECT_GT(checked, 12) << "the result screens' labels and buttons were all looked at";
}

}  // namespace
