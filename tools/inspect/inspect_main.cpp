#include "tools/inspect/inspect.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/pc.h"

namespace {
struct Entry {
    const char* name;
    const char* usage;
    InspectRun run;
};
std::vector<Entry>& commands() {
    static std::vector<Entry> list;
    return list;
}
void usage(FILE* out) {
    std::fprintf(out, "usage: lumo-inspect COMMAND ...\n");
    for (const Entry& e : commands()) std::fprintf(out, "  lumo-inspect %s %s\n", e.name, e.usage);
    std::fprintf(out, "  lumo-inspect --version | --help\n");
}
}  // namespace

InspectCommand::InspectCommand(const char* name, const char* usage, InspectRun run) {
    commands().push_back({name, usage, run});
}

void inspect_start_machine(const char* data_dir) {
    static bool started = false;
    if (started) return;
    started = true;
    static MachineOptions options;
    options.data_dir = data_dir;
    options.headless = true;
    options.fast = true;
    options.sound_none = true;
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
    if (!std::isfinite(value)) return "null";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(value));
    return buf;
}

int main(int argc, char** argv) {
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    if (!std::strcmp(argv[1], "--version")) {
        std::printf("lumo-inspect %s\n", LUMO_VERSION);
        return 0;
    }
    for (const Entry& e : commands()) {
        if (!std::strcmp(e.name, argv[1])) {
            int status = e.run(argc - 1, argv + 1);
            std::fflush(stdout);
            return status;
        }
    }
    std::fprintf(stderr, "lumo-inspect: unknown command '%s'\n", argv[1]);
    usage(stderr);
    return 2;
}
