#include "engine/engine.h"

namespace engine {

void registerEngineTypes() {
    // Each module registers its own types; one line per module.
}

}  // namespace engine
