#include "game/progress/saved_progress.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/core/world.h"

namespace game {

namespace {

// Balances only grow; a save edited up to the top of the range stays there
// instead of wrapping to a negative balance.
int32_t saturatingAdd(int32_t value, int32_t amount) {
    const int64_t sum = static_cast<int64_t>(value) + amount;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

std::string keys::levelWon(int n) {
    return std::string(Level) + std::to_string(n);
}

SavedProgress SavedProgress::of(engine::World& world) {
    return SavedProgress(world.prefs(), &world.log());
}

int SavedProgress::clampedLevel(std::string_view key) const {
    const int32_t stored = store_.getInt(key);
    const int32_t level = std::clamp<int32_t>(stored, 0, kLastLevel);
    if (level != stored && log_)
        log_->warningf("Saved progress: \"{}\" is {}, outside 0..{}; using level {}", key, stored,
                       kLastLevel, level);
    return level;
}

int SavedProgress::curentLevel() const {
    return clampedLevel(keys::CurentLevel);
}
int SavedProgress::levelSelected() const {
    return clampedLevel(keys::LevelSelected);
}
int32_t SavedProgress::unlockedLevel() const {
    return store_.getInt(keys::UnlockedLevel);
}
int32_t SavedProgress::cash() const {
    return store_.getInt(keys::Cash);
}
bool SavedProgress::hasCash() const {
    return store_.hasKey(keys::Cash);
}
int32_t SavedProgress::level() const {
    return store_.getInt(keys::Level);
}
bool SavedProgress::levelOpen(int index) const {
    return index >= 0 && index <= level();
}
int32_t SavedProgress::dinoLevel() const {
    return store_.getInt(keys::DinoLevel);
}
int32_t SavedProgress::storedCurentLevel() const {
    return store_.getInt(keys::CurentLevel);
}
int32_t SavedProgress::storedLevelSelected() const {
    return store_.getInt(keys::LevelSelected);
}

void SavedProgress::playLevel(int lvl) {
    store_.setInt(keys::CurentLevel, lvl);
    // The one save point the game marks explicitly: the choice is handed to
    // the disk at once, not at the frame's end, so that it is saved while the
    // gameplay scene loads, even if that never finishes.
    store_.savePoint();
}

int32_t SavedProgress::winGameManagerLevel() {
    if (!store_.hasKey(keys::Cash)) store_.setInt(keys::Cash, kCashPerWin);
    const int32_t balance = saturatingAdd(store_.getInt(keys::Cash), kCashPerWin);
    store_.setInt(keys::Cash, balance);
    // Compared with the level actually played, so a damaged "CurentLevel"
    // cannot open levels it never reached.
    const int32_t unlocked = unlockedLevel();
    if (curentLevel() == unlocked) store_.setInt(keys::UnlockedLevel, saturatingAdd(unlocked, 1));
    return balance;
}

bool SavedProgress::nextLevel() {
    const int current = curentLevel();
    if (current >= kLastLevel) return false;
    store_.setInt(keys::CurentLevel, current + 1);
    return true;
}

bool SavedProgress::skipLevel() {
    const int current = curentLevel();
    if (current >= kLastLevel) return false;
    store_.setInt(keys::CurentLevel, current + 1);
    store_.setInt(keys::UnlockedLevel, saturatingAdd(unlockedLevel(), 1));
    return true;
}

int32_t SavedProgress::freeCash() {
    const int32_t balance = saturatingAdd(store_.getInt(keys::Cash), kFreeCash);
    store_.setInt(keys::Cash, balance);
    return balance;
}

void SavedProgress::chooseLevelSelected(int index) {
    store_.setInt(keys::LevelSelected, index);
}

bool SavedProgress::nextLevelSelected() {
    const int n = levelSelected() + 1;
    if (n >= kLevelCount) return false;
    store_.setInt(keys::LevelSelected, n);
    if (n > level()) store_.setInt(keys::Level, n);
    return true;
}

std::string SavedProgress::winLevelLoaderLevel() {
    std::string key = keys::levelWon(levelSelected() + 1);
    store_.setInt(key, 1);
    // The next level opens with the win itself, as Next would open it: a
    // player who leaves by Home or closes the game keeps what they earned.
    const int n = levelSelected() + 1;
    if (n < kLevelCount && n > level()) store_.setInt(keys::Level, n);
    return key;
}

}  // namespace game
