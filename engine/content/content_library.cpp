/*
 * Reads JSON files below a root folder, keeps them parsed and builds typed assets from them. A
 * relative path is checked against the root, then the text is read, scanned for depth and number
 * range, and parsed. Failures are thrown as ContentError, except that asset loading hands them to
 * the caller's LoadContext. Documents are held in two layers: a library's own map answers first,
 * and behind it a process-wide map under a mutex compares file text before reusing a parse. A
 * separate scanner turns a JSON pointer into a line and column without building values.
 */
#include "engine/content/content_library.h"

#include <fmt/format.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string_view>
#include <vector>

#include "engine/core/registry.h"

namespace engine {

namespace {

// One pass over the text as the JSON reader will see it (strings, comments,
// numbers), refusing what the reader would otherwise handle badly: nesting
// so deep that recursive steps over the document overflow the stack, and a
// number beyond a double's range (the reader reports it without a place).
void checkDepthAndNumbers(const std::string& text, const std::string& fileLabel) {
    // Brackets, digits and quotes have meaning in Plain; inside a string or comment they are mere
    // text, so "[[[" as a string adds no depth.
    enum class In { Plain, String, LineComment, BlockComment } in = In::Plain;
    int depth = 0;
    std::size_t line = 1, col = 1, i = 0;
    const std::size_t n = text.size();
    // Moves one byte and keeps line and col matched to i. Columns count bytes, so a two-byte UTF-8
    // character moves the column by two.
    auto step = [&] {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
        ++i;
    };
    while (i < n) {
        const char c = text[i];
        switch (in) {
            case In::String:
                // The backslash is passed here and the escaped character by the step below, so the
                // quote in \" does not end the string.
                if (c == '\\' && i + 1 < n)
                    step();
                else if (c == '"')
                    in = In::Plain;
                step();
                continue;
            case In::LineComment:
                if (c == '\n') in = In::Plain;
                step();
                continue;
            case In::BlockComment:
                if (c == '*' && i + 1 < n && text[i + 1] == '/') {
                    step();
                    in = In::Plain;
                }
                step();
                continue;
            case In::Plain:
                break;
        }
        if (c == '"') {
            in = In::String;
        } else if (c == '/' && i + 1 < n && (text[i + 1] == '/' || text[i + 1] == '*')) {
            in = text[i + 1] == '/' ? In::LineComment : In::BlockComment;
            step();
        } else if (c == '[' || c == '{') {
            // With a limit of 256, the 256th open level passes and the 257th throws, placed at the
            // bracket that opens it.
            if (++depth > kMaxJsonDepth)
                throw ContentError(
                    fmt::format("{}:{}:{}: arrays and objects nested more than {} levels deep",
                                fileLabel, line, col, kMaxJsonDepth));
        } else if (c == ']' || c == '}') {
            // Unbalanced closers may take this below zero; the parser that runs afterwards reports
            // them.
            --depth;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            // The run is taken loosely, so 1-2 is one token; its form is left to the parser. What
            // counts here is whether strtod yields infinity, as it does for 1e999.
            std::size_t end = i;
            while (end < n &&
                   (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '-' ||
                    text[end] == '+' || text[end] == '.' || text[end] == 'e' || text[end] == 'E'))
                ++end;
            const std::string token = text.substr(i, end - i);
            if (std::isinf(std::strtod(token.c_str(), nullptr)))
                throw ContentError(fmt::format(
                    "{}:{}:{}: the number {} is too large (beyond the range of a double)",
                    fileLabel, line, col, token));
            while (i + 1 < end) step();
        }
        step();
    }
}

}  // namespace

nlohmann::json parseJsonText(const std::string& text, const std::string& fileLabel) {
    checkDepthAndNumbers(text, fileLabel);
    try {
        return nlohmann::json::parse(text, nullptr, true, /*ignore_comments=*/true);
    } catch (const nlohmann::json::parse_error& e) {
        // Turn the byte offset into a line and a column a person can find.
        std::size_t line = 1, col = 1;
        // e.byte counts from 1 and marks the last byte read, so the bytes before it are walked:
        // byte 5 on a single line gives 4 steps and column 5. The cap keeps an error at the end of
        // the text from indexing past it.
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
        // The library's message opens with its own exception id and position; cutting that off
        // keeps the position from appearing twice. Without the phrase the message stays whole.
        if (auto p = what.find("syntax error"); p != std::string::npos) what = what.substr(p);
        throw ContentError(fmt::format("{}:{}:{}: malformed JSON: {}", fileLabel, line, col, what));
    } catch (const nlohmann::json::exception& e) {
        // Errors of other kinds hold no byte offset, so just the file is named.
        throw ContentError(fmt::format("{}: malformed JSON: {}", fileLabel, e.what()));
    }
}

namespace {

std::string readContentFile(const std::filesystem::path& file) {
    // A directory or a device is never content, and reading a FIFO would
    // wait forever.
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    // A missing file passes this test and is reported by the failed open below.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw ContentError(fmt::format("{}: not a regular file", file.string()));
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ContentError(fmt::format("{}: cannot be opened", file.string()));
    // In blocks rather than through `<< rdbuf()`, which some standard
    // libraries (the web build's) copy a character at a time: every scene
    // load reads its files again.
    std::string text;
    char block[16384];
    // The last, short block sets the fail state yet still holds data, hence the gcount test: 20000
    // bytes arrive as 16384, then 3616, and a third read of 0 ends the loop.
    while (in.read(block, sizeof block) || in.gcount() > 0)
        text.append(block, static_cast<std::size_t>(in.gcount()));
    // Reaching the end sets the eof and fail states too; bad marks a real read error, which would
    // otherwise pass for a shorter file.
    if (in.bad()) throw ContentError(fmt::format("{}: cannot be read", file.string()));
    return text;
}

}  // namespace

nlohmann::json parseJsonFile(const std::filesystem::path& file) {
    return parseJsonText(readContentFile(file), file.string());
}

namespace {

// Keyed by the path as given, and kept only while the text is the same: the
// file is read every time (cheap), parsed only when it changed. Only good
// documents are kept, so an error is reported afresh each time.
struct ParsedFiles {
    struct Parsed {
        std::string text;
        std::shared_ptr<const nlohmann::json> doc;
    };
    // Guards byPath. The flag below is atomic so that it can be tested without taking the lock.
    std::mutex mutex;
    std::map<std::string, Parsed> byPath;
    std::atomic<bool> unchanging{false};

    static ParsedFiles& get() {
        static ParsedFiles files;
        return files;
    }
    // The document parsed before, where files cannot change; else null.
    std::shared_ptr<const nlohmann::json> trusted(const std::string& key) {
        if (!unchanging.load(std::memory_order_relaxed)) return nullptr;
        std::lock_guard<std::mutex> lock(mutex);
        auto it = byPath.find(key);
        // Null here means the file has not been parsed yet, and the caller goes on to read it.
        return it == byPath.end() ? nullptr : it->second.doc;
    }
};

}  // namespace

void setContentUnchanging(bool unchanging) {
    // Entries parsed before the switch count as well: once it is on, trusted() answers from
    // whatever byPath already holds.
    ParsedFiles::get().unchanging = unchanging;
}

// The lock is held for the lookup and for the store, not while reading or parsing, so a slow file
// does not hold up other threads. Two threads may therefore parse the same new text; each gets a
// valid document, and the later store stays in the cache.
std::shared_ptr<const nlohmann::json> loadJsonFile(const std::filesystem::path& file) {
    ParsedFiles& files = ParsedFiles::get();
    const std::string key = file.string();
    if (auto doc = files.trusted(key)) return doc;
    std::string text = readContentFile(file);
    {
        std::lock_guard<std::mutex> lock(files.mutex);
        auto it = files.byPath.find(key);
        if (it != files.byPath.end() && it->second.text == text) return it->second.doc;
    }
    // A parse error leaves here before the store, so the last good entry stays and serves again if
    // the file returns to that text.
    auto doc = std::make_shared<const nlohmann::json>(parseJsonText(text, key));
    std::lock_guard<std::mutex> lock(files.mutex);
    // Replacing an entry does not disturb holders of the old document, whose shared_ptr keeps it
    // alive.
    files.byPath[key] = ParsedFiles::Parsed{std::move(text), doc};
    return doc;
}

namespace {

// A reader of JSON text that follows a pointer down to its value, skipping
// everything else. It never builds values: it only tracks where it is.
class PointerScan {
public:
    explicit PointerScan(const std::string& text) : t_(text) {}

    std::optional<TextPosition> find(const std::vector<std::string>& tokens) {
        skipBlank();
        if (tokens.empty()) return here();
        return follow(tokens, 0, 0);
    }

private:
    TextPosition here() const { return {line_, col_}; }
    bool more() const { return i_ < t_.size(); }
    void step() {
        if (t_[i_] == '\n') {
            ++line_;
            col_ = 1;
        } else {
            ++col_;
        }
        ++i_;
    }
    void skipBlank() {
        while (more()) {
            const char c = t_[i_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                step();
            } else if (c == '/' && i_ + 1 < t_.size() && t_[i_ + 1] == '/') {
                while (more() && t_[i_] != '\n') step();
            } else if (c == '/' && i_ + 1 < t_.size() && t_[i_ + 1] == '*') {
                step();
                step();
                while (more() && !(t_[i_] == '*' && i_ + 1 < t_.size() && t_[i_ + 1] == '/'))
                    step();
                // An unclosed comment has run to the end of the text by now, so both steps over
                // the closing mark are guarded.
                if (more()) step();
                if (more()) step();
            } else {
                return;
            }
        }
    }
    // At a '"': reads the string (simple escapes decoded) and steps past it.
    bool readString(std::string& out) {
        out.clear();
        step();
        while (more() && t_[i_] != '"') {
            if (t_[i_] == '\\' && i_ + 1 < t_.size()) {
                step();
                const char e = t_[i_];
                // After a backslash, n and t become control characters and other characters are
                // taken as they are, which turns \" into a plain quote.
                out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            } else {
                out += t_[i_];
            }
            step();
        }
        if (!more()) return false;
        step();
        return true;
    }
    // Moves past one value of whatever kind and stops right behind it. False means the text does
    // not read as JSON here or nests too deep, and the callers then give up. The depth test also
    // bounds this function's own recursion.
    bool skipValue(int depth) {
        skipBlank();
        if (!more() || depth > kMaxJsonDepth) return false;
        const char c = t_[i_];
        std::string ignored;
        if (c == '"') return readString(ignored);
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            step();
            skipBlank();
            // Empty containers are settled here, since the loop below expects a member first and
            // would refuse the closer.
            if (more() && t_[i_] == close) {
                step();
                return true;
            }
            while (more()) {
                if (c == '{') {
                    skipBlank();
                    if (!more() || t_[i_] != '"' || !readString(ignored)) return false;
                    skipBlank();
                    if (!more() || t_[i_] != ':') return false;
                    step();
                }
                if (!skipValue(depth + 1)) return false;
                skipBlank();
                if (!more()) return false;
                if (t_[i_] == close) {
                    step();
                    return true;
                }
                if (t_[i_] != ',') return false;
                step();
            }
            return false;
        }
        // A number or a literal.
        const std::size_t start = i_;
        // A slash ends the run because a comment may follow directly. The characters are not
        // checked as a number or literal; an empty run, as at a stray comma, makes the result
        // false.
        while (more() && std::string_view(",]} \t\r\n/").find(t_[i_]) == std::string_view::npos)
            step();
        return i_ > start;
    }
    // At the value the first k tokens lead to.
    std::optional<TextPosition> follow(const std::vector<std::string>& tokens, std::size_t k,
                                       int depth) {
        // The position must already be on the value's first character. k stays below
        // tokens.size(), because find() handles the empty list and the recursion stops at the last
        // token.
        if (!more() || depth > kMaxJsonDepth) return std::nullopt;
        const char c = t_[i_];
        if (c != '{' && c != '[') return std::nullopt;
        const std::string& want = tokens[k];
        const bool last = k + 1 == tokens.size();
        std::size_t index = 0;
        if (c == '[') {
            // At most nine digits keep std::stoul from overflowing, even where unsigned long has
            // 32 bits.
            if (want.empty() || want.size() > 9 ||
                want.find_first_not_of("0123456789") != std::string::npos)
                return std::nullopt;
            index = std::stoul(want);
        }
        step();
        std::string key;
        for (std::size_t n = 0;; ++n) {
            skipBlank();
            if (!more() || t_[i_] == '}' || t_[i_] == ']') return std::nullopt;
            // Taken before the key is read, so an object member is placed at its key and not at
            // its value.
            const TextPosition at = here();
            bool match = false;
            if (c == '{') {
                if (t_[i_] != '"' || !readString(key)) return std::nullopt;
                skipBlank();
                if (!more() || t_[i_] != ':') return std::nullopt;
                step();
                skipBlank();
                match = key == want;
            } else {
                match = n == index;
            }
            // The first of several equal keys decides; later ones are not tried.
            if (match)
                return last ? std::optional<TextPosition>(at) : follow(tokens, k + 1, depth + 1);
            if (!skipValue(depth + 1)) return std::nullopt;
            skipBlank();
            // An absent key or an index past the end usually ends here, at the closer after the
            // last member.
            if (!more() || t_[i_] != ',') return std::nullopt;
            step();
        }
    }

    // Held by reference, so the text must outlive the scanner.
    const std::string& t_;
    std::size_t i_ = 0, line_ = 1, col_ = 1;
};

}  // namespace

std::string jsonPointerToken(std::string_view key) {
    std::string out;
    // Each source character is handled once, so the tilde of a fresh ~1 is not escaped again:
    // a/b~c becomes a~1b~0c.
    for (const char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

std::optional<TextPosition> jsonPointerPosition(const std::string& text, std::string_view pointer) {
    std::vector<std::string> tokens;
    // An empty pointer leaves no tokens and means the whole document, while "/" alone yields one
    // empty token, which names the member with an empty key.
    if (!pointer.empty()) {
        if (pointer.front() != '/') return std::nullopt;
        std::size_t from = 1;
        while (true) {
            const std::size_t slash = pointer.find('/', from);
            std::string_view raw = pointer.substr(
                from, slash == std::string_view::npos ? std::string_view::npos : slash - from);
            std::string token;
            for (std::size_t i = 0; i < raw.size(); ++i) {
                // Decoding comes after the split, so a ~1 cannot divide a token, and runs in one
                // pass, so ~01 becomes ~1 and not a slash. Other tildes stay as they are.
                if (raw[i] == '~' && i + 1 < raw.size() &&
                    (raw[i + 1] == '0' || raw[i + 1] == '1')) {
                    token += raw[i + 1] == '0' ? '~' : '/';
                    ++i;
                } else {
                    token += raw[i];
                }
            }
            tokens.push_back(std::move(token));
            if (slash == std::string_view::npos) break;
            from = slash + 1;
        }
    }
    return PointerScan(text).find(tokens);
}

std::optional<TextPosition> jsonPointerPosition(const std::filesystem::path& file,
                                                std::string_view pointer) {
    try {
        return jsonPointerPosition(readContentFile(file), pointer);
    } catch (const ContentError&) {
        return std::nullopt;
    }
}

std::filesystem::path resolveContentPath(const std::filesystem::path& root,
                                         const std::string& relative) {
    if (relative.empty()) throw ContentError("an empty path names no content file");
    // System file calls take the path as a C string and would stop at the NUL, opening a different
    // name from the one written.
    if (auto nul = relative.find('\0'); nul != std::string::npos)
        throw ContentError(
            fmt::format("\"{}\" is followed by a NUL character; a content path may not hold one",
                        relative.substr(0, nul)));
    const std::filesystem::path p(relative);
    if (p.has_root_path())
        throw ContentError(
            fmt::format("\"{}\" is an absolute path; content paths are relative to the content "
                        "folder {}",
                        relative, root.string()));
    // Works on the text alone, without looking at the disk: a/../b.json becomes b.json and passes,
    // while a/../../b.json becomes ../b.json and is refused. Steps that cannot be cancelled
    // collect at the front, so testing the first one is enough.
    const std::filesystem::path normal = p.lexically_normal();
    if (!normal.empty() && *normal.begin() == "..")
        throw ContentError(
            fmt::format("\"{}\" leads outside the content folder {}", relative, root.string()));
    return root / normal;
}

std::filesystem::path ContentLibrary::resolve(const std::string& relative) const {
    return resolveContentPath(root_, relative);
}

std::shared_ptr<const nlohmann::json> ContentLibrary::shared(const std::string& relative) {
    // A hit returns without a look at the file, so this library sees a later edit only after
    // clear().
    auto it = documents_.find(relative);
    if (it != documents_.end()) return it->second;
    std::filesystem::path path = resolve(relative);
    // Asked before the existence test, because that test already goes to the file system.
    if (auto doc = ParsedFiles::get().trusted(path.string()))
        return documents_.emplace(relative, std::move(doc)).first->second;
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::status(path, ec)))
        throw ContentError(fmt::format("{}: no such content file", path.string()));
    // A failed load throws before the insert, so the next call tries the file again.
    return documents_.emplace(relative, loadJsonFile(path)).first->second;
}

namespace {
// Reads an asset file on behalf of the referring content: errors name the
// asset file as well as the field that referred to it.
class AssetFileContext : public LoadContext {
public:
    // Keeps a reference to the outer context, so it must not outlive the load it was made for.
    AssetFileContext(LoadContext& outer, std::string file)
        : outer_(outer), file_(std::move(file)) {}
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

std::shared_ptr<const void> ContentLibrary::asset(std::type_index type, const nlohmann::json& value,
                                                  LoadContext& ctx) {
    const Registry::AssetType* kind = Registry::get().assetType(type);
    if (!kind) {
        ctx.error("asset type is not registered");
        return nullptr;
    }
    // An inline object has no path to be cached by: each reference builds its own asset, and
    // errors reach ctx without a file prefix.
    if (value.is_object()) return kind->load(value, ctx);
    if (!value.is_string()) {
        ctx.error(fmt::format("expected a {} file path or an inline {} object, found {}",
                              kind->kind, kind->kind, describeJson(value)));
        return nullptr;
    }
    const std::string path = value.get<std::string>();
    // The kind is part of the key because one file may be asked for as two asset types, each with
    // its own loaded result.
    auto key = std::make_pair(kind->kind, path);
    if (auto it = assets_.find(key); it != assets_.end()) return it->second;
    const nlohmann::json* doc = nullptr;
    try {
        doc = &document(path);
    } catch (const ContentError& e) {
        // The message already names the file, so it goes straight to ctx and not through an
        // AssetFileContext.
        ctx.error(e.what());
        return nullptr;
    }
    AssetFileContext fileCtx(ctx, path);
    auto loaded = kind->load(*doc, fileCtx);
    // A null result is not remembered; the next reference loads again and reports the errors to
    // its own context.
    if (loaded) assets_[key] = loaded;
    return loaded;
}

std::size_t ContentLibrary::unloadUnused() {
    // A count of 1 is the cache's own pointer. An asset held by another cached asset stays while
    // its holder does; if the holder is erased earlier in this pass, it goes too, otherwise it
    // waits for the next call.
    return std::erase_if(assets_, [](const auto& entry) { return entry.second.use_count() == 1; });
}

}  // namespace engine
