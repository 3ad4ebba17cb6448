#include "engine/window/day_pictures.h"

#include <fmt/format.h>

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>

#include "engine/core/world.h"
#include "engine/headless/output_guard.h"
#include "engine/window/render_view.h"

namespace engine::window {

namespace {

// Counts each level's frames, so that the picture pass knows where halfway is.
class FrameCounter final : public headless::LevelWatcher, public headless::RunView {
public:
    std::map<std::string, int64_t> frames;
    headless::RunView* levelStarted(const std::string& level, headless::OutputGuard&) override {
        current_ = level;
        frames[level] = 0;
        return this;
    }
    void levelEnded(World&, const std::string&, const std::string&) override {}
    void frameDone(World&) override { ++frames[current_]; }
    void screenshot(World&, const std::filesystem::path&) override {}

private:
    std::string current_;
};

// Takes the pictures: the frame at half the level's count, and the end —
// the first frame that shows the level's outcome (a playthrough may go on to
// press Next, and the loading screen tells nothing of how the level went),
// else the last frame.
class Photographer final : public headless::LevelWatcher, public headless::RunView {
public:
    Photographer(RenderView& view, const std::map<std::string, int64_t>& frames,
                 std::filesystem::path dir)
        : view_(view), frames_(frames), dir_(std::move(dir)) {}

    std::vector<SheetEntry> sheet;
    std::vector<std::string> errors;

    headless::RunView* levelStarted(const std::string& level,
                                    headless::OutputGuard& outputs) override {
        outputs_ = &outputs;
        level_ = level;
        frame_ = 0;
        auto it = frames_.find(level);
        halfway_ = it == frames_.end() ? -1 : it->second / 2;
        tookHalf_ = false;
        shown_.reset();
        return this;
    }
    void frameDone(World& world) override {
        if (++frame_ == halfway_) take(world, "half", "HALFWAY", {255, 255, 255, 255});
        // The game reports an outcome in the frame that puts its panel up.
        if (!shown_ && !world.outcomes().empty()) shown_ = view_.picture(world);
    }
    void levelEnded(World& world, const std::string& level, const std::string& outcome) override {
        (void)level;
        if (!tookHalf_) take(world, "half", "HALFWAY", {255, 255, 255, 255});
        const glm::u8vec4 color =
            outcome == "won" ? glm::u8vec4{120, 230, 120, 255} : glm::u8vec4{255, 110, 110, 255};
        if (shown_) {
            keep(std::move(*shown_), "end", outcome, color);
            shown_.reset();
        } else {
            take(world, "end", outcome, color);
        }
    }
    void screenshot(World& world, const std::filesystem::path& file) override {
        view_.screenshot(world, file);
    }

private:
    void take(World& world, const std::string& suffix, const std::string& label,
              glm::u8vec4 color) {
        if (suffix == "half") tookHalf_ = true;
        keep(view_.picture(world), suffix, label, color);
    }
    void keep(Picture p, const std::string& suffix, const std::string& label, glm::u8vec4 color) {
        const std::filesystem::path file = dir_ / fmt::format("{}-{}.png", level_, suffix);
        try {
            outputs_->require("--pictures", file);
            writePng(p, file);
        } catch (const std::exception& e) {
            errors.push_back(e.what());
        }
        sheet.push_back({std::move(p), level_ + " " + label, color});
    }

    RenderView& view_;
    headless::OutputGuard* outputs_ = nullptr;
    const std::map<std::string, int64_t>& frames_;
    std::filesystem::path dir_;
    std::string level_;
    int64_t frame_ = 0, halfway_ = -1;
    bool tookHalf_ = false;
    std::optional<Picture> shown_;  // the first frame that showed the outcome
};

}  // namespace

int runAutoplayWithPictures(const headless::AutoplayOptions& options,
                            const std::filesystem::path& dir, glm::ivec2 size, std::ostream& out,
                            std::ostream& err) {
    // The contact sheet is written once the day's session is over: it is
    // held to the same rules first.
    const std::filesystem::path sheetFile = dir / "day.png";
    {
        headless::OutputGuard guard(options.contentDir, {});
        std::optional<std::string> why = guard.claimSave(options.prefsPath);
        if (!why) why = guard.claimFolder("--pictures", dir);
        if (!why) why = guard.claim("--pictures", sheetFile);
        if (why) {
            err << "error: " << *why << '\n';
            return 2;
        }
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir)) {
        err << "error: cannot make the pictures folder " << dir.string() << ": "
            << (ec ? ec.message() : "something else stands there") << '\n';
        return 2;
    }
    std::string whyNot;
    std::unique_ptr<RenderView> view = RenderView::create(size, false, whyNot);
    if (!view) {
        err << "error: cannot draw pictures here: " << whyNot << '\n';
        return 2;
    }
    // A first, quiet pass on a store in memory finds each level's length;
    // the day plays the same both times (same scripts, seeds, fresh save).
    FrameCounter counter;
    {
        headless::AutoplayOptions first = options;
        first.prefsPath = ":memory:";
        first.quiet = true;
        first.verbose = false;
        first.watcher = &counter;
        std::ostringstream ignored, ignoredErr;
        headless::runAutoplay(first, ignored, ignoredErr);
    }
    Photographer photographer(*view, counter.frames, dir);
    headless::AutoplayOptions second = options;
    second.watcher = &photographer;
    second.folders.emplace_back("--pictures", dir);
    const int status = headless::runAutoplay(second, out, err);
    for (const std::string& e : photographer.errors) err << "error: " << e << '\n';
    if (!photographer.errors.empty()) return 2;
    try {
        writePng(contactSheet(photographer.sheet, 6, 320, 210), sheetFile);
    } catch (const std::exception& e) {
        err << "error: " << e.what() << '\n';
        return 2;
    }
    out << fmt::format("pictures: {} ({} pictures of {} levels)\n", sheetFile.string(),
                       photographer.sheet.size(), photographer.sheet.size() / 2);
    return status;
}

}  // namespace engine::window
