#pragma once
// The door finder that rides on a child of the player. While the player
// walks it looks for doors and drawers (colliders tagged "DOOR" or "DRAWER")
// in a world-aligned box around itself, hangs a numbered copy of the label
// template on each, and toggles the one whose number is typed by sending
// "sandAnimOpen" and "sandAnimOn" to it; the door's h004_openAnim_S moves it.
//
// Labels are positions in the latest search, not identities: every search
// rebuilds them from scratch, and nothing is searched, rebuilt or removed
// while the player stands still, so typing keeps working on what is shown.
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {
class Object;
class Collider;
}  // namespace engine

namespace game {

class h004_openDoor_S : public engine::Component {
public:
    engine::Ref<engine::Object> keyNumberP;            // the label template (a Text on it or below)
    std::vector<engine::Ref<engine::Object>> allDoor;  // entry k carries label k + 1
    std::vector<engine::Ref<engine::Object>> keyNumbers;  // the label copies, same order
    int keyCount = 0;        // doors and drawers found by the last search
    int allCount = 0;        // labels made by the last search
    bool on = true;          // no labels up: the next trigger notification while moving searches
    bool colliderOn = true;  // a new motion sample is due
    glm::vec3 triggerCollider{0};  // the finder's local scale on its first frame
    glm::vec3 half{0};             // the search box's half extents
    glm::vec3 parentNowPosition{0};
    glm::vec3 parentLastPosition{0};
    float dis = 0;  // how far the player went in the last sampling period

    void start() override;
    void update() override;
    void onTriggerStay(engine::Collider& other) override;

    // Steps, by name for scripts and tests.
    void findDoor();
    void addFindDoor();
    void destroy();
    void exitDoor();
    void keyEnter();

    // Samples the player's position now and again after `wait` seconds.
    engine::Routine colliderTimer(float wait);

    static constexpr float kSamplePeriod = 0.2f;
    static constexpr float kMoveThreshold = 0.1f;  // units per sampling period
    static constexpr int kPlainDigitEntries = 9;   // labels 1 to 9 by their digit alone
    static constexpr int kFire2Offset = 9;  // "Fire2" with digit d: entry d + 9, label 10 + d

private:
    bool moving() const { return dis > kMoveThreshold; }
    std::vector<engine::Collider*> searchBox() const;
    void toggle(int entry);
};

}  // namespace game
