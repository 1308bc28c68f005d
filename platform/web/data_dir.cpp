// Finding the data set in a browser: the page names its folder (--data /data, or /own for files
// of one's own); without one lumo plays the data set packed with the page.
#include "platform/host/data_dir.h"

const char* default_data_dir(const char*) { return "/data"; }
