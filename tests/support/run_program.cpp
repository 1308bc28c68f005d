/*
 * Runs shell commands and collects their results. run_program only adds the program folder and
 * hands over to run_shell, which sends output to files and reads them back with slurp once the
 * command ends; stream_end reads ffprobe through a pipe instead.
 */
#include "support/run_program.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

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

double stream_end(const std::string& file, const std::string& stream) {
    std::string cmd = "ffprobe -v error -select_streams " + stream +
                      " -show_entries packet=pts_time,duration_time -of csv=p=0 'file:" + file + "'";
    double end = 0;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) {
            double pts = 0, duration = 0;
            // Packets can come out of display order, so the latest end wins, not the last line:
            // "1.96,0.04" gives 2.0. Lines without two numbers are passed over.
            if (std::sscanf(buf, "%lf,%lf", &pts, &duration) == 2 && pts + duration > end) end = pts + duration;
        }
        ::pclose(p);
    }
    return end;
}

ProgramResult run_program(const std::string& command) {
    return run_shell(std::string(LUMO_BIN_DIR) + "/" + command);
}

ProgramResult run_shell(const std::string& command) {
    static std::string dir = make_temp_dir();
    static int serial = 0;
    std::string out = dir + "/out" + std::to_string(serial) + ".txt";
    std::string err = dir + "/err" + std::to_string(serial++) + ".txt";
    // The parentheses make the redirections cover a whole line such as "a; b".
    std::string line = "(" + command + ") </dev/null >" + out + " 2>" + err;
    int raw = std::system(line.c_str());
    ProgramResult r;
    if (raw != -1 && WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}
