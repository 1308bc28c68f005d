// The manual pages keep step with the programs: every option, command and key that --help
// names is in the page, and the pages read cleanly with man.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <set>
#include <string>

#include "support/default_data.h"
#include "support/run_program.h"

namespace {

struct Page {
    const char* program;
    const char* sections[9];  // the sections the page must have; null after the last
};
const Page PAGES[] = {
    {"lumo", {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "EXIT STATUS", "FILES", "EXAMPLES", "SEE ALSO"}},
    {"lumo-inspect", {"NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OPTIONS", "EXIT STATUS", "EXAMPLES", "SEE ALSO"}},
    {"lumo-assets", {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "EXAMPLES", "SEE ALSO"}},
};

std::string source_of(const std::string& program) {
    std::ifstream f(LUMO_SOURCE_DIR "/docs/man/" + program + ".1");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The page's text as it reads: escapes for hyphens and fonts taken out.
std::string plain(std::string roff) {
    roff = std::regex_replace(roff, std::regex(R"(\\-)"), "-");
    roff = std::regex_replace(roff, std::regex(R"(\\f[BIRP])"), "");
    roff = std::regex_replace(roff, std::regex(R"(\\e)"), "\\");
    return roff;
}

// True when `word` stands in `text` on its own, not as part of a longer option or word.
bool has_word(const std::string& text, const std::string& word) {
    auto edge = [](char c) { return !(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'); };
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool before = at == 0 || edge(text[at - 1]);
        const bool after = at + word.size() == text.size() || edge(text[at + word.size()]);
        if (before && after) return true;
    }
    return false;
}

std::set<std::string> matches(const std::string& text, const std::regex& pattern, int group = 0) {
    std::set<std::string> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        out.insert((*it)[group].str());
    return out;
}

// The part of a page from section `name` to the next section.
std::string section(const std::string& page, const std::string& name) {
    const size_t at = page.find(".SH " + name);
    if (at == std::string::npos) return "";
    const size_t end = page.find("\n.SH ", at + 1);
    return page.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST(ManualPages, NameEveryOptionAndCommandThatHelpNames) {
    for (const Page& p : PAGES) {
        SCOPED_TRACE(p.program);
        const ProgramResult help = run_program(std::string(p.program) + " --help");
        ASSERT_EQ(help.status, 0) << help.err;
        const std::string page = plain(source_of(p.program));
        ASSERT_FALSE(page.empty());

        const std::set<std::string> options = matches(help.out, std::regex(R"(--[a-z][a-z0-9-]*)"));
        EXPECT_TRUE(options.count("--help"));
        for (const std::string& option : options) EXPECT_TRUE(has_word(page, option)) << option << " is not in the page";
        // Short spellings such as -h.
        for (const std::string& option : matches(help.out, std::regex(R"((^|[\s,|])(-[a-z])\b)"), 2))
            EXPECT_TRUE(has_word(page, option)) << option << " is not in the page";
        // The inspector's commands: "  lumo-inspect NAME ...".
        for (const std::string& command : matches(help.out, std::regex(R"(\n  lumo-inspect ([a-z][a-z-]*))"), 1))
            EXPECT_TRUE(has_word(section(page, "COMMANDS"), command)) << command << " is not in COMMANDS";
        // Values that --help lists for an option, such as the key names of --keys.
        const std::smatch names = [&] {
            std::smatch m;
            std::regex_search(help.out, m, std::regex(R"(names: ([a-z_, \n]+))"));
            return m;
        }();
        if (!names.empty()) {
            for (const std::string& name : matches(names[1].str(), std::regex(R"([a-z_]+)")))
                EXPECT_TRUE(has_word(section(page, "OPTIONS"), name)) << "key name " << name;
        }
        const ProgramResult version = run_program(std::string(p.program) + " --version");
        EXPECT_EQ(version.status, 0);
        const std::string th = page.substr(0, page.find('\n'));
        EXPECT_NE(th.find("\"lumo " LUMO_VERSION "\""), std::string::npos) << th << ": the page names the version";
        EXPECT_EQ(version.out, std::string(p.program) + " " LUMO_VERSION "\n");
    }
}

// The options are the same three times: in lumo --help (its column of options), as the tags of
// the page's OPTIONS, and in the first column of the README's table of options.
TEST(ManualPages, HelpThePageAndTheReadmeNameTheSameOptions) {
    const ProgramResult help = run_program("lumo --help");
    ASSERT_EQ(help.status, 0);
    const std::regex option(R"(--[a-z][a-z0-9-]*)");
    auto options_in = [&](const std::string& text) { return matches(text, option); };

    std::set<std::string> in_help;
    for (const std::string& line : matches(help.out, std::regex(R"(\n  --[a-z][^ ]*)")))
        for (const std::string& o : options_in(line)) in_help.insert(o);

    std::set<std::string> in_page;
    const std::string options = plain(section(source_of("lumo"), "OPTIONS"));
    for (const std::string& tag : matches(options, std::regex(R"(\.TP\n([^\n]*))"), 1))
        for (const std::string& o : options_in(tag)) in_page.insert(o);

    std::set<std::string> in_readme;
    std::ifstream readme(LUMO_SOURCE_DIR "/README.md");
    for (std::string line; std::getline(readme, line);) {
        std::smatch cell;
        if (std::regex_search(line, cell, std::regex(R"(^\| `(--[^`]*)` \|)")))
            for (const std::string& o : options_in(cell[1].str())) in_readme.insert(o);
    }
    EXPECT_GE(in_help.size(), 13u) << help.out;
    EXPECT_EQ(in_page, in_help) << "the page's OPTIONS and lumo --help";
    EXPECT_EQ(in_readme, in_help) << "the README's table of options and lumo --help";
}

// Every line that the programs print for --help fits in 80 columns.
TEST(ManualPages, HelpFitsIn80Columns) {
    for (const char* command : {"lumo --help", "lumo-assets --help", "lumo-inspect --help", "lumo-inspect picture --help",
                                "lumo-inspect scene --help", "lumo-inspect track --help", "lumo-inspect render --help",
                                "lumo-inspect contact-sheet --help"}) {
        const ProgramResult help = run_program(command);
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_FALSE(help.out.empty()) << command;
        std::istringstream lines(help.out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(line.size(), 80u) << command << ": " << line;
    }
}

// The keys that lumo --help lists after "Keys:" each have their entry in the page's KEYS.
TEST(ManualPages, NameEveryKeyThatHelpNames) {
    const ProgramResult help = run_program("lumo --help");
    ASSERT_EQ(help.status, 0);
    const size_t at = help.out.find("Keys:");
    ASSERT_NE(at, std::string::npos) << help.out;
    const std::string keys_help = help.out.substr(at + 5);
    const std::string keys_page = plain(section(source_of("lumo"), "KEYS"));
    ASSERT_FALSE(keys_page.empty());
    // Key names: single capitals, function keys, and the named keys of a PC keyboard.
    const std::regex key(
        R"(\b(F[0-9]{1,2}|[A-Z]|Esc|Space|Enter|Tab|Pause|Home|End|Insert|Delete|Backspace|PageUp|PageDown|Up|Down|Left|Right|(Alt|Ctrl|Shift)\+\w+)\b)");
    std::set<std::string> found = matches(keys_help, key);
    for (const std::string& quoted : matches(keys_help, std::regex(R"('([^']+)')"), 1)) found.insert(quoted);
    if (keys_help.find("keypad +") != std::string::npos) found.insert("keypad +");
    EXPECT_TRUE(found.count("Esc") && found.count("Space") && found.count("P")) << keys_help;
    for (const std::string& name : found)
        EXPECT_TRUE(name.find(' ') != std::string::npos ? keys_page.find(name) != std::string::npos : has_word(keys_page, name))
            << "key " << name << " is not in KEYS";
    // Arrows in the help are the Left and Right entries of the page.
    if (keys_help.find("arrows") != std::string::npos) {
        EXPECT_TRUE(has_word(keys_page, "Left") && has_word(keys_page, "Right"));
    }
}

// lumo-assets(1) lists every file that lumo-assets writes.
TEST(ManualPages, ListEveryFileOfTheDataSet) {
    const std::string page = plain(section(source_of("lumo-assets"), "DESCRIPTION"));
    int files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(default_data_dir())) {
        if (!e.is_regular_file() || e.path().filename() == ".stamp") continue;
        ++files;
        EXPECT_TRUE(has_word(page, e.path().filename().string())) << e.path() << " is not in lumo-assets(1)";
    }
    EXPECT_GT(files, 0) << no_default_data();
}

// Each page renders with man and groff without a warning, with the sections a reader looks for.
TEST(ManualPages, ReadCleanlyWithMan) {
    if (run_shell("command -v man").status != 0) GTEST_SKIP() << "man (man-db) is missing";
    for (const Page& p : PAGES) {
        SCOPED_TRACE(p.program);
        std::string command = "MANWIDTH=80 MANPAGER=cat LC_ALL=C.UTF-8 man --warnings -l " LUMO_SOURCE_DIR "/docs/man/";
        command += p.program;
        command += ".1";
        const ProgramResult r = run_shell(command);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        for (const char* name : p.sections) {
            if (!name) break;
            std::string heading = "\n";
            heading += name;
            heading += '\n';
            EXPECT_NE(r.out.find(heading), std::string::npos) << name;
        }
    }
}

}  // namespace
