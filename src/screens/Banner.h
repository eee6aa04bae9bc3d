#pragma once
// What the three result screens share: their banner fills in and folds away at one speed, one
// physics step at a time, their buttons start every visit hidden and take presses only once fully
// shown, and the two reward screens count their offer down and leave for the next level the same
// way.
#include <functional>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Routine.h"

class CanvasGroup;
class Image;
class Text;

namespace screens {

constexpr float BANNER_SPEED = 5.0f;  // fills per second

// Activates or deactivates the component's object; nothing for an absent one.
void Activate(Component* c, bool active);
// The whole number a label holds; a leading "+" counts as a sign. 0 when it holds none.
int ParseInt(const std::string& text);
// Grows the image's fill to 1.
Routine FillBanner(const Component& owner, Image* image);
// Shrinks the outline's fill to 0, the body's along with it.
Routine FoldBanner(const Component& owner, Image* outline, Image* body);
// Hides a button's group and keeps it from taking presses.
void Conceal(CanvasGroup* button);
// Ends what a result screen's visit still has to do, wherever it is: the screen's routines stop,
// and the tweens on its widgets and on the background layer end without their callbacks.
void StopVisit(Component& screen, CanvasGroup* uiBackground);
// A banner as the hide routine leaves it: both fills empty, the caption hidden.
void ClearBanner(Image* outline, Image* body, Text* caption);
// Takes a reward screen down at once, wherever its visit is, and leaves it as its hide routine
// does: the visit stopped, the banner cleared, the panels and the reward transparent (the reward at
// its own size again), the button concealed, the screen hidden.
void TakeDownRewardScreen(Component& screen, CanvasGroup* uiBackground, Image* outline, Image* body, Text* caption,
                          CanvasGroup* reward, CanvasGroup* panel, CanvasGroup* nextButton);
// A reward screen's button as a visit opens it, whatever the last visit left: concealed, its fill
// full, its caption `text` at full opacity and the watch-ad line shown, with the labels' leftover
// fades cancelled so none of them writes over this.
void ResetButton(Component& screen, CanvasGroup* button, Image* fill, Text* caption, Text* adText,
                 const std::string& text);
// Fades a button's group in over `seconds`. Only once it is fully shown does it take presses, so a
// tap lands on the button the player sees; then `shown` runs.
void FadeInButton(Component& screen, CanvasGroup* button, float seconds, std::function<void()> shown = {});
// The reward offer on a reward screen's next button: taken is cleared, then the fill runs down
// over `seconds`, one physics step at a time, until it is empty or the reward is taken (taken
// turns true, emptying it); then the caption fades over to nextKey's text and the watch-ad line
// fades out. nextKey is a literal, kept until the caption changes, so the countdown allocates
// nothing.
Routine CountDownToNext(Component& screen, Image* fill, Text* caption, Text* adText, float seconds, bool& taken,
                        const char* nextKey);
// Fades the next button and the background layer out; once the button has faded it is reset, the
// screen hidden and the next level set up.
void LeaveForNextLevel(Component& screen, CanvasGroup* nextButton, Image* nextButtonFill, Text* nextButtonAdText,
                       CanvasGroup* uiBackground);

}  // namespace screens
