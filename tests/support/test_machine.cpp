/*
 * Starts the one machine a test process shares, and makes temporary directories, which it leaves
 * in place.
 */
#include "support/test_machine.h"

#include <cstdlib>
#include <string>

#include "platform/machine.h"

void start_test_machine(const char* data_dir) {
    // Static because options keeps a pointer into dir; later calls return early, their data_dir
    // ignored.
    static std::string dir;
    static MachineOptions options;
    static bool started = false;
    if (started) return;
    started = true;
    dir = data_dir;
    options.data_dir = dir.c_str();
    options.headless = true;
    options.fast = true;
    options.host_audio = false;
    machine_start(options);
}

std::string make_temp_dir() {
    char pattern[] = "/tmp/lumo-test-XXXXXX";
    char* dir = ::mkdtemp(pattern);
    return dir ? dir : "/tmp";
}
