// Loads arbitrary text as a scene file into a fresh world, with the shipped
// prefabs, materials, timelines and animators at hand. The same text also
// stands as the prefab "self.json", so that a scene may include itself. Bad
// content must come back as the loader's errors (or a ContentError); any
// other exception, a crash, a hang or undefined behaviour is a fault.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/content/content_library.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "game/game.h"

namespace {

namespace fs = std::filesystem;

// The run's own content folder: the shipped folders linked in, and the
// input written beside them.
fs::path contentRoot;

void removeContentRoot() {
    std::error_code ec;
    fs::remove_all(contentRoot, ec);
}

void writeFile(const fs::path& file, const uint8_t* data, size_t size) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
        std::fprintf(stderr, "scene fuzzer: cannot write %s\n", file.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::registerEngineTypes();
    game::registerGameTypes();
    std::string pattern = (fs::temp_directory_path() / "familyday-scene-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("scene fuzzer: mkdtemp");
        std::abort();
    }
    contentRoot = pattern;
    std::atexit(removeContentRoot);
    for (const auto& entry : fs::directory_iterator(FAMILYDAY_CONTENT_DIR))
        if (entry.is_directory())
            fs::create_directory_symlink(entry.path(), contentRoot / entry.path().filename());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path scene = contentRoot / "scene.json";
    writeFile(scene, data, size);
    writeFile(contentRoot / "self.json", data, size);
    try {
        engine::World world;
        world.content().setRoot(contentRoot);
        world.loadSceneFile(scene, "Fuzz");
    } catch (const engine::ContentError&) {
        // The loader's own report of bad content.
    } catch (const std::exception& e) {
        std::fprintf(stderr, "scene loader: escaped exception: %s\n", e.what());
        std::abort();
    }
    return 0;
}
