#pragma once
// Everything the game remembers between runs, in one place: the preference
// store keys, what a missing key reads as (always 0) and every rule that
// changes them. Components never touch these keys directly; they go through
// SavedProgress so that two screens can never disagree about a rule.
//
// Two progressions share the store without reading each other's keys:
//  - the GameManager one ("CurentLevel", "UnlockedLevel", "Cash");
//  - the LevelLoader one ("LevelSelected", "Level", "Level1".."Level15").
// "Cash" is shown by both; "DinoLevel" is only ever read.
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {
class Prefs;
class Log;
class World;
}  // namespace engine

namespace game {

namespace keys {
// Spelt with one r: existing saves use this key.
inline constexpr std::string_view CurentLevel = "CurentLevel";
inline constexpr std::string_view UnlockedLevel = "UnlockedLevel";
inline constexpr std::string_view Cash = "Cash";
inline constexpr std::string_view LevelSelected = "LevelSelected";
inline constexpr std::string_view Level = "Level";
inline constexpr std::string_view DinoLevel = "DinoLevel";
// The won marker of one LevelLoader level: "Level" then n (1 to 15), no padding.
std::string levelWon(int n);
}  // namespace keys

inline constexpr int kLevelCount = 15;
inline constexpr int kLastLevel = kLevelCount - 1;
inline constexpr int32_t kCashPerWin = 300;
inline constexpr int32_t kFreeCash = 300;

class SavedProgress {
public:
    // With a log, readers that clamp a damaged level value say so there.
    explicit SavedProgress(engine::Prefs& store, engine::Log* log = nullptr)
        : store_(store), log_(log) {}
    static SavedProgress of(engine::World& world);

    // ---- readers ---------------------------------------------------------
    // The level to play, always 0..14: a damaged or hand-edited value is
    // clamped (with a warning) so that nobody indexes the level list with it.
    int curentLevel() const;
    int levelSelected() const;
    // Unclamped: "UnlockedLevel" legitimately passes 14 (winning the last
    // level, skipping replayed ones); its readers cap it themselves.
    int32_t unlockedLevel() const;
    int32_t cash() const;
    bool hasCash() const;
    int32_t level() const;  // highest level open on the second selection screen
    // Whether the second selection screen lets level `index` be chosen: the
    // one rule every view of that screen's locks reads.
    bool levelOpen(int index) const;
    int32_t dinoLevel() const;
    // Raw stored values, for tests and diagnostics.
    int32_t storedCurentLevel() const;
    int32_t storedLevelSelected() const;

    // ---- changes (one per rule) -------------------------------------------
    // 1. A level chosen on the first selection screen; saved at once.
    void playLevel(int lvl);
    // 2. A level won in the GameManager progression: the first win seeds the
    //    balance with 300 before adding 300; the open range grows only when
    //    the newest open level was the one won. Returns the new balance.
    int32_t winGameManagerLevel();
    // 3. Next: one level on, except on the last, which is played again.
    //    Returns whether anything was written.
    bool nextLevel();
    // 4. Skip: one level on and one more level open (even when the skipped
    //    level was already open); nothing on the last level.
    bool skipLevel();
    // 5. Free cash: +300, a missing balance counting as 0. Returns the new balance.
    int32_t freeCash();
    // 6. A level chosen on the second selection screen.
    void chooseLevelSelected(int index);
    // 7. Next in the LevelLoader progression: one level on and, when that goes
    //    past the highest open one, open it too; nothing on the last level.
    bool nextLevelSelected();
    // 8. A level won in the LevelLoader progression: its won marker = 1,
    //    and "Level" raised to the next index when lower (what Next would
    //    write), so the win opens the next level even if Next is never
    //    pressed. Returns the won marker's key.
    std::string winLevelLoaderLevel();

private:
    int clampedLevel(std::string_view key) const;
    engine::Prefs& store_;
    engine::Log* log_;
};

}  // namespace game
