// Host service: where lumo finds its data set when no --data is given. Natively the current
// directory or the data set installed with the program (platform/native/data_dir.cpp); in a
// browser the data set packed with the page (platform/web/data_dir.cpp).
#pragma once

#include <string>

// For this process: prints on stderr a line about the choice when it is not the current
// directory, and returns the folder, or ends the program with status 1 when there is none.
const char* default_data_dir(const char* module);

// The native host's rule, for its tests.
struct DataDirChoice {
    std::string dir;      // the folder to play, or "" when neither place holds the show
    std::string message;  // one line about the choice ("" when it is the current directory)
};
// `cwd` plays when it holds `module` (matched without regard to case); otherwise the data set
// installed beside `program` (P/bin/lumo plays P/share/lumo/data), if that holds it. When
// neither does, the message names both places.
DataDirChoice choose_data_dir(const std::string& cwd, const std::string& program, const char* module);
