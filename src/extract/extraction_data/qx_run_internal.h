// The extraction run with its category set given directly: what
// extract_with_categorizer_qx does once the text is categorized.
#pragma once
#include <stdint.h>

struct hash_string;
struct qx_context;
struct qx_data;
struct qx_results;
struct qx_work;
struct tokenizer_o;

// The run of extract_qx, conditional items testing categories (category name to
// rank; null: no category).
uint32_t run_with_categories_qx(qx_results* results, const char* text, hash_string* categories, qx_data* data,
                                qx_context* context, qx_work* work);

// Makes t the table's tokenizer: the token list made through the previous one is
// released through it, and the table holds a reference on t (unless t lives in
// an image) so that the list can be released whatever goes first. 1, or 0 when
// no new list could be made.
uint32_t set_tokenizer_qx_results(qx_results* r, tokenizer_o* t);
