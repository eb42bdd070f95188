// Compound words of a morphology dictionary: the best-first split of a word
// along the compound transitions of the word automaton ("#": a part ends and
// another begins; "@": a linking element; neither reads a letter), the four
// compound-aware lookups built on it, the root lookup and its context.
//
// The lookups share one front end: the word is rewritten by the normalizing
// transducer (or mapped through the character map), a word the automaton
// accepts whole is one part, two known words joined by "-" are two parts, and
// otherwise the first "-" at position 3 or later is dropped and the word is
// split by segment_compound_mdic.
//
// Result lists (parts, analyses, roots) are NUL-terminated strings written one
// after the other into a d_string. Every temporary comes from the caller's
// pool and is given back before returning, so a warmed pool makes the lookups
// allocation-free; one dictionary serves many threads, one pool per thread.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct fsobject;
struct int_array;
struct mdic;
struct mrph_scratch_pool;

// What the root lookup is asked to do; made by load_config_mdic_context, freed
// with free_mem.
struct mdic_context {
  uint32_t expand_compounds;  // root lookups split Germanic compounds
  uint32_t reserved[3];       // 0
};
static_assert(sizeof(mdic_context) == 16);
static_assert(offsetof(mdic_context, expand_compounds) == 0);

// Order of the compound search heap: > 0 when record a has the higher score
// (the earlier node first between equal scores).
int32_t compare_score_mdic(const void* a, const void* b);

// Best-first search of a path that reads word through words, taking "#"
// (never from state 0) and "@" transitions between letters. On success: 1,
// out holds the word with "#" and "@" inserted along the path, states from
// index 0 the state reached by each "#" or "@" in order and last the final
// state, *part_count their number plus one. 0 (outputs unchanged) when no
// path is found or no memory. With penalize, a path that has read the whole
// word with no compound step jumps to the front.
uint32_t segment_compound_mdic(d_string* out, uint32_t* part_count, int_array* states, const char* word,
                               uint32_t penalize, fsobject* words, mrph_scratch_pool* pool);

// Parts of word into parts and one analysis string per entry into analyses
// (both emptied first); with expand, parts are widened by the expansion
// classifiers or cut by the split table. Unknown entries get ":SUFFIX" (the
// last) or ":PREFIX". Returns the number of entries, 0 when not decomposed.
uint32_t lookup_germanic_mdic(d_string* parts, d_string* analyses, const char* word, mdic* d,
                              mrph_scratch_pool* pool, uint32_t expand);
// Splits the compound word with the morphology dictionary d into its parts, written into
// parts as NUL-ended entries (emptied first); the lemma of each part (its analysis up to
// the first ':') goes into lemmas, joined by "#" (emptied first). With expand non-zero,
// parts are widened by the expansion classifiers or cut by the split table. pool lends the
// work strings and must not be null. Returns the number of parts, 0 when word is not
// decomposed or an argument is null.
uint32_t lookup_germanic_mdic_words_only(d_string* parts, d_string* lemmas, const char* word, mdic* d,
                                         mrph_scratch_pool* pool, uint32_t expand);
// Roots of word (emptied first): the root of a listed word, else the parts of
// its split with the last one reduced to its root; entries of the second
// expansion classifier replaced by their pieces. Returns the number of entries.
uint32_t get_root_from_num_mdic(d_string* roots, const char* word, mdic* d, void* unused,
                                mrph_scratch_pool* pool);
// lookup_mdic; with the compound switch and nothing found, the analyses of the
// last part prefixed by the leading parts. Returns the number of analyses.
uint32_t lookup_word_or_compound_mdic(d_string* out, const char* word, mdic* d, mrph_scratch_pool* pool);

// The root of word in the morphology dictionary d, written into out. When context (may be
// null: no expansion) asks to expand compounds and d has its compound switch on, out gets
// the roots of the word's parts (the last one reduced to its root) and the number of
// roots is returned. Otherwise word is mapped through d's character map and out gets the
// first analysis's form (up to its ':'); returns 1, or 0 when the word is unknown (out
// untouched). pool lends work strings (null: two are allocated). 0 for a null out, word
// or d.
uint32_t get_root_mdic(d_string* out, const char* word, mdic* d, mdic_context* context,
                       mrph_scratch_pool* pool);
// A context: without a path the flag is set; with one, set by a line that
// begins with "EXPAND_GCOMPOUNDS". Null after "%s: cannot open file\n".
mdic_context* load_config_mdic_context(const char* path);
