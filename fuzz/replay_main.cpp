// Replays fuzz inputs given as files, for builds without libFuzzer.
#include <cstdint>
#include <cstdio>
#include <vector>

// Each file named on the command line is read whole and run through the linked target in this one
// process.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        FILE* f = std::fopen(argv[i], "rb");
        if (!f) continue;
        std::vector<uint8_t> bytes;
        uint8_t buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
        // An empty file still reaches the target, with size 0.
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    return 0;
}
