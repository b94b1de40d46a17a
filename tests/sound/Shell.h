// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// The tests that drive the server from outside, as a person's tools would, run pactl.

inline bool shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// What `command` prints, without the blanks and line breaks at its end.
inline std::string shellOutput(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        pclose(pipe);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}
