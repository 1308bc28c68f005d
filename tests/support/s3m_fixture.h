// A small S3M writer for tests: one square-wave sample, a few patterns, an order list that may
// hold markers (254 "+++", 255 "---").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct S3mFixture {
    std::vector<uint8_t> orders = {0, 1, 255};
    int patterns = 2;
    int speed = 3;
    int tempo = 125;
    int channels = 2;
    // A note on every `note_every` rows of channel 0 (0: none).
    int note_every = 4;
};

std::vector<uint8_t> make_s3m(const S3mFixture& fixture);
// Writes it to dir/name; returns the path.
std::string write_s3m(const std::string& dir, const std::string& name, const S3mFixture& fixture);
