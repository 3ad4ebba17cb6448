#pragma once
// "Did you mean ...": the names nearest to a word that matched nothing, for
// error messages. Nearness is the edit distance (insertions, deletions,
// substitutions and swaps of two neighbours) with case ignored, so
// "PlayBtm" finds "PlayBtn" and "out of range" finds "Out of range".
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine::headless {

// The edit distance between a and b, letters compared without case.
std::size_t editDistance(std::string_view a, std::string_view b);

// At most `most` candidates close enough to `word` to be what was meant,
// nearest first (ties in the candidates' order), each listed once. Close
// enough: a distance of at most a third of the word's length (at least 1), or
// the same letters but for case. Words longer than 200 characters get none.
std::vector<std::string> nearestNames(std::string_view word,
                                      const std::vector<std::string>& candidates,
                                      std::size_t most = 3);

// " (did you mean \"A\" or \"B\"?)" for nearestNames, or "" when none is
// near. `quote` writes each name as the script would.
std::string didYouMean(std::string_view word, const std::vector<std::string>& candidates,
                       bool quote = true);

}  // namespace engine::headless
