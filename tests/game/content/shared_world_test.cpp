// Both builds' gameplay scenes play in one world: the same objects under
// /World, at the same places, with the same colliders. A copy of the world
// edited in one scene only would let the builds drift apart.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content_scripts.h"
#include "engine/content/build.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/save/pref_store.h"

namespace {

using namespace contentscripts;

// One line per object under /World: its path, world position and box colliders.
void describe(const engine::Object& o, std::vector<std::string>& out) {
    const glm::vec3 p = o.transform().position();
    std::string line = fmt::format("{} ({:.3f}, {:.3f}, {:.3f})", o.path(), p.x, p.y, p.z);
    for (const engine::BoxCollider* box : o.getComponents<engine::BoxCollider>())
        line += fmt::format(" box {}x{}x{}{}", box->size.x, box->size.y, box->size.z,
                            box->isTrigger ? " trigger" : "");
    out.push_back(line);
    for (const engine::Object* c : o.transform().children()) describe(*c, out);
}

std::vector<std::string> worldOf(const std::string& build) {
    engine::World world;
    world.setPrefs(engine::PrefStore::open(":memory:"));
    world.setBuild(std::make_shared<engine::Build>(engine::loadBuild(kContent, build)));
    EXPECT_TRUE(world.loadSceneNow("GamePlay")) << build;
    EXPECT_TRUE(world.contentErrors().empty()) << build;
    std::vector<std::string> lines;
    if (const engine::Object* root = world.findPath("/World")) describe(*root, lines);
    return lines;
}

TEST(SharedWorld, BothGameplayScenesHoldTheSameWorld) {
    registerTypes();
    const std::vector<std::string> classic = worldOf("classic");
    const std::vector<std::string> story = worldOf("story");
    ASSERT_GT(classic.size(), 20u) << "the classic scene has no /World";
    EXPECT_EQ(classic, story);
}

}  // namespace
