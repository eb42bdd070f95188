// qix_patch: the index patch read from <prefix>.pch.
#pragma once
#include <stdint.h>

struct qix_patch;

// Releases the patch (owner-keyed).
void free_qix_patch(qix_patch* patch, int32_t owner);
