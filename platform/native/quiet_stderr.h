// While one exists, standard error goes nowhere: the host's audio and video libraries talk there
// when they find no card or display, which is no news to the user.
#pragma once

struct QuietStderr {
    int saved = -1;
    QuietStderr();
    ~QuietStderr();
    void end();  // standard error back now, before the end of the scope
};
