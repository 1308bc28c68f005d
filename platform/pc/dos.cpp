// DOS: the files the show opens by their DOS paths, the console and program exit. The files are
// the host's (platform/host/files.h), looked up as DOS would find them.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host/files.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/viewer/viewer.h"

// AddressSanitizer's builds (LUMO_ASAN, the fuzzing build) check for leaks at the program's end.
#if defined(__SANITIZE_ADDRESS__)
#define LUMO_LEAK_CHECK
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMO_LEAK_CHECK
#endif
#endif
#ifdef LUMO_LEAK_CHECK
#include <sanitizer/lsan_interface.h>

// D-Bus, which SDL's X11 video starts, loses a read buffer of its own (even once SDL has closed
// the connection): that block is D-Bus's, not the show's. Nothing of the show runs inside D-Bus.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
// Without a word about it when it is used: the show's output stays the show's.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace {
// Maps a DOS path onto the host: separators become '/', relative paths start at the data
// directory, and a component that does not exist as written is looked up without case.
std::string host_path(const char* dos_path) {
    std::string path(dos_path);
    for (char& c : path)
        if (c == '\\') c = '/';
    const char* data_dir = machine_options().data_dir;
    const bool relative = path.empty() || path[0] != '/';
    const std::string base(relative ? (data_dir && *data_dir ? data_dir : ".") : "");
    std::string exact = base;
    if (!exact.empty()) exact += '/';
    exact += path;
    if (host_exists(exact)) return exact;

    std::string resolved = base;
    size_t pos = 0;
    if (base.empty()) {  // absolute path: keep the leading slash
        resolved = "";
        pos = 1;
    }
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(pos, slash - pos);
        pos = slash + 1;
        if (part.empty()) continue;
        std::string next = resolved + "/" + part;
        if (!host_exists(next)) {
            std::string other = host_name_without_case(resolved.empty() ? "/" : resolved, part);
            if (other.empty()) return exact;
            next = resolved + "/" + other;
        }
        resolved = next;
    }
    return resolved;
}
}  // namespace

FILE* dos_fopen(const char* dos_path, const char* mode) {
    if (!dos_path) return nullptr;
    return host_open(host_path(dos_path), mode);
}

void console_write(const char* text) {
    vpc::recording_clear_progress();
    if (vpc::seek_hold_console(text)) return;
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void console_error(const char* text) {
    vpc::recording_clear_progress();
    std::fflush(stdout);
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void dos_exit(int status) {
    vpc::seek_show_ended(status);
    vpc::loop_if_asked(status);
    // What the user asked to keep and did not get makes a run that ended well a failure.
    if (!machine_stop() && status == 0) status = 1;
    std::fflush(nullptr);
#ifdef LUMO_LEAK_CHECK
    // _Exit runs no exit handlers, LeakSanitizer's among them: its check runs here, over the
    // whole show, and a leak ends the program with its report and its exit code.
    __lsan_do_leak_check();
#endif
    std::_Exit(status);
}
