/*
 * Turns the text of a headless script into a list of commands ready to run, with errors that name
 * file, line and column. Control runs from parseScriptFile to parseScript, which splits each line
 * into tokens, looks the first one up in the command table and hands the rest to an ArgReader that
 * the command's own parse callback reads from. That table is a single shared object, filled with
 * the built-in commands and conditions on first use. Helpers throw ScriptParseError without a file
 * name, and parseScript adds the label. Names are checked against the build's vocabulary while
 * reading, so a misspelt scene or button stops the script before its first frame.
 */
#include "engine/headless/script.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "engine/core/registry.h"
#include "engine/headless/builtin_commands.h"
#include "engine/headless/hints.h"

namespace engine::headless {

ScriptParseError::ScriptParseError(std::string f, int l, int c, std::string m)
    : std::runtime_error(f.empty() ? fmt::format("line {}:{}: {}", l, c, m)
                         : l == 0  ? fmt::format("{}: {}", f, m)
                                   : fmt::format("{}:{}:{}: {}", f, l, c, m)),
      file(std::move(f)),
      line(l),
      column(c),
      message(std::move(m)) {}

// The "{}" format gives the shortest digits that read back as the same double, so 0.1 prints as
// 0.1 and not as a long tail of decimals.
std::string formatNumber(double v) {
    return fmt::format("{}", v);
}

// Writes text the way tokenizeLine reads it: only the quote and the backslash are escaped, so say
// "hi" becomes "say \"hi\"" and parses back to the same text. A new escape here needs its
// counterpart there.
std::string quoteText(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

ConditionResult NotCondition::check(RunContext& run) const {
    ConditionResult r = inner_->check(run);
    // A broken result passes through untouched. Flipping it would let `not` turn a check that
    // could not be made into one that holds.
    if (r.broken) return r;
    r.holds = !r.holds;
    return r;
}

// ---- tables ----------------------------------------------------------------------

ScriptCommands& ScriptCommands::get() {
    // Built on the first call, so registration does not depend on the order in which static
    // objects of different files are initialised.
    static ScriptCommands table;
    return table;
}

// Runs inside the initialisation of the static in get(), so the register functions must work on
// the table they are passed. Calling get() from one of them would re-enter that initialisation,
// which is undefined behaviour.
ScriptCommands::ScriptCommands() {
    registerTimeCommands(*this);
    registerSetupCommands(*this);
    registerInputCommands(*this);
    registerCheckCommands(*this);
    registerUiCommands(*this);
    registerServiceCommands(*this);
    registerWorldConditions(*this);
}

// The name is copied out first because def itself is moved into the table. Adding a name that is
// already there replaces the earlier definition, so the last registration wins.
void ScriptCommands::addCommand(CommandDef def) {
    std::string name = def.name;
    commands_.insert_or_assign(std::move(name), std::move(def));
}

// Declaring the same button again changes nothing, and the buttons keep the order of their first
// declaration.
void ScriptCommands::declareButton(std::string name) {
    if (std::find(buttons_.begin(), buttons_.end(), name) == buttons_.end())
        buttons_.push_back(std::move(name));
}

void ScriptCommands::addCondition(ConditionDef def) {
    std::string name = def.name;
    conditions_.insert_or_assign(std::move(name), std::move(def));
}

// Null for an unknown name. The caller words the error, since it knows the line and column.
const CommandDef* ScriptCommands::command(std::string_view name) const {
    auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second;
}

const ConditionDef* ScriptCommands::condition(std::string_view name) const {
    auto it = conditions_.find(name);
    return it == conditions_.end() ? nullptr : &it->second;
}

std::vector<std::string> ScriptCommands::commandNames() const {
    std::vector<std::string> out;
    for (auto& [k, v] : commands_) out.push_back(k);
    return out;
}

std::vector<std::string> ScriptCommands::conditionNames() const {
    std::vector<std::string> out;
    for (auto& [k, v] : conditions_) out.push_back(k);
    return out;
}

namespace {

// Adapts a plain function to the ScriptStep interface. The description and the longest duration
// are fixed at parse time, so both can be asked for without running the step.
class LambdaStep final : public ScriptStep {
public:
    LambdaStep(std::string d, std::function<void(RunContext&)> f, StepLength longest)
        : describe_(std::move(d)), run_(std::move(f)), longest_(longest) {}
    std::string describe() const override { return describe_; }
    void run(RunContext& r) const override { run_(r); }
    StepLength longest() const override { return longest_; }

private:
    std::string describe_;
    std::function<void(RunContext&)> run_;
    StepLength longest_;
};

// The same adapter for conditions. The function is called anew at each check, so a condition can
// be polled while the world changes.
class LambdaCondition final : public ScriptCondition {
public:
    LambdaCondition(std::string d, std::function<ConditionResult(RunContext&)> f)
        : describe_(std::move(d)), check_(std::move(f)) {}
    std::string describe() const override { return describe_; }
    ConditionResult check(RunContext& r) const override { return check_(r); }

private:
    std::string describe_;
    std::function<ConditionResult(RunContext&)> check_;
};

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

}  // namespace

// Lets a command's parse callback return a step without a class of its own. The step outlives the
// parse, so the function must hold its arguments by value and keep no reference to the ArgReader.
std::unique_ptr<ScriptStep> makeStep(std::string describe, std::function<void(RunContext&)> run,
                                     StepLength longest) {
    return std::make_unique<LambdaStep>(std::move(describe), std::move(run), longest);
}

std::unique_ptr<ScriptCondition> makeCondition(std::string describe,
                                               std::function<ConditionResult(RunContext&)> check) {
    return std::make_unique<LambdaCondition>(std::move(describe), std::move(check));
}

// ---- words -----------------------------------------------------------------------

std::vector<ScriptToken> tokenizeLine(std::string_view line, int lineNumber) {
    // Splits a line into tokens made of pieces, a new piece starting wherever quoted and unquoted
    // text meet. For example `"Big Door"/Knob` is one token with a quoted piece and a bare piece.
    // Columns count from 1 and in bytes, so text after a non-ASCII character has a higher column
    // than its visible position.
    std::vector<ScriptToken> out;
    std::size_t i = 0;
    // The file label stays empty here, and parseScript puts it in when it rethrows.
    auto err = [&](std::size_t at, std::string m) -> ScriptParseError {
        return ScriptParseError("", lineNumber, static_cast<int>(at) + 1, std::move(m));
    };
    // The carriage return counts as space because parseScript cuts lines at the newline alone.
    // Without it, the last word of each line in a CRLF file would end in an invisible character.
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (i < line.size()) {
        if (space(line[i])) {
            ++i;
            continue;
        }
        // A comment starts only where a word would: "#" inside a word is a
        // child index (/Levels/#1).
        if (line[i] == '#') break;
        ScriptToken tok;
        tok.column = static_cast<int>(i) + 1;
        std::size_t start = i;
        // Each round consumes at least one character and adds one piece, so a token has at least
        // one piece. Code that reads pieces[0] relies on that.
        while (i < line.size() && !space(line[i])) {
            ScriptToken::Piece piece;
            piece.column = static_cast<int>(i) + 1;
            if (line[i] == '"') {
                piece.quoted = true;
                std::size_t open = i++;
                // Tells an empty but complete "" from a quote left open: both leave the piece's
                // text empty, and only the second is an error.
                bool closed = false;
                while (i < line.size()) {
                    char c = line[i];
                    if (c == '"') {
                        closed = true;
                        ++i;
                        break;
                    }
                    // Only the quote and the backslash may be escaped. Both characters are skipped
                    // together, so an escaped quote does not close the text.
                    if (c == '\\') {
                        if (i + 1 >= line.size())
                            throw err(i,
                                      "expected \\\" or \\\\ after a backslash, found the end of "
                                      "the line");
                        char e = line[i + 1];
                        if (e != '"' && e != '\\')
                            throw err(
                                i, fmt::format(
                                       "expected \\\" or \\\\ after a backslash, found \\{}", e));
                        piece.text += e;
                        i += 2;
                        continue;
                    }
                    piece.text += c;
                    ++i;
                }
                // The error points at the opening quote rather than at the end of the line, where
                // the missing one was noticed.
                if (!closed) throw err(open, "expected a closing \" for the text that starts here");
            } else {
                // A bare run also stops at a quote, which then opens the next piece. A backslash
                // has no special meaning outside quotes.
                while (i < line.size() && !space(line[i]) && line[i] != '"')
                    piece.text += line[i++];
            }
            tok.pieces.push_back(std::move(piece));
        }
        // Keeps the word as typed, quotes and escapes included. Error messages show it, and its
        // length gives the column where the word ends.
        tok.raw = std::string(line.substr(start, i - start));
        out.push_back(std::move(tok));
    }
    return out;
}

// Reading begins at token `start`, and parseScript passes 1 to skip the command word. The end
// column lies just past the last token: for `wait 5` it is 6 + 1 = 7, which is where a missing
// argument is reported.
ArgReader::ArgReader(std::vector<ScriptToken> tokens, std::size_t start, int line,
                     std::string usage)
    : tokens_(std::move(tokens)), pos_(start), line_(line), usage_(std::move(usage)) {
    if (!tokens_.empty())
        endColumn_ = tokens_.back().column + static_cast<int>(tokens_.back().raw.size());
}

std::string ArgReader::foundText() const {
    if (atEnd()) return "the end of the line";
    return "'" + tokens_[pos_].raw + "'";
}

// Throws in every case, as do fail and expected, which go through it. The readers below rely on
// this and use the current token right after their checks without returning first.
void ArgReader::failAt(int column, const std::string& message) const {
    std::string m = message;
    if (!usage_.empty()) m += " (usage: " + usage_ + ")";
    throw ScriptParseError("", line_, column, m);
}

void ArgReader::fail(const std::string& message) const {
    failAt(atEnd() ? endColumn_ : tokens_[pos_].column, message);
}

void ArgReader::expected(std::string_view what) const {
    fail(fmt::format("expected {}, found {}", what, foundText()));
}

// Moves on only when the word matches, so a caller can try several words in turn on the same
// token.
bool ArgReader::acceptWord(std::string_view w) {
    if (atEnd() || !tokens_[pos_].isBare() || tokens_[pos_].pieces[0].text != w) return false;
    ++pos_;
    return true;
}

std::string ArgReader::word(std::string_view what) {
    if (atEnd() || !tokens_[pos_].isBare()) expected(what);
    return tokens_[pos_++].pieces[0].text;
}

std::string ArgReader::text(std::string_view what) {
    if (atEnd() || !tokens_[pos_].isQuoted()) expected(what);
    return tokens_[pos_++].pieces[0].text;
}

// Takes one piece, quoted or bare, so a key with spaces can be written in quotes. A mix such as
// a"b" has two pieces and is refused.
std::string ArgReader::key(std::string_view what) {
    if (atEnd() || tokens_[pos_].pieces.size() != 1) expected(what);
    return tokens_[pos_++].pieces[0].text;
}

double ArgReader::number(std::string_view what) {
    if (atEnd() || !tokens_[pos_].isBare()) expected(what);
    const std::string& s = tokens_[pos_].pieces[0].text;
    double v = 0;
    // from_chars ignores the locale, so the decimal point is a dot on every machine. The test
    // below also wants the whole word used up, which refuses `1.5x`, and a finite value, because
    // from_chars accepts "inf" and "nan".
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) expected(what);
    // The world keeps positions, angles and arguments as floats; a number
    // beyond a float's range has no float value (converting it is undefined).
    if (std::fabs(v) > std::numeric_limits<float>::max())
        fail(fmt::format("expected {}, found '{}' (beyond the range of a 32-bit float)", what, s));
    // The position moves only after all checks, so that an error above still names and points at
    // this token.
    ++pos_;
    return v;
}

int64_t ArgReader::integer(std::string_view what, int64_t min, int64_t max) {
    if (atEnd() || !tokens_[pos_].isBare()) expected(what);
    const std::string& s = tokens_[pos_].pieces[0].text;
    int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Both bounds are allowed values. A number too large for 64 bits sets ec, and `2.5` is refused
    // because ".5" is left over.
    if (ec != std::errc() || p != s.data() + s.size() || v < min || v > max)
        expected(fmt::format("{} (an integer from {} to {})", what, min, max));
    ++pos_;
    return v;
}

bool ArgReader::boolean(std::string_view what) {
    if (acceptWord("true")) return true;
    if (acceptWord("false")) return false;
    expected(what);
}

void ArgReader::end() {
    if (!atEnd()) fail(fmt::format("expected the end of the line, found {}", foundText()));
}

std::unique_ptr<ScriptCondition> ArgReader::condition() {
    // A bound on nesting keeps parsing, describing, checking and freeing a
    // condition off the edge of the stack (a line of 40,000 `not`).
    if (conditionDepth_ >= kMaxConditionDepth)
        fail(fmt::format("conditions nest at most {} deep (at most {} `not` before a condition)",
                         kMaxConditionDepth, kMaxConditionDepth - 1));
    struct Nested {
        int& depth;
        // ++d yields d itself, so the member refers to conditionDepth_ and the destructor lowers
        // the same counter. Doing it in a destructor keeps the count right when a nested parse
        // throws.
        explicit Nested(int& d) : depth(++d) {}
        ~Nested() { --depth; }
    } nested(conditionDepth_);
    // Each `not` takes one level and the condition after it one more. With a limit of 3, `not not
    // X` uses levels 1, 2 and 3, and a third `not` is refused when its operand is read.
    if (acceptWord("not")) return std::make_unique<NotCondition>(condition());
    const auto& table = ScriptCommands::get();
    if (atEnd() || !tokens_[pos_].isBare())
        expected("a condition (" + joined(table.conditionNames()) + ", or not CONDITION)");
    const ConditionDef* def = table.condition(tokens_[pos_].pieces[0].text);
    if (!def)
        fail(fmt::format("unknown condition {}{}; expected one of: {}", foundText(),
                         didYouMean(tokens_[pos_].pieces[0].text, table.conditionNames(), false),
                         joined(table.conditionNames())));
    ++pos_;
    // While the condition reads its arguments, errors show the condition's usage. The command's
    // usage comes back afterwards, for whatever the command reads next. A throw skips the
    // restoring, which does no harm in parseScript because the reader ends with the line.
    std::string saved = usage_;
    usage_ = def->usage;
    auto c = def->parse(*this);
    usage_ = std::move(saved);
    return c;
}

// ---- references ------------------------------------------------------------------

ScriptRef ArgReader::ref() {
    // Works in two passes over one token: first it flattens the pieces into atoms, then it reads a
    // head (an object name, a scene root or a field) followed by any number of /steps. Nothing is
    // looked up in a world here; only component types and fields are checked, against the
    // registry.
    constexpr std::string_view what = "a reference (\"Name\", /Root/Child or Type.field)";
    if (atEnd()) expected(what);
    const ScriptToken& tok = tokens_[pos_];

    // Flatten the pieces into slashes and names.
    struct Atom {
        enum Kind { Slash, Bare, Quoted } kind;
        std::string text;
        int column;
    };
    // For example `/Root/"A/B"/#1` becomes slash, Root, slash, quoted A/B, slash, #1. A slash
    // inside quotes belongs to the name and does not separate steps.
    std::vector<Atom> atoms;
    for (const auto& piece : tok.pieces) {
        if (piece.quoted) {
            atoms.push_back({Atom::Quoted, piece.text, piece.column});
            continue;
        }
        std::string cur;
        int curCol = piece.column;
        for (std::size_t k = 0; k < piece.text.size(); ++k) {
            char c = piece.text[k];
            if (c == '/') {
                // Empty runs are dropped, so no bare atom has empty text and the front() calls
                // below are valid. Two slashes in a row become neighbouring slash atoms, which the
                // later checks refuse.
                if (!cur.empty()) atoms.push_back({Atom::Bare, cur, curCol});
                cur.clear();
                // Adding k to the piece's column is exact because bare text has no escapes: one
                // character of text is one byte of the line.
                atoms.push_back({Atom::Slash, "/", piece.column + static_cast<int>(k)});
                curCol = piece.column + static_cast<int>(k) + 1;
            } else {
                cur += c;
            }
        }
        if (!cur.empty()) atoms.push_back({Atom::Bare, cur, curCol});
    }

    ScriptRef ref;
    std::size_t a = 0;
    // There is at least one atom: a quoted piece gives one even when empty, and a bare piece has
    // at least one character, which gives a slash or a name.
    const Atom& head = atoms[0];
    if (head.kind == Atom::Quoted) {
        ref.kind = ScriptRef::Kind::Name;
        ref.name = head.text;
        a = 1;
    } else if (head.kind == Atom::Slash) {
        ref.kind = ScriptRef::Kind::Path;
        if (atoms.size() < 2 || atoms[1].kind == Atom::Slash)
            failAt(head.column, "expected the name of a scene root after /");
        const Atom& root = atoms[1];
        // Neither a parent nor an index makes sense as the first step. Quotes lift the
        // restriction, so a root really named "#1" can be written as /"#1".
        if (root.kind == Atom::Bare && (root.text == ".." || root.text.front() == '#'))
            failAt(root.column,
                   fmt::format("expected the name of a scene root after /, found '{}'", root.text));
        ref.name = root.text;
        a = 2;
    } else {
        // The first dot splits type from field, and both sides must have text. A bare word without
        // a dot ends here too, hence the hint about quotes.
        std::size_t dot = head.text.find('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == head.text.size())
            failAt(head.column,
                   fmt::format("expected {}, found '{}' (names of objects go in quotes)", what,
                               tok.raw));
        std::string typeName = head.text.substr(0, dot), fieldName = head.text.substr(dot + 1);
        const TypeInfo* type = findType(typeName, head.column);
        const FieldInfo* field = type->findField(fieldName);
        if (!field) {
            std::vector<std::string> names;
            for (auto& f : type->fields) names.push_back(f.name);
            // Points at the field rather than the type: for `Door.target` at column 8 the dot is
            // at offset 4, so the error is at 8 + 4 + 1 = 13.
            failAt(
                head.column + static_cast<int>(dot) + 1,
                fmt::format("{} has no field \"{}\"{} (its fields: {})", typeName, fieldName,
                            didYouMean(fieldName, names), names.empty() ? "none" : joined(names)));
        }
        // Only a field that refers to an object can start a path; a number or a text field has
        // nothing to walk on from.
        if (!field->target)
            failAt(head.column + static_cast<int>(dot) + 1,
                   fmt::format("{}.{} is not a reference to an object (it is {})", typeName,
                               fieldName, field->typeName));
        ref.kind = ScriptRef::Kind::Field;
        // These are pointers to type information owned elsewhere, so that information must outlive
        // the parsed script.
        ref.type = type;
        ref.field = field;
        a = 1;
    }

    // Each round takes a slash and one step. Text joined on without a slash, such as `"Door"x`,
    // fails the first check, and a trailing slash fails the second.
    while (a < atoms.size()) {
        if (atoms[a].kind != Atom::Slash)
            failAt(atoms[a].column, "expected / between the steps of a reference");
        ++a;
        if (a >= atoms.size() || atoms[a].kind == Atom::Slash)
            failAt(a < atoms.size() ? atoms[a].column : atoms[a - 1].column + 1,
                   "expected a child name, #N or .. after /");
        const Atom& s = atoms[a++];
        RefStep step;
        // Quoting makes a step literal: ".." and "#1" in quotes are children with those names, not
        // the parent or an index. The flag records that the name was quoted.
        if (s.kind == Atom::Quoted) {
            step.kind = RefStep::Kind::Child;
            step.name = s.text;
            step.quoted = true;
        } else if (s.text == "..") {
            step.kind = RefStep::Kind::Parent;
        } else if (s.text.front() == '#') {
            int index = -1;
            // Parsing starts after the "#". A lone `#` gives from_chars nothing to read, and `#1a`
            // leaves a letter over, so both are refused.
            auto [p, ec] = std::from_chars(s.text.data() + 1, s.text.data() + s.text.size(), index);
            if (ec != std::errc() || p != s.text.data() + s.text.size() || index < 0 ||
                s.text.size() < 2)
                failAt(s.column,
                       fmt::format("expected a child index such as #0, found '{}'", s.text));
            step.kind = RefStep::Kind::Index;
            step.index = index;
        } else {
            step.kind = RefStep::Kind::Child;
            step.name = s.text;
        }
        ref.steps.push_back(std::move(step));
    }
    ++pos_;
    return ref;
}

const TypeInfo* ArgReader::findType(const std::string& name, int column) const {
    const TypeInfo* type = Registry::get().find(name);
    if (type) return type;
    std::vector<std::string> names;
    for (const auto& t : Registry::get().types()) names.push_back(t->name);
    failAt(column,
           fmt::format("no component type is named \"{}\"{}", name, didYouMean(name, names)));
}

std::string ArgReader::sceneName() {
    // Noted before text() moves on, so that an error about the name points at the name and not at
    // the word after it. The three readers below do the same.
    const int column = atEnd() ? endColumn_ : tokens_[pos_].column;
    std::string name = text("a scene name in quotes");
    // Without a vocabulary, or with no scenes in it, any name passes here, and an unknown one
    // comes to light only when the run tries to load it.
    if (!vocabulary_ || vocabulary_->scenes.empty()) return name;
    const auto& scenes = vocabulary_->scenes;
    if (std::find(scenes.begin(), scenes.end(), name) != scenes.end()) return name;
    std::string list;
    for (const auto& sc : scenes) list += (list.empty() ? "" : ", ") + quoteText(sc);
    failAt(column, fmt::format("the build {} has no scene {}{} (its scenes: {})",
                               quoteText(vocabulary_->build), quoteText(name),
                               didYouMean(name, scenes), list));
}

std::string ArgReader::prefKey() {
    const int column = atEnd() ? endColumn_ : tokens_[pos_].column;
    std::string k = key("a pref key (a word or a quoted string)");
    if (!vocabulary_ || vocabulary_->saveKeys.empty()) return k;
    const auto& keys = vocabulary_->saveKeys;
    // An undeclared key is a warning and not an error: the key is still returned and the command
    // still works.
    if (std::find(keys.begin(), keys.end(), k) == keys.end())
        warnAt(
            column,
            fmt::format(
                "the game never reads or writes the save key {}{}: the build {} declares only {}",
                quoteText(k), didYouMean(k, keys), quoteText(vocabulary_->build), joined(keys)));
    return k;
}

std::string ArgReader::button() {
    const int column = atEnd() ? endColumn_ : tokens_[pos_].column;
    std::string b = key("a button name");
    if (!vocabulary_ || vocabulary_->buttons.empty()) return b;
    const auto& buttons = vocabulary_->buttons;
    if (std::find(buttons.begin(), buttons.end(), b) != buttons.end()) return b;
    failAt(column, fmt::format("the game reads no virtual button {}{} (its buttons: {})",
                               quoteText(b), didYouMean(b, buttons), joined(buttons)));
}

std::string ArgReader::controlKey() {
    const int column = atEnd() ? endColumn_ : tokens_[pos_].column;
    std::string k = key("a key name (E, Escape, Space, ...)");
    if (!vocabulary_ || vocabulary_->keys.empty()) return k;
    const auto& keys = vocabulary_->keys;
    if (std::find(keys.begin(), keys.end(), k) != keys.end()) return k;
    failAt(column, fmt::format("the build {} binds no key {}{} (its keys: {})",
                               quoteText(vocabulary_->build), quoteText(k), didYouMean(k, keys),
                               joined(keys)));
}

// The text carries line and column but no file, which parseScript puts in front. Without a list to
// write to, the warning is dropped.
void ArgReader::warnAt(int column, const std::string& message) {
    if (warnings_) warnings_->push_back(fmt::format("{}:{}: {}", line_, column, message));
}

// ---- whole scripts ---------------------------------------------------------------

namespace {

// Where a line stops being UTF-8 (npos when it is all UTF-8). Everything a
// script says ends up in the trace, the JUnit file and JSON listings, which
// hold UTF-8 only, so other text is refused when read, not when written out.
std::size_t firstNonUtf8(std::string_view s) {
    // The first byte of a character decides how many bytes follow (n) and which range the second
    // one may have. For example 0xC3 0xA9 has n = 1, so i moves on by 2. Bytes that cannot start a
    // character, such as a stray 0x80, end the scan at once.
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
        if (b < 0x80)
            n = 0;
        else if (b >= 0xC2 && b <= 0xDF)
            n = 1;
        else if (b >= 0xE0 && b <= 0xEF) {
            n = 2;
            if (b == 0xE0) lo = 0xA0;  // no overlong forms
            if (b == 0xED) hi = 0x9F;  // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
        } else
            return i;
        // The line ends inside a character: its last byte would be at i + n. This check must come
        // before the loop below, which reads that far.
        if (i + n >= s.size() && n > 0) return i;
        // Only the second byte has the narrowed range; later ones may be anything from 0x80 to
        // 0xBF.
        for (std::size_t k = 1; k <= n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return i;
        }
        i += n + 1;
    }
    return std::string_view::npos;
}

}  // namespace

Script parseScript(std::string_view text, const std::string& fileLabel,
                   const ScriptVocabulary& vocabulary) {
    Script script;
    script.file = fileLabel;
    const auto& table = ScriptCommands::get();
    int lineNumber = 0;
    std::size_t pos = 0;
    // The "or equal" lets a last line without a newline, and an empty text, go through the loop
    // once. After the last line, pos is set to size + 1, which ends it. A text that ends in a
    // newline gives one more, empty line, which is skipped.
    while (pos <= text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++lineNumber;
        try {
            if (const std::size_t bad = firstNonUtf8(line); bad != std::string_view::npos)
                throw ScriptParseError(
                    "", lineNumber, static_cast<int>(bad) + 1,
                    fmt::format("expected UTF-8 text, found the byte 0x{:02X} (save the "
                                "script as UTF-8)",
                                static_cast<unsigned char>(line[bad])));
            std::vector<ScriptToken> tokens = tokenizeLine(line, lineNumber);
            if (tokens.empty()) continue;
            const ScriptToken& first = tokens[0];
            if (!first.isBare())
                throw ScriptParseError("", lineNumber, first.column,
                                       fmt::format("expected a command ({}), found '{}'",
                                                   joined(table.commandNames()), first.raw));
            const CommandDef* def = table.command(first.pieces[0].text);
            if (!def)
                throw ScriptParseError(
                    "", lineNumber, first.column,
                    fmt::format("unknown command '{}'{}; expected one of: {}", first.raw,
                                didYouMean(first.raw, table.commandNames(), false),
                                joined(table.commandNames())));
            ScriptCommand cmd;
            cmd.line = lineNumber;
            const ScriptToken& last = tokens.back();
            // Keeps the command as written, without indentation or a trailing comment. In `  wait
            // 5  # x` the first token is at column 3 and the last at column 8 with length 1, so 8
            // - 3 + 1 = 6 characters are kept: `wait 5`.
            cmd.source = std::string(line.substr(
                static_cast<std::size_t>(first.column - 1),
                static_cast<std::size_t>(last.column - first.column) + last.raw.size()));
            // The tokens move into the reader here, so everything taken from `first` and `last`
            // has to be done before this.
            ArgReader reader(std::move(tokens), 1, lineNumber, def->usage);
            std::vector<std::string> warnings;
            // The reader holds pointers to the vocabulary and to this line's list, and both
            // outlive it.
            reader.setVocabulary(&vocabulary, &warnings);
            cmd.step = def->parse(reader);
            // Refuses words the command did not read, so that a surplus argument is an error
            // instead of being silently ignored.
            reader.end();
            script.commands.push_back(std::move(cmd));
            for (auto& w : warnings) script.warnings.push_back(fileLabel + ":" + w);
        } catch (const ScriptParseError& e) {
            // Rebuilt from e.message and not from what(), which already begins with "line N:C:"
            // and would show the position twice.
            throw ScriptParseError(fileLabel, e.line, e.column, e.message);
        } catch (const std::exception& e) {
            // A command added by other code whose parse callback failed in its
            // own way: still an error of this script line, never an escape.
            throw ScriptParseError(fileLabel, lineNumber, 1,
                                   fmt::format("cannot read this line: {}", e.what()));
        } catch (...) {
            throw ScriptParseError(fileLabel, lineNumber, 1, "cannot read this line");
        }
    }
    if (script.commands.empty()) {
        const bool blank = text.find_first_not_of(" \t\r\n") == std::string_view::npos;
        throw ScriptParseError(
            fileLabel, 0, 0,
            blank ? "the script is empty; expected at least one command"
                  : "the script has no command, only comments and blank lines; expected at "
                    "least one command");
    }
    return script;
}

namespace {

// The phrases carry their article because they complete "it is ...". No case is needed for
// symbolic links, since the caller's status() follows them to their target.
const char* fileKind(std::filesystem::file_type type) {
    using std::filesystem::file_type;
    switch (type) {
        case file_type::directory:
            return "a directory";
        case file_type::fifo:
            return "a named pipe";
        case file_type::socket:
            return "a socket";
        case file_type::block:
            return "a block device";
        case file_type::character:
            return "a character device";
        default:
            return "not a regular file";
    }
}

}  // namespace

Script parseScriptFile(const std::filesystem::path& file, const ScriptVocabulary& vocabulary) {
    // Only a regular file is read: a directory reads as an empty stream (a
    // script that would pass without doing anything) and a pipe or device
    // could block the run or never end.
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(file, ec);
    // Tested before ec, because status() may set an error code for a missing file too, and this
    // message is clearer than the system's.
    if (st.type() == std::filesystem::file_type::not_found)
        throw ScriptParseError(file.string(), 0, 0,
                               "cannot read the script file: there is no such file");
    if (ec)
        throw ScriptParseError(file.string(), 0, 0, "cannot read the script file: " + ec.message());
    if (st.type() != std::filesystem::file_type::regular)
        throw ScriptParseError(
            file.string(), 0, 0,
            fmt::format("not a file (it is {}); expected a script file", fileKind(st.type())));
    // Binary mode hands over the bytes unchanged on every platform; tokenizeLine deals with
    // carriage returns.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw ScriptParseError(file.string(), 0, 0,
                               "cannot read the script file: it cannot be opened for reading");
    std::ostringstream s;
    // An empty file sets the fail bit on s and leaves its text empty. parseScript then reports the
    // script as empty.
    s << in.rdbuf();
    if (in.bad())
        throw ScriptParseError(file.string(), 0, 0,
                               "cannot read the script file: reading it failed");
    return parseScript(s.str(), file.string(), vocabulary);
}

}  // namespace engine::headless
