// SPDX-License-Identifier: MIT
#include "platform/ProcessMemory.h"

#include <cstdlib> // says whether this is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void shareOneHeap() {
#if defined(__GLIBC__)
    // Otherwise each of the few threads that allocate (sound, D-Bus, the file opener) gets a
    // malloc arena of its own: 0.1 MB more held all night, for a speed-up nothing here would
    // notice.
    mallopt(M_ARENA_MAX, 1);
#endif
}
