// Inline tagging: the results of one extraction written back into the text
// they came from, with a header block after the document's opening tag that
// lists per concept the distinct values found, and the first occurrence of
// each distinct value wrapped in a tag.
#pragma once
#include <stdint.h>

struct concepts;
struct concepts_context;
struct concepts_result;
struct concepts_workspace;
struct d_string;

// Writes text with the header block and tags into out; returns the number of
// distinct header tags. The result must hold text's results in text order.
uint32_t text_process_concepts_result(d_string* out, const char* text, concepts* set, concepts_context* context,
                                      concepts_workspace* workspace, concepts_result* result);
