// The built-in script commands and conditions that need nothing beyond the
// engine core: time, set-up, input and the world-level checks.
#include <fmt/format.h>

#include <cctype>
#include <cmath>

#include "engine/content/build.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/headless/builtin_commands.h"
#include "engine/headless/hints.h"
#include "engine/headless/runner.h"
#include "engine/headless/script.h"
#include "engine/save/pref_store.h"
#include "engine/ui/bindings.h"
#include "engine/ui/ui.h"

namespace engine::headless {

// Gives a word as a script would write it, for step and condition descriptions. Cash stays bare,
// while High Score is quoted for its space. An empty word is quoted too, since it would otherwise
// vanish from the line. A '#' matters at the front alone, so a#b stays bare.
std::string wordOrQuoted(std::string_view s) {
    bool bare = !s.empty() && s.front() != '#' && s.front() != '"';
    for (char c : s)
        if (c == ' ' || c == '\t' || c == '"' || c == '\\') bare = false;
    return bare ? std::string(s) : quoteText(s);
}

namespace {

// The limit of an `until` step that has no `within` part.
constexpr double kDefaultUntilSeconds = 60;
// An absolute tolerance for the timescale and volume conditions: a wanted 0.5 accepts 0.49995 but
// not 0.4998.
constexpr double kFloatTolerance = 1e-4;
// About 11 days of frames: far beyond any test, well inside the frame counter.
constexpr double kMaxSeconds = 1e6;

// Set-up commands are ordinary steps that say so.
class SetupStep final : public ScriptStep {
public:
    // `loads` is true for the `load` command and false for the steps that change saved values.
    SetupStep(std::string d, bool loads, std::function<void(RunContext&)> f)
        : describe_(std::move(d)), loads_(loads), run_(std::move(f)) {}
    std::string describe() const override { return describe_; }
    void run(RunContext& r) const override { run_(r); }
    bool isSetup() const override { return true; }
    bool loadsScene() const override { return loads_; }

private:
    std::string describe_;
    bool loads_;
    // Runs long after parsing has ended, so the functions given here hold their own copies of the
    // arguments.
    std::function<void(RunContext&)> run_;
};

// Reads a length of time from 0 to kMaxSeconds. The column is noted before number() moves past the
// token, so that a range error points at the number itself; with no token left, it is the end of
// the line. Callers use the result unchecked and count on failAt() not returning.
double seconds(ArgReader& r) {
    const int column = r.peek() ? r.peek()->column : r.endColumn();
    double s = r.number("a number of seconds");
    if (s < 0) r.failAt(column, "expected a number of seconds that is not negative");
    if (s > kMaxSeconds)
        r.failAt(column, fmt::format("expected at most {} seconds", formatNumber(kMaxSeconds)));
    return s;
}

// The reader is given the limits of int32_t, so the cast cannot lose anything.
int32_t int32Arg(ArgReader& r, std::string_view what) {
    return static_cast<int32_t>(r.integer(what, INT32_MIN, INT32_MAX));
}

// A stick axis: a person cannot push a stick further than all the way.
double stickValue(ArgReader& r, std::string_view what) {
    // Noted before the number is consumed, as in seconds(), so that the error points at the value
    // and not past it.
    const int column = r.peek() ? r.peek()->column : r.endColumn();
    const std::string expected = fmt::format("{} from -1 to 1", what);
    double v = r.number(expected);
    // Out of range is an error and not a clamp, so a typing slip such as 15 for 1.5 or 0.15 shows
    // up when the script is parsed.
    if (v < -1 || v > 1)
        r.failAt(column, fmt::format("expected {}, found {}", expected, formatNumber(v)));
    return v;
}

// "inactive", or why an object that is on itself is still off.
std::string activity(const Object& o) {
    // The reasons are tried from the nearest outwards: the object's own switch, then its
    // ancestors, then its scene. The text goes into the "found" part of an active or inactive
    // condition.
    if (o.activeInHierarchy()) return "active";
    if (!o.activeSelf()) return "inactive";
    // Climbs from the direct parent, so the closest ancestor that is off is named. That may be a
    // grandparent, although the message says parent; its path tells which.
    for (const Object* p = o.parent(); p; p = p->parent())
        if (!p->activeSelf())
            return fmt::format("inactive (switched on, but its parent {} is off)", p->path());
    // Reached when the object and all its ancestors are switched on, which leaves the scene as the
    // reason.
    return "inactive (its scene is not live)";
}

// Holds while the active scene has the given name. It is a class of its own because it overrides
// waitsForSceneStart(), which `until` asks about once the condition holds.
class SceneCondition final : public ScriptCondition {
public:
    explicit SceneCondition(std::string name) : name_(std::move(name)) {}
    std::string describe() const override { return "scene " + quoteText(name_); }
    ConditionResult check(RunContext& run) const override {
        Scene* s = run.world().activeScene();
        // With no active scene, an empty name is compared and reported, so the check needs no
        // separate failure.
        std::string found = s ? s->name : std::string();
        return ConditionResult::of(found == name_, quoteText(found));
    }
    // Makes `until scene ...` call finishSceneStart() before the step ends. `expect scene ...`
    // does not ask, so it checks the name and nothing more.
    bool waitsForSceneStart() const override { return true; }

private:
    std::string name_;
};

// Serves both `active` and `inactive`. The reference is parsed once but resolved at every check,
// so `until active ...` can wait for an object that does not exist yet.
std::unique_ptr<ScriptCondition> activeCondition(ArgReader& r, bool wantActive) {
    ScriptRef ref = r.ref();
    std::string d = std::string(wantActive ? "active " : "inactive ") + ref.describe();
    return makeCondition(d, [ref, wantActive](RunContext& run) {
        RefResolution res = run.tryResolve(ref);
        // A reference that finds nothing is broken, not false. Otherwise `inactive` would pass for
        // a misspelt name.
        if (!res.object) return ConditionResult::brokenBecause(res.whyNot);
        // Compares the state in the hierarchy, not the object's own switch: an object that is on
        // under a parent that is off satisfies `inactive`, and the text explains why.
        return ConditionResult::of(res.object->activeInHierarchy() == wantActive,
                                   res.object->path() + " is " + activity(*res.object));
    });
}

// Builds a condition on a number that `read` fetches anew at each check. The tolerance is needed
// because the engine's value is a float and the script's a double: 0.1 as a float is about
// 0.1000000015, which would not equal 0.1. A NaN does not hold, since its comparison is false.
std::unique_ptr<ScriptCondition> nearCondition(ArgReader& r, std::string name,
                                               std::function<float(RunContext&)> read) {
    double want = r.number("a number");
    return makeCondition(name + " " + formatNumber(want), [want, read](RunContext& run) {
        float v = read(run);
        return ConditionResult::of(std::fabs(static_cast<double>(v) - want) <= kFloatTolerance,
                                   fmt::format("{}", v));
    });
}

}  // namespace

// ---- time --------------------------------------------------------------------------

void registerTimeCommands(ScriptCommands& t) {
    // The time is turned into frames when the step runs, because the frame rate belongs to the run
    // and not to the script. The seconds are also stated beside the action as the step's length.
    t.addCommand({"wait", "wait SECONDS", [](ArgReader& r) {
                      double s = seconds(r);
                      return makeStep("wait " + formatNumber(s),
                                      [s](RunContext& run) { run.frames(run.framesFor(s)); },
                                      {.seconds = s});
                  }});
    t.addCommand({"frames", "frames N", [](ArgReader& r) {
                      // Zero is allowed and runs no frame. The upper limit is about 19 days of
                      // game time at 60 frames a second.
                      int64_t n = r.integer("a number of frames", 0, 100'000'000);
                      return makeStep("frames " + std::to_string(n),
                                      [n](RunContext& run) { run.frames(n); }, {.frames = n});
                  }});
    t.addCommand(
        {"until", "until CONDITION [within SECONDS]", [](ArgReader& r) {
             // Shared, so that the function that holds the condition can be copied.
             std::shared_ptr<ScriptCondition> cond = r.condition();
             // Set after the condition has been read, so that a mistake in the `within` part is
             // reported with the usage of `until`.
             r.setUsage("until CONDITION [within SECONDS]");
             std::optional<double> within;
             if (r.acceptWord("within")) within = seconds(r);
             std::string d = "until " + cond->describe();
             if (within) d += " within " + formatNumber(*within);
             // The default stays out of the step's description, which shows what the script said,
             // but the failure message below does name it.
             double limit = within.value_or(kDefaultUntilSeconds);
             return makeStep(
                 d,
                 [cond, limit](RunContext& run) {
                     // Checked once before the first frame: a condition
                     // that already holds costs no time.
                     ConditionResult res = cond->check(run);
                     const int64_t frames = run.framesFor(limit);
                     // A broken result counts as not yet true, so the loop goes on while, say, an
                     // object is missing. With 120 frames, the condition is checked up to 121
                     // times: once before the first frame and once after each.
                     for (int64_t i = 0; i < frames && !(res.holds && !res.broken); ++i) {
                         run.frame();
                         res = cond->check(run);
                     }
                     if (res.holds && !res.broken) {
                         // Done before the step is reported as held, so that the next step does
                         // not act on a scene whose start is still under way.
                         if (cond->waitsForSceneStart()) run.finishSceneStart();
                         return run.held(cond->describe(), res.found);
                     }
                     // Reports what the last check found, which for a broken condition is the
                     // reason it could not be checked.
                     run.fail(fmt::format("{} within {} s", cond->describe(), formatNumber(limit)),
                              fmt::format("{} (after {} s, {} frames)", res.found,
                                          formatNumber(limit), frames));
                 },
                 {.seconds = limit});
         }});
}

// ---- set-up ------------------------------------------------------------------------

void registerSetupCommands(ScriptCommands& t) {
    t.addCommand({"set-pref", "set-pref KEY INT", [](ArgReader& r) -> std::unique_ptr<ScriptStep> {
                      std::string key = r.prefKey();
                      int32_t v = int32Arg(r, "an integer value");
                      // The save is reached through the world when the step runs; parsing the
                      // script changes nothing in it.
                      return std::make_unique<SetupStep>(
                          "set-pref " + wordOrQuoted(key) + " " + std::to_string(v), false,
                          [key, v](RunContext& run) { run.world().prefs().setInt(key, v); });
                  }});
    // Sets a value only where the save has none: a script that can run on
    // its own or after others (a day played level by level) states what it
    // assumes without overwriting what came before.
    t.addCommand(
        {"default-pref", "default-pref KEY INT", [](ArgReader& r) -> std::unique_ptr<ScriptStep> {
             std::string key = r.prefKey();
             int32_t v = int32Arg(r, "an integer value");
             return std::make_unique<SetupStep>(
                 "default-pref " + wordOrQuoted(key) + " " + std::to_string(v), false,
                 [key, v](RunContext& run) {
                     // Tests for the key and not for its value, so a stored 0 counts as present
                     // and is kept.
                     if (!run.world().prefs().hasKey(key)) run.world().prefs().setInt(key, v);
                 });
         }});
    t.addCommand(
        {"delete-pref", "delete-pref KEY", [](ArgReader& r) -> std::unique_ptr<ScriptStep> {
             std::string key = r.prefKey();
             // Removes the key instead of storing 0, which `pref KEY absent` and `default-pref`
             // tell apart.
             return std::make_unique<SetupStep>(
                 "delete-pref " + wordOrQuoted(key), false,
                 [key](RunContext& run) { run.world().prefs().deleteKey(key); });
         }});
    t.addCommand({"load", "load \"SCENE\"", [](ArgReader& r) -> std::unique_ptr<ScriptStep> {
                      std::string scene = r.sceneName();
                      // The `true` marks the step as one that loads a scene, which loadsScene()
                      // reports.
                      return std::make_unique<SetupStep>(
                          "load " + quoteText(scene), true,
                          [scene](RunContext& run) { run.loadScene(scene); });
                  }});
}

// ---- input -------------------------------------------------------------------------

void registerInputCommands(ScriptCommands& t) {
    t.addCommand(
        {"call", "call Type.operation [ARG]", [](ArgReader& r) {
             // Kept before word() moves on, because the errors below point at this token. peek()
             // gives null at the end of the line, so word() must fail there before the token is
             // used.
             const ScriptToken* tok = r.peek();
             std::string name = r.word("Type.operation");
             std::size_t dot = name.find('.');
             // Splits at the first dot, and both halves must be non-empty: Door.Open gives Door
             // and Open, while ".Open" and "Door." are refused.
             if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
                 r.failAt(tok->column, fmt::format("expected Type.operation, found '{}'", name));
             std::string typeName = name.substr(0, dot), opName = name.substr(dot + 1);
             // Used without a null check, so findType() has to report an unknown type itself.
             const TypeInfo* type = r.findType(typeName, tok->column);
             const OpInfo* op = type->findOp(opName);
             // An unknown operation is an error at parse time, before any frame runs. The column
             // is that of the operation's name: for Door.Opne at column 6 the dot is at 4, so the
             // error points at 6 + 4 + 1 = 11. The message lists the signatures, while the plain
             // names go to didYouMean(), since the script's word holds no argument.
             if (!op) {
                 std::string ops;
                 std::vector<std::string> names;
                 for (auto& o : type->ops) {
                     ops += (ops.empty() ? "" : ", ") + o.signature();
                     names.push_back(o.name);
                 }
                 r.failAt(
                     tok->column + static_cast<int>(dot) + 1,
                     fmt::format("{} has no operation \"{}\"{} (its operations: {})", typeName,
                                 opName, didYouMean(opName, names), ops.empty() ? "none" : ops));
             }
             const std::string sig = typeName + "." + op->signature();
             // From here on, errors show the usage of this very operation instead of the general
             // form.
             r.setUsage("call " + sig);
             std::string what = fmt::format("{} for {}", valueKindName(op->arg), sig);
             // The argument: a plain value now, or a reference resolved when the call runs.
             Value plain;
             std::optional<ScriptRef> refArg;
             // Set for component arguments alone. When it is null, a reference is passed on as the
             // object itself.
             const TypeInfo* argType = nullptr;
             std::string argText;
             // Reads the argument by the kind the operation declares, so a wrong kind fails while
             // parsing. Each case with an argument also fills argText, which becomes part of the
             // step's description.
             switch (op->arg) {
                 case ValueKind::None:
                     // Extra words are refused, so that a script does not seem to pass something
                     // the operation ignores.
                     if (!r.atEnd()) r.fail(fmt::format("{} takes no argument", sig));
                     break;
                 case ValueKind::Int: {
                     int32_t v = int32Arg(r, what);
                     plain = Value(static_cast<int>(v));
                     argText = std::to_string(v);
                     break;
                 }
                 case ValueKind::Float: {
                     double v = r.number(what);
                     // The operation gets a float, while the description keeps the number with the
                     // precision it was read in.
                     plain = Value(static_cast<float>(v));
                     argText = formatNumber(v);
                     break;
                 }
                 case ValueKind::Bool: {
                     bool v = r.boolean(what);
                     plain = Value(v);
                     argText = v ? "true" : "false";
                     break;
                 }
                 case ValueKind::String: {
                     std::string v = r.text(what);
                     // Has to come before the move below, which leaves v without a dependable
                     // value.
                     argText = quoteText(v);
                     plain = Value(std::move(v));
                     break;
                 }
                 case ValueKind::Object:
                 case ValueKind::Component:
                     // Tested before ref() so that a missing argument is reported with the kind
                     // and the operation's signature.
                     if (r.atEnd()) r.expected(what);
                     // Looked up while parsing, so an operation whose component type is not
                     // registered fails here and not in the middle of a run.
                     if (op->arg == ValueKind::Component) {
                         argType = Registry::get().find(op->argComponent);
                         if (!argType)
                             r.fail(
                                 fmt::format("{} takes a component type scripts cannot name", sig));
                     }
                     refArg = r.ref();
                     argText = refArg->describe();
                     break;
             }
             std::string d = "call " + name + (argText.empty() ? "" : " " + argText);
             // The type, operation and argument type are captured as pointers, so what they point
             // at must outlive the step. The plain value and the reference are copies.
             return makeStep(d, [type, op, plain, refArg, argType, sig](RunContext& run) {
                 // Looked up at each run, since the component may come with a scene loaded after
                 // parsing. The script names a type, not an object, so with several such
                 // components the first one found is called.
                 Component* c = run.world().findFirstOfType(*type);
                 if (!c)
                     run.fail(fmt::format("a live {} component to call {} on", type->name, sig),
                              "none in the loaded scenes");
                 // A copy, because the captured value is constant and must stay the same if the
                 // step runs again.
                 Value arg = plain;
                 if (refArg) {
                     // resolve() is used where the conditions use tryResolve(): its result is
                     // taken as a valid object, so a reference that finds nothing has to end the
                     // step inside it.
                     Object& o = run.resolve(*refArg);
                     if (argType) {
                         // The script refers to an object, but the operation wants a component on
                         // it, so a missing one is reported with the object's path. What is passed
                         // is a handle, not a pointer.
                         Component* target = o.getComponent(*argType);
                         if (!target)
                             run.fail(fmt::format("a {} on {} to pass to {}", argType->name,
                                                  refArg->describe(), sig),
                                      fmt::format("{} has none", o.path()));
                         arg = Value(ComponentArg{target->handle()});
                     } else {
                         arg = Value(ObjectArg{o.handle()});
                     }
                 }
                 run.world().callOperation(*c, *op, arg, "script");
             });
         }});
    t.addCommand({"type", "type \"CHARS\"", [](ArgReader& r) {
                      std::string chars = r.text("the characters to type, in quotes");
                      // Queues the characters and runs no frame itself, so a script needs a later
                      // step that runs frames, such as `wait` or `frames`.
                      return makeStep("type " + quoteText(chars), [chars](RunContext& run) {
                          run.world().input().queueTyped(chars);
                      });
                  }});
    t.addCommand({"hold", "hold BUTTON", [](ArgReader& r) {
                      std::string b = r.button();
                      // Runs no frame, so holding for a time takes three steps: `hold Fire`, `wait
                      // 1`, `release Fire`.
                      return makeStep("hold " + wordOrQuoted(b),
                                      [b](RunContext& run) { run.world().input().hold(b); });
                  }});
    t.addCommand({"release", "release BUTTON", [](ArgReader& r) {
                      std::string b = r.button();
                      // Reached through the world's input as `hold` is, and by the same button
                      // name, so the two steps pair up by that name.
                      return makeStep("release " + wordOrQuoted(b),
                                      [b](RunContext& run) { run.world().input().release(b); });
                  }});
    t.addCommand(
        {"stick", "stick X Y SECONDS", [](ArgReader& r) {
             double x = stickValue(r, "the stick's x");
             double y = stickValue(r, "the stick's y");
             double s = seconds(r);
             std::string d =
                 fmt::format("stick {} {} {}", formatNumber(x), formatNumber(y), formatNumber(s));
             return makeStep(
                 d,
                 [x, y, s](RunContext& run) {
                     // The stick is set before the first frame and centred after the last, so that
                     // the following step does not inherit it.
                     run.world().input().setStick({static_cast<float>(x), static_cast<float>(y)});
                     run.frames(run.framesFor(s));
                     run.world().input().setStick({0, 0});
                 },
                 {.seconds = s});
         }});
    // Keys of the build's controls, as a person at the window presses them:
    // alone, pressed and let go at once; with SECONDS, held together that
    // long (the direction keys walk or drive, a virtual button stays held).
    t.addCommand(
        {"key", "key KEY... [SECONDS]", [](ArgReader& r) {
             // The first word is read as a key whatever it looks like, so a digit key can be named
             // there.
             std::vector<std::string> keys{r.controlKey()};
             // Tells SECONDS from a further key by the first character of a bare token. `key 1 2`
             // is the key 1 for 2 seconds; a quoted "2" is not taken as a time. The cast to
             // unsigned char is needed because isdigit() is undefined for negative values.
             auto isNumber = [](const ScriptToken* t) {
                 return t && t->isBare() && !t->raw.empty() &&
                        (std::isdigit(static_cast<unsigned char>(t->raw[0])) || t->raw[0] == '-' ||
                         t->raw[0] == '.');
             };
             while (!r.atEnd() && !isNumber(r.peek())) keys.push_back(r.controlKey());
             std::optional<double> s;
             if (!r.atEnd()) s = seconds(r);
             std::string d = "key";
             for (const std::string& k : keys) d += " " + wordOrQuoted(k);
             if (s) d += " " + formatNumber(*s);
             return makeStep(
                 d,
                 [keys, s](RunContext& run) {
                     World& world = run.world();
                     const Build* build = world.build();
                     // Stands in for a world without a build. It is static, so that it outlives
                     // the control state made from it.
                     static const Controls none;
                     ControlState state(build ? build->controls : none);
                     for (const std::string& k : keys) {
                         // A key can press a button, hold a virtual one or steer the stick. One of
                         // these is enough; the step fails if none applies, so that a script
                         // cannot pass on a key that does nothing. The names gathered in the loop
                         // are for that message.
                         Button* pressed = state.keyDown(world, k);
                         bool holds = false;
                         std::string buttons;
                         for (const ControlBinding* b : state.controls().forKey(k)) {
                             holds = holds || !b->hold.empty();
                             for (const std::string& p : b->press)
                                 buttons += (buttons.empty() ? "" : ", ") + p;
                         }
                         // Asks about this key alone, so that a direction key still counts when
                         // another key held with it cancels its direction.
                         const bool steers = state.controls().stickFromKeys({k}) != glm::vec2(0);
                         if (!pressed && !holds && !steers)
                             run.fail(fmt::format("a button bound to {} that a person could "
                                                  "press now",
                                                  k),
                                      buttons.empty() ? std::string("the key is bound to nothing")
                                                      : "none of " + buttons + " is");
                     }
                     // The direction of all the keys together, read after every one of them is
                     // down.
                     const glm::vec2 stick = state.keyStick();
                     if (s) {
                         // A stick that these keys do not move is left alone, so the step does not
                         // overwrite one set elsewhere. The reset below has the same test for the
                         // same reason.
                         if (stick != glm::vec2(0)) world.input().setStick(stick);
                         run.frames(run.framesFor(*s));
                         if (stick != glm::vec2(0)) world.input().setStick({0, 0});
                     }
                     // Lets go after the frames have run. Without SECONDS no frame comes between,
                     // so the keys go down and up within the one step.
                     state.releaseAll(world);
                 },
                 {.seconds = s.value_or(0)});
         }});
}

// ---- checks ------------------------------------------------------------------------

void registerCheckCommands(ScriptCommands& t) {
    // Checks once and runs no frame, unlike `until`. A broken condition fails even if it says it
    // holds. fail() must not return, or the step would be reported as held as well.
    t.addCommand({"expect", "expect CONDITION", [](ArgReader& r) {
                      std::shared_ptr<ScriptCondition> cond = r.condition();
                      return makeStep("expect " + cond->describe(), [cond](RunContext& run) {
                          ConditionResult res = cond->check(run);
                          if (!res.holds || res.broken) run.fail(cond->describe(), res.found);
                          run.held(cond->describe(), res.found);
                      });
                  }});

    t.addCondition({"active", "active REF", [](ArgReader& r) { return activeCondition(r, true); }});
    t.addCondition(
        {"inactive", "inactive REF", [](ArgReader& r) { return activeCondition(r, false); }});
    // The words `absent` and `gained` are tried before the integer, because reading a number first
    // would reject them.
    t.addCondition(
        {"pref", "pref KEY INT | pref KEY absent | pref KEY gained INT", [](ArgReader& r) {
             std::string key = r.prefKey();
             if (r.acceptWord("absent"))
                 return makeCondition(
                     "pref " + wordOrQuoted(key) + " absent", [key](RunContext& run) {
                         auto& p = run.world().prefs();
                         return ConditionResult::of(
                             !p.hasKey(key),
                             p.hasKey(key) ? std::to_string(p.getInt(key)) : "absent");
                     });
             if (r.acceptWord("gained")) {
                 // The change since the script's set-up ended (a missing key counts as 0).
                 int32_t gain = int32Arg(r, "the integer gained");
                 return makeCondition(
                     "pref " + wordOrQuoted(key) + " gained " + std::to_string(gain),
                     [key, gain](RunContext& run) {
                         // Held in 64 bits so that the difference cannot overflow: going from
                         // -2,000,000,000 to 2,000,000,000 is a gain of 4,000,000,000. With a
                         // baseline of 300 and 450 now, `gained 150` holds. A loss is written as a
                         // negative gain.
                         const int64_t now = run.world().prefs().getInt(key);
                         const int64_t delta = now - run.prefBaseline(key);
                         return ConditionResult::of(delta == gain,
                                                    fmt::format("gained {} (now {})", delta, now));
                     });
             }
             int32_t want = int32Arg(r, "an integer value, absent, or gained INT");
             return makeCondition("pref " + wordOrQuoted(key) + " " + std::to_string(want),
                                  [key, want](RunContext& run) {
                                      auto& p = run.world().prefs();
                                      // A missing key is not the same as 0 here: `pref Cash 0`
                                      // fails with "absent" if nothing was stored, although
                                      // `gained` would count the key as 0.
                                      if (!p.hasKey(key))
                                          return ConditionResult::of(false, "absent");
                                      int32_t v = p.getInt(key);
                                      return ConditionResult::of(v == want, std::to_string(v));
                                  });
         }});
    t.addCondition({"scene", "scene \"NAME\"", [](ArgReader& r) {
                        std::string name = r.sceneName();
                        return std::make_unique<SceneCondition>(name);
                    }});
    t.addCondition({"timescale", "timescale NUMBER", [](ArgReader& r) {
                        // The value is read from the world at each check, so `until timescale 0`
                        // can wait for it to change.
                        return nearCondition(r, "timescale", [](RunContext& run) {
                            return run.world().timeScale();
                        });
                    }});
    t.addCondition({"volume", "volume NUMBER", [](ArgReader& r) {
                        return nearCondition(r, "volume", [](RunContext& run) {
                            return run.world().masterVolume();
                        });
                    }});
    t.addCondition({"log", "log \"TEXT\"", [](ArgReader& r) {
                        std::string text = r.text("the logged message in quotes");
                        return makeCondition("log " + quoteText(text), [text](RunContext& run) {
                            // A message has to equal the text in full; part of it is not enough.
                            // When none does, the failure tells how many were logged and offers a
                            // similar one if there is any.
                            const auto& lines = run.logMessages();
                            for (const auto& l : lines)
                                if (l == text) return ConditionResult::of(true, "logged");
                            std::string near = didYouMean(text, lines);
                            // Cuts the first two characters and the last one off the suggestion,
                            // so that its words can follow "; " inside the parentheses opened
                            // below: of 20 characters, the 17 from index 2 to 18 remain. This
                            // depends on the form didYouMean() returns.
                            if (!near.empty()) near = "; " + near.substr(2, near.size() - 3);
                            return ConditionResult::of(
                                false, fmt::format("not logged ({} line{} logged{})", lines.size(),
                                                   lines.size() == 1 ? "" : "s", near));
                        });
                    }});
    t.addCondition({"url", "url \"ADDRESS\"", [](ArgReader& r) {
                        std::string url = r.text("an address in quotes");
                        return makeCondition("url " + quoteText(url), [url](RunContext& run) {
                            // An address must match exactly. The ones passed over on the way are
                            // gathered for the failure message, which tells "no address opened"
                            // from "opened only" others.
                            const auto& opened = run.world().platform().openedUrls;
                            std::string list;
                            for (const auto& u : opened) {
                                if (u == url) return ConditionResult::of(true, "opened");
                                list += (list.empty() ? "" : ", ") + quoteText(u);
                            }
                            return ConditionResult::of(false, opened.empty()
                                                                  ? "no address opened"
                                                                  : "opened only " + list);
                        });
                    }});
}

}  // namespace engine::headless
