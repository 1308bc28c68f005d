// The video BIOS (int 10h, reached through DPMI 0300h) with its VESA BIOS Extension 2.0, and the
// DPMI memory services around it: conventional-memory blocks for the BIOS's buffers and the
// mapping of the linear frame buffer.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pc/machine_state.h"

namespace {

// Int 10h calls and memory requests all work on one shared state, B(). A call enters through
// dpmi_simulate_real_mode_interrupt, which sets a standard mode itself or passes the registers to
// vbe; a mode change ends in machine_set_video_mode, which gives the VGA the surface to scan out.
// VBE modes show video_ram, the same bytes dpmi_map_physical returns for the linear frame buffer,
// while mode 0x13 shows conventional memory. The scan line call works only once a VBE mode is set.
constexpr uint32_t LFB_PHYSICAL = 0xE0000000;
constexpr uint32_t VIDEO_RAM = 4 << 20;
constexpr uint32_t ROM = 0xC0000;            // where the BIOS keeps its strings and mode list
constexpr uint32_t DOS_MEMORY = 0x10000;     // conventional memory handed out by DPMI 0100h
constexpr uint32_t DOS_MEMORY_END = 0x9F000;

struct Block {
    uint32_t start, size;
    // A freed block stays in the list with this cleared, because selectors are positions in the
    // list.
    bool used;
};

struct VideoBios {
    uint16_t version = 0x0200;
    std::string oem = "Lumo virtual VGA";
    std::vector<VbeModeSpec> modes = {
        {0x100, 640, 400, 8, true},
        {0x101, 640, 480, 8, true},
        {0x103, 800, 600, 8, true},
        {0x111, 640, 480, 16, true},
    };
    std::vector<uint8_t> video_ram;
    // Bytes from one row to the next in the current VBE mode; at least the mode's width.
    uint32_t pitch = 0;
    // Points into `modes`, so it holds only while that vector is unchanged; null outside a VBE
    // mode.
    const VbeModeSpec* current = nullptr;
    std::vector<Block> blocks;
};

// Made on first use and never deleted, so it stays usable while static objects are destroyed at
// exit.
VideoBios& B() {
    static VideoBios* b = new VideoBios;
    return *b;
}

// Allocated once at full size and not resized afterwards, since the VGA's surface and the mapped
// frame buffer both keep pointers into it.
uint8_t* lfb() {
    VideoBios& b = B();
    if (b.video_ram.empty()) b.video_ram.assign(VIDEO_RAM, 0);
    return b.video_ram.data();
}

void put16(uint8_t* p, unsigned v) {
    p[0] = v & 0xFF;
    p[1] = (v >> 8) & 0xFF;
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
}
// Segment in the high half, offset 0 to 15 in the low: 0xC000A becomes 0xC000000A, that is
// C000:000A.
uint32_t far_pointer(uint32_t physical) { return ((physical >> 4) << 16) | (physical & 15); }

// The BIOS's own data in its ROM area: the mode list and the strings, as far pointers.
struct RomData {
    // Physical addresses; vbe turns them into far pointers as it fills the caller's buffer.
    uint32_t modes, oem, vendor, product, revision;
};

// Rewritten at each controller information call, so it follows the configured modes and strings.
// The list comes first: four modes and the end mark take 10 bytes, which puts the OEM string at
// 0xC000A.
RomData write_rom() {
    VideoBios& b = B();
    uint8_t* rom = conventional_memory(ROM);
    uint32_t at = 0;
    RomData d{};
    d.modes = ROM + at;
    for (const VbeModeSpec& m : b.modes) {
        put16(rom + at, m.number);
        at += 2;
    }
    // 0xFFFF ends the mode list, so callers need no count.
    put16(rom + at, 0xFFFF);
    at += 2;
    auto put_string = [&](const std::string& text) {
        uint32_t where = ROM + at;
        std::memcpy(rom + at, text.c_str(), text.size() + 1);
        at += static_cast<uint32_t>(text.size()) + 1;
        return where;
    };
    d.oem = put_string(b.oem);
    d.vendor = put_string("Lumo");
    d.product = put_string("Virtual display");
    d.revision = put_string("1.0");
    return d;
}

// The mask drops the request flags in the high bits: 0x4101, mode 0x101 with the linear frame
// buffer, finds 0x101.
const VbeModeSpec* find_mode(uint16_t number) {
    for (const VbeModeSpec& m : B().modes)
        if (m.number == (number & 0x1FF)) return &m;
    return nullptr;
}

void load_default_palette() {
    static const uint8_t ega[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                       {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                       {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                       {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    uint8_t* dac = machine_dac_entries();
    std::memset(dac, 0, 768);
    for (int i = 0; i < 16; ++i) std::memcpy(dac + i * 3, ega[i], 3);
    // Entries 16 to 31 are a grey ramp over the DAC's six bits: steps of 4 reach 28 at i = 7, and
    // the extra 3 from i = 8 (35) lets the last one reach 63. Entries from 32 on stay black.
    for (int i = 0; i < 16; ++i) std::memset(dac + (16 + i) * 3, i * 4 + (i > 7 ? 3 : 0), 3);
}

// Leaves any VBE mode, so the scan line call fails afterwards. Every number but 0x13 ends as mode
// 3, which has no surface to scan out.
void set_standard_mode(uint8_t mode) {
    VideoBios& b = B();
    b.current = nullptr;
    if (mode == 0x13) {
        uint8_t* screen = conventional_memory(VGA_MEMORY);
        std::memset(screen, 0, 65536);
        load_default_palette();
        machine_set_video_mode(0x13, screen, 320, 200, 320);
    } else {
        machine_set_video_mode(0x03, nullptr, 0, 0, 0);
    }
}

// AL = 0x4F says the function is supported; AH is 0 for success and 1 for failure.
void vbe_result(DpmiRegs& regs, bool ok) { regs.eax = ok ? 0x004F : 0x014F; }

void vbe(DpmiRegs& regs) {
    VideoBios& b = B();
    uint8_t* buffer = conventional_memory(static_cast<uint32_t>(regs.es) * 16 + (regs.edi & 0xFFFF));
    switch (regs.eax & 0xFF) {
        case 0x00: {  // controller information
            // The caller's signature must be read before the buffer is cleared; it decides whether
            // 256 or 512 bytes are written.
            bool vbe2 = std::memcmp(buffer, "VBE2", 4) == 0;
            RomData rom = write_rom();
            std::memset(buffer, 0, vbe2 ? 512 : 256);
            std::memcpy(buffer, "VESA", 4);
            put16(buffer + 4, b.version);
            put32(buffer + 6, far_pointer(rom.oem));
            put32(buffer + 10, 0);
            put32(buffer + 14, far_pointer(rom.modes));
            // Memory is counted in blocks of 64 KB: 4 MB gives 64.
            put16(buffer + 18, VIDEO_RAM >> 16);
            if (vbe2) {
                put16(buffer + 20, 0x0100);
                put32(buffer + 22, far_pointer(rom.vendor));
                put32(buffer + 26, far_pointer(rom.product));
                put32(buffer + 30, far_pointer(rom.revision));
            }
            vbe_result(regs, true);
            break;
        }
        case 0x01: {  // mode information
            const VbeModeSpec* m = find_mode(regs.ecx & 0xFFFF);
            if (!m || m->fault == VBE_FAULT_INFO) {
                vbe_result(regs, false);
                break;
            }
            std::memset(buffer, 0, 256);
            unsigned attributes = 0x1B | (m->linear ? 0x80 : 0);
            put16(buffer + 0, attributes);
            buffer[2] = 7;
            put16(buffer + 4, 64);
            put16(buffer + 6, 64);
            put16(buffer + 8, 0xA000);
            // Bytes per row: 640 pixels at 16 bits give 1280.
            put16(buffer + 16, m->width * (m->bits_per_pixel / 8));
            put16(buffer + 18, m->width);
            put16(buffer + 20, m->height);
            buffer[22] = 8;
            buffer[23] = 16;
            buffer[24] = 1;
            buffer[25] = m->bits_per_pixel;
            buffer[26] = 1;
            buffer[27] = m->bits_per_pixel == 8 ? 4 : 6;
            buffer[29] = 0;
            buffer[30] = 1;
            if (m->linear) put32(buffer + 40, LFB_PHYSICAL);
            vbe_result(regs, true);
            break;
        }
        case 0x02: {  // set mode; bit 14 asks for the linear frame buffer
            uint16_t number = regs.ebx & 0xFFFF;
            if ((number & 0x1FF) < 0x100) {
                set_standard_mode(number & 0xFF);
                vbe_result(regs, true);
                break;
            }
            const VbeModeSpec* m = find_mode(number);
            bool linear = (number & 0x4000) != 0;
            // Modes that are not 8 bits deep can be listed and described, but not set. A refusal
            // comes before anything changes, so the current mode stays.
            if (!m || (linear && !m->linear) || m->bits_per_pixel != 8 || m->fault == VBE_FAULT_SET) {
                vbe_result(regs, false);
                break;
            }
            b.current = m;
            b.pitch = m->width;
            uint8_t* ram = lfb();
            // Bit 15 asks to keep the contents of video memory.
            if (!(number & 0x8000)) std::memset(ram, 0, VIDEO_RAM);
            machine_set_video_mode(m->number, ram, m->width, m->height, static_cast<int>(b.pitch));
            vbe_result(regs, true);
            break;
        }
        // BL = 0 sets the length and BL = 1 only reads it; both report the result. At 8 bits a
        // pixel, pixels and bytes are the same number.
        case 0x06: {  // logical scan line length
            uint8_t bl = regs.ebx & 0xFF;
            if (!b.current || bl > 1) {
                vbe_result(regs, false);
                break;
            }
            if (bl == 0) {
                uint32_t pixels = regs.ecx & 0xFFFF;
                // All visible rows must fit in video memory: with 480 rows, 8738 pixels pass
                // (4194240 bytes) and 8739 do not.
                if (pixels < b.current->width || pixels * b.current->height > VIDEO_RAM) {
                    vbe_result(regs, false);
                    break;
                }
                b.pitch = pixels;
                // The mode is set again with the same memory, so that the scan-out steps by the
                // new pitch.
                machine_set_video_mode(b.current->number, lfb(), b.current->width, b.current->height,
                                       static_cast<int>(b.pitch));
            }
            regs.ebx = b.pitch;
            regs.ecx = b.pitch;
            // Whole rows that fit in video memory: a pitch of 640 gives 6553.
            regs.edx = VIDEO_RAM / b.pitch;
            vbe_result(regs, true);
            break;
        }
        default:
            vbe_result(regs, false);
            break;
    }
}

}  // namespace

// Returns 1 only for an interrupt other than 10h; a VBE call that fails still returns 0 and
// reports its failure in AX. A configured version of 0 makes the VBE calls unsupported.
int dpmi_simulate_real_mode_interrupt(int interrupt, DpmiRegs& regs) {
    if (interrupt != 0x10) return 1;
    uint8_t ah = (regs.eax >> 8) & 0xFF;
    if (ah == 0x00) {
        // Bit 7 is dropped, so 0x93 sets mode 0x13.
        uint8_t mode = regs.eax & 0x7F;
        if (mode == 0x03 || mode == 0x13) set_standard_mode(mode);
    } else if (ah == 0x4F && B().version != 0) {
        vbe(regs);
    }
    // Anything else is not supported: AL comes back unchanged.
    return 0;
}

// Sizes are in paragraphs of 16 bytes, so every block starts on a paragraph and its segment is
// exact. The first block, at 0x10000, gets segment 0x1000 and selector 1. On failure it returns 1
// and leaves both outputs alone.
int dpmi_allocate_dos_memory(uint16_t paragraphs, uint16_t* segment, uint16_t* selector) {
    VideoBios& b = B();
    uint32_t size = static_cast<uint32_t>(paragraphs) * 16;
    uint32_t at = DOS_MEMORY;
    for (const Block& blk : b.blocks)
        if (blk.used) at = std::max(at, blk.start + blk.size);
    // First fit over the freed blocks, then the end of the used area.
    for (size_t i = 0; i < b.blocks.size(); ++i) {
        Block& blk = b.blocks[i];
        if (!blk.used && blk.size >= size) {
            // The block is reused whole and keeps its old size, even for a smaller request.
            blk.used = true;
            *segment = static_cast<uint16_t>(blk.start >> 4);
            *selector = static_cast<uint16_t>(i + 1);
            return 0;
        }
    }
    if (size == 0 || at + size > DOS_MEMORY_END) return 1;
    b.blocks.push_back({at, size, true});
    *segment = static_cast<uint16_t>(at >> 4);
    *selector = static_cast<uint16_t>(b.blocks.size());
    return 0;
}

// Selector 0, an unknown selector and a block already freed all return 1.
int dpmi_free_dos_memory(uint16_t selector) {
    VideoBios& b = B();
    if (selector == 0 || selector > b.blocks.size() || !b.blocks[selector - 1].used) return 1;
    b.blocks[selector - 1].used = false;
    return 0;
}

// The sums are made in 64 bits, so a large size cannot wrap around and pass the range check.
// Address 0xE0001000 maps to byte 0x1000 of video memory; ranges within the first megabyte map to
// conventional memory.
int dpmi_map_physical(uint32_t physical, uint32_t size, uint8_t** linear) {
    if (physical >= LFB_PHYSICAL && static_cast<uint64_t>(physical) + size <= LFB_PHYSICAL + uint64_t{VIDEO_RAM}) {
        *linear = lfb() + (physical - LFB_PHYSICAL);
        return 0;
    }
    if (static_cast<uint64_t>(physical) + size <= 0x100000) {
        *linear = conventional_memory(physical);
        return 0;
    }
    return 1;
}

// The configured version, OEM string and modes survive a reset. Video memory is cleared in place,
// so pointers into it remain valid.
void vpc::video_bios_reset() {
    VideoBios& b = B();
    b.pitch = 0;
    b.current = nullptr;
    b.blocks.clear();
    std::fill(b.video_ram.begin(), b.video_ram.end(), 0);
}

// The mode list is copied, so the caller's array need not outlive the call. A count of zero or
// less leaves no VBE modes, and a null `oem` gives an empty string.
void machine_configure_vbe(uint16_t version, const char* oem, const VbeModeSpec* modes, int count) {
    VideoBios& b = B();
    b.version = version;
    b.oem = oem ? oem : "";
    b.modes.assign(modes, modes + (count > 0 ? count : 0));
}
