/*
 * Builds paths under LUMO_TESTDATA_DIR and checks them with stat: a folder of the right name
 * counts as missing, while a link to a regular file counts as present.
 */
#include "support/shared_testdata.h"

#include <sys/stat.h>

std::string testdata_path(const char* name) { return std::string(LUMO_TESTDATA_DIR) + "/" + name; }

std::string missing_testdata(std::initializer_list<const char*> names) {
    std::string missing;
    for (const char* name : names) {
        struct stat st;
        const std::string path = testdata_path(name);
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) continue;
        if (!missing.empty()) missing += ", ";
        missing += path;
    }
    return missing;
}
