#pragma once
// What the world needs from the content layer, which is built on core and so
// cannot be called from it directly: the cache of content files, the scene
// names of a build, and building a scene's objects from a file. The content
// layer implements it and installs the factory before main runs (see
// engine/content/world_content.cpp); each world makes its own on first use.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class World;
struct Scene;
struct Build;
class ContentLibrary;

class ContentServices {
public:
    virtual ~ContentServices() = default;

    // The world's cache of parsed files and assets (World::content()).
    virtual ContentLibrary& library() = 0;
    // A build was set: its content root becomes the library's.
    virtual void useBuild(const Build& build) = 0;
    // The file that scene `name` of `build` loads, or nothing when the build
    // has no scene of that name.
    virtual std::optional<std::filesystem::path> sceneFile(const Build& build,
                                                           std::string_view name) const = 0;
    // Builds the objects of `file` into `scene`, which is not live yet, and
    // returns every error found (each naming the file, object path and field).
    virtual std::vector<std::string> buildScene(World& world, Scene& scene,
                                                const std::filesystem::path& file) = 0;
};

using ContentServicesFactory = std::unique_ptr<ContentServices> (*)();
// Set once by the content layer; a world asked for content without it throws
// std::logic_error (the program was linked without engine/content).
void setContentServicesFactory(ContentServicesFactory factory);

}  // namespace engine
