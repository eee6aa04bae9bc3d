#pragma once
// The skin shop: every skin on pages of six with a live preview of each unlocked one, paged by
// horizontal drags, a random unlock through a slowing roulette, selection of unlocked skins and
// gems for a watched advert.
//
// Pages. Groups come in the order of the skin table; a group of n skins has ceil(n / 6) pages,
// numbered from 0 across all groups. A group longer than six skins is cut into blocks of six
// running forwards (its first page holds its first six skins), and the shop opens on the block
// that holds the selected skin, so the selected skin is always on the page the shop opens on.
// The dot row has one dot per page: the scene brings five, and a sixth or later page gets a dot
// made like the first one, which later openings reuse; dots beyond the page count are hidden.
//
// Previews. A page slot's "Skin Image" carries a SkinPreview naming the camera slot whose view it
// shows: the camera slot holds a preview camera and, in front of it, a copy of the skin's model.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "level/GameSettings.h"
#include "level/LevelDatabase.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Routine.h"
#include "platform/ui/UIEvents.h"

struct AudioSettings;
class CanvasGroup;
class Image;
class SceneObject;
class ShopReveal;
class Text;
class UIController;

// What the shop shows, for the driver and for tests.
struct ShopSnapshot {
  struct Dot {
    float x = 0.0f;
    float alpha = 0.0f;
    bool active = false;
  };
  struct Slot {
    bool active = false;
    bool locked = false;
    bool selected = false;
    std::string skin;     // the skin's name, empty on a hidden slot
    Color frame;          // colour of the slot's "Frame"
    std::string preview;  // the model shown in the slot (its template name), empty when none
  };
  bool open = false;  // the shop's screen is up
  int page = 0;       // currentDot
  int pages = 0;      // amountOfDots
  std::string title;  // the centre page's group title
  int groupCost = 0;
  bool unlocking = false;
  float pageX = 0.0f;  // the centre page's local x (0 at rest)
  float pageAlpha = 0.0f, leftAlpha = 0.0f, rightAlpha = 0.0f;
  std::vector<Dot> dots;    // the dots of the current opening, by page
  std::vector<Slot> slots;  // the six slots of the centre page
  std::vector<int32_t> closedSkins;

  nlohmann::json ToJson() const;
};

class ShopController : public Component, public DragHandler {
 public:
  // Drag limit at the first and last page; half of it is where the pages change places.
  static constexpr float MAX_LEFT = 200.0f;
  // The side pages sit this far left and right of the centre page.
  static constexpr float SIDE_OFFSET = 800.0f;
  // The parts of a page the shop finds by name, as the scene makes them: slots "Skin <i>" with a
  // background, a frame, the skin's preview and a question mark; the group's title.
  static constexpr const char* SLOT_PREFIX = "Skin";
  static constexpr const char* SLOT_BACKGROUND = "Background";
  static constexpr const char* SLOT_FRAME = "Frame";
  static constexpr const char* SLOT_PREVIEW = "Skin Image";
  static constexpr const char* SLOT_QUESTION_MARK = "Question Mark";
  static constexpr const char* GROUP_TITLE = "Group Title";
  // The selected skin's frame stays red underneath (what the shop's state says); over it the
  // slot wears a gold frame and a tick badge, which read as picked where red reads as an error.
  static constexpr const char* SLOT_BADGE = "Chosen Badge";
  static constexpr const char* SLOT_CHOSEN_FRAME = "Chosen Frame";
  static constexpr Color CHOSEN_FRAME{1.0f, 0.78f, 0.12f, 1.0f};
  // The frame colour of the selected skin and of the roulette's highlight.
  static constexpr Color SELECTED_FRAME{1.0f, 0.0f, 0.0f, 1.0f};

  // Wired by the scene.
  const AudioSettings* audioSettings = nullptr;
  const LevelDatabase* levelDatabase = nullptr;
  const GameSettings* gameSettings = nullptr;
  UIController* uiController = nullptr;

  // Found by Init under the shop's own object.
  Image* skinsContainer = nullptr;
  CanvasGroup* skinsContainerCanvas = nullptr;
  CanvasGroup* uiBackgroundCanvasGroup = nullptr;  // scene; the background layer's group
  Image* closeButton = nullptr;
  CanvasGroup* dotsContainer = nullptr;
  CanvasGroup* customizationText = nullptr;
  CanvasGroup* leftSkinsContainer = nullptr;
  CanvasGroup* rightSkinsContainer = nullptr;
  CanvasGroup* titleGroup = nullptr;

  // Wired by the scene: the labels and backgrounds of the shop buttons of the three pages.
  Text* randomUnlockTextLeft = nullptr;
  Text* randomUnlockTextCenter = nullptr;
  Text* randomUnlockTextRight = nullptr;
  Text* randomTextLeft = nullptr;
  Text* randomTextCenter = nullptr;
  Text* randomTextRight = nullptr;
  Image* randomUnlockBackgroundLeft = nullptr;
  Image* randomUnlockBackgroundCenter = nullptr;
  Image* randomUnlockBackgroundRight = nullptr;
  Text* watchAdTextLeft = nullptr;
  Text* watchAdTextCenter = nullptr;
  Text* watchAdTextRight = nullptr;
  Text* watchAdRewardTextLeft = nullptr;
  Text* watchAdRewardTextCenter = nullptr;
  Text* watchAdRewardTextRight = nullptr;
  Image* watchAdBackgroundLeft = nullptr;
  Image* watchAdBackgroundCenter = nullptr;
  Image* watchAdBackgroundRight = nullptr;
  SceneObject* mainSkinsCamerasContainer = nullptr;
  SceneObject* sideSkinsCamerasContainer = nullptr;
  Text* closeText = nullptr;
  Text* customizeText = nullptr;
  // Drawn over the centre page's random-unlock button while a press would buy nothing (too few
  // gems, nothing left to unlock, a roulette running); the press itself stays as it is.
  Image* randomUnlockCover = nullptr;
  ShopReveal* reveal = nullptr;  // the hand-over of a bought skin
  float dragMultiplier = 50.0f;

  // Run-time state.
  std::vector<Image*> dotsList;
  Color gradientStart = Color::White();
  Color gradientEnd = Color::White();
  std::vector<int32_t> closedSkins;  // slot indices of the locked skins of the centre page
  bool unlocking = false;            // the roulette runs
  bool newDrag = true;
  bool leftNew = false;
  bool border = false;
  bool swaped = false;
  bool borderLeft = false;
  float transparencyPerPixel = 0.001f;
  int32_t groupCost = 500;
  int32_t currentDot = 0;
  int32_t amountOfDots = 0;

  // The roulette's run (kept here so that closing the shop mid-run can still hand out the skin).
  float delay = 0.0f;
  int index = 0;
  Color prevColor = Color::White();
  Image* prevImage = nullptr;

  // ---- pages ----
  // Finds the shop's parts under its own object; called by the UI controller at creation.
  void Init();
  void Start() override;
  // The skins of a page, in slot order; empty for a page beyond the last.
  std::vector<const Skin*> GetSkinsPage(int32_t page) const;
  // Draws a page into one of the three page containers, its previews into camerasContainer.
  void SetUpPage(SceneObject* camerasContainer, CanvasGroup* container, int32_t page);
  // Clears a page container and its camera slots.
  void DisablePage(SceneObject* camerasContainer, CanvasGroup* container);
  void SetBackground(const Color& gradientStart, const Color& gradientEnd);
  // Counts the pages, puts the selected skin's page in the centre, lays out the dots and draws
  // the centre page (the first step of every opening).
  void ResetPager();

  // ---- opening, closing, buying, selecting ----
  // The opening animation; the UI controller runs it.
  Routine ShopInit();
  void CloseShop();
  void UnlockRandom();
  Routine Rulette();
  // Unlocks and selects the skin in slot `slot` of the centre page.
  void OpenSkin(int32_t slot);
  void SelectSkin(int32_t skinId);
  // A press on slot `slot` of the centre page: selects it when unlocked; a locked slot is only
  // sold through the random unlock, so pressing it does nothing.
  void PressSlot(int32_t slot);
  void AddGems();
  // Whether a press of the random unlock would buy a skin now.
  bool CanUnlockRandom() const;

  // ---- drag paging ----
  void OnBeginDrag(const PointerEvent& event) override;
  void OnDrag(const PointerEvent& event) override;
  void OnEndDrag(const PointerEvent& event) override;
  void DragPositionX(float amount);
  void DragToPositionX(float pos);
  void Swap(bool left);
  Routine ReturPosToStart();

  // ---- driver ----
  // A drag as the pointer makes it, in screen pixels: the first movement after a release begins
  // the drag. Ignored (false) while the shop is not open.
  bool ShopDrag(const Vec2& deltaPixels);
  // Ends the drag ShopDrag began; false when none was going on.
  bool ShopRelease();
  ShopSnapshot Snapshot() const;

  void Update() override;
  void OnDisable() override;

 private:
  struct Group {
    std::string name;
    std::vector<int> skins;  // indices into levelDatabase->skins, in table order
  };
  const LevelDatabase* Database() const;
  std::vector<Group> Groups() const;
  // The page's skins as indices into levelDatabase->skins.
  std::vector<int> PageSkinIndices(int32_t page) const;
  static int TableIndex(const LevelDatabase& db, const Skin& skin);
  bool IsUnlocked(const Skin& skin) const;
  SceneObject* CentreObject() const;
  float CentreX() const;
  // DragPositionX with an explicit time step (the glide moves by physics steps).
  void MovePages(float amount, float dt);
  Image* DotAt(int i);
  void SetDotAlpha(int dot, float alpha);
  void AddDotAlpha(int dot, float change);
  void ButtonSound(float pitch);
  void FinishRoulette();
  // Plays the hand-over over slot `slot` of the centre page (after its purchase is stored).
  void Reveal(int32_t slot);

  bool closing_ = false;  // CloseShop ran and the shop has not been opened again
  bool driverDragging_ = false;
};
