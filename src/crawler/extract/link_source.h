// The bytes every link extractor reads: the page field named by the page's
// link-source field, with its stored length.
#pragma once
#include <stdint.h>

struct nvdoc;

// *bytes and *n the field's value; false when the name is empty or the field absent.
bool link_source_bytes(nvdoc* doc, const char** bytes, uint64_t* n);
