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

// Whether a scene's build is kept with its expansion and repeated step by
// step by the next load of the same files (on unless turned off). Off, every
// load builds from the expanded description, as a comparison for tests and
// benchmarks; the objects, values and errors are the same either way.
void keepBuiltScenes(bool keep);
// Whether a build of the scene file is kept (its files unchanged since, the
// next load repeats it).
bool keepsBuiltScene(const std::filesystem::path& file);

// Builds one object description (with prefabs expanded) under `parent`, or
// as a root of the active scene; for tools and tests. Errors as above.
std::vector<std::string> instantiateObject(World& world, const nlohmann::json& description,
                                           Object* parent, const std::string& sourceLabel,
                                           Object** created = nullptr);

}  // namespace engine
