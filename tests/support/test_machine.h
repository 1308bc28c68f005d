// The virtual machine that in-process tests run on: headless, on the virtual clock, silent.
#pragma once

#include <string>

// Starts it once per test program, with the data directory given (default: the current one).
void start_test_machine(const char* data_dir = ".");
// A fresh temporary directory for one test's files.
std::string make_temp_dir();
