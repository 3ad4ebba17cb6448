/*
 * Picks up edited JSON content while the game runs. poll() gathers changed files in pending_ and
 * hands them to reload() as one batch, either from a frame loop or from the hook that
 * reloadBetweenFrames installs. reload() parses the changed files, replaces the build if its own
 * file is among them, then clears the world's content and loads the showing scene again. A step
 * that fails ends the reload there, with its message in both the Outcome and error_.
 */
#include "engine/headless/content_reload.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/content/build.h"
#include "engine/content/content_library.h"
#include "engine/core/world.h"
#include "engine/headless/runner.h"

namespace engine::headless {

namespace {
constexpr auto kReadEvery = std::chrono::milliseconds(100);
constexpr auto kQuietFor = std::chrono::milliseconds(100);

bool isContentFile(const std::filesystem::path& p) {
    return p.extension() == ".json";
}
}  // namespace

// watch_ is built from the member contentDir_, because the parameter has already been moved from.
// That needs contentDir_ declared before watch_, as members are initialised in declaration order.
ContentReload::ContentReload(World& world, std::filesystem::path contentDir, std::string buildName)
    : world_(world),
      contentDir_(std::move(contentDir)),
      buildName_(std::move(buildName)),
      watch_(contentDir_) {}

ContentReload::~ContentReload() = default;

std::optional<ContentReload::Outcome> ContentReload::poll() {
    const auto now = Clock::now();
    if (now - lastRead_ < kReadEvery) return std::nullopt;
    lastRead_ = now;
    bool fresh = false;
    for (std::filesystem::path& p : watch_.changed())
        if (isContentFile(p) && std::find(pending_.begin(), pending_.end(), p) == pending_.end()) {
            pending_.push_back(std::move(p));
            fresh = true;
        }
    if (fresh) lastChange_ = now;
    // A new file seen by the read at 500 ms has waited 0 ms and stays pending; the next read, at
    // 600 ms or later, reloads it unless that read brings another new file.
    if (pending_.empty() || now - lastChange_ < kQuietFor) return std::nullopt;
    std::vector<std::filesystem::path> files;
    // Emptied before the reload, so a refused batch is not tried again until the watch reports
    // something new.
    files.swap(pending_);
    if (beforeReload_) beforeReload_(files);
    return reload(files);
}

std::string reloadNote(const ContentReload::Outcome& outcome) {
    return fmt::format("content: {} changed file{} {} in {:.1f} ms", outcome.files.size(),
                       outcome.files.size() == 1 ? "" : "s",
                       outcome.error.empty() ? "reloaded" : "refused", outcome.milliseconds);
}

void reloadBetweenFrames(RunContext& ctx, ContentReload& reload,
                         std::function<void(const ContentReload::Outcome&)> said) {
    // The hook keeps references to ctx and reload, so both must outlive its last call.
    ctx.setBetweenFrames([&ctx, &reload, said = std::move(said)] {
        const auto outcome = reload.poll();
        if (!outcome) return;
        ctx.acceptContentErrors();
        said(*outcome);
    });
}

ContentReload::Outcome ContentReload::reload(const std::vector<std::filesystem::path>& files) {
    const auto start = Clock::now();
    Outcome out;
    out.files = files;
    const auto finish = [&](std::string error) {
        out.error = std::move(error);
        // An empty error clears what an earlier refused reload left here.
        error_ = out.error;
        out.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        return out;
    };
    // The changed files first, each parsed once here and shared from the
    // cache with the load below: a syntax error stops the reload before
    // anything that runs is touched.
    const std::filesystem::path buildFile = contentDir_ / "builds" / (buildName_ + ".json");
    bool buildChanged = false;
    for (const std::filesystem::path& f : files) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(f, ec)) continue;  // removed: its users will say
        try {
            loadJsonFile(f);
        } catch (const std::exception& e) {
            return finish(e.what());
        }
        // Compares the files themselves rather than the spelling of their paths; with ec, a
        // missing build file gives false instead of throwing.
        if (std::filesystem::equivalent(f, buildFile, ec)) buildChanged = true;
    }
    if (buildChanged) {
        try {
            // loadBuild throws before setBuild is reached, so a bad build file leaves the world on
            // its current build.
            auto build = std::make_shared<const Build>(loadBuild(contentDir_, buildName_));
            builds_.push_back(build);
            world_.setBuild(build);
        } catch (const std::exception& e) {
            return finish(e.what());
        }
    }
    const Scene* showing = world_.activeScene();
    if (!showing) return finish({});
    const std::string scene = showing->name;
    // Earlier errors stay in the world's list: with 2 before and 4 after, only entries 2 and 3 are
    // reported.
    const std::size_t errorsBefore = world_.contentErrors().size();
    // What the world kept of the old content goes; unchanged files come
    // back from the process's cache without being parsed again.
    world_.content().clear();
    if (!world_.loadSceneNow(scene)) {
        const auto& errors = world_.contentErrors();
        std::string all;
        for (std::size_t i = errorsBefore; i < errors.size(); ++i)
            all += (all.empty() ? "" : "\n") + errors[i];
        if (all.empty()) all = fmt::format("scene \"{}\" could not be built again", scene);
        return finish(all);
    }
    return finish({});
}

}  // namespace engine::headless
