// The interrupt controller: the vector table, cli/sti, and IRQ delivery (IRQ0 the timer, IRQ1
// the keyboard). Port 0x20 takes the end-of-interrupt command.
//
// One processor: a handler runs on the show's thread in place of the show, at a machine call
// (a port, a halt, a block move, a present, sti), as a CPU takes an interrupt at an instruction
// boundary. What falls due while the show is busy waits for its next machine call; none is lost.
#include "platform/pc/machine_state.h"

namespace vpc {

void bios_timer() { outportb(0x20, 0x20); }
void bios_keyboard() {
    (void)inportb(0x60);
    outportb(0x20, 0x20);
}

namespace {
void interrupt(int vector) {
    Pic& p = M().pic;
    p.in_handler = true;
    if (InterruptHandler h = p.vectors[vector]) h();
    p.in_handler = false;
}
}  // namespace

bool pic_deliver_due(Nanos now) {
    Pic& p = M().pic;
    bool ran = false;
    while (p.interrupt_flag && !p.in_handler) {
        keyboard_take_host_input(now);
        Nanos timer = pit_next_due(), key = keyboard_next_due();
        if (timer <= now && timer <= key) {
            pit_acknowledge();
            interrupt(8);
        } else if (key <= now) {
            keyboard_send();
            interrupt(9);
        } else {
            break;
        }
        ran = true;
    }
    return ran;
}

void pic_reset() {
    Pic& p = M().pic;
    p = Pic{};
    p.vectors[8] = bios_timer;
    p.vectors[9] = bios_keyboard;
}

// 0x20: end of interrupt; handlers here are called, not nested, so there is nothing to end.
void pic_port_write(uint16_t, uint8_t) {}

}  // namespace vpc

using namespace vpc;

void machine_set_kit_timer_handler(InterruptHandler handler) { M().pic.kit_timer = handler; }

InterruptHandler dos_get_vect(int vector) { return M().pic.vectors[vector & 255]; }

void dos_set_vect(int vector, InterruptHandler handler) {
    Machine& m = M();
    m.pic.vectors[vector & 255] = handler;
    if (vector == 8 && handler != bios_timer && handler != m.pic.kit_timer && m.show_origin == NEVER)
        m.show_origin = clock_now();
    if (vector == 9) {
        m.keyboard.show_keyboard = handler != bios_keyboard;
        host_arm_escape(m.keyboard.show_keyboard);
    }
}

void disable_interrupts() { M().pic.interrupt_flag = false; }

void enable_interrupts() {
    M().pic.interrupt_flag = true;
    service(clock_now());
}
