/*
 * Runs the skin shop as a pager over three page containers: the centre one, which selling and
 * selecting work on, and one on either side, filled when a drag heads for it. Pages are numbered
 * across the skin groups, and currentDot holds the number shown. Opening, dragging, buying and
 * selecting all redraw through SetUpPage, which for the centre page also refreshes groupCost and
 * closedSkins, the two values the random unlock relies on. Drags and the glide after them share
 * MovePages, while Swap exchanges the containers' contents half-way. Init has to run before the
 * shop opens, because it finds the containers by name.
 */
#include "shop/ShopController.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "game/GameController.h"
#include "level/SharedNames.h"
#include "level/SharedNumbers.h"
#include "platform/audio/AudioService.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Services.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/services/AdService.h"
#include "platform/services/Localisation.h"
#include "platform/services/TweenService.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "screens/UIController.h"
#include "shop/ShopReveal.h"
#include "shop/SkinPreview.h"

namespace {

constexpr float DOT_SPACING = 70.0f;
// Opacity of a neighbouring page at rest; a side with no page beyond it rests at 0 instead.
constexpr float SIDE_ALPHA = 0.2f;
constexpr float RESTING_DOT_ALPHA = 0.2f;
constexpr float OPENING_DOT_ALPHA = 0.39f;
// Rulette multiplies the delay by the slowdown before each wait and stops after the first wait
// longer than the last delay. From 0.05 s that takes 25 highlights (0.05 * 1.1^25 is about 0.54),
// or roughly 5.4 s in all.
constexpr float ROULETTE_FIRST_DELAY = 0.05f;
constexpr float ROULETTE_SLOWDOWN = 1.1f;
constexpr float ROULETTE_LAST_DELAY = 0.5f;

// Rounds up, so a group with one skin more than a page holds gets two pages. An empty group gets 0
// pages and so takes no page number.
int PagesOf(size_t count) { return int((count + SHOP_PAGE_SIZE - 1) / SHOP_PAGE_SIZE); }

// Tells the skin slots from the title and the buttons, which are children of the same container.
// Searching backwards from position 0 can match at the start only, which makes this a prefix test.
bool IsSlot(const SceneObject* child) { return child->name.rfind(ShopController::SLOT_PREFIX, 0) == 0; }

Image* ImageOf(SceneObject* slot, const char* part) {
  SceneObject* o = slot ? slot->Find(part) : nullptr;
  return o ? o->GetComponent<Image>() : nullptr;
}

// These small helpers accept null and then do nothing, so callers can pass on the result of a
// lookup by name without checking it; a part absent from the scene is skipped.
void SetColor(Image* image, const Color& c) {
  if (image) image->color = c;
}
void SetColor(Text* text, const Color& c) {
  if (text) text->color = c;
}
void SetText(Text* text, const std::string& s) {
  if (text) text->text = s;
}
void SetActive(SceneObject* o, bool active) {
  if (o) o->SetActive(active);
}
void SetAlpha(CanvasGroup* group, float alpha) {
  if (group) group->SetAlpha(alpha);
}
// An absent group reads as fully transparent.
float AlphaOf(const CanvasGroup* group) { return group ? group->alpha() : 0.0f; }
void AddAlpha(CanvasGroup* group, float change) {
  if (group) group->SetAlpha(group->alpha() + change);
}
SceneObject* ObjectOf(const Component* c) { return c ? c->object() : nullptr; }

void MoveX(SceneObject* o, float dx) {
  if (!o) return;
  Vec3 p = o->localPosition();
  p.x += dx;
  o->SetLocalPosition(p);
}
void PlaceX(SceneObject* o, float x) {
  if (!o) return;
  Vec3 p = o->localPosition();
  p.x = x;
  o->SetLocalPosition(p);
}

// Takes a preview out of its camera slot at once: destruction waits for the end of the frame, and
// a page drawn again in the same frame must not find the old preview still in place.
void RemovePreview(World& world, SceneObject* cameraSlot) {
  // Looking at the first child is enough: SetUpPage clears a camera slot with this before it hangs
  // a single holder there.
  if (!cameraSlot || cameraSlot->childCount() == 0) return;
  SceneObject* old = cameraSlot->GetChild(0);
  old->SetActive(false);
  old->SetParent(nullptr, true);
  world.Destroy(old);
}

SkinPreview* PreviewOf(SceneObject* slot) {
  SceneObject* o = slot ? slot->Find(ShopController::SLOT_PREVIEW) : nullptr;
  return o ? o->GetComponent<SkinPreview>() : nullptr;
}

std::string Upper(std::string s) {
  // std::toupper is undefined for negative values, and a plain char can be negative for bytes
  // beyond ASCII, hence the cast. The work is done byte by byte, so the length stays the same.
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// ---- snapshot ------------------------------------------------------------------------------

nlohmann::json ShopSnapshot::ToJson() const {
  nlohmann::json dotsJson = nlohmann::json::array();
  for (const Dot& d : dots) dotsJson.push_back({{"x", d.x}, {"alpha", d.alpha}, {"active", d.active}});
  nlohmann::json slotsJson = nlohmann::json::array();
  // nlohmann reads a brace list of string-led pairs as an object and other lists as an array, so a
  // slot becomes an object while its frame colour becomes an array of four numbers in the order r,
  // g, b, a.
  for (const Slot& s : slots)
    slotsJson.push_back({{"active", s.active},
                         {"locked", s.locked},
                         {"selected", s.selected},
                         {"skin", s.skin},
                         {"frame", {s.frame.r, s.frame.g, s.frame.b, s.frame.a}},
                         {"preview", s.preview}});
  return {{"open", open},
          {"page", page},
          {"pages", pages},
          {"title", title},
          {"groupCost", groupCost},
          {"unlocking", unlocking},
          {"pageX", pageX},
          {"pageAlpha", pageAlpha},
          {"leftAlpha", leftAlpha},
          {"rightAlpha", rightAlpha},
          {"dots", dotsJson},
          {"slots", slotsJson},
          {"closedSkins", closedSkins}};
}

ShopSnapshot ShopController::Snapshot() const {
  ShopSnapshot s;
  s.open = object()->activeInHierarchy();
  s.page = currentDot;
  s.pages = amountOfDots;
  s.groupCost = groupCost;
  s.unlocking = unlocking;
  s.closedSkins = closedSkins;
  s.pageX = CentreX();
  s.pageAlpha = AlphaOf(skinsContainerCanvas);
  s.leftAlpha = AlphaOf(leftSkinsContainer);
  s.rightAlpha = AlphaOf(rightSkinsContainer);
  if (titleGroup && titleGroup->object()->childCount() > 0)
    if (Text* t = titleGroup->object()->GetChild(0)->GetComponent<Text>()) s.title = t->text;
  for (Image* dot : dotsList)
    s.dots.push_back({dot->object()->localPosition().x, dot->color.a, dot->object()->activeSelf()});
  SceneObject* centre = CentreObject();
  const LevelDatabase* db = Database();
  std::vector<int> page = PageSkinIndices(currentDot);
  // No table index is -1, so without a controller no slot is reported as selected.
  int selected = GameController::instance ? GameController::instance->currentSkin : -1;
  for (int i = 0; centre && i < SHOP_PAGE_SIZE && i < centre->childCount(); ++i) {
    SceneObject* slot = centre->GetChild(i);
    ShopSnapshot::Slot out;
    out.active = slot->activeSelf();
    // Slots hidden on a short page, or lying past its end, keep the defaults for skin, locked and
    // selected; only their frame and preview are still read from the scene.
    if (out.active && size_t(i) < page.size() && db) {
      const Skin& skin = db->skins[size_t(page[size_t(i)])];
      out.skin = skin.name;
      out.locked = !IsUnlocked(skin);
      out.selected = page[size_t(i)] == selected;
    }
    if (Image* frame = ImageOf(slot, ShopController::SLOT_FRAME)) out.frame = frame->color;
    if (SkinPreview* p = PreviewOf(slot))
      if (SceneObject* model = p->model()) out.preview = model->name;
    s.slots.push_back(out);
  }
  return s;
}

// ---- pages ---------------------------------------------------------------------------------

const LevelDatabase* ShopController::Database() const {
  // A table set on the shop itself takes precedence over the controller's.
  if (levelDatabase) return levelDatabase;
  return GameController::instance ? GameController::instance->levelDatabase : nullptr;
}

// Rebuilds the list on each call and stores indices into db->skins. The order of the groups
// decides the page numbers, so ResetPager and PageSkinIndices agree as long as the table and
// skinGroupOrder do not change while the shop is in use.
std::vector<ShopController::Group> ShopController::Groups() const {
  std::vector<Group> out;
  const LevelDatabase* db = Database();
  if (!db) return out;
  std::vector<std::string> order;
  if (GameController::instance && !GameController::instance->skinGroupOrder.empty()) {
    order = GameController::instance->skinGroupOrder;
  } else {
    // Without a configured order the groups come in the order of their first appearance in the
    // table.
    for (const Skin& s : db->skins)
      if (std::find(order.begin(), order.end(), s.group) == order.end()) order.push_back(s.group);
  }
  // The records themselves (not the controller's copies), so that "the selected skin" is one
  // entry of the table and never a look-alike.
  for (const std::string& name : order) {
    Group g{name, {}};
    for (size_t i = 0; i < db->skins.size(); ++i)
      if (db->skins[i].group == name) g.skins.push_back(int(i));
    out.push_back(std::move(g));
  }
  return out;
}

// Turns a page number that runs across all groups into table indices. With groups of two pages and
// one page, page 2 fails 2 < 0 + 2, first becomes 2, and 2 < 2 + 1 picks the second group from its
// first skin. A page holds skins of one group only, and a number out of range gives an empty list.
std::vector<int> ShopController::PageSkinIndices(int32_t page) const {
  std::vector<int> out;
  if (page < 0) return out;
  int first = 0;
  for (const Group& g : Groups()) {
    int pages = PagesOf(g.skins.size());
    if (page < first + pages) {
      size_t from = size_t(page - first) * SHOP_PAGE_SIZE;
      for (size_t j = from; j < from + SHOP_PAGE_SIZE && j < g.skins.size(); ++j) out.push_back(g.skins[j]);
      break;
    }
    first += pages;
  }
  return out;
}

std::vector<const Skin*> ShopController::GetSkinsPage(int32_t page) const {
  std::vector<const Skin*> out;
  const LevelDatabase* db = Database();
  // Without a table PageSkinIndices is empty, so db is not dereferenced when it is null. The
  // pointers returned lead into the table itself and must not outlive its entries.
  for (int i : PageSkinIndices(page)) out.push_back(&db->skins[size_t(i)]);
  return out;
}

bool ShopController::IsUnlocked(const Skin& skin) const {
  const KeyValueStore* store = world().services().store.get();
  // Owning a skin means that its key exists; the value is not read. Without a store each skin
  // counts as locked.
  return store && store->HasKey(GameController::SkinKey(skin));
}

SceneObject* ShopController::CentreObject() const { return ObjectOf(skinsContainerCanvas); }

float ShopController::CentreX() const {
  SceneObject* c = CentreObject();
  return c ? c->localPosition().x : 0.0f;
}

// Collects the containers by name beneath this object. A missing one is logged and its pointer is
// left as it was, which is why later methods test these pointers before use. The names in the
// check below must be kept in step with the lookups.
void ShopController::Init() {
  SceneObject* self = object();
  if (SceneObject* o = self->Find("Skins Container")) {
    skinsContainer = o->GetComponent<Image>();
    skinsContainerCanvas = o->GetComponent<CanvasGroup>();
    if (SceneObject* title = o->Find(ShopController::GROUP_TITLE)) titleGroup = title->GetComponent<CanvasGroup>();
  }
  if (SceneObject* o = self->Find("Close Button")) closeButton = o->GetComponent<Image>();
  if (SceneObject* o = self->Find("Dots Container")) dotsContainer = o->GetComponent<CanvasGroup>();
  if (SceneObject* o = self->Find("Customize Text")) customizationText = o->GetComponent<CanvasGroup>();
  if (SceneObject* o = self->Find("Left Skins Container")) leftSkinsContainer = o->GetComponent<CanvasGroup>();
  if (SceneObject* o = self->Find("Right Skins Container")) rightSkinsContainer = o->GetComponent<CanvasGroup>();
  for (const char* part : {"Skins Container", "Close Button", "Dots Container", "Customize Text",
                           "Left Skins Container", "Right Skins Container", "Skins Container/Group Title"})
    if (!self->Find(part)) log().Error(std::string("ShopController: no \"") + part + "\" under " + self->name);
  // The background layer is the UI controller's; the scene may leave this reference to it.
  if (!uiBackgroundCanvasGroup && uiController && uiController->uiBackgroundImage)
    uiBackgroundCanvasGroup = uiController->uiBackgroundImage->object()->GetComponent<CanvasGroup>();
  dotsList.clear();
}

void ShopController::Start() {
  Localisation* texts = services().localisation.get();
  // Without a localisation service the key itself is shown as the label.
  auto text = [texts](const char* key) { return texts ? texts->Get(key) : std::string(key); };
  for (Text* t : {watchAdTextLeft, watchAdTextCenter, watchAdTextRight}) SetText(t, text("shop.watch_ad"));
  std::string random = text("shop.random") + "\n" + text("shop.unlock");
  for (Text* t : {randomTextLeft, randomTextCenter, randomTextRight}) SetText(t, random);
  SetText(closeText, text("default.close"));
  SetText(customizeText, text("shop.customize"));
  // This label and the amount AddGems pays out both come from gameSettings->adsReward, so they
  // agree.
  std::string reward = "+" + std::to_string(gameSettings ? gameSettings->adsReward : 0);
  for (Text* t : {watchAdRewardTextLeft, watchAdRewardTextCenter, watchAdRewardTextRight}) SetText(t, reward);
}

// Returns the dot for page i, creating what is missing up to it. The result is null without a dots
// container or when the child has no Image; ResetPager stops at the first null, which keeps
// positions in dotsList equal to page numbers.
Image* ShopController::DotAt(int i) {
  if (!dotsContainer) return nullptr;
  SceneObject* row = dotsContainer->object();
  // The scene has five dots; further pages get dots made like the first one, kept for later
  // openings.
  while (row->childCount() <= i) {
    // Looked up again on each pass: in an empty row the first dot is made with the fallback size,
    // and the following ones then copy it.
    SceneObject* model = row->childCount() > 0 ? row->GetChild(0) : nullptr;
    SceneObject* dot = world().CreateObject("Dot " + std::to_string(row->childCount()), row);
    RectTransform* modelRect = model ? model->GetComponent<RectTransform>() : nullptr;
    dot->AddComponent<RectTransform>(modelRect ? modelRect->size : Vec2(30.0f));
    Image* image = dot->AddComponent<Image>();
    if (Image* modelImage = model ? model->GetComponent<Image>() : nullptr) {
      image->picture = modelImage->picture;
      image->raycastTarget = modelImage->raycastTarget;
    }
  }
  return row->GetChild(i)->GetComponent<Image>();
}

// Counts the pages and opens on the one that holds the selected skin, or on page 0 when no group
// contains it. currentDot must be settled before the dots are coloured and the centre page is
// drawn.
void ShopController::ResetPager() {
  currentDot = 0;
  amountOfDots = 0;
  int selected = GameController::instance ? GameController::instance->currentSkin : 0;
  for (const Group& g : Groups()) {
    int pages = PagesOf(g.skins.size());
    amountOfDots += pages;
    auto at = std::find(g.skins.begin(), g.skins.end(), selected);
    // amountOfDots already includes this group, so its own pages are taken off again to get its
    // first page. If the groups so far have 2 and 1 pages and the skin is the first of the second
    // group, the result is 3 - 1 + 0 = 2.
    if (at != g.skins.end()) currentDot = amountOfDots - pages + int(at - g.skins.begin()) / SHOP_PAGE_SIZE;
  }

  dotsList.clear();
  for (int i = 0; i < amountOfDots; ++i) {
    Image* dot = DotAt(i);
    if (!dot) break;
    // Centres the row on x = 0: three dots stand at -70, 0 and 70, four at -105, -35, 35 and 105.
    dot->object()->SetLocalPosition(
        {DOT_SPACING * float(i) - DOT_SPACING / 2.0f * float(amountOfDots - 1), 0.0f, 0.0f});
    dot->object()->SetActive(true);
    dot->color = Color(1.0f, 1.0f, 1.0f, i == currentDot ? 1.0f : OPENING_DOT_ALPHA);
    dotsList.push_back(dot);
  }
  if (dotsContainer) {
    SceneObject* row = dotsContainer->object();
    // Dots left over from the scene or from an opening with more pages stay in the row but are
    // hidden.
    for (int i = amountOfDots; i < row->childCount(); ++i) row->GetChild(i)->SetActive(false);
  }
  SetUpPage(mainSkinsCamerasContainer, skinsContainerCanvas, currentDot);
}

// Draws one page into a container and ties its slots to the given camera slots. Prices and
// closedSkins are touched for the centre container only, because a neighbour drawn during a drag
// must not change what the unlock button sells. The caller passes the page number, which during a
// swap is not yet currentDot.
void ShopController::SetUpPage(SceneObject* camerasContainer, CanvasGroup* container, int32_t page) {
  if (!container) return;
  const LevelDatabase* db = Database();
  if (!db) return;
  SceneObject* box = container->object();
  const bool centre = container == skinsContainerCanvas;
  // A reveal in progress belongs to the page as it was drawn.
  if (centre && reveal) reveal->Stop();
  const int selected = GameController::instance ? GameController::instance->currentSkin : -1;
  std::vector<int> skins = PageSkinIndices(page);
  // A page never crosses groups, so its first skin names the group for the title and the price. An
  // empty page gets an empty title.
  const std::string group = skins.empty() ? std::string() : db->skins[size_t(skins.front())].group;

  if (SceneObject* title = box->Find(ShopController::GROUP_TITLE)) {
    title->SetActive(true);
    if (title->childCount() > 0) SetText(title->GetChild(0)->GetComponent<Text>(), Upper(group));
  }
  if (centre) {
    // skinGroups and skinGroupCosts are parallel lists. If the group has no cost entry, groupCost
    // and its label keep their previous values.
    auto it = std::find(db->skinGroups.begin(), db->skinGroups.end(), group);
    size_t g = size_t(it - db->skinGroups.begin());
    if (it != db->skinGroups.end() && g < db->skinGroupCosts.size()) {
      groupCost = db->skinGroupCosts[g];
      SetText(randomUnlockTextCenter, std::to_string(groupCost));
    }
    // Rebuilt below with slot positions on this page, not table indices. Callers that need an
    // entry after a redraw have to copy it first.
    closedSkins.clear();
  }
  SetActive(box->Find("Shop Buttons"), true);
  SetActive(camerasContainer, true);

  // The camera slots now serve this page alone: a page drawn there earlier stops showing them.
  if (camerasContainer)
    for (CanvasGroup* other : {skinsContainerCanvas, leftSkinsContainer, rightSkinsContainer}) {
      // The left and right pages take turns on one set of side cameras, so drawing either of them
      // releases the other's slots. The match is made on the camera slot's parent, which leaves
      // previews tied to a different camera container alone.
      if (!other || other == container) continue;
      for (SceneObject* slot : other->object()->children())
        if (SkinPreview* p = PreviewOf(slot); p && p->cameraSlot && p->cameraSlot->parent() == camerasContainer)
          p->cameraSlot = nullptr;
    }

  // Slots are addressed by child index, so they must be the first children of the container, in
  // page order. Slot i is paired with camera slot i; when there are fewer cameras the slot is
  // still drawn, without a live preview.
  const int shown = std::min(int(skins.size()), std::min(SHOP_PAGE_SIZE, box->childCount()));
  for (int i = 0; i < shown; ++i) {
    SceneObject* slot = box->GetChild(i);
    const Skin& skin = db->skins[size_t(skins[size_t(i)])];
    SceneObject* cameraSlot =
        camerasContainer && i < camerasContainer->childCount() ? camerasContainer->GetChild(i) : nullptr;
    SkinPreview* preview = PreviewOf(slot);
    slot->SetActive(true);
    if (IsUnlocked(skin)) {
      // The comparison is by table index, so two skins with equal names cannot both appear
      // selected.
      SetColor(ImageOf(slot, ShopController::SLOT_FRAME), skins[size_t(i)] == selected ? SELECTED_FRAME : gradientEnd);
      SetActive(slot->Find(ShopController::SLOT_BADGE), skins[size_t(i)] == selected);
      SetActive(slot->Find(ShopController::SLOT_CHOSEN_FRAME), skins[size_t(i)] == selected);
      SetActive(slot->Find(ShopController::SLOT_PREVIEW), true);
      SetActive(slot->Find(ShopController::SLOT_QUESTION_MARK), false);
      SetActive(cameraSlot, true);
      SetColor(ImageOf(slot, ShopController::SLOT_BACKGROUND), gradientStart);
      if (cameraSlot) {
        RemovePreview(world(), cameraSlot);
        if (SceneObject* model = world().Instantiate(skin.prefab)) {
          // The holder carries the offset and the turn in front of the camera, so the same framing
          // serves each prefab and RemovePreview can take holder and model away together.
          SceneObject* holder = world().CreateObject("Skin Holder");
          holder->SetParent(cameraSlot, true);
          model->SetParent(holder, true);
          holder->SetLocalPosition({0.0f, -0.45f, 1.75f});
          holder->SetLocalEulerAngles({0.0f, -20.0f, 0.0f});
        }
      }
      if (preview) preview->cameraSlot = cameraSlot;
    } else {
      // Remembers the slot position for the roulette and for PressSlot, which ignores presses on
      // locked slots.
      if (centre) closedSkins.push_back(i);
      SetActive(slot->Find(ShopController::SLOT_BADGE), false);
      SetActive(slot->Find(ShopController::SLOT_CHOSEN_FRAME), false);
      SetActive(slot->Find(ShopController::SLOT_PREVIEW), false);
      SetActive(slot->Find(ShopController::SLOT_QUESTION_MARK), true);
      SetColor(ImageOf(slot, ShopController::SLOT_BACKGROUND), gradientStart);
      SetActive(cameraSlot, false);
      if (preview) preview->cameraSlot = nullptr;
    }
  }
  // Hides the unused slots of a short page. The limit of SHOP_PAGE_SIZE keeps the loop away from
  // the title and the buttons that follow the slots.
  for (int i = shown; i < SHOP_PAGE_SIZE && i < box->childCount(); ++i) {
    box->GetChild(i)->SetActive(false);
    if (SkinPreview* p = PreviewOf(box->GetChild(i))) p->cameraSlot = nullptr;
  }
}

// Clears a page completely: the previews go, the cameras are switched off and all children are
// hidden, title and buttons included. SetUpPage switches the needed ones on again, so a container
// emptied here must pass through it before it can be shown. Frames return to the plain colour so
// that no selection mark carries over to the next page.
void ShopController::DisablePage(SceneObject* camerasContainer, CanvasGroup* container) {
  if (container == skinsContainerCanvas && reveal) reveal->Stop();
  if (camerasContainer) {
    for (SceneObject* cameraSlot : camerasContainer->children()) {
      RemovePreview(world(), cameraSlot);
      cameraSlot->SetActive(false);
    }
    camerasContainer->SetActive(false);
  }
  if (!container) return;
  for (SceneObject* child : container->object()->children()) {
    if (IsSlot(child)) {
      SetColor(ImageOf(child, ShopController::SLOT_FRAME), gradientEnd);
      if (SkinPreview* p = PreviewOf(child)) p->cameraSlot = nullptr;
    }
    child->SetActive(false);
  }
}

// The colours are kept because SetUpPage and DisablePage paint with them later. The selected
// slot's frame is overwritten as well and gets SELECTED_FRAME back when the page is next drawn.
// Button backgrounds take the end colour and their texts the start colour.
void ShopController::SetBackground(const Color& start, const Color& end) {
  gradientStart = start;
  gradientEnd = end;
  for (CanvasGroup* container : {skinsContainerCanvas, leftSkinsContainer, rightSkinsContainer}) {
    if (!container) continue;
    for (SceneObject* child : container->object()->children()) {
      if (!IsSlot(child)) continue;
      SetColor(ImageOf(child, ShopController::SLOT_BACKGROUND), start);
      SetColor(ImageOf(child, ShopController::SLOT_QUESTION_MARK), end);
      SetColor(ImageOf(child, ShopController::SLOT_FRAME), end);
    }
  }
  for (Image* i : {randomUnlockBackgroundLeft, randomUnlockBackgroundCenter, randomUnlockBackgroundRight,
                   watchAdBackgroundLeft, watchAdBackgroundCenter, watchAdBackgroundRight})
    SetColor(i, end);
  for (Text* t : {randomUnlockTextLeft, randomUnlockTextCenter, randomUnlockTextRight, watchAdTextLeft,
                  watchAdTextCenter, watchAdTextRight})
    SetColor(t, start);
}

// ---- opening and closing -------------------------------------------------------------------

Routine ShopController::ShopInit() {
  // CloseShop sets this flag and leaves it set, so without the reset here a reopened shop could
  // not be closed.
  closing_ = false;
  ResetPager();
  TweenService* tweens = services().tweens.get();
  if (!tweens) co_return;
  tweens->Fade(uiBackgroundCanvasGroup, 1.0f, 0.25f);
  // The page and the close button each arrive in two legs: a quick move to a point short of rest,
  // then an eased settling into place that starts when the first has completed.
  if (RectTransform* page = skinsContainer ? skinsContainer->rectTransform() : nullptr)
    tweens->MoveLocal(page, {0.0f, -200.0f, 0.0f}, 0.25f).OnComplete([tweens, page] {
      tweens->MoveLocal(page, {0.0f, 0.0f, 0.0f}, 0.12f).SetEase(Ease::BACK_OUT);
    });
  co_await Seconds{0.2f};

  if (RectTransform* close = closeButton ? closeButton->rectTransform() : nullptr)
    tweens->MoveLocal(close, {0.0f, -700.0f, 0.0f}, 0.3f).OnComplete([tweens, close] {
      tweens->MoveLocal(close, {0.0f, -580.0f, 0.0f}, 0.1f).SetEase(Ease::BACK_OUT);
    });
  co_await Seconds{0.1f};

  // A side container is shown only where a neighbour exists, so with a single page both tests
  // fail. Its contents are not drawn here; OnBeginDrag does that for the side the drag heads for.
  if (currentDot != 0 && leftSkinsContainer) {
    leftSkinsContainer->object()->SetActive(true);
    tweens->Fade(leftSkinsContainer, SIDE_ALPHA, 0.2f);
  }
  if (currentDot != amountOfDots - 1 && rightSkinsContainer) {
    rightSkinsContainer->object()->SetActive(true);
    tweens->Fade(rightSkinsContainer, SIDE_ALPHA, 0.2f);
  }
  for (CanvasGroup* g : {titleGroup, dotsContainer, customizationText}) SetActive(ObjectOf(g), true);
  for (CanvasGroup* g : {dotsContainer, customizationText, titleGroup})
    if (g) tweens->Fade(g, 1.0f, 0.2f);
  co_await Seconds{0.2f};

  // Fades the slots in one after another. Each child costs 0.04 s, including those without an
  // opacity group.
  if (SceneObject* page = CentreObject())
    for (int i = 0; i < page->childCount(); ++i) {
      if (CanvasGroup* g = page->GetChild(i)->GetComponent<CanvasGroup>()) tweens->Fade(g, 1.0f, 0.2f);
      co_await Seconds{0.04f};
    }
}

void ShopController::CloseShop() {
  // A second press while the shop slides away would hand the screen back twice.
  if (closing_) return;
  closing_ = true;
  ButtonSound(1.0f);
  UIController* ui = uiController;
  TweenService* tweens = services().tweens.get();
  // With no running tweens a completion callback could not be relied on to hand the screen back,
  // so it is done directly.
  if (!tweens || !tweens->started()) {
    if (ui) ui->CloseShop();
    return;
  }
  if (RectTransform* page = skinsContainer ? skinsContainer->rectTransform() : nullptr)
    tweens->MoveLocal(page, {0.0f, -1500.0f, 0.0f}, 0.3f);
  if (RectTransform* close = closeButton ? closeButton->rectTransform() : nullptr)
    tweens->MoveLocal(close, {0.0f, -2040.0f, 0.0f}, 0.3f);
  // The UI controller takes over when the 0.3 s background fade ends, together with the slide;
  // without a background layer a delayed call of the same length does it. The callbacks hold a
  // copy of the controller pointer and need nothing else from this object.
  if (uiBackgroundCanvasGroup)
    tweens->Fade(uiBackgroundCanvasGroup, 0.0f, 0.3f).OnComplete([ui] {
      if (ui) ui->CloseShop();
    });
  else
    tweens->DelayedCall(0.3f, [ui] {
      if (ui) ui->CloseShop();
    });
  for (CanvasGroup* g : {dotsContainer, customizationText, leftSkinsContainer, rightSkinsContainer, titleGroup})
    if (g) tweens->Fade(g, 0.0f, 0.15f);
  if (SceneObject* page = CentreObject())
    for (SceneObject* child : page->children())
      if (CanvasGroup* g = child->GetComponent<CanvasGroup>()) tweens->Fade(g, 0.0f, 0.15f);
}

// ---- buying, selecting, gems for adverts ---------------------------------------------------

void ShopController::ButtonSound(float pitch) {
  GameController* g = GameController::instance;
  if (g && g->isSound && services().audio) services().audio->Play("button", 0.8f, pitch);
}

// Sells a random locked skin of the centre page. The checks that can refuse come before the
// payment at the end, so a refused press costs nothing but the sound.
void ShopController::UnlockRandom() {
  ButtonSound(1.2f);
  GameController* g = GameController::instance;
  // One roulette at a time: a second press would pay again for the same page.
  if (!g || unlocking) return;
  if (g->gemsCount < groupCost) return;
  if (closedSkins.empty()) return;
  // Fixed before anything is opened, because OpenSkin redraws the page and SetUpPage assigns
  // groupCost anew.
  const int price = groupCost;
  if (closedSkins.size() == 1) {
    // With one candidate there is nothing to draw lots for. The slot is copied because OpenSkin's
    // redraw clears closedSkins, and Reveal comes second because that redraw stops a running
    // reveal and builds the model to be shown.
    const int32_t slot = closedSkins.front();
    OpenSkin(slot);
    Reveal(slot);
  } else {
    // The roulette runs on this component; a closed shop cannot run it, so nothing is sold.
    if (!isActiveAndEnabled()) return;
    // Set before the routine starts, since the routine itself clears it when it ends.
    unlocking = true;
    StartRoutine(Rulette());
  }
  g->AddGems(-price);
}

// Moves a highlight over the locked slots at a falling pace. The choice is kept in index, a
// position in closedSkins rather than a slot, so that FinishRoulette can award the last
// highlighted skin even when OnDisable cuts the routine short.
Routine ShopController::Rulette() {
  delay = ROULETTE_FIRST_DELAY;
  index = 0;
  prevColor = Color::White();
  prevImage = nullptr;
  for (;;) {
    const int count = int(closedSkins.size());
    if (count == 0) {
      unlocking = false;
      co_return;
    }
    int r = random().Range(0, count);
    while (count > 1 && r == index) r = random().Range(0, count);
    index = r;
    // The old frame must get its colour back before the new one's is read: if both are the same
    // frame, prevColor would otherwise record the highlight.
    if (prevImage) prevImage->color = prevColor;
    SceneObject* page = CentreObject();
    SceneObject* slot =
        page && closedSkins[size_t(index)] < page->childCount() ? page->GetChild(closedSkins[size_t(index)]) : nullptr;
    Image* frame = ImageOf(slot, ShopController::SLOT_FRAME);
    prevImage = frame;
    if (frame) {
      prevColor = frame->color;
      frame->color = SELECTED_FRAME;
    }
    delay *= ROULETTE_SLOWDOWN;
    co_await Seconds{delay};
    if (delay > ROULETTE_LAST_DELAY) break;
  }
  FinishRoulette();
}

// Shared end of the roulette, reached from Rulette or from OnDisable. The borrowed frame colour
// goes back before OpenSkin repaints the page, and clearing unlocking at the end keeps OnDisable
// from awarding a second skin.
void ShopController::FinishRoulette() {
  if (prevImage) prevImage->color = prevColor;
  prevImage = nullptr;
  if (index >= 0 && size_t(index) < closedSkins.size()) {
    const int32_t slot = closedSkins[size_t(index)];
    OpenSkin(slot);
    // Closing the shop mid-roulette still hands the skin over, but there is no one to show it to.
    if (object()->activeInHierarchy()) Reveal(slot);
  }
  unlocking = false;
}

// Expects the page to have been redrawn by OpenSkin, so that the camera slot holds the new model.
// A missing camera slot is passed on as null.
void ShopController::Reveal(int32_t slot) {
  SceneObject* page = CentreObject();
  if (!reveal || !page || slot < 0 || slot >= page->childCount()) return;
  SceneObject* cameraSlot = mainSkinsCamerasContainer && slot < mainSkinsCamerasContainer->childCount()
                                ? mainSkinsCamerasContainer->GetChild(slot)
                                : nullptr;
  reveal->Play(page->GetChild(slot), cameraSlot);
}

// Mirrors the conditions in UnlockRandom, so the cover lies over the button exactly when those
// would refuse; a change to one belongs in the other too.
bool ShopController::CanUnlockRandom() const {
  GameController* g = GameController::instance;
  return g && !unlocking && !closedSkins.empty() && g->gemsCount >= groupCost;
}

void ShopController::Update() {
  if (!randomUnlockCover) return;
  const bool unavailable = !CanUnlockRandom();
  // Compares first so that the object is switched only on a change, not on each frame.
  if (randomUnlockCover->object()->activeSelf() != unavailable) randomUnlockCover->object()->SetActive(unavailable);
}

void ShopController::OnDisable() {
  // A drag cut off by closing must not continue in the next opening: the first ShopDrag then has
  // to go through OnBeginDrag again.
  driverDragging_ = false;
  // The price is paid when the roulette starts: closing the shop before it stops still hands out
  // the highlighted skin. (While the world tears down the object stays active: nothing to do.)
  if (unlocking && !object()->activeInHierarchy()) FinishRoulette();
}

// Gives the player the skin in a slot of the current page and selects it. A slot without a skin is
// logged and changes nothing.
void ShopController::OpenSkin(int32_t slot) {
  const LevelDatabase* db = Database();
  GameController* g = GameController::instance;
  std::vector<int> page = PageSkinIndices(currentDot);
  if (!db || !g || slot < 0 || size_t(slot) >= page.size()) {
    log().Warning("OpenSkin: no skin in slot " + std::to_string(slot) + " of page " + std::to_string(currentDot));
    return;
  }
  const Skin skin = db->skins[size_t(page[size_t(slot)])];
  // The key has to be written, and currentSkin set, before SetUpPage: it asks the store what is
  // owned and would otherwise draw the slot as locked.
  services().store->SetInt(GameController::SkinKey(skin), 1);
  const int i = TableIndex(*db, skin);
  g->currentSkin = i;
  g->skin = skin;
  services().store->SetInt(Names::CURRENT_SKIN, i);
  SetUpPage(mainSkinsCamerasContainer, skinsContainerCanvas, currentDot);
  g->ReloadSkin();
}

// The skin's place in the table: the first entry of its name and group (0 when there is none).
int ShopController::TableIndex(const LevelDatabase& db, const Skin& skin) {
  for (size_t k = 0; k < db.skins.size(); ++k)
    if (db.skins[k].name == skin.name && db.skins[k].group == skin.group) return int(k);
  return 0;
}

// Despite its name, skinId is a slot position on the current page, not a table index. Ownership is
// not tested here; PressSlot filters out the locked slots first. Pressing the selected skin again
// returns early and spares the redraw and the reload.
void ShopController::SelectSkin(int32_t skinId) {
  const LevelDatabase* db = Database();
  GameController* g = GameController::instance;
  std::vector<int> page = PageSkinIndices(currentDot);
  if (!db || !g || skinId < 0 || size_t(skinId) >= page.size()) return;
  // The controller's skin is always the table entry at currentSkin.
  if (page[size_t(skinId)] == g->currentSkin) return;
  const Skin& skin = db->skins[size_t(page[size_t(skinId)])];
  g->skin = skin;
  const int i = TableIndex(*db, skin);
  g->currentSkin = i;
  services().store->SetInt(Names::CURRENT_SKIN, i);
  SetUpPage(mainSkinsCamerasContainer, skinsContainerCanvas, currentDot);
  g->ReloadSkin();
}

void ShopController::PressSlot(int32_t slot) {
  if (std::find(closedSkins.begin(), closedSkins.end(), slot) != closedSkins.end()) return;
  SelectSkin(slot);
}

void ShopController::AddGems() {
  ButtonSound(1.2f);
  AdService* ads = services().ads.get();
  if (!ads) return;
  const int reward = gameSettings ? gameSettings->adsReward : 0;
  // The result may come frames later, after the shop has closed: it needs only the controller.
  ads->ShowRewardedVideo(ads->settings().rewardedVideoType, [reward](bool earned) {
    if (earned && GameController::instance) GameController::instance->AddGems(reward);
  });
}

// ---- drag paging ---------------------------------------------------------------------------

void ShopController::OnBeginDrag(const PointerEvent& event) {
  const float dx = event.delta.x;
  swaped = false;
  border = true;
  newDrag = true;
  if (dx > 0.0f && currentDot != 0) {
    SetUpPage(sideSkinsCamerasContainer, leftSkinsContainer, currentDot - 1);
    leftNew = true;
    border = false;
  } else if (dx < 0.0f && currentDot != amountOfDots - 1) {
    SetUpPage(sideSkinsCamerasContainer, rightSkinsContainer, currentDot + 1);
    leftNew = false;
    border = false;
  } else {
    borderLeft = dx > 0.0f;
  }
}

void ShopController::OnDrag(const PointerEvent& event) {
  // Paging would replace closedSkins and the frames while the roulette is working with them.
  if (unlocking) return;
  const float dx = event.delta.x;
  const float x = CentreX();
  // The pages get 1.2 times the pointer's movement: 10 becomes 12, before MovePages scales it by
  // time and dragMultiplier.
  const float amount = dx + dx / 5.0f;
  const float predicted = x + amount;
  // Pulling outwards on the first or last page is held at MAX_LEFT from rest, since there is
  // nothing to swap to.
  if (amount > 0.0f && currentDot == 0) {
    if (predicted > MAX_LEFT)
      DragToPositionX(MAX_LEFT);
    else
      DragPositionX(amount);
    return;
  }
  if (amount < 0.0f && currentDot == amountOfDots - 1) {
    if (predicted < -MAX_LEFT)
      DragToPositionX(-MAX_LEFT);
    else
      DragPositionX(amount);
    return;
  }
  // Once the centre is more than half of MAX_LEFT from rest, the neighbour becomes the centre
  // page. This happens at most once per drag, because swaped stays set until the next one begins.
  if (!border && !swaped) {
    if (x < -MAX_LEFT / 2.0f)
      Swap(false);
    else if (x > MAX_LEFT / 2.0f)
      Swap(true);
  }
  DragPositionX(amount);
}

void ShopController::OnEndDrag(const PointerEvent& event) {
  // Cleared before the glide starts, because its first step runs at once and would end on a set
  // flag.
  newDrag = false;
  StartRoutine(ReturPosToStart());
}

void ShopController::DragPositionX(float amount) { MovePages(amount, time().deltaTime); }

// Shifts the visible pages together and changes opacities in proportion to the distance. Drag and
// glide share it, so moving back undoes what moving out did; only the dt passed in differs.
void ShopController::MovePages(float amount, float dt) {
  const float s = dt * amount * dragMultiplier;
  const float m = std::fabs(s);
  const float k = transparencyPerPixel;
  const bool lastPage = currentDot == amountOfDots - 1;
  MoveX(CentreObject(), s);
  if (SceneObject* right = ObjectOf(rightSkinsContainer); right && right->activeSelf()) MoveX(right, s);
  if (SceneObject* left = ObjectOf(leftSkinsContainer); left && left->activeSelf()) MoveX(left, s);

  // The centre page fades as it leaves rest and recovers on the way back; after a swap the new
  // centre page brightens as it comes in.
  float f = m;
  if (lastPage && border) f = -m;
  if (swaped) f = -f;
  // Example for a drag to the previous page (leftNew true, border false): moving right by 10
  // compares true with false, so the centre loses 10 * k, and moving back restores it. After the
  // swap f is negative and the same movement brightens the new centre. With a single page
  // borderLeft supplies the direction instead.
  const bool rises = amountOfDots == 1 ? (s > 0.0f) == borderLeft : (s > 0.0f) == (leftNew == border);
  AddAlpha(skinsContainerCanvas, rises ? f * k : -f * k);

  // A side page fades in as the movement draws it closer and out as it recedes. After a swap the
  // container on the incoming side stands for the page beyond the new centre and is left at the
  // opacity Swap gave it.
  if (!lastPage && (leftNew || !swaped)) AddAlpha(rightSkinsContainer, s > 0.0f ? -m * k : m * k);
  if (currentDot != 0 && !(leftNew && swaped)) AddAlpha(leftSkinsContainer, s > 0.0f ? m * k : -m * k);

  // No page change is under way at an end, so the dots stay as they are.
  if (border) return;
  // The sign flips at the swap because cur and its neighbour trade places there. Dragging from
  // page 2 to 1, dot 2 dims and dot 1 brightens; after the swap cur is 1, its neighbour is 2, and
  // the negated g keeps both dots going the same way.
  const float g = swaped ? -m * k : m * k;
  const int cur = currentDot;
  if (leftNew) {
    const int neighbour = swaped ? cur + 1 : cur - 1;
    AddDotAlpha(cur, s > 0.0f ? -g : g);
    AddDotAlpha(neighbour, s > 0.0f ? g : -g);
  } else {
    const int neighbour = swaped ? cur - 1 : cur + 1;
    AddDotAlpha(cur, s > 0.0f ? g : -g);
    AddDotAlpha(neighbour, s > 0.0f ? -g : g);
  }
}

void ShopController::SetDotAlpha(int dot, float alpha) {
  // dotsList can be shorter than the page count when the dots container is missing, so unknown
  // dots are ignored.
  if (dot < 0 || size_t(dot) >= dotsList.size()) return;
  dotsList[size_t(dot)]->color.a = std::clamp(alpha, 0.0f, 1.0f);
}

void ShopController::AddDotAlpha(int dot, float change) {
  if (dot < 0 || size_t(dot) >= dotsList.size()) return;
  SetDotAlpha(dot, dotsList[size_t(dot)]->color.a + change);
}

// Places the pages absolutely and keeps the sides SIDE_OFFSET away from the centre; opacities are
// not touched.
void ShopController::DragToPositionX(float pos) {
  PlaceX(CentreObject(), pos);
  if (SceneObject* right = ObjectOf(rightSkinsContainer); right && right->activeSelf())
    PlaceX(right, pos + SIDE_OFFSET);
  if (SceneObject* left = ObjectOf(leftSkinsContainer); left && left->activeSelf()) PlaceX(left, pos - SIDE_OFFSET);
}

// Exchanges contents, not roles: the centre container takes over the neighbour's page and
// position, and the old page is redrawn in the container on the opposite side. Nothing appears to
// jump, and buying and selecting can go on using the centre container.
void ShopController::Swap(bool left) {
  SceneObject* centre = CentreObject();
  SceneObject* leftPage = ObjectOf(leftSkinsContainer);
  SceneObject* rightPage = ObjectOf(rightSkinsContainer);
  auto place = [](SceneObject* o, float x) {
    if (o) o->SetLocalPosition({x, 0.0f, 0.0f});
  };
  DisablePage(mainSkinsCamerasContainer, skinsContainerCanvas);
  if (left) {
    DisablePage(sideSkinsCamerasContainer, rightSkinsContainer);
    SetUpPage(sideSkinsCamerasContainer, rightSkinsContainer, currentDot);
    SetUpPage(mainSkinsCamerasContainer, skinsContainerCanvas, currentDot - 1);
    // The order matters: the old centre's opacity is handed on before the centre takes the
    // incoming page's.
    SetAlpha(rightSkinsContainer, AlphaOf(skinsContainerCanvas));
    SetAlpha(skinsContainerCanvas, AlphaOf(leftSkinsContainer));
    // CentreX is read afresh on each line. With the centre at 300 and an offset of 1000, the right
    // page goes to 300, the centre to -700, and the left page, measured from the moved centre, to
    // -1700.
    place(rightPage, CentreX());
    place(centre, CentreX() - SIDE_OFFSET);
    place(leftPage, CentreX() - SIDE_OFFSET);
    // Changed only after both SetUpPage calls, which still count from the old page.
    currentDot = currentDot - 1;
    SetAlpha(leftSkinsContainer, currentDot == 0 ? 0.0f : SIDE_ALPHA);
  } else {
    // The mirror image for the next page: from a centre at -300 with an offset of 1000, the left
    // page goes to -300, the centre to 700 and the right page to 1700.
    DisablePage(sideSkinsCamerasContainer, leftSkinsContainer);
    SetUpPage(sideSkinsCamerasContainer, leftSkinsContainer, currentDot);
    SetUpPage(mainSkinsCamerasContainer, skinsContainerCanvas, currentDot + 1);
    place(leftPage, CentreX());
    place(centre, CentreX() + SIDE_OFFSET);
    place(rightPage, CentreX() + SIDE_OFFSET);
    currentDot = currentDot + 1;
    SetAlpha(leftSkinsContainer, AlphaOf(skinsContainerCanvas));
    SetAlpha(skinsContainerCanvas, AlphaOf(rightSkinsContainer));
    SetAlpha(rightSkinsContainer, currentDot == amountOfDots - 1 ? 0.0f : SIDE_ALPHA);
  }
  swaped = true;
}

Routine ShopController::ReturPosToStart() {
  // Every step of the glide is one physics step long, the first one included (it runs at once,
  // from the drag end), so each step takes the offset to 80 % of what it was.
  float diff = CentreX();
  bool first = true;
  for (;;) {
    // The first pass runs even at offset 0; after that the glide ends at rest or as soon as a new
    // drag begins.
    if (newDrag || (!first && diff == 0.0f)) break;
    first = false;
    // Steps of 80 % alone would approach rest without reaching it, so within half a unit the
    // target is 0 itself. From 100 the targets run 80, 64, 51.2 and so on.
    const float target = (diff >= -0.5f && diff <= 0.5f) ? 0.0f : diff * 0.8f;
    MovePages(target - CentreX(), time().fixedDeltaTime);
    diff = CentreX();
    co_await NextPhysicsStep{};
  }
  // Sets the exact resting opacities in place of the sums built up while moving. This also runs
  // when a new drag has ended the loop.
  SetAlpha(skinsContainerCanvas, 1.0f);
  SetAlpha(leftSkinsContainer, currentDot != 0 ? SIDE_ALPHA : 0.0f);
  SetAlpha(rightSkinsContainer, currentDot == amountOfDots - 1 ? 0.0f : SIDE_ALPHA);
  for (size_t i = 0; i < dotsList.size(); ++i) dotsList[i]->color.a = int(i) == currentDot ? 1.0f : RESTING_DOT_ALPHA;
}

// ---- driver --------------------------------------------------------------------------------

bool ShopController::ShopDrag(const Vec2& deltaPixels) {
  // A closed or disabled shop takes no drag, and the caller learns that from the result.
  if (!isActiveAndEnabled()) return false;
  PointerEvent event;
  event.delta = deltaPixels;
  // The pointer's first move of a drag both begins it and moves it, with the same movement.
  if (!driverDragging_) {
    driverDragging_ = true;
    OnBeginDrag(event);
  }
  OnDrag(event);
  return true;
}

// Ends a drag begun by ShopDrag and reports false when there is none. An empty event will do,
// because OnEndDrag does not read it.
bool ShopController::ShopRelease() {
  if (!driverDragging_) return false;
  driverDragging_ = false;
  OnEndDrag(PointerEvent{});
  return true;
}
