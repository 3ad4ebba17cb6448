#pragma once
// Content files on disk: parsed once (comments allowed) and cached, plus the
// typed assets read from them.
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>

#include <nlohmann/json.hpp>

namespace engine {

class LoadContext;

struct ContentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses JSON with comments; a syntax error names the file, line and column.
nlohmann::json parseJsonFile(const std::filesystem::path& file);
nlohmann::json parseJsonText(const std::string& text, const std::string& fileLabel);

class ContentLibrary {
public:
    void setRoot(std::filesystem::path root) { root_ = std::move(root); }
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path resolve(const std::string& relative) const;
    // Cached; throws ContentError.
    const nlohmann::json& document(const std::string& relative);
    // Loads (and caches by path) an asset of a registered type; errors go to ctx.
    std::shared_ptr<const void> asset(std::type_index type, const nlohmann::json& value, LoadContext& ctx);
    void clear() {
        documents_.clear();
        assets_.clear();
    }
    // Forgets the cached assets that nothing outside the cache holds any
    // more (the parsed documents stay); returns how many went.
    std::size_t unloadUnused();

private:
    std::filesystem::path root_ = ".";
    std::map<std::string, nlohmann::json> documents_;
    std::map<std::pair<std::string, std::string>, std::shared_ptr<const void>> assets_;
};

}  // namespace engine
