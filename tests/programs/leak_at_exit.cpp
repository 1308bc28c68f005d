// Loses a block on purpose and ends as the show does, through dos_exit: in AddressSanitizer's
// build the leak check must find it (tests/leak_check_test.sh, case a_leak_is_found).
#include <cstdio>
#include <cstdlib>

#include "platform/pc.h"

namespace {
__attribute__((noinline)) void lose_a_block() {
    char* block = static_cast<char*>(std::malloc(4321));
    std::snprintf(block, 4321, "lost on purpose");
    std::puts(block);
}
}  // namespace

int main() {
    lose_a_block();
    dos_exit(0);
}
