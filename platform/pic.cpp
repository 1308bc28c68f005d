// The interrupt controller: the vector table, cli/sti, and IRQ delivery (IRQ0 the timer, IRQ1
// the keyboard). Port 0x20 takes the end-of-interrupt command.
#include "platform/machine_state.h"

namespace vpc {

void bios_timer() { outportb(0x20, 0x20); }
void bios_keyboard() {
    (void)inportb(0x60);
    outportb(0x20, 0x20);
}

void raise_irq0() {
    Machine& m = M();
    std::lock_guard<std::recursive_mutex> lock(m.cpu);
    if (InterruptHandler h = m.vectors[8].load()) h();
    m.irq_count++;
}

void raise_irq1(uint8_t byte) {
    Machine& m = M();
    std::lock_guard<std::recursive_mutex> lock(m.cpu);
    m.port60 = byte;
    if (InterruptHandler h = m.vectors[9].load()) h();
    m.irq_count++;
}

// 0x20: end of interrupt; handlers here are called, not nested.
void pic_port_write(uint16_t, uint8_t) {}

}  // namespace vpc

using namespace vpc;

void machine_set_kit_timer_handler(InterruptHandler handler) { M().kit_timer = handler; }

InterruptHandler dos_get_vect(int vector) { return M().vectors[vector & 255].load(); }

void dos_set_vect(int vector, InterruptHandler handler) {
    Machine& m = M();
    m.vectors[vector & 255].store(handler);
    if (vector == 8 && handler != bios_timer && handler != m.kit_timer && m.show_origin.load() == NEVER) {
        m.show_origin.store(now_ns());
        m.pic_wake.notify_all();
    }
    if (vector == 9) m.show_keyboard.store(handler != bios_keyboard);
}

void disable_interrupts() {
    if (!M().virtual_clock) M().cpu.lock();
}
void enable_interrupts() {
    if (!M().virtual_clock) M().cpu.unlock();
}
