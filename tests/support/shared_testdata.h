// The shared test files that lie beside the checkout (../shared/testdata). A checkout on its own
// has none: the tests that read them skip, naming the files they miss.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

// The path of a shared test file, `name` relative to the testdata folder ("3ds/X.3ds").
std::string testdata_path(const char* name);
// The shared files of `names` that are not there, separated by ", " ("" when all are).
std::string missing_testdata(std::initializer_list<const char*> names);

// Ends the current test as skipped when any of the named shared files is missing.
#define SKIP_WITHOUT_TESTDATA(...)                                                              \
    do {                                                                                        \
        const std::string lumo_missing_ = missing_testdata({__VA_ARGS__});                      \
        if (!lumo_missing_.empty()) GTEST_SKIP() << "shared test files missing: " << lumo_missing_; \
    } while (0)
