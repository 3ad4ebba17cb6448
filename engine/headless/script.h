#pragma once
// Headless test scripts: one command a line, parsed completely before the run
// starts so that a typo on line 200 is reported before 3 minutes of frames.
//
// Every command and every condition (the part after `expect`, `until` and
// `not`) is an entry of a table. The built-in ones are registered by this
// module; game or physics code adds its own (`walk-to REF`, `expect url ...`)
// with ScriptCommands::get().addCommand / addCondition before a script is
// parsed. A parse callback reads its arguments through an ArgReader and
// returns the parsed step; the step runs later against a RunContext.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/headless/script_ref.h"

namespace engine {
class World;
struct TypeInfo;
}  // namespace engine

namespace engine::headless {

class RunContext;
class ArgReader;

// A script that cannot be parsed. line and column count from 1; the message
// says what was expected ("expected a number of seconds, found \"abc\"").
struct ScriptParseError : std::runtime_error {
    ScriptParseError(std::string file, int line, int column, std::string message);
    std::string file;
    int line;
    int column;
    std::string message;
};

// ---- conditions ---------------------------------------------------------------

struct ConditionResult {
    bool holds = false;
    // What was found, for the failure message: "inactive", "\"1:58\"".
    std::string found;
    // The condition could not be evaluated (its object does not exist, the
    // object has no Text): it then holds neither plainly nor negated.
    bool broken = false;

    static ConditionResult of(bool holds, std::string found) {
        return {holds, std::move(found), false};
    }
    static ConditionResult brokenBecause(std::string why) { return {false, std::move(why), true}; }
};

class ScriptCondition {
public:
    virtual ~ScriptCondition() = default;
    // The condition as a script would write it, canonical ("active \"Win\"").
    virtual std::string describe() const = 0;
    virtual ConditionResult check(RunContext& run) const = 0;
    // `until` on it, once it holds, runs on until a newly loaded scene has
    // had its first frame (`until scene "X"`), so that what a first frame
    // sets up can be checked at once.
    virtual bool waitsForSceneStart() const { return false; }
};

// `not CONDITION`.
class NotCondition final : public ScriptCondition {
public:
    explicit NotCondition(std::unique_ptr<ScriptCondition> inner) : inner_(std::move(inner)) {}
    std::string describe() const override { return "not " + inner_->describe(); }
    ConditionResult check(RunContext& run) const override;

private:
    std::unique_ptr<ScriptCondition> inner_;
};

// ---- commands -----------------------------------------------------------------

// The most real time a command can take: seconds at the run's frame rate
// plus a count of frames. A run adds these up to tell beforehand that it
// will be long.
struct StepLength {
    double seconds = 0;
    int64_t frames = 0;
};

class ScriptStep {
public:
    virtual ~ScriptStep() = default;
    // The command as a script would write it, canonical.
    virtual std::string describe() const = 0;
    // Runs the command. It may run frames (run.frame()) until it is done; a
    // failed expectation calls run.fail(...), which does not return.
    virtual void run(RunContext& run) const = 0;
    // Set-up commands at the head of a script run before any scene loads.
    virtual bool isSetup() const { return false; }
    // A set-up command that loads a scene itself (then the build's first
    // scene is not loaded first).
    virtual bool loadsScene() const { return false; }
    // The longest it can run (a wait its seconds, an until its limit).
    virtual StepLength longest() const { return {}; }
};

struct ScriptCommand {
    int line = 0;
    std::string source;  // the line as written, without its comment
    std::unique_ptr<ScriptStep> step;
};

struct Script {
    std::string file;  // as given, for messages
    std::vector<ScriptCommand> commands;
    // "file:line:column: ..." for what is allowed but likely wrong (a save
    // key the build does not declare).
    std::vector<std::string> warnings;
};

// What the build a script is read for offers. Naming a scene the build lacks
// or a virtual button the game never reads is an error when the script is
// read; a save key the build does not declare gets a warning. An empty list
// checks nothing (a script read without a build).
struct ScriptVocabulary {
    std::string build;
    std::vector<std::string> scenes;
    std::vector<std::string> saveKeys;
    std::vector<std::string> buttons;
    std::vector<std::string> keys;  // the keys the build's controls bind
};

// ---- the command and condition tables ------------------------------------------

struct CommandDef {
    std::string name;   // first word: "walk-to"
    std::string usage;  // "walk-to REF", shown when the arguments are wrong
    std::function<std::unique_ptr<ScriptStep>(ArgReader&)> parse;
};

struct ConditionDef {
    std::string name;   // first word after expect/until/not: "url"
    std::string usage;  // "url \"ADDRESS\""
    std::function<std::unique_ptr<ScriptCondition>(ArgReader&)> parse;
};

class ScriptCommands {
public:
    // The process-wide tables, holding the built-in commands from the start.
    static ScriptCommands& get();
    // Adding a name again replaces the earlier entry.
    void addCommand(CommandDef def);
    void addCondition(ConditionDef def);
    const CommandDef* command(std::string_view name) const;
    const ConditionDef* condition(std::string_view name) const;
    std::vector<std::string> commandNames() const;    // sorted
    std::vector<std::string> conditionNames() const;  // sorted
    // The virtual buttons the game reads (`hold`, `release`); none declared:
    // any name goes.
    void declareButton(std::string name);
    const std::vector<std::string>& buttons() const { return buttons_; }

private:
    ScriptCommands();
    std::map<std::string, CommandDef, std::less<>> commands_;
    std::map<std::string, ConditionDef, std::less<>> conditions_;
    std::vector<std::string> buttons_;
};

// Helpers for steps and conditions written as lambdas.
std::unique_ptr<ScriptStep> makeStep(std::string describe, std::function<void(RunContext&)> run,
                                     StepLength longest = {});
std::unique_ptr<ScriptCondition> makeCondition(std::string describe,
                                               std::function<ConditionResult(RunContext&)> check);

// ---- reading arguments ----------------------------------------------------------

// One whitespace-separated word of a line. A word is made of pieces: runs of
// bare characters and quoted strings (`"Canvas"/Panel` is one word of two
// pieces). Escapes are already undone in quoted pieces.
struct ScriptToken {
    struct Piece {
        bool quoted = false;
        std::string text;
        int column = 0;
    };
    int column = 0;   // of its first character, from 1
    std::string raw;  // as written
    std::vector<Piece> pieces;
    bool isBare() const { return pieces.size() == 1 && !pieces[0].quoted; }
    bool isQuoted() const { return pieces.size() == 1 && pieces[0].quoted; }
};

// Splits one line into words; stops at a `#` that starts a word. Throws
// ScriptParseError (with an empty file name) on a bad escape or an
// unterminated string.
std::vector<ScriptToken> tokenizeLine(std::string_view line, int lineNumber);

class ArgReader {
public:
    ArgReader(std::vector<ScriptToken> tokens, std::size_t start, int line, std::string usage);

    bool atEnd() const { return pos_ >= tokens_.size(); }
    // The next word without consuming it (nullptr at the end).
    const ScriptToken* peek() const { return atEnd() ? nullptr : &tokens_[pos_]; }
    // Consumes the next word when it is this bare word.
    bool acceptWord(std::string_view word);

    // Each reads one word or fails with "expected <what>, found ...". `what`
    // names the argument: "a number of seconds", "a scene name in quotes".
    std::string word(std::string_view what);  // bare
    std::string text(std::string_view what);  // quoted
    std::string key(std::string_view what);   // bare or quoted
    double number(std::string_view what);     // finite
    int64_t integer(std::string_view what, int64_t min, int64_t max);
    bool boolean(std::string_view what);  // true / false
    ScriptRef ref();
    // A scene name in quotes; one the build lacks is an error.
    std::string sceneName();
    // A pref key, bare or quoted; one the build does not declare is a warning.
    std::string prefKey();
    // A virtual button; one the game does not read is an error.
    std::string button();
    // A key of the build's controls; one it does not bind is an error.
    std::string controlKey();
    // A warning at this column (collected into Script::warnings).
    void warnAt(int column, const std::string& message);
    void setVocabulary(const ScriptVocabulary* vocabulary, std::vector<std::string>* warnings) {
        vocabulary_ = vocabulary;
        warnings_ = warnings;
    }
    // A condition, with `not` prefixes, from the condition table. Conditions
    // nest at most kMaxConditionDepth deep (`not not ... active "X"`).
    std::unique_ptr<ScriptCondition> condition();
    static constexpr int kMaxConditionDepth = 16;
    // Fails unless every word has been read.
    void end();

    // Stops the parse at the next word (or the end of the line).
    [[noreturn]] void fail(const std::string& message) const;
    [[noreturn]] void failAt(int column, const std::string& message) const;
    [[noreturn]] void expected(std::string_view what) const;

    int line() const { return line_; }
    int endColumn() const { return endColumn_; }
    void setEndColumn(int c) { endColumn_ = c; }
    void setUsage(std::string usage) { usage_ = std::move(usage); }

    // The registered type, or a parse error with the nearest names.
    const TypeInfo* findType(const std::string& name, int column) const;

private:
    std::string foundText() const;
    std::vector<ScriptToken> tokens_;
    std::size_t pos_;
    int line_;
    int endColumn_ = 1;
    int conditionDepth_ = 0;
    std::string usage_;
    const ScriptVocabulary* vocabulary_ = nullptr;
    std::vector<std::string>* warnings_ = nullptr;
};

// Parses a whole script; throws ScriptParseError naming file:line:column, and
// nothing else whatever the text (an extension's parse callback that throws
// is reported at its line). A script with no command at all is an error too.
// `fileLabel` is used in messages only.
Script parseScript(std::string_view text, const std::string& fileLabel,
                   const ScriptVocabulary& vocabulary = {});
// Anything but a readable regular file (a directory, a device, a missing
// path) is a ScriptParseError at line 0 saying what stands there.
Script parseScriptFile(const std::filesystem::path& file, const ScriptVocabulary& vocabulary = {});

// Formats a number the way describe() writes it: shortest form, no trailing zeros.
std::string formatNumber(double v);
// A string in double quotes with `"` and `\` escaped.
std::string quoteText(std::string_view s);
// A pref key or button name as a script writes it: bare when it reads back
// the same, else in quotes.
std::string wordOrQuoted(std::string_view s);

}  // namespace engine::headless
