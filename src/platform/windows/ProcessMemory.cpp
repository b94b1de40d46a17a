// SPDX-License-Identifier: MIT
#include "platform/ProcessMemory.h"

// Windows' heap serves every thread from the one process heap already.
void shareOneHeap() {}
