/*
 * Supplies a backend that accepts each call and plays nothing, so callers need no null check. It
 * warns once on stderr when made, and getVolume() returns false with its argument untouched.
 */
#include "Sound.h"

#include <cstdio>

namespace {
class SilentSound : public Sound {
public:
    SilentSound() { std::fprintf(stderr, "Orvane: no sound backend, alarms are silent\n"); }
    void playFileLoop(const std::string&) override {}
    void playMemoryLoop(const void*, std::size_t) override {}
    void stop() override {}
    bool getVolume(std::uint32_t&) override { return false; }
    void setVolume(std::uint32_t) override {}
};
} // namespace

std::unique_ptr<Sound> createPlatformSound() { return std::make_unique<SilentSound>(); }
