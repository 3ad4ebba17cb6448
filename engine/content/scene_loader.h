#pragma once
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace engine {

class World;
struct Scene;
class Object;

// Builds the objects of a scene file into `scene` (which is not live yet).
// Returns every error found, each naming the file, object path and field.
std::vector<std::string> instantiateScene(World& world, Scene& scene,
                                          const std::filesystem::path& file);

// Builds one object description (with prefabs expanded) under `parent`, or
// as a root of the active scene; for tools and tests. Errors as above.
std::vector<std::string> instantiateObject(World& world, const nlohmann::json& description,
                                           Object* parent, const std::string& sourceLabel,
                                           Object** created = nullptr);

}  // namespace engine
