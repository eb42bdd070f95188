// qix_wildcard_expander: the wildcard expander of an index (<prefix>.expo).
#pragma once
#include <stdint.h>

struct qix_wildcard_expander;

// Releases the expander (owner-keyed).
void free_qix_wildcard_expander(qix_wildcard_expander* expander, int32_t owner);
// The expander stored at path, or null when it cannot be read.
qix_wildcard_expander* load_qix_wildcard_expander(const char* path);
