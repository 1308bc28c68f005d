// Writes the tests' small S3M module to the path given.
#include <cstdio>
#include <string>

#include "support/s3m_fixture.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::string path = argv[1];
    size_t slash = path.rfind('/');
    write_s3m(slash == std::string::npos ? "." : path.substr(0, slash), path.substr(slash + 1), S3mFixture{});
    return 0;
}
