/*
 * Runs command lines through the shell and hands back exit status and output as strings. Output
 * goes through files in one temporary directory that all calls of the process share, numbered so
 * that no call overwrites an earlier one's.
 */
#include "support/run_program.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/test_machine.h"

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool file_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool reading_fails_with_eio(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    errno = 0;
    // EOF alone could be an empty file, so ferror must confirm an error; errno is read before
    // fclose can change it.
    const bool failed = std::fgetc(f) == EOF && std::ferror(f) && errno == EIO;
    std::fclose(f);
    return failed;
}

ProgramResult run_program(const std::string& command) {
    return run_shell(std::string(LUMO_BIN_DIR) + "/" + command);
}

ProgramResult run_shell(const std::string& command) {
    static std::string dir = make_temp_dir();
    static int serial = 0;
    std::string out = dir + "/out" + std::to_string(serial) + ".txt";
    std::string err = dir + "/err" + std::to_string(serial++) + ".txt";
    // The parentheses make the redirections cover the whole command line, even several commands
    // joined by semicolons. Reading standard input gives end of file at once.
    std::string line = "(" + command + ") </dev/null >" + out + " 2>" + err;
    int raw = std::system(line.c_str());
    ProgramResult r;
    if (raw != -1 && WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

void expect_usage_error(const std::string& command, const std::string& message) {
    SCOPED_TRACE(command);
    const ProgramResult r = run_program(command);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_EQ(r.out, "");
}

std::string shot_name(double seconds) {
    char name[64];
    // The width of 7 counts the point and both decimals: 2 becomes 0002.00.
    std::snprintf(name, sizeof name, "shot-%07.2f.png", seconds);
    return name;
}

std::string shot_name(const std::string& seconds) { return shot_name(std::stod(seconds)); }
