// Term matching over one text: the text is tokenized with the term matcher's
// tokenizer, joined into two token strings (as written and case-folded, each
// token after a "/", between a start and an end marker), and every
// sub-matcher of the term matcher runs over the string it is built for. Each
// occurrence found carries a token span, a byte span and an action-set number.
//
// The joined strings, their character maps, the token table and the
// byte-to-token map are the engine's (mcat_engine); they hold the last text
// matched until the next call. One engine serves one thread.
#pragma once
#include <stdint.h>

struct int_array;
struct d_string;
struct case_mapping;
struct uni_punc_mapping;
struct mcat_engine;
struct mcatrules_context;
struct mcat_matcher;
struct mcat_link_matcher;

// Matches text. Outputs, refilled from index 0: token spans (first, last token
// index per occurrence), byte spans (first, last byte), infos (one
// NUL-terminated decimal action-set number per occurrence; its length counts
// every NUL), the token count (tokens plus punctuation splits) and the word
// count. raw_text (text when null) is what the literal dictionary matches.
// With no matcher only the rule-set links run, with the tokenizer of the
// concepts link, else of the ruxo link; with neither, "NO Tokenizer found \n"
// (code 0) is reported, the outputs are emptied and 0 is returned. Code points
// beyond a mapping's table are unmapped. Returns the number of occurrences.
uint32_t match_mcat_matcher(int_array* token_spans, int_array* byte_spans, d_string* infos, uint32_t* token_count,
                            const char* text, const char* raw_text, int32_t at_start, int32_t at_end,
                            int32_t match_type, mcat_matcher* m, mcat_engine* engine, case_mapping* cases,
                            int32_t concepts_variant, mcatrules_context* context, uni_punc_mapping* punctuation,
                            uint32_t* word_count, mcat_link_matcher* rules_concepts, mcat_link_matcher* rules_ruxo,
                            int32_t skip_links);

// For each of the first count pairs: a nonzero value less one, then at most last.
void clamp_token_spans_mcat_matcher(int_array* token_spans, uint32_t count, uint32_t last);

// Appends count new occurrences after the first *occurrences: their pairs, and
// one decimal string per action-set number after the existing strings of
// infos; *occurrences grows by count. 1, or 0 when no memory (nothing counted).
int32_t append_spans_mcat_matcher(int_array* token_spans, int_array* byte_spans, d_string* infos,
                                  uint32_t* occurrences, const int_array* new_token_spans,
                                  const int_array* new_byte_spans, const int_array* new_numbers, uint32_t count);

// Run one link over text (the joined strings of the same text must be built):
// its byte spans become token spans through the raw byte map (separator test on
// text) and are clamped to last. The occurrences go after the *found ones in
// the three lists (numbers as integers); returns the number added.
uint32_t match_ruxo_link_mcat_matcher(int_array* token_spans, int_array* byte_spans, int_array* numbers,
                                      uint32_t* found, const char* text, mcat_link_matcher* link,
                                      const int_array* raw_map, uint32_t last, mcat_engine* engine);
uint32_t match_concepts_link_mcat_matcher(int_array* token_spans, int_array* byte_spans, int_array* numbers,
                                          uint32_t* found, const char* text, mcat_link_matcher* link,
                                          const int_array* raw_map, uint32_t last, int32_t variant,
                                          mcat_engine* engine);

// Sorts the triples first..last (inclusive) by first byte, ascending: byte
// pairs, token pairs and one number each move together. Equal first bytes end
// in no defined order. Recursion goes into the smaller side only.
void sort_spans_by_byte_mcat_matcher(int_array* byte_spans, int_array* token_spans, int_array* numbers,
                                     int32_t first, int32_t last);
