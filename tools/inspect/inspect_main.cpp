/*
 * Holds the list of subcommands, the `main` that picks one by name, and the helpers they share for
 * checking input, starting the machine and writing JSON. The list fills before `main` runs, as the
 * static InspectCommand objects of the other files are constructed. `main` then hands the rest of
 * the command line to the matching entry and returns its status as the program's own.
 */
#include "tools/inspect/inspect.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/scene_model.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace {
// Keeps the pointers it is given, not copies of the text, so a subcommand must register strings
// that last the whole run, as literals do.
struct Entry {
    const char* name;
    const char* usage;
    InspectRun run;
    const char* help;
};
// The list is built on the first call. Constructors of statics in different files run in no fixed
// order, so a plain global vector might not exist yet when a subcommand registers.
std::vector<Entry>& commands() {
    static std::vector<Entry> list;
    return list;
}
void usage(FILE* out) {
    std::fprintf(out, "usage: lumo-inspect COMMAND ...\n");
    for (const Entry& e : commands()) std::fprintf(out, "  lumo-inspect %s %s\n", e.name, e.usage);
    std::fprintf(out, "  lumo-inspect --version | --help\n");
}

void command_help(const Entry& e, bool details) {
    std::printf("  lumo-inspect %s %s\n", e.name, e.usage);
    if (details && e.help) std::printf("%s", e.help);
}

const char* const EXIT_STATUS =
    "\nExit status: 0 when the command did what it was asked, 1 when an input could\n"
    "not be read or held nothing to show (one line on stderr names it), 2 for a\n"
    "malformed command line.\n";
}  // namespace

InspectCommand::InspectCommand(const char* name, const char* usage, InspectRun run, const char* help) {
    // Entries stand in the order the constructors ran, which is also the order the help prints
    // them in.
    commands().push_back({name, usage, run, help});
}

const char* inspect_usage(const char* command) {
    for (const Entry& e : commands())
        if (!std::strcmp(e.name, command)) return e.usage;
    return "";
}

bool inspect_input_file(const char* command, const char* file, char* resolved) {
    struct stat st;
    const char* problem = nullptr;
    if (::stat(file, &st) != 0) {
        problem = errno == ENOENT || errno == ENOTDIR ? "no such file" : std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        problem = "a folder, not a file";
    } else if (!S_ISREG(st.st_mode)) {
        problem = "not a regular file (a FIFO, a device or a socket)";
    } else if (!::realpath(file, resolved)) {
        problem = std::strerror(errno);
    } else {
        // Opened only to learn whether reading is permitted, then closed again. O_NONBLOCK keeps
        // the open from waiting should the path have become a FIFO since the stat.
        const int fd = ::open(resolved, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            problem = std::strerror(errno);
        else
            ::close(fd);
    }
    if (!problem) return true;
    std::fprintf(stderr, "lumo-inspect %s: %s: %s\n", command, file, problem);
    return false;
}

bool inspect_scene_found(const char* command, const char* file) {
    if (object_count > 0 || light_count > 0 || node_count > 0) return true;
    std::fprintf(stderr, "lumo-inspect %s: %s: no scene in it (no object, light or keyframe node was read)\n", command,
                 file);
    return false;
}

void inspect_start_machine(const char* data_dir) {
    // Only the first call has an effect: its data directory stays for the whole run and a later
    // one is ignored.
    static bool started = false;
    if (started) return;
    started = true;
    static MachineOptions options;
    options.data_dir = data_dir;
    options.headless = true;
    options.fast = true;
    options.host_audio = false;
    machine_start(options);
}

std::string json_string(const char* text) {
    std::string out = "\"";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p == '"' || *p == '\\') {
            out += '\\';
            out += static_cast<char>(*p);
        } else if (*p < 0x20 || *p >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", *p);
            out += buf;
        } else {
            out += static_cast<char>(*p);
        }
    }
    return out + "\"";
}

std::string json_float(float value) {
    // JSON has no notation for infinity or NaN.
    if (!std::isfinite(value)) return "null";
    char buf[32];
    // Nine significant digits tell any two floats apart: 0.1f prints as 0.100000001.
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(value));
    return buf;
}

void append_vec(std::string& out, const Vec3& v) {
    out += '[' + json_float(v.x) + ", " + json_float(v.y) + ", " + json_float(v.z) + ']';
}

int main(int argc, char** argv) {
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        std::printf("usage: lumo-inspect COMMAND ...\n");
        for (const Entry& e : commands()) command_help(e, true);
        std::printf("  lumo-inspect --version | --help\n  lumo-inspect COMMAND --help\n%s", EXIT_STATUS);
        return 0;
    }
    if (!std::strcmp(argv[1], "--version")) {
        std::printf("lumo-inspect %s\n", LUMO_VERSION);
        return 0;
    }
    for (const Entry& e : commands()) {
        if (!std::strcmp(e.name, argv[1])) {
            // Help is recognised only directly after the subcommand's name; anywhere later it goes
            // to the subcommand with the other arguments.
            if (argc >= 3 && (!std::strcmp(argv[2], "--help") || !std::strcmp(argv[2], "-h"))) {
                std::printf("usage:\n");
                command_help(e, true);
                std::printf("%s", EXIT_STATUS);
                return 0;
            }
            int status = e.run(argc - 1, argv + 1);
            std::fflush(stdout);
            return status;
        }
    }
    std::fprintf(stderr, "lumo-inspect: unknown command '%s'\n", argv[1]);
    usage(stderr);
    return 2;
}
