// familyday: the game's command-line front end. Each subcommand is a thin
// layer over engine code: `run` plays a build headless from a script and
// `autoplay` the whole day (engine/headless). Exit status 2 means the
// arguments were wrong.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "app/option_checks.h"
#include "engine/engine.h"
#include "engine/headless/autoplay.h"
#include "engine/headless/hints.h"
#include "engine/headless/listing.h"
#include "engine/headless/runner.h"
#include "engine/headless/test_runner.h"
#include "game/game.h"
#ifdef FAMILYDAY_WINDOW
#include "app/window_commands.h"
#endif

namespace {

using app_options::contentFolder;
using app_options::given;
using app_options::intRange;
using app_options::pathGiven;
using app_options::positiveSeconds;

// A seed is a decimal integer that fits 64 bits unsigned. Without this check
// "-1" would quietly wrap round to the largest seed.
CLI::Validator seedRange() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            // from_chars takes no minus sign for an unsigned type and skips no leading space, so
            // "-1" and " 7" come back with ec set. "12x" parses as 12 but leaves end on the x,
            // which the end test refuses, and 18446744073709551616, one past the largest seed, is
            // reported as out of range.
            uint64_t v = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
            if (text.empty() || ec != std::errc() || end != text.data() + text.size())
                return "expected an integer from 0 to " +
                       std::to_string(std::numeric_limits<uint64_t>::max()) + ", found '" + text +
                       "'";
            return {};
        },
        "0.." + std::to_string(std::numeric_limits<uint64_t>::max()));
}

// -q/--quiet and -v/--verbose, which every command takes; they exclude each other.
void addVerbosity(CLI::App& command, bool& quiet, bool& verbose, const std::string& quietText,
                  const std::string& verboseText) {
    // Naming q on one side is enough: CLI11 makes the exclusion hold both ways, so `-q -v` and `-v
    // -q` both fail the parse and end in status 2.
    CLI::Option* q = command.add_flag("-q,--quiet", quiet, quietText);
    command.add_flag("-v,--verbose", verbose, verboseText)->excludes(q);
}

// --no-analytics, which every command that plays takes, meaning the same in each.
void addNoAnalytics(CLI::App& command, bool& noAnalytics) {
    command.add_flag("--no-analytics", noAnalytics,
                     "Write no analytics.jsonl beside the prefs file");
}

// The options are bound by reference and filled when app.parse runs, so opts and content must
// outlive the parse. content stands apart from opts because one string serves the --content of
// several commands; runCommandLine copies it into opts.contentDir before the run.
void addRunCommand(CLI::App& app, engine::headless::RunOptions& opts, std::string& content) {
    CLI::App* run =
        app.add_subcommand("run", "Play a build headless from a script and check its expectations");
    run->add_option("--build", opts.build, "Build name: <content>/builds/NAME.json")
        ->required()
        ->check(given("a build name"));
    run->add_option("--script", opts.script, "Script file")
        ->required()
        ->check(pathGiven("a script file"));
    run->add_option("--prefs", opts.prefsPath, "Saved progress file (default: a store in memory)")
        ->check(pathGiven("a save file path"))
        ->capture_default_str();
    // capture_default_str reads opts.fps now, while the command is being declared, and puts it in
    // the help; a default changed after this call would not show there.
    run->add_option("--fps", opts.fps, "Frames per second of real time")
        ->check(intRange(1, 1000))
        ->capture_default_str();
    run->add_option("--seed", opts.seed, "Seed of the run's random numbers")
        ->check(seedRange())
        ->capture_default_str();
    run->add_option(
           "--trace", opts.traceFile,
           "Write every trace event to this file as JSON lines (-: to standard output, instead of "
           "the readable account)")
        ->check(pathGiven("a trace file path, or - for standard output"));
    addVerbosity(*run, opts.quiet, opts.verbose, "Print only failures and errors",
                 "Also say how the run ended: commands, frames and game time");
    run->add_option(
           "--account-filter", opts.accountFilter,
           "Print only the account lines that contain TEXT, case ignored (repeat for more)")
        ->check(given("a text to look for"));
    addNoAnalytics(*run, opts.noAnalytics);
    run->add_flag(
        "--strict-prefs", opts.strictPrefs,
        "Fail (status 2) instead of moving a damaged prefs file aside; the file is left as it is");
    run->add_option("--content", content, "Content folder")
        ->check(contentFolder())
        ->capture_default_str();
}

void addAutoplayCommand(CLI::App& app, engine::headless::AutoplayOptions& opts,
                        std::string& content) {
    CLI::App* autoplay = app.add_subcommand(
        "autoplay",
        "Play the whole day from a fresh save through the build's playthrough scripts, in order");
    autoplay->add_option("--build", opts.build, "Build name: <content>/builds/NAME.json")
        ->required()
        ->check(given("a build name"));
    autoplay
        ->add_option("--prefs", opts.prefsPath,
                     "Saved progress file, which must be new (default: in memory)")
        ->check(pathGiven("a save file path"))
        ->capture_default_str();
    autoplay->add_option("--fps", opts.fps, "Frames per second of real time")
        ->check(intRange(1, 1000))
        ->capture_default_str();
    autoplay->add_option("--seed", opts.seed, "Seed of the first level's random numbers")
        ->check(seedRange())
        ->capture_default_str();
    addVerbosity(*autoplay, opts.quiet, opts.verbose, "Print only the summary table and errors",
                 "Also print every level's readable account");
    autoplay
        ->add_option("--trace", opts.traceFile,
                     "Write every level's trace events to this file as JSON lines")
        ->check(pathGiven("a trace file path, or - for standard output"));
    addNoAnalytics(*autoplay, opts.noAnalytics);
    autoplay->add_flag(
        "--strict-prefs", opts.strictPrefs,
        "Fail (status 2) instead of moving a damaged prefs file aside; the file is left as it is");
    autoplay->add_option("--content", content, "Content folder")
        ->check(contentFolder())
        ->capture_default_str();
}

// Nothing here is required, so a bare `list` passes the parse. The check on `what` wants one
// non-empty line and does not compare it with the five words, so `list foo` also gets as far as
// runList.
void addListCommand(CLI::App& app, engine::headless::ListOptions& opts, std::string& content) {
    CLI::App* list = app.add_subcommand("list",
                                        "List what a script can name: objects of a scene, "
                                        "component types, script commands, shipped scripts, "
                                        "a build's controls");
    list->add_option("what", opts.what,
                     "objects, types, commands, scripts or controls (none: say what each lists, "
                     "and the builds and their scenes)")
        ->check(given("objects, types, commands, scripts or controls"));
    list->add_option("--build", opts.build, "Build name (objects, scripts, controls)")
        ->check(given("a build name"));
    list->add_option("--scene", opts.scene, "Scene of the build (objects)")
        ->check(given("a scene name"));
    list->add_option("--match", opts.match,
                     "Keep only what contains TEXT, case ignored (objects: in the path, tag or a "
                     "component type)")
        ->check(given("a text to look for"));
    list->add_flag("--json", opts.json, "Write JSON for tools");
    addVerbosity(
        *list, opts.quiet, opts.verbose, "Names only",
        "More detail: every field value of each object, every comment line of each script");
    list->add_option("--content", content, "Content folder")
        ->check(contentFolder())
        ->capture_default_str();
}

void addTestCommand(CLI::App& app, engine::headless::TestOptions& opts, std::string& content) {
    CLI::App* test = app.add_subcommand("test",
                                        "Run every script under the given paths, each in a fresh "
                                        "world, and sum up: N passed, M failed, K errors");
    test->add_option("--build", opts.build, "Build name: <content>/builds/NAME.json")
        ->required()
        ->check(given("a build name"));
    // Positional and required, so `test` with no path fails the parse. CLI11 applies the check to
    // each path in turn, and one bad path refuses the whole command line before a script has
    // started. The check looks at the text alone, not at whether the path exists.
    test->add_option("paths", opts.paths, "Script files, or folders searched for *.script")
        ->required()
        ->check(pathGiven("a script file or a folder of scripts"));
    test->add_option("-j,--jobs", opts.jobs, "Scripts run at once, each in a process of its own")
        ->check(intRange(1, 256))
        ->capture_default_str();
    test->add_option("--junit", opts.junit, "Write the results as JUnit XML to this file")
        ->check(pathGiven("a JUnit file path"));
    test->add_option("--fps", opts.fps, "Frames per second of real time")
        ->check(intRange(1, 1000))
        ->capture_default_str();
    test->add_option("--seed", opts.seed, "Seed of every script's random numbers")
        ->check(seedRange())
        ->capture_default_str();
    test->add_option("--match", opts.match,
                     "Run only the scripts whose path contains TEXT (case ignored)")
        ->check(given("a text to look for"));
    // positiveSeconds reads the text as a floating-point number, so 0.5 passes, while 0, -3, inf
    // and nan are refused; an endless time limit cannot be asked for this way.
    test->add_option("--timeout", opts.timeoutSeconds,
                     "Seconds a script may run before it is stopped as an error")
        ->check(positiveSeconds())
        ->capture_default_str();
    test->add_option("--pictures-on-failure", opts.picturesOnFailure,
                     "Write a picture of the frame each failing script failed at, DIR/NAME.png, "
                     "named in the JUnit file")
        ->check(pathGiven("a folder"));
    // Each script's save is in memory, so no analytics.jsonl is written
    // anyway; taken so that a command line moved from run or autoplay still works.
    addNoAnalytics(*test, opts.noAnalytics);
    addVerbosity(*test, opts.quiet, opts.verbose, "Print only failures, errors and the summary",
                 "Print the same (a failure always shows its whole message)");
    test->add_option("--content", content, "Content folder")
        ->check(contentFolder())
        ->capture_default_str();
}

// Filled through addHelpCommand's bindings and read by runHelp. An empty command means that none
// was named; `help ""` cannot be mistaken for that, since given() refuses it at the parse.
struct HelpOptions {
    std::string command;
    bool quiet = false, verbose = false;
};

void addHelpCommand(CLI::App& app, HelpOptions& opts) {
    CLI::App* help = app.add_subcommand("help", "List the commands, or show one command's options");
    help->add_option("command", opts.command, "The command to explain")
        ->check(given("a command name"));
    addVerbosity(*help, opts.quiet, opts.verbose, "List only the command names",
                 "Show the options of every command");
}

// With a filter, CLI11's get_subcommands goes through the declared commands; without one it
// returns those the parse found. The filter that accepts everything is therefore what makes this
// work before parsing, as an unknown first word needs.
std::vector<std::string> commandNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* c : app.get_subcommands([](const CLI::App*) { return true; }))
        names.push_back(c->get_name());
    return names;
}

// What `familyday` alone and `familyday help` print: one line per command.
void printCommands(const CLI::App& app, std::ostream& out, bool namesOnly) {
    if (namesOnly) {
        for (const std::string& name : commandNames(app)) out << name << '\n';
        return;
    }
    out << "familyday " << FAMILYDAY_VERSION << ": " << app.get_description() << "\n\n"
        << "Usage: familyday COMMAND [OPTIONS]\n\nCommands:\n";
    // Descriptions start in one column: the name is filled up to 10 characters, so "run" gets 7
    // spaces and "autoplay" 2. A name of 10 or more gets one space; the test comes before the
    // subtraction because size() is unsigned and 10 - 12 would wrap to a huge count.
    for (const CLI::App* c : app.get_subcommands([](const CLI::App*) { return true; }))
        out << "  " << c->get_name()
            << std::string(c->get_name().size() < 10 ? 10 - c->get_name().size() : 1, ' ')
            << c->get_description() << '\n';
    out << "\nRun 'familyday help COMMAND' for the options of a command.\n";
}

int unknownCommand(const CLI::App& app, const std::string& name) {
    const std::vector<std::string> names = commandNames(app);
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
    std::cerr << "familyday: unknown command '" << name << "'"
              << engine::headless::didYouMean(name, names, false) << "; expected one of: " << list
              << '\n'
              << "Run 'familyday help' for the commands.\n";
    return 2;
}

// No name lists the commands, a known name prints that command's help, and an unknown one ends in
// unknownCommand's status 2. The parse has refused -q together with -v, so at most one of them is
// set here; with a command named, neither is looked at.
int runHelp(CLI::App& app, const HelpOptions& opts) {
    if (opts.command.empty()) {
        printCommands(app, std::cout, opts.quiet);
        if (opts.verbose)
            for (const CLI::App* c : app.get_subcommands([](const CLI::App*) { return true; }))
                std::cout << '\n' << c->help(app.get_name());
        return 0;
    }
    CLI::App* command = nullptr;
    try {
        command = app.get_subcommand(opts.command);
    } catch (const CLI::OptionNotFound&) {
        return unknownCommand(app, opts.command);
    }
    // Named as `familyday COMMAND --help` names it, so the usage line can be typed as it stands.
    std::cout << command->help(app.get_name());
    return 0;
}

// What a command printed must reach its reader whole: standard output cut
// short (a full disk under `> file`, `--trace -`, `list --json`) is a failed
// run, never a success that ends on a cut line.
int standardOutputChecked(int status) {
    // The order matters: std::cout first hands its text to the C stream, then fflush hands that to
    // the system. A full disk may show up only at this second step.
    std::cout.flush();
    // A successful fflush need not touch errno, so a value left by an earlier call could otherwise
    // be reported as the reason.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int why = errno;
    // A good last flush is not enough: a write that failed earlier leaves its mark in the state of
    // std::cout or in stdout's error flag, and both stay set until cleared. In that case `why` can
    // be 0, and the message then gives no reason.
    if (flushed && std::cout.good() && !std::ferror(stdout)) return status;
    std::cerr << "error: standard output could not be written whole"
              << (why != 0 ? std::string(" (") + std::strerror(why) + ")" : std::string())
              << "; what was printed is cut short\n";
    // A failure the command itself reported is kept, since it says more: 1 stays 1, while 0
    // becomes 2.
    return status == 0 ? 2 : status;
}

int runCommandLine(int argc, char** argv);

}  // namespace

// runCommandLine has returned, and its local objects are destroyed, before the output is checked,
// so text they print on the way out is covered too. Each of its returns passes through here, help
// and version included.
int main(int argc, char** argv) {
    return standardOutputChecked(runCommandLine(argc, argv));
}

namespace {

int runCommandLine(int argc, char** argv) {
    CLI::App app{"the family-day game, played headless from scripts", "familyday"};
    app.set_version_flag("--version", std::string("familyday ") + FAMILYDAY_VERSION);
    // Zero commands is allowed and handled after the parse by listing them. The maximum of 1
    // matters to `familyday help run`: once help is found no second command is looked for, so
    // "run" goes to help's positional argument instead of starting a command of its own.
    app.require_subcommand(0, 1);
    engine::headless::RunOptions runOptions;
    // The default has to be in place before the add functions run, because they capture it for the
    // help text. CLI11 runs a check on values given on the command line, so contentFolder does not
    // test this default at the parse.
    std::string content = FAMILYDAY_CONTENT_DIR;
    addRunCommand(app, runOptions, content);
    engine::headless::AutoplayOptions autoplayOptions;
    addAutoplayCommand(app, autoplayOptions, content);
    engine::headless::TestOptions testOptions;
    addTestCommand(app, testOptions, content);
    engine::headless::ListOptions listOptions;
    addListCommand(app, listOptions, content);
    HelpOptions helpOptions;
    addHelpCommand(app, helpOptions);
#ifdef FAMILYDAY_WINDOW
    WindowCommands windowCommands(app, runOptions, autoplayOptions, content);
#endif

    // A person asking what the program does.
    if (argc == 1) {
        printCommands(app, std::cout, false);
        return 0;
    }
    // CLI11 reports an unknown first word only as "a subcommand is required".
    if (argv[1][0] != '-') {
        try {
            // Called for its exception alone; the returned command is not used. Words that start
            // with a dash skip this lookup, so --help and --version reach the parser.
            app.get_subcommand(argv[1]);
        } catch (const CLI::OptionNotFound&) {
            return unknownCommand(app, argv[1]);
        }
    }
    // The three CallFor types derive from ParseError, so they must be caught before it; otherwise
    // --help would end with status 2 instead of 0.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // exit prints the message, but the code it returns is dropped: CLI11 has different codes
        // for different kinds of error, and this program promises 2 for wrong arguments.
        app.exit(e, std::cout, std::cerr);
        return 2;
    }

    if (app.got_subcommand("help")) return runHelp(app, helpOptions);
    if (app.get_subcommands().empty()) {
        printCommands(app, std::cout, false);
        return 0;
    }

    engine::registerEngineTypes();
    game::registerGameTypes();

    // Caught here, not left to terminate the process, so that everything on
    // the way out runs: the save's writer commits what it holds.
    try {
        // The summary's columns are the build's choice (its settings "autoplay").
#ifdef FAMILYDAY_WINDOW
        if (std::optional<int> status = windowCommands.dispatch(app)) return *status;
#endif
        if (app.got_subcommand("run")) {
            // The parsed --content, or the default, goes from the shared string into this
            // command's own options; without this step the flag would have no effect on the run.
            // The branches below do the same for theirs.
            runOptions.contentDir = content;
            return engine::headless::runHeadless(runOptions, std::cout, std::cerr);
        }
        if (app.got_subcommand("test")) {
            testOptions.contentDir = content;
#ifdef FAMILYDAY_WINDOW
            if (testOptions.picturesOnFailure) WindowCommands::drawFailures(testOptions);
#endif
            return engine::headless::runTests(testOptions, std::cout, std::cerr);
        }
        if (app.got_subcommand("list")) {
            listOptions.contentDir = content;
            return engine::headless::runList(listOptions, std::cout, std::cerr);
        }
        if (app.got_subcommand("autoplay")) {
            autoplayOptions.contentDir = content;
            return engine::headless::runAutoplay(autoplayOptions, std::cout, std::cerr);
        }
    } catch (const std::exception& e) {
        // Falls through to the return of 2 below, so an exception thrown while a command runs
        // gives the same status as a wrong argument.
        std::cerr << "error: " << e.what() << '\n';
    }
    return 2;
}

}  // namespace
