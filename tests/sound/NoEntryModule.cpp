// SPDX-License-Identifier: MIT
// A shared object that is no sound module: it lacks the entry.
extern "C" __attribute__((visibility("default"))) int orvane_something_else() {
    return 0;
}
