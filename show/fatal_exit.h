// The show's way out for a fatal condition met below the timeline, where it is met (a scene file
// that cannot be opened). A loader reaches the show's tear-down through this one declaration and
// nothing else of the timeline; Esc's way out is emergency_exit (show/clock.h).
#pragma once

// end_show's tear-down (text mode, the keyboard and timer handlers removed, the music stopped),
// then the message, printf-formatted, on standard output, where the text console shows it; the
// program ends with `status`.
[[noreturn]] void fatal_exit(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));
