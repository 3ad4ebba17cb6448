// Script conditions on the state of the world's objects: where an object is
// and how it is turned, how far apart two are, the state and parameters of an
// animator, whether an operation ran, and the value of any registered field.
//
//   position REF X Y Z [within D]        world position, D metres (0.05)
//   rotation REF X Y Z [within DEGREES]  world rotation as content writes
//                                        Euler angles; the angle between the
//                                        two rotations (1 degree)
//   near REF REF D                       the two world positions at most D apart
//   animator REF STATE                   the animator's current state
//   animator-param REF NAME VALUE        a parameter's value (true/false or a number)
//   called Type.Op                       the operation ran by name (a button,
//                                        timeline, message, scheduled call or
//                                        script) since the last check of it;
//                                        the check consumes those runs
//   field REF Type.field VALUE           a registered field of REF's component
//                                        of that type, as content writes it
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <limits>

#include "engine/anim/animator.h"
#include "engine/content/content_library.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/headless/builtin_commands.h"
#include "engine/headless/hints.h"
#include "engine/headless/runner.h"
#include "engine/headless/script.h"

namespace engine::headless {

namespace {

// The slack used when a script leaves out `within`. The same constants decide whether the
// condition's description mentions a tolerance at all.
constexpr double kDefaultMetres = 0.05;
constexpr double kDefaultDegrees = 1;
constexpr double kValueTolerance = 1e-4;

// Rounded to three decimals for messages; the comparisons use the unrounded values.
std::string vec(const glm::vec3& v) {
    return fmt::format("({:.3f}, {:.3f}, {:.3f})", v.x, v.y, v.z);
}

// Reads the optional `within D` at the end of a condition, or gives `fallback` when the word is
// not there. Zero is accepted and asks for an exact match.
double tolerance(ArgReader& r, double fallback, std::string_view what) {
    if (!r.acceptWord("within")) return fallback;
    // Taken before the number is read, because afterwards peek() would be at the token behind it.
    // With no token left the error points at the end of the line.
    const int column = r.peek() ? r.peek()->column : r.endColumn();
    double d = r.number(what);
    if (d < 0) r.failAt(column, fmt::format("expected {} that is not negative", what));
    return d;
}

// The axis is added to the label, so an error says which of the three numbers is wrong, as in "the
// world position: y". The values are narrowed to float, the type of the vectors they are compared
// with.
glm::vec3 threeNumbers(ArgReader& r, std::string_view what) {
    glm::vec3 v;
    v.x = static_cast<float>(r.number(fmt::format("{}: x", what)));
    v.y = static_cast<float>(r.number(fmt::format("{}: y", what)));
    v.z = static_cast<float>(r.number(fmt::format("{}: z", what)));
    return v;
}

// "Type.name" read as a word, split at its dot.
std::pair<std::string, std::string> dotted(ArgReader& r, std::string_view what, int& column) {
    // Handed back to the caller, which uses it to place later errors on the type name, or on the
    // part after the dot.
    column = r.peek() ? r.peek()->column : r.endColumn();
    std::string w = r.word(what);
    const std::size_t dot = w.find('.');
    // Both halves must have text: "Button", ".interactable" and "Button." are all refused. The
    // split is at the first dot, so any further dot stays in the second half.
    if (dot == std::string::npos || dot == 0 || dot + 1 == w.size())
        r.failAt(column, fmt::format("expected {}, found '{}'", what, w));
    return {w.substr(0, dot), w.substr(dot + 1)};
}

// Numbers match within a small tolerance, arrays element by element.
bool sameValue(const nlohmann::json& want, const nlohmann::json& got) {
    // The difference is taken as doubles, so an integer and a decimal can match: 3 equals 3.0.
    if (want.is_number() && got.is_number())
        return std::fabs(want.get<double>() - got.get<double>()) <= kValueTolerance;
    // Order and length both count. The recursion carries the number tolerance into nested arrays.
    if (want.is_array() && got.is_array()) {
        if (want.size() != got.size()) return false;
        for (std::size_t i = 0; i < want.size(); ++i)
            if (!sameValue(want[i], got[i])) return false;
        return true;
    }
    // Strings, booleans, null, objects and values of different kinds have to be exactly equal;
    // numbers inside an object get no tolerance.
    return want == got;
}

// A value as a script writes it: a quoted string, or a bare word read as JSON
// (3, -0.5, true, null, [1,2,3]) and otherwise as a name (an enum value).
nlohmann::json scriptValue(ArgReader& r, std::string_view what) {
    const ScriptToken* tok = r.peek();
    // Quotes force a string: "3" in quotes is text, while a bare 3 is a number.
    if (tok && tok->isQuoted()) return r.text(what);
    const int column = tok ? tok->column : 0;
    std::string w = r.word(what);
    // Nesting is bounded as in content files: a value nested thousands deep
    // would overflow the stack when it is compared or printed.
    bool tooDeep = false;
    // The flag is needed besides the return value: returning false only makes the parser drop the
    // value, which would look the same as text that is not JSON. A depth of exactly kMaxJsonDepth
    // is still accepted.
    const auto bounded = [&tooDeep](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        if (depth > kMaxJsonDepth) tooDeep = true;
        return !tooDeep;
    };
    // With exceptions off, text that does not parse comes back as a discarded value instead of
    // throwing.
    nlohmann::json j = nlohmann::json::parse(w, bounded, false);
    // Has to be tested before is_discarded(), or a value nested too deep could go on to be taken
    // for a name.
    if (tooDeep)
        r.failAt(column, fmt::format("expected {}, found a value nested more than {} levels deep",
                                     what, kMaxJsonDepth));
    if (!j.is_discarded()) return j;
    // JSON that no number type can hold ([1e309, 1]) is said as such: taken
    // for a name it would be reported as a string.
    try {
        // Parses the same word again with exceptions on, just to learn why the first attempt
        // failed. The out_of_range handler must stand before the general one, which would
        // otherwise catch it too. Any other parse error means the word is a name, and control goes
        // on to the last return.
        [[maybe_unused]] const nlohmann::json thrown = nlohmann::json::parse(w, bounded);
    } catch (const nlohmann::json::out_of_range& e) {
        // The library names the number: "number overflow parsing '1e309'".
        const std::string said = e.what();
        // The number is what stands between the first and the last quote mark. If the message
        // holds fewer than two, `open < close` is false and the whole word is shown instead.
        const std::size_t open = said.find('\''), close = said.rfind('\'');
        const std::string number =
            open < close ? said.substr(open + 1, close - open - 1) : std::string(w);
        r.failAt(column, fmt::format("expected {}, found the number {} (out of range for a number)",
                                     what, number));
    } catch (const nlohmann::json::exception&) {
    }
    // The name becomes a JSON string, so a bare Idle gives the same value as "Idle" in quotes.
    return w;
}

// Why a script's value can never equal a field of this kind (the kind as the
// registry words it, "an array of " nesting the kind of each element), or
// empty when it can. Without this `Button.interactable 1` would fail whatever
// the button shows and its `not` would always hold, and a value the field
// cannot hold (2147483648 for an integer) would fail only when it ran.
std::string kindMismatch(const nlohmann::json& want, const std::string& kind) {
    // The tests below go from exact wordings to prefixes, and the order matters: arrays of a fixed
    // count must be picked out before the general array case, which shares their prefix.
    const auto starts = [&kind](std::string_view p) { return kind.starts_with(p); };
    const auto found = [&want](const std::string& expected, const std::string& note = "") {
        return fmt::format("expected {}, found {}{}", expected, describeJson(want), note);
    };
    if (kind == "true or false") return want.is_boolean() ? "" : found(kind);
    if (kind == "an integer") {
        // A number written with a decimal point is not an integer in JSON, so 3.0 is refused here
        // even though its value is whole.
        if (!want.is_number_integer() && !want.is_number_unsigned()) return found(kind);
        int unused = 0;
        // Called for its result, whether the value fits an int; the converted number is not used.
        // A value that does not fit gets a message with the allowed range instead of the plain
        // kind.
        if (jsonToInt(want, unused)) return {};
        return found(fmt::format("an integer from {} to {}", std::numeric_limits<int>::min(),
                                 std::numeric_limits<int>::max()));
    }
    if (kind == "a number") {
        // Integers pass as numbers too; what remains to check is whether the value fits a float,
        // and numberRangeNote adds to the message when it does not.
        if (!want.is_number()) return found(kind);
        float unused = 0;
        return jsonToFloat(want, unused) ? "" : found(kind, numberRangeNote(want, false));
    }
    if (kind == "a string") return want.is_string() ? "" : found("a string (in quotes)");
    // Null is allowed so that a script can check that a reference is empty.
    if (starts("a reference"))
        return want.is_string() || want.is_null() ? "" : found(kind + " (its path, or null)");
    // The value reads back as the name, so an index never matches.
    if (kind.ends_with(" name or index"))
        return want.is_string() ? "" : found(kind.substr(0, kind.size() - 9));
    // A fixed number of numbers: a vector, a colour, Euler angles.
    std::size_t numbers = 0;
    // A digit right after this prefix means a fixed count: "an array of 3 numbers" sets `numbers`
    // to 3, as stoul stops at the space. Without a digit, the rest of the text is the kind of each
    // element.
    static constexpr std::string_view kArrayOf = "an array of ";
    if (starts("Euler angles"))
        numbers = 3;
    else if (starts(kArrayOf) && kind.size() > kArrayOf.size() &&
             std::isdigit(static_cast<unsigned char>(kind[kArrayOf.size()])))
        numbers = std::stoul(kind.substr(kArrayOf.size()));
    if (numbers > 0) {
        // The count must be exact: two or four values for a vector of three are refused, as
        // sameValue could not match arrays of different lengths.
        if (!want.is_array() || want.size() != numbers) return found(kind);
        for (std::size_t i = 0; i < numbers; ++i) {
            float unused = 0;
            if (!jsonToFloat(want[i], unused))
                return fmt::format("expected {}, found {} at [{}]{}", kind, describeJson(want[i]),
                                   i, numberRangeNote(want[i], false));
        }
        return {};
    }
    if (starts(kArrayOf)) {
        // An empty array passes, since the loop below then has no element to refuse.
        if (!want.is_array()) return found(kind);
        // Calls are objects a script does not spell out here.
        if (starts("an array of calls")) return {};
        // Takes one "an array of " off the front, so nested arrays are checked one level per call.
        const std::string element = kind.substr(kArrayOf.size());
        // Each level appends its own index after the inner message, so the innermost comes first:
        // a wrong value at want[2][0] in nested arrays reads "at [0] at [2]".
        for (std::size_t i = 0; i < want.size(); ++i)
            if (std::string why = kindMismatch(want[i], element); !why.empty())
                return fmt::format("{} at [{}]", why, i);
        return {};
    }
    // A kind worded in none of the ways above is not refused when read; sameValue then decides
    // when the condition runs.
    return {};
}

// The value a `field` check compares with, refused when read if it is of
// another kind than the field's.
nlohmann::json fieldValue(ArgReader& r, const FieldInfo& field, const std::string& typeName) {
    // Remembered before the value is read, so that both errors below point at the value itself and
    // not at what follows it.
    const int column = r.peek() ? r.peek()->column : r.endColumn();
    // The label carries the field's kind, so a missing value is reported with what was expected,
    // such as "a value (an integer)".
    nlohmann::json want = scriptValue(r, fmt::format("a value ({})", field.typeName));
    const std::string why = kindMismatch(want, field.typeName);
    if (!why.empty()) r.failAt(column, fmt::format("{}.{}: {}", typeName, field.name, why));
    // An enumeration's value by a name it has: a misspelt one would never match.
    static constexpr std::string_view kEnumSuffix = " name or index";
    const std::string& kind = field.typeName;
    if (kind.ends_with(kEnumSuffix) && want.is_string()) {
        // Cuts the article and the suffix off the kind to get the name to look up. For "a Mode
        // name or index", 20 characters less 14 for the suffix and 2 for the article leaves the 4
        // of "Mode".
        const std::size_t article = kind.starts_with("an ") ? 3 : 2;
        const std::string enumName =
            kind.substr(article, kind.size() - kEnumSuffix.size() - article);
        // When the registry has no enumeration of that name there is no list to compare with, and
        // the value is accepted as it is.
        if (const EnumInfo* e = Registry::get().enumNamed(enumName)) {
            const std::string name = want.get<std::string>();
            if (std::find(e->values.begin(), e->values.end(), name) == e->values.end()) {
                std::string all;
                for (const std::string& v : e->values) all += (all.empty() ? "" : ", ") + v;
                // Gives a close match if didYouMean has one, and then the full list of values.
                r.failAt(column,
                         fmt::format("{}.{}: {} has no value \"{}\"{} (its values: {})", typeName,
                                     field.name, enumName, name, didYouMean(name, e->values), all));
            }
        }
    }
    return want;
}

// Strings are shown in quotes and everything else as compact JSON, so the text "3" and the number
// 3 look different in a message.
std::string valueText(const nlohmann::json& j) {
    return j.is_string() ? quoteText(j.get<std::string>()) : j.dump();
}

// The common start of the conditions on one object. The reference is resolved anew at each check
// and no pointer is kept, so an object may appear, vanish or be replaced between checks. `check`
// runs only when an object was found.
ConditionResult withObject(RunContext& run, const ScriptRef& ref,
                           const std::function<ConditionResult(Object&)>& check) {
    RefResolution res = run.tryResolve(ref);
    if (!res.object) return ConditionResult::brokenBecause(res.whyNot);
    return check(*res.object);
}

// Returns an animator that has a controller, so callers can use controller() without a check, or
// null with the reason in `whyNot`. The string must be empty on entry, because its being empty is
// what decides the result.
const Animator* animatorOf(const Object& o, std::string& whyNot) {
    const Animator* a = o.getComponent<Animator>();
    if (!a)
        whyNot = o.path() + " has no Animator";
    else if (!a->controller())
        whyNot = "the Animator on " + o.path() + " has no controller";
    return whyNot.empty() ? a : nullptr;
}

// An animator parameter's value as a script writes it.
struct ParamValue {
    double number = 0;  // true is 1
    // Kept apart from the number because true and 1 have the same `number` but must not match the
    // same parameters.
    bool isBool = false;
    std::string text;  // as written
};

// The two words are tried before number(), which expects a number. A 1 is read as a number, not as
// true, and so is refused later for a Bool or Trigger parameter.
ParamValue paramValue(ArgReader& r) {
    if (r.acceptWord("true")) return {.number = 1, .isBool = true, .text = "true"};
    if (r.acceptWord("false")) return {.number = 0, .isBool = true, .text = "false"};
    const double n = r.number("a value: true, false or a number");
    return {.number = n, .isBool = false, .text = formatNumber(n)};
}

// A value of the other kind than the parameter's never matches, and its
// `not` would hold whatever the animator does.
std::string paramMismatch(const std::string& name, const Object& o, bool isBool,
                          const ParamValue& want) {
    return fmt::format("{} of the animator of {} is {}, so {} never matches", quoteText(name),
                       o.path(), isBool ? "true or false" : "a number", want.text);
}

const char* boolText(double v) {
    return v != 0 ? "true" : "false";
}

}  // namespace

// Each reader checks what it can while the script is being read, such as types, fields, operations
// and negative distances. What depends on an object in the world has to wait for the condition to
// run, where a missing object, component, state or parameter is a broken result and not a plain
// false.
void registerWorldConditions(ScriptCommands& t) {
    t.addCondition({"position", "position REF X Y Z [within METRES]", [](ArgReader& r) {
                        ScriptRef ref = r.ref();
                        const glm::vec3 want = threeNumbers(r, "the world position");
                        const double within = tolerance(r, kDefaultMetres, "a distance in metres");
                        std::string d = fmt::format("position {} {} {} {}", ref.describe(),
                                                    formatNumber(want.x), formatNumber(want.y),
                                                    formatNumber(want.z));
                        // The tolerance is left out of the description when it equals the default,
                        // even if the script spelled it out.
                        if (within != kDefaultMetres) d += " within " + formatNumber(within);
                        // The captures are copies: this lambda outlives the reader that made it.
                        // The inner one may capture by reference, as withObject calls it before
                        // returning.
                        return makeCondition(d, [ref, want, within](RunContext& run) {
                            return withObject(run, ref, [&](Object& o) {
                                const glm::vec3 at = o.transform().position();
                                // The straight-line distance, not a limit per axis: 0.04 m off in
                                // both x and z is about 0.057 m away and fails the default of
                                // 0.05.
                                const double off = glm::length(at - want);
                                return ConditionResult::of(off <= within,
                                                           fmt::format("{} is at {}, {:.3f} m away",
                                                                       o.path(), vec(at), off));
                            });
                        });
                    }});
    t.addCondition(
        {"rotation", "rotation REF X Y Z [within DEGREES]", [](ArgReader& r) {
             ScriptRef ref = r.ref();
             const glm::vec3 euler = threeNumbers(r, "the Euler angles in degrees");
             const double within = tolerance(r, kDefaultDegrees, "an angle in degrees");
             std::string d =
                 fmt::format("rotation {} {} {} {}", ref.describe(), formatNumber(euler.x),
                             formatNumber(euler.y), formatNumber(euler.z));
             if (within != kDefaultDegrees) d += " within " + formatNumber(within);
             // Converted once when the script is read. Comparing rotations instead of the three
             // angles lets different angles for the same turn match, such as 0 and 360 degrees.
             const glm::quat want = quatFromEuler(euler);
             return makeCondition(d, [ref, want, within](RunContext& run) {
                 return withObject(run, ref, [&](Object& o) {
                     const glm::quat got = o.transform().rotation();
                     // A quaternion and its negative are the same rotation, so the sign of the dot
                     // product is dropped. Rounding can push it slightly above 1, where acos gives
                     // NaN and the comparison below would be false for two equal rotations; min
                     // prevents that.
                     const double cosHalf =
                         std::min(1.0, std::fabs(static_cast<double>(glm::dot(want, got))));
                     // The dot product of two unit quaternions is the cosine of half the angle
                     // between them, hence the factor 2: 0.7071 gives 45 degrees from acos, so the
                     // rotations are 90 degrees apart.
                     const double off = glm::degrees(2 * std::acos(cosHalf));
                     return ConditionResult::of(
                         off <= within, fmt::format("{} is turned {}, {:.2f} degrees away",
                                                    o.path(), vec(eulerFromQuat(got)), off));
                 });
             });
         }});
    t.addCondition(
        {"near", "near REF REF METRES", [](ArgReader& r) {
             ScriptRef a = r.ref();
             ScriptRef b = r.ref();
             const int column = r.peek() ? r.peek()->column : r.endColumn();
             const double most = r.number("a distance in metres");
             // Zero is allowed and asks for both objects to be at the same position.
             if (most < 0) r.failAt(column, "expected a distance in metres that is not negative");
             return makeCondition(
                 fmt::format("near {} {} {}", a.describe(), b.describe(), formatNumber(most)),
                 [a, b, most](RunContext& run) {
                     // Both references are looked up at each check. If neither finds an object,
                     // the reason given is the one for the first.
                     RefResolution ra = run.tryResolve(a), rb = run.tryResolve(b);
                     if (!ra.object) return ConditionResult::brokenBecause(ra.whyNot);
                     if (!rb.object) return ConditionResult::brokenBecause(rb.whyNot);
                     const double apart = glm::length(ra.object->transform().position() -
                                                      rb.object->transform().position());
                     return ConditionResult::of(
                         apart <= most, fmt::format("{} and {} are {:.3f} m apart",
                                                    ra.object->path(), rb.object->path(), apart));
                 });
         }});
    t.addCondition({"animator", "animator REF \"STATE\"", [](ArgReader& r) {
                        ScriptRef ref = r.ref();
                        const std::string state = r.key("an animator state name");
                        return makeCondition(
                            fmt::format("animator {} {}", ref.describe(), wordOrQuoted(state)),
                            [ref, state](RunContext& run) {
                                return withObject(run, ref, [&](Object& o) {
                                    std::string why;
                                    const Animator* a = animatorOf(o, why);
                                    if (!a) return ConditionResult::brokenBecause(why);
                                    const auto& states = a->controller()->states;
                                    // A negative index means that the controller has no such
                                    // state. Without this test a misspelt name would just compare
                                    // unequal, and a `not` on it would hold whatever the animator
                                    // does.
                                    if (a->controller()->findState(state) < 0) {
                                        std::vector<std::string> names;
                                        // Gathered for didYouMean, which suggests a close name in
                                        // the message.
                                        for (const auto& s : states) names.push_back(s.name);
                                        return ConditionResult::brokenBecause(fmt::format(
                                            "the controller of {} has no state {}{}", o.path(),
                                            quoteText(state), didYouMean(state, names)));
                                    }
                                    return ConditionResult::of(
                                        a->currentState() == state,
                                        fmt::format("the animator of {} is in {}", o.path(),
                                                    quoteText(a->currentState())));
                                });
                            });
                    }});
    t.addCondition({"animator-param", "animator-param REF NAME VALUE", [](ArgReader& r) {
                        ScriptRef ref = r.ref();
                        const std::string name = r.key("an animator parameter name");
                        const ParamValue want = paramValue(r);
                        return makeCondition(
                            fmt::format("animator-param {} {} {}", ref.describe(),
                                        wordOrQuoted(name), want.text),
                            [ref, name, want](RunContext& run) {
                                return withObject(run, ref, [&](Object& o) {
                                    std::string why;
                                    const Animator* a = animatorOf(o, why);
                                    if (!a) return ConditionResult::brokenBecause(why);
                                    const auto& params = a->controller()->parameters;
                                    // Kept as a signed int because a negative result means not
                                    // found; the cast to size_t further down is valid only after
                                    // that case has returned.
                                    const int i = a->controller()->findParameter(name);
                                    if (i < 0) {
                                        std::vector<std::string> names;
                                        for (const auto& p : params) names.push_back(p.name);
                                        return ConditionResult::brokenBecause(fmt::format(
                                            "the controller of {} has no parameter {}{}", o.path(),
                                            quoteText(name), didYouMean(name, names)));
                                    }
                                    using P = AnimatorController::ParamType;
                                    const P type = params[static_cast<std::size_t>(i)].type;
                                    // Triggers are written as true or false in a script, just like
                                    // Bool parameters.
                                    const bool isBool = type == P::Bool || type == P::Trigger;
                                    // Cannot be refused when the script is read, because the
                                    // controller, and with it the parameter's type, is known only
                                    // once the object is resolved.
                                    if (isBool != want.isBool)
                                        return ConditionResult::brokenBecause(
                                            paramMismatch(name, o, isBool, want));
                                    double got = 0;
                                    // Each type has its own getter; the result goes into one
                                    // double, with true as 1, so that a single comparison serves
                                    // them all.
                                    switch (type) {
                                        case P::Bool:
                                        case P::Trigger:
                                            got = a->getBool(name) ? 1 : 0;
                                            break;
                                        case P::Int:
                                            got = a->getInteger(name);
                                            break;
                                        case P::Float:
                                            got = a->getFloat(name);
                                            break;
                                    }
                                    // The tolerance matters for Float parameters: 0.1 held as a
                                    // float differs slightly from the double the script gave. The
                                    // message turns the number back into true or false where the
                                    // parameter is one of those.
                                    return ConditionResult::of(
                                        std::fabs(got - want.number) <= kValueTolerance,
                                        fmt::format("{} of the animator of {} is {}",
                                                    quoteText(name), o.path(),
                                                    isBool ? boolText(got) : formatNumber(got)));
                                });
                            });
                    }});
    t.addCondition({"called", "called Type.operation", [](ArgReader& r) {
                        int column = 0;
                        auto [typeName, opName] = dotted(r, "Type.operation", column);
                        // The result is used without a null check, here and in the conditions
                        // below, so findType must not return for a type it does not know.
                        const TypeInfo* type = r.findType(typeName, column);
                        if (!type->findOp(opName)) {
                            std::vector<std::string> names;
                            for (const auto& o : type->ops) names.push_back(o.name);
                            // The column of the part after the dot: for "Button.Clik" starting at
                            // column 10, 10 + 6 + 1 puts the error at column 17.
                            r.failAt(column + static_cast<int>(typeName.size()) + 1,
                                     fmt::format("{} has no operation \"{}\"{}", typeName, opName,
                                                 didYouMean(opName, names)));
                        }
                        const std::string call = typeName + "." + opName;
                        return makeCondition("called " + call, [call](RunContext& run) {
                            // Taking the count also uses it up, so two checks of the same
                            // operation in a row can differ: the second holds only if the
                            // operation ran in between. Evaluating this condition an extra time
                            // therefore changes what later ones see.
                            const int64_t n = run.takeCalls(call);
                            return ConditionResult::of(
                                n > 0,
                                n > 0 ? fmt::format("{} ran {} time{} since the last check", call,
                                                    n, n == 1 ? "" : "s")
                                      : fmt::format("{} did not run since the last check", call));
                        });
                    }});
    // A component switched on or off by itself (a canvas enabled by a hand-back,
    // a script that stops itself), whatever its object's activity.
    t.addCondition(
        {"enabled", "enabled REF Type", [](ArgReader& r) {
             ScriptRef ref = r.ref();
             const int column = r.peek() ? r.peek()->column : r.endColumn();
             const std::string typeName = r.word("a component type");
             const TypeInfo* type = r.findType(typeName, column);
             return makeCondition(
                 fmt::format("enabled {} {}", ref.describe(), type->name),
                 [ref, type](RunContext& run) {
                     return withObject(run, ref, [&](Object& o) {
                         const Component* c = o.getComponent(*type);
                         if (!c)
                             return ConditionResult::brokenBecause(
                                 fmt::format("{} has no {}", o.path(), type->name));
                         // The component's own flag alone decides. An inactive object is mentioned
                         // in the message but does not change the result, so a component can count
                         // as enabled while its object is off.
                         return ConditionResult::of(
                             c->enabled(),
                             fmt::format("the {} of {} is {}{}", type->name, o.path(),
                                         c->enabled() ? "enabled" : "disabled",
                                         o.activeInHierarchy() ? "" : " (its object is inactive)"));
                     });
                 });
         }});
    t.addCondition({"field", "field REF Type.field VALUE", [](ArgReader& r) {
                        ScriptRef ref = r.ref();
                        int column = 0;
                        auto [typeName, fieldName] = dotted(r, "Type.field", column);
                        const TypeInfo* type = r.findType(typeName, column);
                        const FieldInfo* field = type->findField(fieldName);
                        if (!field) {
                            std::vector<std::string> names;
                            for (const auto& f : type->fields) names.push_back(f.name);
                            r.failAt(column + static_cast<int>(typeName.size()) + 1,
                                     fmt::format("{} has no field \"{}\"{}", typeName, fieldName,
                                                 didYouMean(fieldName, names)));
                        }
                        // `value` is what reads the field from a component. It must be known to be
                        // set before the condition below calls it, and checking it here puts the
                        // error at the field's name in the script.
                        if (!field->value)
                            r.failAt(column + static_cast<int>(typeName.size()) + 1,
                                     fmt::format("{}.{} holds {}, which a script cannot compare",
                                                 typeName, fieldName, field->typeName));
                        // The value is checked against the field's kind before the condition is
                        // made, so one that could not match is refused while the script is read.
                        const nlohmann::json want = fieldValue(r, *field, typeName);
                        return makeCondition(
                            fmt::format("field {} {}.{} {}", ref.describe(), typeName, fieldName,
                                        valueText(want)),
                            [ref, type, field, want](RunContext& run) {
                                return withObject(run, ref, [&](Object& o) {
                                    const Component* c = o.getComponent(*type);
                                    if (!c)
                                        return ConditionResult::brokenBecause(
                                            fmt::format("{} has no {}", o.path(), type->name));
                                    // Read from the component at each check, in the JSON form that
                                    // `want` was checked against, so sameValue can compare the two
                                    // directly.
                                    const nlohmann::json got = field->value(*c);
                                    return ConditionResult::of(
                                        sameValue(want, got),
                                        fmt::format("{}.{} of {} is {}", type->name, field->name,
                                                    o.path(), valueText(got)));
                                });
                            });
                    }});
}

}  // namespace engine::headless
