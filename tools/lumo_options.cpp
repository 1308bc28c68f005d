// lumo's options as a table: the command line, the config file, and the two put together.
#include "tools/lumo_options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/asset_notes.h"
#include "platform/host/files.h"

namespace {

// Both readers ask this to settle two opposite errors: a value where none belongs (FLAG, ACTION)
// and a missing one (VALUE, LIST).
bool takes_value(const LumoOption& option) {
    return option.kind == OptionKind::VALUE || option.kind == OptionKind::LIST;
}

// The row of that name (the short name too, on the command line), or null.
const LumoOption* find_option(std::span<const LumoOption> table, const std::string& name, bool short_names) {
    // Names match whole, with no abbreviations. The result points into the table itself, and
    // apply_settings later compares these addresses, so one table has to serve the whole run.
    for (const LumoOption& option : table)
        if (name == option.name || (short_names && option.short_name && name == option.short_name)) return &option;
    return nullptr;
}

// Adds one value by the rules of its kind: "" or what is wrong, and nothing added.
std::string take(const LumoOption& option, std::string value, int line, GivenList* given) {
    // The search goes by the row's long name, so -root and --root count as the same option.
    const Given* earlier = find_given(*given, option.name);
    if (option.kind == OptionKind::VALUE && earlier)
        return std::string(option.name) + " is given twice; it takes one value";
    if (option.check) {
        std::string problem = option.check(value);
        if (!problem.empty()) return problem;
    }
    // A repeated flag is accepted and keeps its single entry. A LIST falls through instead: each
    // use gets its own entry, and apply_settings joins them.
    if (option.kind == OptionKind::FLAG && earlier) return "";
    given->push_back({&option, std::move(value), line});
    return "";
}

std::string trimmed(const std::string& text) {
    // Lines are split at \n alone, so the \r here is what removes the end of a CRLF line.
    const char* blanks = " \t\r\f\v";
    const size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string::npos) return "";
    // Some non-blank exists by now, so the second search can't fail: " ab " has begin 1 and last
    // 2, which gives length 2.
    return text.substr(begin, text.find_last_not_of(blanks) + 1 - begin);
}

// One line of the config file: "name", "name=value" (blanks around the = allowed, a leading --
// too), a comment or nothing. "" or what is wrong with it.
std::string read_line(std::string line, int number, std::span<const LumoOption> table, GivenList* given) {
    // A # at the line's start or after a blank begins a comment: "a#b" stays a value.
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
            line.resize(i);
            break;
        }
    line = trimmed(line);
    if (line.empty()) return "";
    // A value goes on as a C string: a NUL in it would cut it short unseen.
    if (line.find('\0') != std::string::npos) return "a NUL byte in the line";
    // Only the first = splits, so a value may hold more of them: "data = a=b" gives "a=b". Without
    // one, substr(0, npos) takes the whole line as the name.
    const size_t equals = line.find('=');
    const std::string written = trimmed(line.substr(0, equals));
    const bool has_value = equals != std::string::npos;
    std::string value = has_value ? trimmed(line.substr(equals + 1)) : "";
    // "fast" and "--fast" both become "--fast"; a single dash is not recognised, so "-root" is
    // looked up as "---root" and is unknown.
    const std::string name = written.rfind("--", 0) == 0 ? written : "--" + written;
    const LumoOption* option = find_option(table, name, false);
    if (!option) return "unknown option '" + written + "'";
    if (option->command_line_only) return name + " is for the command line only";
    // The = decides here, not the text after it: "fast =" is refused too.
    if (!takes_value(*option) && has_value) return name + " takes no value";
    if (takes_value(*option) && value.empty()) return name + " needs a value";
    // take would refuse the repeat as well, but without saying where the first one is. This list
    // holds only the file's entries, so the line named is a real one, from 1 up.
    if (option->kind == OptionKind::VALUE)
        if (const Given* earlier = find_given(*given, option->name))
            return name + " is given again (first on line " + std::to_string(earlier->line) + ")";
    return take(*option, std::move(value), number, given);
}

// The whole of a regular file: 0, or the errno of what failed (EISDIR for a folder, EINVAL for
// a FIFO or a device, which host_open does not wait for and does not open).
int read_regular_file(const std::string& path, std::string* text) {
    FILE* file = host_open(path, "rb");
    if (!file) return errno;
    char buffer[4096];
    int error = 0;
    for (;;) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, file);
        text->append(buffer, n);
        // A full buffer may have more behind it. A file of exactly 4096 bytes takes a second read,
        // which returns 0 and ends the loop.
        if (n == sizeof buffer) continue;
        if (!std::ferror(file)) break;  // the end
        if (errno != EINTR) {
            error = errno;
            break;
        }
        // After an interrupted read the loop goes on, its bytes already appended. Were the error
        // flag left set, the real end of the file would look like another failure.
        std::clearerr(file);
    }
    std::fclose(file);
    return error;
}

}  // namespace

// Never returns: callers go on to use what they have just tested, such as the row found, without a
// branch of their own.
void usage_error(const std::string& message) {
    std::fprintf(stderr, "lumo: %s (see lumo --help)\n", message.c_str());
    std::exit(2);
}

void print_help(std::span<const LumoOption> table, const char* head, const char* tail) {
    constexpr size_t TEXT_COLUMN = 21, WIDTH = 79;
    std::fputs(head, stdout);
    for (const LumoOption& option : table) {
        std::string line = std::string("  ") + option.name;
        // Up to 19 characters stay beside the text, leaving at least two blanks. "  --audio-device
        // NAME" has 21, so it gets a line to itself.
        if (option.value_name) line += std::string(" ") + option.value_name;
        // An option too long for its column has its text on the lines below.
        if (line.size() + 1 >= TEXT_COLUMN) {
            std::printf("%s\n", line.c_str());
            line.clear();
        }
        line.resize(TEXT_COLUMN, ' ');
        size_t at = line.size();
        const std::string text = option.help;
        for (size_t begin = 0; begin < text.size();) {
            size_t end = text.find(' ', begin);
            if (end == std::string::npos) end = text.size();
            const std::string word = text.substr(begin, end - begin);
            // A word breaks the line only if another already stands on it, so one wider than the
            // text column is printed whole. At column 70, a word of 8 just fits (70 + 1 + 8 = 79)
            // and one of 9 wraps.
            if (at > TEXT_COLUMN && at + 1 + word.size() > WIDTH) {
                std::printf("%s\n", line.c_str());
                line.assign(TEXT_COLUMN, ' ');
                at = TEXT_COLUMN;
            }
            if (at > TEXT_COLUMN) line += ' ';
            line += word;
            at = line.size();
            begin = end + 1;
        }
        std::printf("%s\n", line.c_str());
    }
    std::fputs(tail, stdout);
}

GivenList read_command_line(int argc, char** argv, std::span<const LumoOption> table) {
    GivenList given;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // --name=value as well as --name value.
        const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        const std::string name = arg.substr(0, equals);
        const LumoOption* option = find_option(table, name, true);
        if (!option) usage_error("unknown option '" + name + "'");
        if (!takes_value(*option) && equals != std::string::npos) usage_error(name + " takes no value");
        // An action runs as soon as it is reached: what stands before it has been checked, what
        // follows is never read.
        if (option->kind == OptionKind::ACTION) {
            option->act();
            std::exit(0);
        }
        // With no =, the next argument is taken as it is, even if it starts with dashes, and ++i
        // keeps the loop from reading it again as an option.
        std::string value;
        if (equals != std::string::npos)
            value = arg.substr(equals + 1);
        else if (takes_value(*option) && i + 1 < argc)
            value = argv[++i];
        else if (takes_value(*option))
            usage_error("option " + arg + " needs a value");
        const std::string problem = take(*option, std::move(value), 0, &given);
        if (!problem.empty()) usage_error(problem);
    }
    return given;
}

std::string default_config_path() {
    const std::string base = host_config_folder();
    if (base.empty()) return "";
    return base + (base == "/" ? "" : "/") + "lumo/lumo.conf";
}

GivenList read_config_file(const std::string& path, bool required, std::span<const LumoOption> table) {
    std::string text;
    if (const int error = read_regular_file(path, &text)) {
        if (required) {
            std::fprintf(stderr, "lumo: --config %s: %s\n", path.c_str(), file_fault(error));
            std::exit(2);
        }
        // Having no default config file is the normal case and passes silently; other failures get
        // a warning, and the run goes on without the file.
        if (error != ENOENT && error != ENOTDIR)
            std::fprintf(stderr, "lumo: %s: %s; file ignored\n", path.c_str(), file_fault(error));
        return {};
    }
    GivenList given;
    int number = 0;
    // A last line without \n is still read. Blank and comment lines count too, so the numbers in
    // messages match the file.
    for (size_t begin = 0; begin < text.size();) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        ++number;
        const std::string problem = read_line(text.substr(begin, end - begin), number, table, &given);
        if (!problem.empty())
            std::fprintf(stderr, "lumo: %s:%d: %s; line ignored\n", path.c_str(), number, problem.c_str());
        begin = end + 1;
    }
    return given;
}

// One use on the command line drops all the file's entries of that name: keys=1:p and keys=2:o in
// the file with --keys 3:esc leave only 3:esc.
GivenList merge_settings(const GivenList& file, const GivenList& command_line) {
    GivenList merged;
    for (const Given& g : file)
        if (!find_given(command_line, g.option->name)) merged.push_back(g);
    merged.insert(merged.end(), command_line.begin(), command_line.end());
    return merged;
}

const Given* find_given(const GivenList& given, const char* name) {
    for (const Given& g : given)
        if (!std::strcmp(g.option->name, name)) return &g;
    return nullptr;
}

// Rows are applied in the table's order, not the user's. Some keep the bare pointer they are
// given, so `given` and `lists` must both outlive the settings.
void apply_settings(std::span<const LumoOption> table, const GivenList& given, int skip_line,
                    LumoSettings* settings, std::deque<std::string>* lists) {
    for (const LumoOption& option : table) {
        if (!option.apply) continue;
        const Given* value = nullptr;
        std::string list;
        bool listed = false;
        for (const Given& g : given) {
            if (g.option != &option || (skip_line && g.line == skip_line)) continue;
            value = &g;
            if (option.kind == OptionKind::LIST) {
                // The flag, not list.empty(), tells whether a value came before, so an empty first
                // value still gets its comma.
                if (listed) list += ',';
                list += g.value;
                listed = true;
            }
        }
        if (!value) continue;
        if (option.kind == OptionKind::FLAG) {
            option.apply(*settings, nullptr);
        } else if (option.kind == OptionKind::LIST) {
            // Adding at a deque's end leaves its earlier strings in place, so the pointers already
            // handed out stay valid; a vector could move them as it grows.
            lists->push_back(std::move(list));
            option.apply(*settings, lists->back().c_str());
        } else {
            option.apply(*settings, value->value.c_str());
        }
    }
}
