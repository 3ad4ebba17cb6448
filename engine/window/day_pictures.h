#pragma once
// `familyday autoplay --pictures DIR`: the day played as autoplay plays it,
// with two pictures of each level (halfway through its playthrough and at
// its end) and a contact sheet DIR/day.png of them all, each labelled with
// its level and outcome.
#include <filesystem>
#include <glm/glm.hpp>
#include <iosfwd>

#include "engine/headless/autoplay.h"

namespace engine::window {

// Exit status as runAutoplay's; 2 also when nothing can be drawn here or the
// folder cannot be made.
int runAutoplayWithPictures(const headless::AutoplayOptions& options,
                            const std::filesystem::path& dir, glm::ivec2 size, std::ostream& out,
                            std::ostream& err);

}  // namespace engine::window
