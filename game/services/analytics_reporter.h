#pragma once
// Reports a screen or button name to the analytics SDK (as an event), to the
// web analytics client (as a screen view) and to the debug log, after
// turning the free text into an identifier both services accept.
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace game {

class AnalyticsReporter : public engine::Component {
public:
    static engine::Ref<AnalyticsReporter> Instance();

    void awake() override;

    // Sends Filter(str) everywhere. Without a web analytics client in the
    // build the screen view is skipped with a warning; the event and the log
    // line still go.
    void LogScreen(std::string str);

private:
    // Leading '.', digits and spaces dropped; spaces become '_' one for one;
    // then each run of other characters outside [A-Za-z0-9_] becomes one '_'.
    static std::string Filter(std::string_view str);
    static engine::Ref<AnalyticsReporter> _Instance;
};

}  // namespace game
