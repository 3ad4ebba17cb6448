// The content layer's side of ContentServices: each world gets a content
// library of its own, scene names come from the build, and scenes are built
// by the scene loader.
#include "engine/content/build.h"
#include "engine/content/content_library.h"
#include "engine/content/scene_loader.h"
#include "engine/core/content_services.h"

namespace engine {

namespace {

class WorldContent final : public ContentServices {
public:
    ContentLibrary& library() override { return library_; }
    void useBuild(const Build& build) override { library_.setRoot(build.contentRoot); }
    std::optional<std::filesystem::path> sceneFile(const Build& build,
                                                   std::string_view name) const override {
        const BuildScene* entry = build.find(name);
        if (!entry) return std::nullopt;
        return build.contentRoot / entry->file;
    }
    std::vector<std::string> buildScene(World& world, Scene& scene,
                                        const std::filesystem::path& file) override {
        return instantiateScene(world, scene, file);
    }

private:
    ContentLibrary library_;
};

std::unique_ptr<ContentServices> makeWorldContent() {
    return std::make_unique<WorldContent>();
}

}  // namespace

// Referenced by name from the engine target's link options, so that every
// program linking the engine keeps this file and its installer below.
extern "C" const bool familyday_world_content_installed =
    (setContentServicesFactory(&makeWorldContent), true);

}  // namespace engine
