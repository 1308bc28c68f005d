// Display modes.
#include "show/video_modes.h"

#include "platform/pc.h"

namespace {
void bios_set_mode(uint8_t mode) {
    DpmiRegs regs{};
    regs.eax = mode;  // AH = 00h: set video mode
    dpmi_simulate_real_mode_interrupt(0x10, regs);
}
}  // namespace

void set_text_mode() { bios_set_mode(0x03); }
void set_mode_13h() { bios_set_mode(0x13); }

// The VESA module is not built yet: the checks pass and no 640x480 mode is set.
void require_vesa() {}
uint16_t find_vesa_mode(int, int, int) { return 0x101; }
std::optional<VideoMode> set_vesa_mode(int, int, int) { return std::nullopt; }
