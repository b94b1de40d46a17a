// SPDX-License-Identifier: MIT
#pragma once

// windows.h as every backend here wants it: no rarely used APIs, no min/max macros.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
