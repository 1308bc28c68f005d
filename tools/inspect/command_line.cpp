// The subcommands' command lines, read through their tables of options.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/inspect/inspect.h"

namespace {

// A number argument, all of it: false for "1x", "", "nan" or a value outside [low, high].
bool parse_int(const char* text, long low, long high, int* value) {
    char* end = nullptr;
    // strtol reports overflow only by setting errno and never clears it, so an old error left here
    // would reject a good number.
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // `end == text` catches text with no digits, `*end` anything left after them. The range is
    // tested while the value is still a long, so the cast to int below loses nothing as long as
    // low and high fit an int.
    if (end == text || *end || errno || v < low || v > high) return false;
    *value = static_cast<int>(v);
    return true;
}

bool parse_number(const char* text, double* value) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // Text too large for a double comes back from strtod as infinity, so the isfinite test covers
    // overflow as well as a typed "inf" or "nan", and errno isn't needed.
    if (end == text || *end || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

bool usage_error(const char* command) {
    std::fprintf(stderr, "usage: lumo-inspect %s %s\n", command, inspect_usage(command));
    return false;
}

// Takes the value of `option`; false, with the line, when it is no value of its kind.
bool take_value(const char* command, const InspectOption& option, const char* text) {
    bool ok = true;
    switch (option.kind) {
        // The casts rely on each option pointing at a variable of the type its kind names; the
        // inspect_ functions below make sure of that by their parameter types.
        case InspectOption::FLAG: *static_cast<bool*>(option.value) = true; break;
        case InspectOption::TEXT: *static_cast<const char**>(option.value) = text; break;
        case InspectOption::INT: ok = parse_int(text, option.low, option.high, static_cast<int*>(option.value)); break;
        case InspectOption::NUMBER: ok = parse_number(text, static_cast<double*>(option.value)); break;
    }
    // Only INT and NUMBER can get here, which is why flags and texts can do with a null `bad`.
    if (!ok) std::fprintf(stderr, "lumo-inspect %s: %s '%s'\n", command, option.bad, text);
    return ok;
}
}  // namespace

InspectOption inspect_flag(const char* name, bool* value) {
    return {name, InspectOption::FLAG, value, false, nullptr, 0, 0};
}
InspectOption inspect_text(const char* name, const char** value, bool required) {
    return {name, InspectOption::TEXT, value, required, nullptr, 0, 0};
}
InspectOption inspect_int(const char* name, int* value, long low, long high, const char* bad, bool required) {
    return {name, InspectOption::INT, value, required, bad, low, high};
}
InspectOption inspect_number(const char* name, double* value, const char* bad, bool required) {
    return {name, InspectOption::NUMBER, value, required, bad, 0, 0};
}

bool inspect_parse_args(int argc, char** argv, std::span<const InspectOption> options, const char** positional) {
    // argv[0] is the subcommand's own name, so argc must be at least 1 and the arguments start at
    // 1.
    const char* command = argv[0];
    std::vector<bool> given(options.size(), false);
    for (int k = 1; k < argc; ++k) {
        const char* a = argv[k];
        size_t i = 0;
        while (i < options.size() && std::strcmp(a, options[i].name)) ++i;
        const bool takes_value = i < options.size() && options[i].kind != InspectOption::FLAG;
        // An option that wants a value but stands last fails this test and falls through to the
        // usage error below.
        if (i < options.size() && (!takes_value || k + 1 < argc)) {
            // The word after an option is taken whatever it looks like, so "-5" can be a value. An
            // option given twice keeps the last one.
            if (!take_value(command, options[i], takes_value ? argv[++k] : nullptr)) return false;
            given[i] = true;
        } else if (a[0] == '-' || *positional) {
            // An option of no name in the table, one without its value, or a second argument.
            return usage_error(command);
        } else {
            *positional = a;
        }
    }
    // The caller must set *positional to null beforehand: it doubles as the mark that no plain
    // argument has been seen yet.
    if (!*positional) return usage_error(command);
    for (size_t i = 0; i < options.size(); ++i)
        if (options[i].required && !given[i]) return usage_error(command);
    return true;
}
