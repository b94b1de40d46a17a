// SPDX-License-Identifier: MIT
#pragma once

#include "app/SingleInstance.h"

// The single-copy tests start themselves again as later starts: what a claim came to, as the
// status the later start's process ends with.
inline int claimStatus(SingleInstance::Claim claim) {
    switch (claim) {
    case SingleInstance::Claim::Run:
        return 0;
    case SingleInstance::Claim::CalledForward:
        return 1;
    case SingleInstance::Claim::Unreachable:
        return 2;
    }
    return 3;
}
