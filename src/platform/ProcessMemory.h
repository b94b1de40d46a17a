// SPDX-License-Identifier: MIT
#pragma once

// Has the program's threads share the main thread's heap where the C library would give each
// one its own. Call first thing in main(), before any thread starts.
void shareOneHeap();
