#pragma once
// Animator state machines: named states with a length, parameters that
// game code sets, and transitions chosen from those parameters each frame.
// No poses are computed; what matters to the game is which state is playing
// and how far into it.
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/component.h"

namespace engine {

class LoadContext;

void registerAnimTypes();

struct AnimatorController {
    enum class ParamType { Bool, Int, Float, Trigger };
    struct Parameter {
        std::string name;
        ParamType type = ParamType::Bool;
        double defaultValue = 0;  // bools and triggers 0/1, ints exact
    };
    struct State {
        std::string name;
        float length = 1;  // seconds at speed 1
        bool loop = false;
        float speed = 1;
    };
    enum class Test { IsTrue, IsFalse, Equals, NotEquals, Greater, Less, Trigger };
    struct Condition {
        int param = 0;
        Test test = Test::Trigger;
        double value = 0;
    };
    struct Transition {
        int from = kAnyState;
        int to = 0;
        std::vector<Condition> conditions;
        std::optional<float> exitTime;  // normalized time the source state must reach
    };
    static constexpr int kAnyState = -1;

    std::vector<Parameter> parameters;
    std::vector<State> states;
    std::vector<Transition> transitions;
    int defaultState = 0;

    int findParameter(std::string_view name) const;
    int findState(std::string_view name) const;

    // Null (with every problem reported through ctx) when the JSON is not a
    // usable controller: a half-read state machine would misbehave quietly.
    static std::shared_ptr<const AnimatorController> load(const nlohmann::json& j,
                                                          LoadContext& ctx);
};

const char* paramTypeName(AnimatorController::ParamType t);

class Animator : public Component {
public:
    const std::shared_ptr<const AnimatorController>& controller() const { return controller_; }
    void setController(std::shared_ptr<const AnimatorController> c);
    float speed() const { return speed_; }
    void setSpeed(float s) { speed_ = s; }

    bool hasParameter(const std::string& name) const;
    void setBool(const std::string& name, bool v);
    bool getBool(const std::string& name) const;
    void setFloat(const std::string& name, float v);
    float getFloat(const std::string& name) const;
    void setInteger(const std::string& name, int v);
    int getInteger(const std::string& name) const;
    void setTrigger(const std::string& name);
    void resetTrigger(const std::string& name);

    // Jumps to a state; normalizedTime 0.5 starts halfway through it.
    void play(const std::string& state, float normalizedTime = 0);
    // "" without a controller.
    const std::string& currentState() const;
    bool isInState(const std::string& name) const;
    // Time in the state over its length. It keeps growing past 1 whether or
    // not the state loops: the integer part counts the loops completed.
    float normalizedTime() const;
    // Seconds one pass of the current state takes at this state's speed
    // (animator speed 1); 0 without a controller.
    float currentStateLength() const;

    void systemUpdate() override;

private:
    friend void registerAnimTypes();
    using ParamType = AnimatorController::ParamType;
    // The run-time state follows the controller it was built for; a new
    // controller (set by content after construction) starts it afresh.
    void sync() const;
    // Index of a parameter of that type, or -1 after warning (once per name).
    int param(const std::string& name, ParamType wanted, const char* access) const;
    void warnOnce(const std::string& key, const std::string& message) const;
    void enter(int state, float normalizedTime);
    bool holds(const AnimatorController::Transition& t, float normalized) const;

    // By-name forms for bindings and timelines.
    void setTriggerOp(std::string name) { setTrigger(name); }
    void playOp(std::string state) { play(state); }

    std::shared_ptr<const AnimatorController> controller_;
    float speed_ = 1;

    mutable const AnimatorController* builtFor_ = nullptr;
    mutable std::vector<double> values_;
    mutable int state_ = 0;
    mutable double time_ = 0;  // seconds into the state, already times the state speed
    mutable std::set<std::string> warned_;
};

}  // namespace engine
