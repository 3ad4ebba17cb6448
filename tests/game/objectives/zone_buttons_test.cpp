// CakeManager and balloonsCollider: a button that is up only while the
// player stands in the zone, whoever else walks through it.
#include "game/objectives/zone_buttons.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../mission/classic_gameplay.h"
#include "engine/physics/collider.h"

namespace classictest {
namespace {

// One row of the test's parameter table. The make callback hides the concrete component class and
// the name of its button field, so the same test body can drive zones that share no common type.
struct Zone {
    const char* type;
    // Adds the zone component to `o` and points its button field at `button`.
    std::function<void(engine::Object& o, engine::Object& button)> make;
};

const Zone kZones[] = {
    {"CakeManager", [](engine::Object& o,
                       engine::Object& b) { o.addComponent<game::CakeManager>()->cakeBtns = &b; }},
    {"balloonsCollider",
     [](engine::Object& o, engine::Object& b) {
         o.addComponent<game::balloonsCollider>()->btn = &b;
     }},
};

enum class Hook { Stay, Exit };

struct Visit {
    Hook hook;
    const char* otherTag;
    bool shownBefore, shownAfter;
};

// The rows run in order on one zone, button and visitor, but each sets the tag and the button's
// state first, so none depends on the row before. Starting from both shown and hidden separates
// "leaves the button alone" from "hides it": a Car exit must keep a shown button shown.
const Visit kVisits[] = {
    {Hook::Stay, "Player", false, true}, {Hook::Stay, "Untagged", false, false},
    {Hook::Stay, "Car", false, false},   {Hook::Exit, "Player", true, false},
    {Hook::Exit, "Car", true, true},  // someone else leaving does not take the button away
    {Hook::Stay, "Player", true, true},  {Hook::Exit, "Player", false, false},
};

class ZoneButtons : public ClassicGamePlay, public ::testing::WithParamInterface<Zone> {};

TEST_P(ZoneButtons, ShowTheButtonOnlyForThePlayer) {
    startLevel(1);
    engine::Object* zone = world.createObject("Zone");
    zone->transform().setPosition({-500, 500, 500});
    zone->addComponent<engine::BoxCollider>()->isTrigger = true;
    engine::Object* button = world.createObject("ZoneButton");
    GetParam().make(*zone, *button);

    engine::Object* visitor = world.createObject("Visitor", nullptr);
    // The visitor is 1000 units from the zone along both x and y, and no frame is stepped after
    // this, so the only trigger calls under test are the ones sent by hand below.
    visitor->transform().setPosition({500, -500, 500});
    visitor->addComponent<engine::BoxCollider>();

    for (const Visit& v : kVisits) {
        SCOPED_TRACE(std::string(v.hook == Hook::Stay ? "stay " : "exit ") + v.otherTag +
                     (v.shownBefore ? ", shown before" : ", hidden before"));
        visitor->setTag(v.otherTag);
        button->setActive(v.shownBefore);
        engine::Collider& self = colliderOf(*zone);
        engine::Collider& other = colliderOf(*visitor);
        if (v.hook == Hook::Stay)
            engine::sendTriggerStay(self, other);
        else
            engine::sendTriggerExit(self, other);
        EXPECT_EQ(button->activeSelf(), v.shownAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, ZoneButtons, ::testing::ValuesIn(kZones),
                         [](const ::testing::TestParamInfo<Zone>& info) {
                             // The type string becomes part of the gtest name, so a new entry
                             // needs a unique name made of letters, digits or underscores.
                             return std::string(info.param.type);
                         });

}  // namespace
}  // namespace classictest
