// Display modes and the small VESA BIOS Extension 2.0 module.
#include "show/video_modes.h"

#include <cstdio>
#include <cstring>

#include "platform/pc.h"

// Sets display modes through real-mode interrupt 10h and finds a VESA mode by size, depth and
// linear frame buffer. The BIOS answers into a conventional-memory block, and what must last is
// copied out before that block is freed. read_vesa_info builds a copy of the controller data that
// no longer depends on BIOS memory; find_vesa_mode and set_vesa_mode walk its mode list and query
// candidates until one fits. require_vesa keeps such a copy in vesa_info, while set_vesa_mode
// reads its own.
VesaInfo vesa_info;
// Set once set_vesa_mode has succeeded; a further call then returns nothing until
// reset_video_modes_state clears it.
bool vesa_mode_active = false;

namespace {

// Byte offsets in the information block of its four-byte far pointers.
constexpr int OEM_STRING = 6, MODE_LIST = 14, VENDOR_NAME = 22, PRODUCT_NAME = 26, PRODUCT_REVISION = 30;

// Assembled byte by byte, low byte first, so neither alignment nor the host's byte order matters.
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) { return get16(p) | (static_cast<uint32_t>(get16(p + 2)) << 16); }
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
}

// A real-mode segment:offset pointer as the BIOS delivers it.
const uint8_t* real_mode_pointer(uint32_t far) {
    // Segment times 16 plus offset: C000:1234 gives 0xC0000 + 0x1234 = 0xC1234.
    return conventional_memory(((far >> 16) << 4) + (far & 0xFFFF));
}

void bios_set_mode(uint8_t mode) {
    DpmiRegs regs{};
    regs.eax = mode;  // AH = 00h: set video mode
    dpmi_simulate_real_mode_interrupt(0x10, regs);
}

// A conventional-memory block for the BIOS's buffers.
struct DosBlock {
    uint16_t segment = 0, selector = 0;
    bool ok = false;
    // 32 paragraphs of 16 bytes make the 512 bytes that read_vesa_info copies out; a mode's 256
    // bytes fit as well.
    DosBlock() { ok = dpmi_allocate_dos_memory(32, &segment, &selector) == 0; }
    // Pointers from data() end with the block. Pass it by reference: a copy would free the same
    // selector twice.
    ~DosBlock() {
        if (ok) dpmi_free_dos_memory(selector);
    }
    uint8_t* data() const { return conventional_memory(static_cast<uint32_t>(segment) * 16); }
};

// A VBE function succeeded when the BIOS knows it (AL = 4Fh) and reports no failure (AH = 0).
bool vbe_call(DpmiRegs& regs) {
    return dpmi_simulate_real_mode_interrupt(0x10, regs) == 0 && (regs.eax & 0xFF) == 0x4F &&
           ((regs.eax >> 8) & 0xFF) == 0;
}

// Leaves the mode's description at the start of the block, over whatever was there before.
bool query_mode(uint16_t mode, const DosBlock& block) {
    DpmiRegs regs{};
    regs.eax = 0x4F01;
    regs.ecx = mode;
    regs.es = block.segment;
    regs.edi = 0;
    return vbe_call(regs);
}

// Copies into the string area from `used` on; false when the area would be full.
bool copy_into_area(VesaInfo& info, size_t& used, const uint8_t* source, size_t unit, bool (*last)(const uint8_t*)) {
    for (;;) {
        if (used + unit > VESA_STRING_AREA) return false;
        std::memcpy(info.strings + used, source, unit);
        used += unit;
        // Tested after the copy, so the end mark is copied too and counted in `used`.
        if (last(source)) return true;
        source += unit;
    }
}

// The mode the show asks for: its size and depth, with a linear frame buffer (attribute bit 7).
bool mode_fits(const uint8_t* mode_info, int width, int height, int bits_per_pixel) {
    return get16(mode_info + 18) == width && get16(mode_info + 20) == height && mode_info[25] == bits_per_pixel &&
           (get16(mode_info) & 0x80);
}

bool is_mode_list_end(const uint8_t* p) { return get16(p) == 0xFFFF; }
bool is_string_end(const uint8_t* p) { return *p == 0; }

// Works only on fields that read_vesa_info has re-pointed; an offset outside the area gives an
// empty string.
const char* area_string(const VesaInfo& info, int field) {
    uint32_t offset = get32(info.block + field);
    return offset < VESA_STRING_AREA ? info.strings + offset : "";
}

}  // namespace

uint16_t vesa_version(const VesaInfo& info) { return get16(info.block + 4); }
const char* vesa_oem_string(const VesaInfo& info) { return area_string(info, OEM_STRING); }
const char* vesa_vendor_name(const VesaInfo& info) { return area_string(info, VENDOR_NAME); }
const char* vesa_product_name(const VesaInfo& info) { return area_string(info, PRODUCT_NAME); }
const char* vesa_product_revision(const VesaInfo& info) { return area_string(info, PRODUCT_REVISION); }
uint16_t vesa_mode(const VesaInfo& info, int n) {
    uint32_t offset = get32(info.block + MODE_LIST) + 2 * static_cast<uint32_t>(n);
    // Also ends a walk over a list without an end mark: from offset 0, entry 511 is the last that
    // fits in 1024 bytes.
    if (offset + 2 > VESA_STRING_AREA) return 0xFFFF;
    return get16(reinterpret_cast<const uint8_t*>(info.strings) + offset);
}

void set_text_mode() { bios_set_mode(0x03); }
void set_mode_13h() { bios_set_mode(0x13); }

std::optional<VesaInfo> read_vesa_info() {
    DosBlock block;
    if (!block.ok) return std::nullopt;
    // This signature asks the BIOS for the 2.0 form of the block; on success the BIOS puts "VESA"
    // in its place.
    std::memcpy(block.data(), "VBE2", 4);
    DpmiRegs regs{};
    regs.eax = 0x4F00;
    regs.es = block.segment;
    regs.edi = 0;
    if (!vbe_call(regs) || std::memcmp(block.data(), "VESA", 4) != 0) return std::nullopt;

    VesaInfo info;
    std::memcpy(info.block, block.data(), 512);
    std::memset(info.strings, 0, sizeof info.strings);
    size_t used = 0;
    // Reads the far pointer from the field, then overwrites it with the copy's offset, so it may
    // run only once per field. The block must still be allocated, as the BIOS may have put strings
    // inside it.
    auto copy_field = [&](int field, size_t unit, bool (*last)(const uint8_t*)) {
        uint32_t at = static_cast<uint32_t>(used);
        if (!copy_into_area(info, used, real_mode_pointer(get32(info.block + field)), unit, last)) return false;
        put32(info.block + field, at);
        return true;
    };
    // With three modes and the end mark the list takes 8 bytes, so the list is at offset 0 and the
    // OEM string at 8.
    bool fits = copy_field(MODE_LIST, 2, is_mode_list_end) && copy_field(OEM_STRING, 1, is_string_end);
    // Before 2.0 the vendor and product fields are not defined, so their contents must not be
    // followed as pointers.
    if (fits && vesa_version(info) >= 0x0200) {
        fits = copy_field(VENDOR_NAME, 1, is_string_end) && copy_field(PRODUCT_NAME, 1, is_string_end) &&
               copy_field(PRODUCT_REVISION, 1, is_string_end);
    } else if (fits) {
        // One empty string for all three.
        if (used + 1 > VESA_STRING_AREA) {
            fits = false;
        } else {
            uint32_t empty = static_cast<uint32_t>(used++);
            info.strings[empty] = 0;
            for (int field : {VENDOR_NAME, PRODUCT_NAME, PRODUCT_REVISION}) put32(info.block + field, empty);
        }
    }
    // An exactly full area is refused too, so at least one zero byte follows the last copy.
    if (!fits || used >= VESA_STRING_AREA) return std::nullopt;
    if (vesa_version(info) > 0x0200 && std::strncmp(vesa_oem_string(info), "VORTEX", 6) == 0) {
        info.block[4] = 0x02;
        info.block[5] = 0x01;
    }
    return info;
}

void require_vesa() {
    std::optional<VesaInfo> info = read_vesa_info();
    if (!info) {
        std::printf("Can't find VESA bios extentions\n");
        dos_exit(0);
    }
    // As a signed number, a version of 0x8000 or more is negative and is refused as well.
    if (static_cast<int16_t>(vesa_version(*info)) < 0x0200) {
        std::printf("VESA bios extention 2.0 or better needed\n");
        dos_exit(0);
    }
    vesa_info = *info;
}

// Returns 1 with 256 bytes written, or 0 with the destination untouched.
int read_mode_info(uint16_t mode, uint8_t* destination) {
    if (!read_vesa_info()) return 0;
    DosBlock block;
    if (!block.ok || !query_mode(mode, block)) return 0;
    std::memcpy(destination, block.data(), 256);
    return 1;
}

// Returns the first fitting mode in list order, or 0 when the list ends without one.
uint16_t find_vesa_mode(int width, int height, int bits_per_pixel, const VesaInfo& info) {
    for (int n = 0;; ++n) {
        uint16_t mode = vesa_mode(info, n);
        if (mode == 0xFFFF) return 0;
        uint8_t mode_info[256];
        if (read_mode_info(mode, mode_info) && mode_fits(mode_info, width, height, bits_per_pixel)) return mode;
    }
}

std::optional<VideoMode> set_vesa_mode(int width, int height, int bits_per_pixel) {
    if (vesa_mode_active) return std::nullopt;
    std::optional<VesaInfo> info = read_vesa_info();
    if (!info) return std::nullopt;
    DosBlock block;
    if (!block.ok) return std::nullopt;
    // The mode that find_vesa_mode found at start-up: the same walk and the same test, so that a
    // mode without a linear frame buffer earlier in the list, or one that does not answer, is
    // passed over here as it was there.
    uint16_t mode = 0;
    for (int n = 0;; ++n) {
        uint16_t candidate = vesa_mode(*info, n);
        if (candidate == 0xFFFF) return std::nullopt;
        if (query_mode(candidate, block) && mode_fits(block.data(), width, height, bits_per_pixel)) {
            mode = candidate;
            break;
        }
    }
    // The loop stopped right after querying the chosen mode, so the block still describes it;
    // another query before this line would replace the address.
    uint32_t physical = get32(block.data() + 40);
    DpmiRegs regs{};
    regs.eax = 0x4F02;
    regs.ebx = mode | 0x4000;  // the linear frame buffer
    dpmi_simulate_real_mode_interrupt(0x10, regs);
    // AH holds 4Fh going in, so a call that leaves the registers unchanged counts as a failure
    // too.
    if (((regs.eax >> 8) & 0xFF) != 0) return std::nullopt;
    uint8_t* linear = nullptr;
    if (dpmi_map_physical(physical, 0x3FFFFF, &linear) != 0) return std::nullopt;
    regs = DpmiRegs{};
    // Asks for a scan line of `width` pixels, so that rows follow each other without a gap.
    regs.eax = 0x4F06;
    regs.ebx = 0;
    regs.ecx = static_cast<uint32_t>(width);
    dpmi_simulate_real_mode_interrupt(0x10, regs);
    vesa_mode_active = true;
    return VideoMode{mode, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                     static_cast<uint32_t>(bits_per_pixel), static_cast<uint32_t>(bits_per_pixel / 8), linear};
}

// Clears only the variables; the display mode and the mapping of the frame buffer stay as they
// are.
void reset_video_modes_state() {
    std::memset(&vesa_info, 0, sizeof vesa_info);
    vesa_mode_active = false;
}
