// Feeds arbitrary text to the script reader. A script that cannot be read
// must come back as a ScriptParseError; any other exception, a crash or
// undefined behaviour is a fault.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "engine/engine.h"
#include "engine/headless/script.h"
#include "game/game.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Game and physics code add their own commands and conditions.
    engine::registerEngineTypes();
    game::registerGameTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        engine::headless::parseScript(text, "fuzz.script");
    } catch (const engine::headless::ScriptParseError&) {
        // The reader's own report of a bad script.
    } catch (const std::exception& e) {
        std::fprintf(stderr, "script reader: escaped exception: %s\n", e.what());
        std::abort();
    }
    return 0;
}
