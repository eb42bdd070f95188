// Preparation of a text for concept extraction by the context's format: the
// output has the input's byte length and every kept byte stays at its offset,
// so positions found in it are positions in the input. Markup becomes spaces,
// and a backquote marks the end of an element (a boundary for tokenizers).
#pragma once

struct concepts_context;
struct concepts_workspace;
struct d_string;

// Format 0 copies; 1 blanks HTML markup (META content kept); 2 keeps the
// character content of the whole XML document or of the listed elements and
// records each listed element's range in the workspace's element_ranges.
// The output is cleared first; an unknown format leaves it empty.
void prepare_text_concepts_context(d_string* out, const char* text, concepts_context* context,
                                   concepts_workspace* workspace);
