#include "engine/content/content_library.h"

#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "engine/core/registry.h"

namespace engine {

nlohmann::json parseJsonText(const std::string& text, const std::string& fileLabel) {
    try {
        return nlohmann::json::parse(text, nullptr, true, /*ignore_comments=*/true);
    } catch (const nlohmann::json::parse_error& e) {
        // Turn the byte offset into a line and a column a person can find.
        std::size_t line = 1, col = 1;
        const std::size_t upto = std::min<std::size_t>(e.byte == 0 ? 0 : e.byte - 1, text.size());
        for (std::size_t i = 0; i < upto; ++i) {
            if (text[i] == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
        std::string what = e.what();
        if (auto p = what.find("syntax error"); p != std::string::npos) what = what.substr(p);
        throw ContentError(fmt::format("{}:{}:{}: malformed JSON: {}", fileLabel, line, col, what));
    }
}

nlohmann::json parseJsonFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ContentError(fmt::format("{}: cannot be opened", file.string()));
    std::stringstream ss;
    ss << in.rdbuf();
    return parseJsonText(ss.str(), file.string());
}

std::filesystem::path ContentLibrary::resolve(const std::string& relative) const {
    std::filesystem::path p(relative);
    return p.is_absolute() ? p : root_ / p;
}

const nlohmann::json& ContentLibrary::document(const std::string& relative) {
    auto it = documents_.find(relative);
    if (it != documents_.end()) return it->second;
    std::filesystem::path path = resolve(relative);
    if (!std::filesystem::exists(path)) throw ContentError(fmt::format("{}: no such content file", path.string()));
    return documents_.emplace(relative, parseJsonFile(path)).first->second;
}

namespace {
// Reads an asset file on behalf of the referring content: errors name the
// asset file as well as the field that referred to it.
class AssetFileContext : public LoadContext {
public:
    AssetFileContext(LoadContext& outer, std::string file) : outer_(outer), file_(std::move(file)) {}
    void error(std::string message) override { outer_.error(file_ + ": " + message); }
    void deferObject(const std::string& path, std::function<void(Object*)> assign) override {
        outer_.deferObject(path, std::move(assign));
    }
    std::shared_ptr<const void> asset(std::type_index type, const nlohmann::json& value) override {
        return outer_.asset(type, value);
    }
    Object& self() override { return outer_.self(); }
    std::string assetFile() const override { return file_; }

private:
    LoadContext& outer_;
    std::string file_;
};
}  // namespace

std::shared_ptr<const void> ContentLibrary::asset(std::type_index type, const nlohmann::json& value, LoadContext& ctx) {
    const Registry::AssetType* kind = Registry::get().assetType(type);
    if (!kind) {
        ctx.error("asset type is not registered");
        return nullptr;
    }
    if (value.is_object()) return kind->load(value, ctx);
    if (!value.is_string()) {
        ctx.error(fmt::format("expected a {} file path or an inline {} object, found {}", kind->kind, kind->kind,
                              describeJson(value)));
        return nullptr;
    }
    const std::string path = value.get<std::string>();
    auto key = std::make_pair(kind->kind, path);
    if (auto it = assets_.find(key); it != assets_.end()) return it->second;
    const nlohmann::json* doc = nullptr;
    try {
        doc = &document(path);
    } catch (const ContentError& e) {
        ctx.error(e.what());
        return nullptr;
    }
    AssetFileContext fileCtx(ctx, path);
    auto loaded = kind->load(*doc, fileCtx);
    if (loaded) assets_[key] = loaded;
    return loaded;
}

std::size_t ContentLibrary::unloadUnused() {
    return std::erase_if(assets_, [](const auto& entry) { return entry.second.use_count() == 1; });
}

}  // namespace engine
