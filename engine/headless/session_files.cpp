// Everything of the headless runtime that reaches the SQLite file store
// (engine/save): opening a save file, and a session or a day on one. A
// front end that keeps the save elsewhere (the web page) opens its sessions
// with a save opener of its own and so links none of this.
#include <ostream>

#include "engine/core/prefs.h"
#include "engine/headless/autoplay.h"
#include "engine/headless/runner.h"
#include "engine/headless/session.h"
#include "engine/save/pref_store.h"

namespace engine::headless {

std::shared_ptr<PrefStore> openPrefs(const std::string& path, bool strict, std::ostream& err) {
    std::shared_ptr<PrefStore> store;
    try {
        store = PrefStore::open(
            path, strict ? PrefStore::OnDamage::Refuse : PrefStore::OnDamage::MoveAside,
            PrefStore::Commit::Behind);
    } catch (const std::exception& e) {
        // The store's messages name the path and what stands there.
        err << "error: " << e.what() << '\n';
        return nullptr;
    }
    // Said on its own line whatever else the run prints, so that a save that
    // was thrown over never goes unnoticed.
    if (store->recoveryMessage()) err << "warning: " << *store->recoveryMessage() << '\n';
    return store;
}

namespace {
std::shared_ptr<Prefs> openFileStore(const SessionOptions& options, std::ostream& err) {
    return openPrefs(options.prefsPath, options.strictPrefs, err);
}
}  // namespace

std::unique_ptr<Session> Session::open(const SessionOptions& options, std::ostream& out,
                                       std::ostream& err) {
    return open(options, openFileStore, out, err);
}

int runAutoplay(const AutoplayOptions& options, std::ostream& out, std::ostream& err) {
    return runAutoplay(options, openFileStore, out, err);
}

}  // namespace engine::headless
