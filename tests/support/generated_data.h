// The default data set as the generator writes it, twice, into two fresh directories: tests read
// the first and compare the two byte for byte.
#pragma once

#include <string>

struct GeneratedData {
    std::string first, second;
};

// Runs lumo-assets twice on first use; a failing run is reported on stderr (its log stays in
// DIR/log.txt) and leaves whatever it wrote.
const GeneratedData& generated_data();
