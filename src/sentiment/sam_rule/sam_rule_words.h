// sam_rule_words: the word path of rule-based analysis. When every rule of a
// compiled rule set names one concept by one word, a match is a word of the
// text found in a table: the path tokenizes the text with the rule set's own
// tokenizer and looks each token up, instead of building the rule engine's
// item graph and running its trigger sets over it.
//
// It gives what the rule engine gives for such a rule set: the same concept
// matches in the same order, with the same names, byte spans and texts, under
// every selection mode and same-span setting, chunk by chunk as the context's
// chunk size cuts the text. Where it could not, it declines and the caller
// matches with the rule engine: a rule set with any other rule, pass or
// resource (a classifier that can match, a tagger, case-insensitive concepts,
// a rule on the "_w" or "_cap" items, traced rules, several levels, removal
// or exception rules), a text holding '<' (the engine may read it as XML), a
// context that sorts results, records canonical texts or brings a sentence
// tokenizer, or a match state whose stop flag is up.
//
// The table is built once per rule set and kept by its holder (one match
// state); matching writes only the table's own work arrays. It refers to the
// rule set, which must live while the table matches; freeing the table does
// not touch the rule set.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct li;
struct li_context;
struct li_match_state;
struct sam_rule_words;

// Called once per concept match: its concept's name, first and last byte
// (inclusive, whole-text offsets) and text.
typedef void (*sam_rule_word_fn)(void* data, const char* name, int32_t start, int32_t end, const char* text);

// The word table of rules; null when the rule set is not one of single-word
// concepts, or when no memory.
sam_rule_words* new_sam_rule_words(li* rules);
// Frees the table; nothing for null.
void free_sam_rule_words(sam_rule_words* words);
// Matches text, length bytes before its NUL (null reads as empty), and calls
// found for every concept match in the rule engine's result order; 1. 0,
// having called nothing, when the text, the context or the state needs the
// rule engine.
int32_t match_sam_rule_words(sam_rule_words* words, const char* text, size_t length, li_context* context,
                             li_match_state* state, sam_rule_word_fn found, void* data);
