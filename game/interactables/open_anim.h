#pragma once
// The animation driver on every door and drawer the door finder can label.
// It remembers the rest pose and, once switched on, eases its object a
// fraction of the remaining way every frame toward the open pose or back to
// rest. The finder drives it by messages only, so the two never share state.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/component.h"

namespace game {

class h004_openAnim_S : public engine::Component {
public:
    enum class enumType { Drawer = 0, Door = 1 };
    enum class enumDir { Left = 0, Right = 1, Middle = 2 };

    enumType Type = enumType::Drawer;
    enumDir Direction = enumDir::Left;
    bool open = false;    // the goal: open, or back at rest
    bool animOn = false;  // moves only while set; nothing but a bad Type clears it
    // A drawer slides out by its box size along the sliding axis divided by this.
    float drawerRange = 1.2f;
    float doorRange = 90;  // degrees
    glm::vec3 firstPosition{0};
    glm::quat firstRotation{1, 0, 0, 0};

    void start() override;
    void update() override;

    // Messages by name from the door finder.
    void sandAnimOpen();
    void sandAnimOn(bool on);

    // The share of the remaining way covered per second.
    static constexpr float kEaseRate = 2;

private:
    void swing(float k);
    void slide(float k);
};

}  // namespace game
