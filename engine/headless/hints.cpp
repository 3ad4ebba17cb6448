/*
 * Finds the names closest to a mistyped word and words them as a hint. didYouMean asks
 * nearestNames for the candidates, which measures each plausible one with editDistance, drops
 * those over a limit that grows with the word, and sorts the rest by distance.
 */
#include "engine/headless/hints.h"

#include <algorithm>
#include <cctype>

#include "engine/headless/script.h"

namespace engine::headless {

namespace {

constexpr std::size_t kLongestHinted = 200;

char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

}  // namespace

std::size_t editDistance(std::string_view a, std::string_view b) {
    // Optimal string alignment distance over three rows.
    const std::size_t n = b.size();
    // Rows i-2, i-1 and i of the distance table; before is needed only for swapped neighbours. For
    // "ab" and "ba" the swap costs before[0] + 1 = 1, where two substitutions would cost 2.
    std::vector<std::size_t> before(n + 1), prev(n + 1), cur(n + 1);
    for (std::size_t j = 0; j <= n; ++j) prev[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (std::size_t j = 1; j <= n; ++j) {
            const bool same = lower(a[i - 1]) == lower(b[j - 1]);
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (same ? 0 : 1)});
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
                lower(a[i - 2]) == lower(b[j - 1]))
                cur[j] = std::min(cur[j], before[j - 2] + 1);
        }
        // Rotates the rows: prev becomes the row just filled, before the one above it, and cur
        // takes the oldest row to overwrite. The result is therefore in prev, also when a is
        // empty.
        std::swap(before, prev);
        std::swap(prev, cur);
    }
    return prev[n];
}

std::vector<std::string> nearestNames(std::string_view word,
                                      const std::vector<std::string>& candidates,
                                      std::size_t most) {
    // Nobody mistypes a name of this length; a hint would only cost time.
    if (word.size() > kLongestHinted) return {};
    // A 7-letter word allows 2 edits, a 2-letter word 1. The length gap is a lower bound of the
    // distance, so the check below loses no match.
    const std::size_t limit = std::max<std::size_t>(1, word.size() / 3);
    struct Near {
        std::size_t distance;
        std::size_t order;
        const std::string* name;
    };
    std::vector<Near> near;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::string& c = candidates[i];
        // Names far longer or shorter cannot be near; skip the work.
        const std::size_t gap =
            c.size() > word.size() ? c.size() - word.size() : word.size() - c.size();
        if (gap > limit || c == word) continue;
        const std::size_t d = editDistance(word, c);
        if (d <= limit) near.push_back({d, i, &c});
    }
    std::stable_sort(near.begin(), near.end(),
                     [](const Near& x, const Near& y) { return x.distance < y.distance; });
    std::vector<std::string> out;
    for (const Near& n : near) {
        if (out.size() >= most) break;
        // Repeated candidates are skipped here, after sorting, so they do not use up places in
        // most.
        if (std::find(out.begin(), out.end(), *n.name) == out.end()) out.push_back(*n.name);
    }
    return out;
}

std::string didYouMean(std::string_view word, const std::vector<std::string>& candidates,
                       bool quote) {
    const std::vector<std::string> names = nearestNames(word, candidates);
    if (names.empty()) return {};
    std::string out = " (did you mean ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Three names read "A, B or C": only the last one gets " or " before it.
        if (i > 0) out += i + 1 == names.size() ? " or " : ", ";
        out += quote ? quoteText(names[i]) : names[i];
    }
    return out + "?)";
}

}  // namespace engine::headless
