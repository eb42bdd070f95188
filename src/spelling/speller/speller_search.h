// The suggestion search: ranked corrections of a word the speller does not know.
//
// Each phase of the speller's context turns the word into a small weighted
// input automaton holding its case variants (band 0 letter, band 1 gene-map
// letter, band 2 float weight), then walks it together with the dictionary
// automaton, cheapest node first. The word engine's result tree keeps one
// state per text the admitted steps spell; the states that end a solution are
// the phase's suggestions. The phases' lists are merged and the best are
// written out, equal costs in the stated tie order (compare_suggestion_cost).
// A word ending in '.' keeps the period on a suggestion that did not read it:
// "teh." gives "the.".
//
// A step of cost x is admitted when x <= 4.0 and the phase threshold is above
// x - best, best being the cheapest solution so far (8.0 before the first).
// A node's steps are taken when the search reaches their cost, and a node
// reached again at no lower cost is not pushed again. A search ends when the
// heap is empty, when created plus rejected steps reach the phase
// maxstates - 1 (unsigned: maxstates 0 sets no budget) or after 50000
// solutions; when a table cannot grow it ends with what it found and a warning.
#pragma once
#include <stdint.h>

struct d_string;
struct int_array;
struct float_array;
struct fsobject;
struct edit_table;
struct speller;
struct speller_phase;
struct speller_suggestions;
struct speller_word_state;

// Most input automaton states a search can address (the node's 16-bit input state).
constexpr uint32_t SPELLER_INPUT_STATE_LIMIT = 65535;
// Solutions after which a phase search stops.
constexpr uint32_t SPELLER_SOLUTION_LIMIT = 50000;
// The marker label, never matched as a letter.
constexpr uint32_t SPELLER_MARK_LABEL = '#';

// Runs every phase for word and writes the merged suggestions (see
// write_speller_suggestions); the number written. dictionary null means the
// speller's own; word_state has its engine attached; matrix null disables the
// phonetic re-scoring. A word whose input automaton would pass 65535 states
// gets none: 0, offsets[0] = 0 and an empty out.
uint32_t suggest_word_speller(d_string* out, int_array* offsets, float_array* costs, char separator,
                              const char* word, speller* sp, fsobject* dictionary, speller_word_state* word_state,
                              edit_table* matrix);

// One phase over the input automaton already in place: fills the word state's
// phase list and returns its entries; the result tree's state count in *result_states.
uint32_t suggestion_sp(speller_word_state* word_state, fsobject* dictionary, fsobject* input, uint32_t phase_index,
                       speller* sp, uint32_t* result_states, edit_table* matrix);
// The same, also skipping dictionary steps labelled '#' at 0.2 past the first letter.
uint32_t suggestion_sp_marked(speller_word_state* word_state, fsobject* dictionary, fsobject* input,
                              uint32_t phase_index, speller* sp, uint32_t* result_states, edit_table* matrix);

// The result tree's solutions into phase_list (through the phase's accept
// callback), re-scored when the phase has a rescore callback, recased, ranked
// by case and sorted.
void collect_suggestions_sp(speller_suggestions* phase_list, speller_phase* phase, speller_word_state* word_state,
                            speller* sp, edit_table* matrix);

// Writes the word's gene-map letters into band 1 of the word state's input
// automaton by depth; a depth past the gene form gets the input's band-1
// epsilon (the main dictionary's, 0 when it has none).
void relabel_gene_band_speller(speller_word_state* word_state, speller* sp, speller_phase* phase);

// Deletes every '-' of text in place; returns text.
char* remove_hyphens_str(char* text);
