/*
 * Loads animator controllers from JSON and plays them as state machines. The reader checks the
 * whole description and hands out a controller only if nothing was wrong; in it, transitions and
 * conditions refer to states and parameters by index. The component keeps one number per
 * parameter, in the controller's order, plus the playing state and its time, and sync() rebuilds
 * these when the controller changes. Game code sets parameters by name, and systemUpdate()
 * advances the time and takes at most one transition per call.
 */
#include "engine/anim/animator.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"

namespace engine {

using json = nlohmann::json;
using Ctl = AnimatorController;

const char* paramTypeName(Ctl::ParamType t) {
    switch (t) {
        case Ctl::ParamType::Bool:
            return "bool";
        case Ctl::ParamType::Int:
            return "int";
        case Ctl::ParamType::Float:
            return "float";
        case Ctl::ParamType::Trigger:
            return "trigger";
    }
    return "?";
}

namespace {
std::string withArticle(Ctl::ParamType t) {
    return std::string(t == Ctl::ParamType::Int ? "an " : "a ") + paramTypeName(t);
}
}  // namespace

// Returns the index, or -1 for an unknown name. The same index addresses the parameter's value in
// Animator::values_, so the order of parameters must not change once a controller is in use.
int Ctl::findParameter(std::string_view name) const {
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == name) return static_cast<int>(i);
    return -1;
}

// Returns the index that transitions, defaultState and Animator::state_ store, or -1 for an
// unknown name.
int Ctl::findState(std::string_view name) const {
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return static_cast<int>(i);
    return -1;
}

// ---- loading -------------------------------------------------------------------

namespace {

// Reads one controller and goes on after an error where it can, so that one load reports as many
// mistakes as possible. Each error goes through fail(), which also makes read() return null at the
// end.
class ControllerReader {
public:
    explicit ControllerReader(LoadContext& ctx) : ctx_(ctx) {}

    // The order matters: conditions look up parameters by name, and the default and the
    // transitions look up states, so both lists must be filled before those are read. A mistake in
    // a state can therefore bring a second error from a transition that names it.
    std::shared_ptr<const Ctl> read(const json& j) {
        auto c = std::make_shared<Ctl>();
        if (!j.is_object()) {
            fail("", "expected an animator controller object, found " + describeJson(j));
            return nullptr;
        }
        onlyKeys(j, "", {"parameters", "states", "default", "transitions"});
        if (j.contains("parameters")) readParameters(j["parameters"], *c);
        if (!j.contains("states"))
            fail("", "missing \"states\": a controller needs at least one state");
        else
            readStates(j["states"], *c);
        // Without this key the controller keeps its initial defaultState.
        if (j.contains("default")) {
            const json& d = j["default"];
            if (!d.is_string())
                fail("default", "expected a state name, found " + describeJson(d));
            else if (int s = c->findState(d.get<std::string>()); s < 0)
                fail("default", fmt::format("no state named \"{}\"", d.get<std::string>()));
            else
                c->defaultState = s;
        }
        if (j.contains("transitions")) readTransitions(j["transitions"], *c);
        // A partly filled controller never gets out: its indexes and lists may lack the entries
        // that were refused.
        if (failed_) return nullptr;
        return c;
    }

private:
    // An empty `where` means the controller object itself, so the message goes out without a
    // prefix.
    void fail(const std::string& where, const std::string& message) {
        failed_ = true;
        ctx_.error(where.empty() ? message : where + ": " + message);
    }

    // Reports each unknown key and lets the caller read on: the known keys beside it are still
    // checked. j must be an object, which the callers test first.
    void onlyKeys(const json& j, const std::string& where,
                  std::initializer_list<const char*> keys) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool known = false;
            for (const char* k : keys) known = known || it.key() == k;
            if (!known) {
                std::string list;
                for (const char* k : keys) list += (list.empty() ? "" : ", ") + std::string(k);
                fail(where, fmt::format("unknown key \"{}\" (expected {})", it.key(), list));
            }
        }
    }

    bool arrayOf(const json& j, const std::string& where, const char* what) {
        if (j.is_array()) return true;
        fail(where, fmt::format("expected an array of {}, found {}", what, describeJson(j)));
        return false;
    }

    // Reports a missing, non-string or empty name itself; callers only have to skip the entry on
    // nullopt.
    std::optional<std::string> name(const json& j, const std::string& where) {
        if (!j.contains("name")) {
            fail(where, "missing \"name\"");
            return std::nullopt;
        }
        if (!j["name"].is_string() || j["name"].get<std::string>().empty()) {
            fail(where + ".name", "expected a non-empty string, found " + describeJson(j["name"]));
            return std::nullopt;
        }
        return j["name"].get<std::string>();
    }

    void readParameters(const json& arr, Ctl& c) {
        if (!arrayOf(arr, "parameters", "parameter objects")) return;
        for (std::size_t i = 0; i < arr.size(); ++i) {
            const std::string where = fmt::format("parameters[{}]", i);
            const json& p = arr[i];
            if (!p.is_object()) {
                fail(where, "expected {\"name\", \"type\"}, found " + describeJson(p));
                continue;
            }
            onlyKeys(p, where, {"name", "type", "default"});
            auto n = name(p, where);
            if (!n) continue;
            // findParameter() returns the first match, so a second parameter with the same name
            // could never be reached.
            if (c.findParameter(*n) >= 0) {
                fail(where, fmt::format("a second parameter named \"{}\"", *n));
                continue;
            }
            Ctl::Parameter param;
            param.name = *n;
            // A missing type becomes JSON null here, then an empty t, and so ends in the error
            // branch like a wrong one.
            const json type = p.value("type", json());
            const std::string t = type.is_string() ? type.get<std::string>() : "";
            if (t == "bool")
                param.type = Ctl::ParamType::Bool;
            else if (t == "int")
                param.type = Ctl::ParamType::Int;
            else if (t == "float")
                param.type = Ctl::ParamType::Float;
            else if (t == "trigger")
                param.type = Ctl::ParamType::Trigger;
            else {
                fail(where + ".type",
                     "expected \"bool\", \"int\", \"float\" or \"trigger\", found " +
                         (p.contains("type") ? describeJson(type) : std::string("nothing")));
                // The parameter is left out, so a condition that uses it is reported as well, as
                // naming no parameter.
                continue;
            }
            if (p.contains("default")) {
                const json& d = p["default"];
                bool ok = true;
                // Every type is stored as a double: true becomes 1, false 0, and an int or float
                // its own value. Without a default the parameter keeps the initial value of
                // Ctl::Parameter.
                switch (param.type) {
                    case Ctl::ParamType::Bool:
                        ok = d.is_boolean();
                        if (ok) param.defaultValue = d.get<bool>() ? 1 : 0;
                        break;
                    case Ctl::ParamType::Int: {
                        int v = 0;
                        // JSON written as 3.0 is a floating-point number to the parser, so it is
                        // refused for an int parameter even though its value is whole.
                        ok = d.is_number_integer() && jsonToInt(d, v);
                        if (ok) param.defaultValue = static_cast<double>(v);
                        break;
                    }
                    case Ctl::ParamType::Float: {
                        float v = 0;
                        ok = jsonToFloat(d, v);
                        if (ok) param.defaultValue = v;
                        break;
                    }
                    case Ctl::ParamType::Trigger:
                        ok = false;
                        break;
                }
                if (!ok) {
                    if (param.type == Ctl::ParamType::Trigger)
                        fail(where + ".default", "a trigger has no default");
                    else
                        fail(where + ".default",
                             fmt::format("expected {} value, found {}", withArticle(param.type),
                                         describeJson(d)));
                }
            }
            // Added even when its default was wrong, so that conditions on it are still checked
            // and do not bring misleading errors; failed_ already prevents the controller from
            // being used.
            c.parameters.push_back(std::move(param));
        }
    }

    void readStates(const json& arr, Ctl& c) {
        if (!arrayOf(arr, "states", "state objects")) return;
        // Animator reads states[state_] whenever it has a controller, so there must be at least
        // one state to point to.
        if (arr.empty()) fail("states", "a controller needs at least one state");
        for (std::size_t i = 0; i < arr.size(); ++i) {
            const std::string where = fmt::format("states[{}]", i);
            const json& s = arr[i];
            if (!s.is_object()) {
                fail(where, "expected {\"name\", \"length\", ...}, found " + describeJson(s));
                continue;
            }
            onlyKeys(s, where, {"name", "length", "loop", "speed"});
            auto n = name(s, where);
            if (!n) continue;
            // stateRef() tests for "any" before it looks up states, so a state of that name could
            // not be used as the source of a transition.
            if (*n == "any") {
                fail(where + ".name", "\"any\" is reserved for transitions from every state");
                continue;
            }
            if (c.findState(*n) >= 0) {
                fail(where, fmt::format("a second state named \"{}\"", *n));
                continue;
            }
            Ctl::State st;
            st.name = *n;
            if (s.contains("length")) {
                float length = 0;
                // Zero must be refused because Animator::normalizedTime() divides by the length;
                // 0.5 is fine, 0 and -1 are errors.
                if (!jsonToFloat(s["length"], length) || length <= 0)
                    fail(where + ".length", "expected a number of seconds above 0, found " +
                                                describeJson(s["length"]) +
                                                numberRangeNote(s["length"], false));
                else
                    st.length = length;
            }
            if (s.contains("loop")) {
                if (!s["loop"].is_boolean())
                    fail(where + ".loop",
                         "expected true or false, found " + describeJson(s["loop"]));
                else
                    st.loop = s["loop"].get<bool>();
            }
            if (s.contains("speed")) {
                float speed = 0;
                // Zero and negative speeds are accepted: the first holds the state's time still,
                // the second runs it backwards.
                if (!jsonToFloat(s["speed"], speed))
                    fail(where + ".speed", "expected a number, found " + describeJson(s["speed"]) +
                                               numberRangeNote(s["speed"], false));
                else
                    st.speed = speed;
            }
            c.states.push_back(std::move(st));
        }
    }

    // Keeps the transitions in the order of the file. That order is their priority, since
    // systemUpdate() takes the first one that holds.
    void readTransitions(const json& arr, Ctl& c) {
        if (!arrayOf(arr, "transitions", "transition objects")) return;
        for (std::size_t i = 0; i < arr.size(); ++i) {
            const std::string where = fmt::format("transitions[{}]", i);
            const json& t = arr[i];
            if (!t.is_object()) {
                fail(where,
                     "expected {\"from\", \"to\", \"conditions\"}, found " + describeJson(t));
                continue;
            }
            onlyKeys(t, where, {"from", "to", "conditions", "exitTime"});
            Ctl::Transition tr;
            bool ok = true;
            // Resolves "from" or "to" into a state index. It reports its own errors and clears ok,
            // so the rest of the transition is still checked before it is dropped. Only "from" may
            // be "any".
            auto stateRef = [&](const char* key, bool allowAny, int& out) {
                if (!t.contains(key)) {
                    fail(where, fmt::format("missing \"{}\"", key));
                    ok = false;
                    return;
                }
                const json& v = t[key];
                if (!v.is_string()) {
                    fail(where + "." + key, "expected a state name, found " + describeJson(v));
                    ok = false;
                    return;
                }
                const std::string s = v.get<std::string>();
                if (allowAny && s == "any") {
                    out = Ctl::kAnyState;
                    // Returns before the lookup, so the negative-index test below applies only to
                    // real state names.
                    return;
                }
                out = c.findState(s);
                if (out < 0) {
                    fail(where + "." + key, fmt::format("no state named \"{}\"{}", s,
                                                        allowAny ? " (or \"any\")" : ""));
                    ok = false;
                }
            };
            stateRef("from", true, tr.from);
            stateRef("to", false, tr.to);
            if (t.contains("exitTime")) {
                const json& e = t["exitTime"];
                float exitTime = 0;
                // Values above 1 are allowed and count further plays: with a length of 2 s and
                // speed 1, an exitTime of 2.5 is reached after 5 s.
                if (!jsonToFloat(e, exitTime) || exitTime < 0) {
                    fail(where + ".exitTime", "expected a normalized time of 0 or more, found " +
                                                  describeJson(e) + numberRangeNote(e, false));
                    ok = false;
                } else {
                    tr.exitTime = exitTime;
                }
            }
            if (t.contains("conditions")) {
                const json& conds = t["conditions"];
                if (!arrayOf(conds, where + ".conditions", "condition objects"))
                    ok = false;
                else
                    for (std::size_t k = 0; k < conds.size(); ++k) {
                        // A bad condition does not end the loop; the ones after it are checked
                        // too. The transition as a whole is dropped, because without that
                        // condition it would fire more easily than written.
                        auto cond =
                            readCondition(conds[k], fmt::format("{}.conditions[{}]", where, k), c);
                        if (cond)
                            tr.conditions.push_back(*cond);
                        else
                            ok = false;
                    }
            }
            // Tested only while ok, so a transition whose sole condition was refused does not get
            // this message on top. An empty "conditions" array counts as having none.
            if (ok && tr.conditions.empty() && !tr.exitTime) {
                fail(where,
                     "no conditions and no exitTime: it would fire at once; give it one or the "
                     "other");
                ok = false;
            }
            if (ok) c.transitions.push_back(std::move(tr));
        }
    }

    // Turns one condition into a parameter index, a test and a number to compare with, or reports
    // why not and returns nullopt. Which operators are allowed depends on the type of the
    // parameter, so the parameter must be found first.
    std::optional<Ctl::Condition> readCondition(const json& j, const std::string& where,
                                                const Ctl& c) {
        if (!j.is_object() || !j.contains("param") || !j["param"].is_string()) {
            fail(where, "expected {\"param\": NAME, ...}, found " + describeJson(j));
            return std::nullopt;
        }
        onlyKeys(j, where, {"param", "is", "equals", "notEquals", "greater", "less"});
        const std::string pname = j["param"].get<std::string>();
        const int p = c.findParameter(pname);
        if (p < 0) {
            fail(where + ".param", fmt::format("no parameter named \"{}\"", pname));
            return std::nullopt;
        }
        const Ctl::ParamType type = c.parameters[p].type;
        // Collects the operators that are present, so that none and several can both be told from
        // exactly one.
        std::vector<std::string> ops;
        for (const char* k : {"is", "equals", "notEquals", "greater", "less"})
            if (j.contains(k)) ops.push_back(k);
        Ctl::Condition cond;
        cond.param = p;
        // Returns nullopt itself, so `return wrong(...)` reports and leaves in one step.
        auto wrong = [&](const std::string& expected) {
            fail(where,
                 fmt::format("\"{}\" is {} parameter: {}", pname, withArticle(type), expected));
            return std::nullopt;
        };
        if (type == Ctl::ParamType::Trigger) {
            if (!ops.empty()) return wrong("a trigger condition names only the parameter");
            cond.test = Ctl::Test::Trigger;
            return cond;
        }
        // One condition holds one comparison. A range takes two conditions in the same transition,
        // "greater": 1 and "less": 3 for instance, since all of them must hold.
        if (ops.size() != 1) {
            const char* expected =
                type == Ctl::ParamType::Bool ? "expected \"is\": true or false"
                : type == Ctl::ParamType::Int
                    ? "expected one of \"equals\", \"notEquals\", \"greater\", \"less\""
                    : "expected one of \"greater\", \"less\"";
            return wrong(expected);
        }
        const std::string& op = ops[0];
        const json& v = j[op];
        if (type == Ctl::ParamType::Bool) {
            if (op != "is" || !v.is_boolean()) return wrong("expected \"is\": true or false");
            cond.test = v.get<bool>() ? Ctl::Test::IsTrue : Ctl::Test::IsFalse;
            return cond;
        }
        if (op == "is") return wrong("\"is\" is only for bool parameters");
        // Exact equality is fragile for floating-point values, so only the ordering tests are
        // accepted.
        if (type == Ctl::ParamType::Float && (op == "equals" || op == "notEquals"))
            return wrong("compare it with \"greater\" or \"less\"");
        const bool intOnly = type == Ctl::ParamType::Int;
        // An int parameter accepts only integer operands; a float parameter accepts 2 as well as
        // 2.5.
        if (intOnly ? !v.is_number_integer() : !v.is_number())
            return wrong(fmt::format("\"{}\" expects {}, found {}", op,
                                     intOnly ? "an integer" : "a number", describeJson(v)));
        // A double represents each 32-bit int exactly, so Equals and NotEquals are exact for int
        // parameters.
        cond.value = v.get<double>();
        cond.test = op == "equals"      ? Ctl::Test::Equals
                    : op == "notEquals" ? Ctl::Test::NotEquals
                    : op == "greater"   ? Ctl::Test::Greater
                                        : Ctl::Test::Less;
        return cond;
    }

    LoadContext& ctx_;
    bool failed_ = false;
};

}  // namespace

std::shared_ptr<const Ctl> Ctl::load(const json& j, LoadContext& ctx) {
    return ControllerReader(ctx).read(j);
}

// ---- the component -----------------------------------------------------------

namespace {
// currentState() returns a reference, so the answer without a controller needs a string that
// outlives the call.
const std::string kNoState;
}

// A different controller starts over at once with its own defaults. Setting the one already in use
// changes nothing: sync() compares the pointers, and state, time and parameters are kept.
void Animator::setController(std::shared_ptr<const AnimatorController> c) {
    controller_ = std::move(c);
    sync();
}

// Brings the playing state in line with controller_, which the registered "controller" field can
// also set without setController(). Methods that use parameters or states therefore call this
// first. It is const so that getters can do so too. Afterwards values_ has one entry per
// parameter, or none without a controller, so the controller must be checked before indexing.
void Animator::sync() const {
    if (builtFor_ == controller_.get()) return;
    // Remembered before the null check, so that removing a controller also counts as handled.
    builtFor_ = controller_.get();
    values_.clear();
    state_ = 0;
    time_ = 0;
    if (!controller_) return;
    for (auto& p : controller_->parameters) values_.push_back(p.defaultValue);
    state_ = controller_->defaultState;
}

// insert() reports whether the key was new, so a call made each frame logs its problem one time
// per Animator. The callers build different keys for different problems, such as "play:" plus the
// state.
void Animator::warnOnce(const std::string& key, const std::string& message) const {
    if (!warned_.insert(key).second) return;
    world().log().warning(message);
}

// Common entry of the typed setters and getters: returns the index into values_, or -1 after a
// warning when there is no controller, no such parameter or another type. On -1 setters do nothing
// and getters return false or 0. `access` is the caller's name, for the message.
int Animator::param(const std::string& name, ParamType wanted, const char* access) const {
    sync();
    if (!controller_) {
        warnOnce("?" + name,
                 fmt::format("Animator on {} has no controller: parameter \"{}\" ignored",
                             object().path(), name));
        return -1;
    }
    const int i = controller_->findParameter(name);
    if (i < 0) {
        warnOnce(name, fmt::format("Animator on {}: no parameter \"{}\" in its controller",
                                   object().path(), name));
        return -1;
    }
    const ParamType actual = controller_->parameters[i].type;
    if (actual != wanted) {
        // The access is part of the key, so a wrong setBool and a wrong getBool on the same
        // parameter are each reported.
        warnOnce(name + "/" + access,
                 fmt::format("Animator on {}: parameter \"{}\" is of type {}, not {} ({} ignored)",
                             object().path(), name, paramTypeName(actual), paramTypeName(wanted),
                             access));
        return -1;
    }
    return i;
}

// Asks the controller directly instead of going through param(), so testing for an optional
// parameter logs no warning.
bool Animator::hasParameter(const std::string& name) const {
    sync();
    return controller_ && controller_->findParameter(name) >= 0;
}

void Animator::setBool(const std::string& name, bool v) {
    if (int i = param(name, ParamType::Bool, "setBool"); i >= 0) values_[i] = v ? 1 : 0;
}
bool Animator::getBool(const std::string& name) const {
    int i = param(name, ParamType::Bool, "getBool");
    return i >= 0 && values_[i] != 0;
}
void Animator::setFloat(const std::string& name, float v) {
    if (int i = param(name, ParamType::Float, "setFloat"); i >= 0) values_[i] = v;
}
// A float survives the way through the stored double unchanged, so this returns exactly what
// setFloat() was given.
float Animator::getFloat(const std::string& name) const {
    int i = param(name, ParamType::Float, "getFloat");
    return i >= 0 ? static_cast<float>(values_[i]) : 0.0f;
}
void Animator::setInteger(const std::string& name, int v) {
    if (int i = param(name, ParamType::Int, "setInteger"); i >= 0) values_[i] = v;
}
int Animator::getInteger(const std::string& name) const {
    int i = param(name, ParamType::Int, "getInteger");
    return i >= 0 ? static_cast<int>(values_[i]) : 0;
}
// The trigger stays set until a transition that tests it is taken, resetTrigger() is called or the
// controller changes. Setting it again before then has no further effect.
void Animator::setTrigger(const std::string& name) {
    if (int i = param(name, ParamType::Trigger, "setTrigger"); i >= 0) values_[i] = 1;
}
void Animator::resetTrigger(const std::string& name) {
    if (int i = param(name, ParamType::Trigger, "resetTrigger"); i >= 0) values_[i] = 0;
}

// Needs a controller and a valid state index; both callers make sure of that. The time is kept in
// seconds, so normalizedTime 0.5 in a state of 2 s starts at 1 s.
void Animator::enter(int state, float normalizedTime) {
    const bool changed = state != state_;
    state_ = state;
    time_ = static_cast<double>(normalizedTime) * controller_->states[state].length;
    // Restarting the state that already plays is not traced.
    if (changed)
        world().trace().emit("animator", {{"path", object().path()}, {"state", currentState()}});
}

// Jumps to the state at once, without looking at transitions or using up triggers. Naming the
// playing state moves it to the given time. An unknown state leaves everything as it was, with one
// warning per name.
void Animator::play(const std::string& state, float normalizedTime) {
    sync();
    if (!controller_) {
        warnOnce("play:" + state,
                 fmt::format("Animator on {} has no controller: cannot play \"{}\"",
                             object().path(), state));
        return;
    }
    const int s = controller_->findState(state);
    if (s < 0) {
        warnOnce("play:" + state,
                 fmt::format("Animator on {}: no state \"{}\" to play", object().path(), state));
        return;
    }
    enter(s, normalizedTime);
}

const std::string& Animator::currentState() const {
    sync();
    return controller_ ? controller_->states[state_].name : kNoState;
}

// Without a controller this is false whatever the name; currentState() does the sync when there is
// one.
bool Animator::isInState(const std::string& name) const {
    return controller_ && currentState() == name;
}

// Plays since the state was entered, not wrapped to 0..1: a state of 2 s whose time stands at 5 s
// gives 2.5. Exit times above 1 depend on this. A negative speed can take it below 0.
float Animator::normalizedTime() const {
    sync();
    if (!controller_) return 0;
    return static_cast<float>(time_ / controller_->states[state_].length);
}

// Seconds one play takes at the state's own speed: 3 s at speed -1.5 gives 2 s. The Animator's
// speed_ is not counted. At speed 0 the plain length is returned, which avoids a division by zero.
float Animator::currentStateLength() const {
    sync();
    if (!controller_) return 0;
    const auto& s = controller_->states[state_];
    return s.speed == 0 ? s.length : s.length / std::abs(s.speed);
}

// True when the exit time, if there is one, has been reached and all conditions hold. With an exit
// time alone, reaching it is enough. Triggers are only read here: a transition that fails on
// another condition must leave them set for a later frame.
bool Animator::holds(const AnimatorController::Transition& t, float normalized) const {
    if (t.exitTime && normalized < *t.exitTime) return false;
    for (const auto& c : t.conditions) {
        const double v = values_[c.param];
        bool ok = false;
        switch (c.test) {
            case Ctl::Test::IsTrue:
                ok = v != 0;
                break;
            case Ctl::Test::IsFalse:
                ok = v == 0;
                break;
            case Ctl::Test::Equals:
                ok = v == c.value;
                break;
            case Ctl::Test::NotEquals:
                ok = v != c.value;
                break;
            case Ctl::Test::Greater:
                ok = v > c.value;
                break;
            case Ctl::Test::Less:
                ok = v < c.value;
                break;
            case Ctl::Test::Trigger:
                ok = v != 0;
                break;
        }
        if (!ok) return false;
    }
    return true;
}

// Advances the playing state, then takes the first transition in file order that holds. A chain of
// transitions moves on by one state per call, even if the next one would hold already.
void Animator::systemUpdate() {
    sync();
    if (!controller_) return;
    const auto& st = controller_->states[state_];
    // Both speeds multiply the frame time: 0.1 s with speed_ 2 and a state speed of 1.5 adds 0.3
    // s.
    time_ += static_cast<double>(world().time().deltaTime) * speed_ * st.speed;
    // Taken after the advance, so an exit time reached in this frame counts in this frame.
    const float normalized = normalizedTime();
    for (const auto& t : controller_->transitions) {
        if (t.from != state_ && t.from != Ctl::kAnyState) continue;
        // An any-state transition into the playing state would restart it every frame.
        if (t.from == Ctl::kAnyState && t.to == state_) continue;
        if (!holds(t, normalized)) continue;
        // Uses up only the triggers this transition tested. Others that are set remain for the
        // transitions that wait for them.
        for (const auto& c : t.conditions)
            if (c.test == Ctl::Test::Trigger) values_[c.param] = 0;
        // Entering resets the time even when a state transitions to itself.
        const int to = t.to;
        // Only a transition that names this state as its source gets here with to == state_, as
        // any-state ones were skipped above.
        if (to == state_)
            time_ = 0;
        else
            enter(to, 0);
        // Going on would test the remaining transitions with the normalized time of the state just
        // left.
        return;
    }
}

// Makes the controller loadable as an "animator" asset and the component usable from content. The
// quoted names are what content refers to, so renaming one breaks existing content.
void registerAnimTypes() {
    Registry& r = Registry::get();
    r.addAsset<AnimatorController>("animator", &AnimatorController::load);
    r.add<Animator>("Animator")
        .field("controller", &Animator::controller_)
        .field("speed", &Animator::speed_)
        .op("SetTrigger", &Animator::setTriggerOp)
        .op("Play", &Animator::playOp);
}

}  // namespace engine
