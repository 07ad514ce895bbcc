// Runs a test with the process's own time zone set, since dates without a
// time are read in the computer's zone.
#pragma once

#include <cstdlib>
#include <string>

#include "platform/local_time.hpp"

namespace vrk::test {

class ProcessTimeZone {
public:
    explicit ProcessTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        setenv("TZ", zone, 1);
        platform::reload_time_zone();
    }
    ~ProcessTimeZone() {
        if (saved_.empty()) unsetenv("TZ");
        else setenv("TZ", saved_.c_str(), 1);
        platform::reload_time_zone();
    }
    ProcessTimeZone(const ProcessTimeZone&) = delete;
    ProcessTimeZone& operator=(const ProcessTimeZone&) = delete;

private:
    std::string saved_;
};

}  // namespace vrk::test
