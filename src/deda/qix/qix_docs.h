// qix_docs: the per-document tables of a loaded or mapped index.
#pragma once
#include <stdint.h>

struct qix_docs;

// Releases the tables (owner-keyed).
void free_qix_docs(qix_docs* docs, int32_t owner);
