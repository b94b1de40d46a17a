#include "platform/SleepInhibitor.h"

namespace {

class LinuxSleepInhibitor final : public SleepInhibitor {
public:
    void hold(const QString&) override {}
    void release() override {}
};

} // namespace

std::unique_ptr<SleepInhibitor> createSleepInhibitor() {
    return std::make_unique<LinuxSleepInhibitor>();
}
