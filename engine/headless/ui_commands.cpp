// Script commands and conditions about what the screen shows: pressing
// buttons, reading texts, and the timelines that are playing.
#include <fmt/format.h>

#include "engine/core/world.h"
#include "engine/headless/builtin_commands.h"
#include "engine/headless/output_guard.h"
#include "engine/headless/runner.h"
#include "engine/headless/script.h"
#include "engine/timeline/timeline.h"
#include "engine/ui/ui.h"

namespace engine::headless {

namespace {

// Builds both the plain and the negative condition; `want` is the state that makes it hold. A
// missing object or a missing Button gives a broken result for either one, so `not-interactable`
// does not hold just because its reference finds nothing.
std::unique_ptr<ScriptCondition> interactableCondition(ArgReader& r, bool want) {
    ScriptRef ref = r.ref();
    std::string d = std::string(want ? "interactable " : "not-interactable ") + ref.describe();
    return makeCondition(d, [ref, want](RunContext& run) {
        RefResolution res = run.tryResolve(ref);
        if (!res.object) return ConditionResult::brokenBecause(res.whyNot);
        const Button* b = res.object->getComponent<Button>();
        if (!b)
            return ConditionResult::brokenBecause(
                fmt::format("{} has no Button", res.object->path()));
        // The text gives the state the button is in, not the one asked for, so the same wording
        // serves both conditions.
        return ConditionResult::of(b->interactable() == want,
                                   res.object->path() + " is " +
                                       (b->interactable() ? "interactable" : "not interactable"));
    });
}

}  // namespace

// Each entry pairs a name and a usage line with a reader. The reader takes the arguments once, in
// the order the script writes them, and returns a step or condition that holds copies of them,
// since its lambda runs later, when the ArgReader is no longer at hand.
void registerUiCommands(ScriptCommands& t) {
    t.addCommand({"press", "press REF", [](ArgReader& r) {
                      ScriptRef ref = r.ref();
                      return makeStep("press " + ref.describe(), [ref](RunContext& run) {
                          Object& o = run.resolve(ref);
                          const std::string expected =
                              "a Button a person could press on " + ref.describe();
                          Button* b = o.getComponent<Button>();
                          // The lines after this use `b` unchecked, so they rely on run.fail not
                          // returning.
                          if (!b) run.fail(expected, fmt::format("{} has no Button", o.path()));
                          // An empty reason means the button can be clicked. Asking before click()
                          // makes the step fail with that reason instead of pressing something a
                          // person could not.
                          if (std::string why = b->whyNotClickable(); !why.empty())
                              run.fail(expected, why);
                          b->click();
                      });
                  }});

    // A picture of the screen, for a run that draws; a headless run has no
    // screen and says so once. The file is relative to the current folder.
    t.addCommand({"screenshot", "screenshot \"FILE\"", [](ArgReader& r) {
                      std::string file = r.text("a PNG file name in quotes");
                      return makeStep("screenshot " + quoteText(file), [file](RunContext& run) {
                          // Without a view the step returns normally, so a script with screenshot
                          // lines still runs headless.
                          if (!run.view()) {
                              run.noteOnce(
                                  "note: screenshot lines are skipped: this run draws nothing (use "
                                  "--render)");
                              return;
                          }
                          try {
                              // The output check comes before the picture is written, and inside
                              // the try, so a runtime_error from it is reported the same way as
                              // one from the drawing. A run without an outputs object skips the
                              // check.
                              if (run.outputs()) run.outputs()->require("screenshot", file);
                              run.view()->screenshot(run.world(), file);
                          } catch (const std::runtime_error& e) {
                              // Reported as a script error, unlike a button that cannot be
                              // pressed, which is a failed expectation.
                              run.scriptError(e.what());
                          }
                      });
                  }});

    t.addCondition({"text", "text REF \"TEXT\"", [](ArgReader& r) {
                        ScriptRef ref = r.ref();
                        std::string want = r.text("the expected text in quotes");
                        return makeCondition(
                            "text " + ref.describe() + " " + quoteText(want),
                            [ref, want](RunContext& run) {
                                RefResolution res = run.tryResolve(ref);
                                if (!res.object) return ConditionResult::brokenBecause(res.whyNot);
                                const Text* text = res.object->getComponent<Text>();
                                if (!text)
                                    return ConditionResult::brokenBecause(
                                        fmt::format("{} has no Text", res.object->path()));
                                // The whole text must be equal, including case and spaces: "Score
                                // 1" does not match "Score 10".
                                return ConditionResult::of(
                                    text->text() == want,
                                    res.object->path() + " shows " + quoteText(text->text()));
                            });
                    }});
    t.addCondition({"interactable", "interactable REF",
                    [](ArgReader& r) { return interactableCondition(r, true); }});
    t.addCondition({"not-interactable", "not-interactable REF",
                    [](ArgReader& r) { return interactableCondition(r, false); }});
    t.addCondition(
        {"timeline", "timeline \"ASSET\"", [](ArgReader& r) {
             std::string asset = r.text("a timeline asset name in quotes");
             return makeCondition("timeline " + quoteText(asset), [asset](RunContext& run) {
                 std::string playing;
                 for (const TimelinePlayer* p : run.world().findObjectsOfType<TimelinePlayer>()) {
                     // The asset test has to come before the name is read below, as a player may
                     // have none.
                     if (!p->isActiveAndEnabled() || !p->isPlaying() || !p->asset()) continue;
                     // The first matching player decides, so with two players on the same asset
                     // the message names whichever is found first.
                     if (p->asset()->name == asset)
                         return ConditionResult::of(
                             true, fmt::format("playing on {}", p->object().path()));
                     // Collects the other timelines for the failure message: with two of them
                     // playing it lists both after "playing only", separated by a comma.
                     playing += (playing.empty() ? "" : ", ") + quoteText(p->asset()->name);
                 }
                 return ConditionResult::of(
                     false, playing.empty() ? "no timeline playing" : "playing only " + playing);
             });
         }});
}

}  // namespace engine::headless
