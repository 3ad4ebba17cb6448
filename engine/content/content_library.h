#pragma once
// Content files on disk: parsed once (comments allowed) and cached, plus the
// typed assets read from them.
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>

namespace engine {

class LoadContext;

struct ContentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Arrays and objects nested deeper than this are refused when a file is
// read: every later step over a document (copying, printing, expanding) may
// then recurse safely. Shipped content nests 13 deep at most.
inline constexpr int kMaxJsonDepth = 256;

// Parses JSON with comments; a syntax error, nesting beyond kMaxJsonDepth
// or a number beyond a double's range names the file, line and column.
nlohmann::json parseJsonFile(const std::filesystem::path& file);
nlohmann::json parseJsonText(const std::string& text, const std::string& fileLabel);
// As parseJsonFile, shared: a file whose text is the same as when it was last
// parsed (by any world of this process) is not parsed again. Each level of a
// day runs in a fresh world that reads the same scene and prefab files.
std::shared_ptr<const nlohmann::json> loadJsonFile(const std::filesystem::path& file);
// Where no content file can change while the program runs (content packed
// into the program, as in the browser), a file parsed once is answered from
// then on without being looked at or read again: there every look at a file
// is a round trip into the page's script. Off by default, since a designer
// may edit content while the game runs and each fresh world must see it.
void setContentUnchanging(bool unchanging);

// Where a value stands in the text of a JSON file (comments allowed), found
// by its JSON pointer ("/root/children/0/position", "~1" for a "/" in a key):
// the 1-based line and column of the member's key, or of the value itself
// for an array element or the whole document. Nothing when the text holds
// no such value or does not read as JSON up to it. For error messages only:
// the text is scanned afresh each time.
struct TextPosition {
    std::size_t line = 1, column = 1;
};
std::optional<TextPosition> jsonPointerPosition(const std::string& text, std::string_view pointer);
// The same for a file, read now; nothing when it cannot be read.
std::optional<TextPosition> jsonPointerPosition(const std::filesystem::path& file,
                                                std::string_view pointer);
// A key written as one token of a JSON pointer.
std::string jsonPointerToken(std::string_view key);

// The one rule for a path written in content (a prefab, an asset, a build's
// scene file): relative to the content folder and staying inside it. An
// absolute path, a path whose ".." steps climb out of the folder or an empty
// path throws ContentError saying so (the caller adds the file and field).
std::filesystem::path resolveContentPath(const std::filesystem::path& root,
                                         const std::string& relative);

class ContentLibrary {
public:
    void setRoot(std::filesystem::path root) { root_ = std::move(root); }
    const std::filesystem::path& root() const { return root_; }
    // resolveContentPath under root(); throws ContentError.
    std::filesystem::path resolve(const std::string& relative) const;
    // Cached; throws ContentError.
    const nlohmann::json& document(const std::string& relative) { return *shared(relative); }
    // The same document as held by the process-wide parse cache: the same
    // pointer for as long as the file's text is unchanged.
    std::shared_ptr<const nlohmann::json> shared(const std::string& relative);
    // Loads (and caches by path) an asset of a registered type; errors go to ctx.
    std::shared_ptr<const void> asset(std::type_index type, const nlohmann::json& value,
                                      LoadContext& ctx);
    void clear() {
        documents_.clear();
        assets_.clear();
    }
    // Forgets the cached assets that nothing outside the cache holds any
    // more (the parsed documents stay); returns how many went.
    std::size_t unloadUnused();

private:
    std::filesystem::path root_ = ".";
    std::map<std::string, std::shared_ptr<const nlohmann::json>> documents_;
    std::map<std::pair<std::string, std::string>, std::shared_ptr<const void>> assets_;
};

}  // namespace engine
