// The default data set that the build generates (lumo-assets into BUILD/data): where the tests
// and the benchmarks find it, and what they say when it is not there. Header only, so that the
// benchmarks use it without the tests' other helpers.
#pragma once

#include <sys/stat.h>

#include <string>

// BUILD/data, as an absolute path.
inline const std::string& default_data_dir() {
    static const std::string dir = LUMO_DEFAULT_DATA_DIR;
    return dir;
}

// The data set is there: its module, which lumo-assets writes with the rest.
inline bool have_default_data() {
    struct stat st;
    return ::stat((default_data_dir() + "/lumo-mx.s3m").c_str(), &st) == 0;
}

// What a test or a benchmark says when it skips for want of it.
inline std::string no_default_data() { return "no default data set in " + default_data_dir(); }
