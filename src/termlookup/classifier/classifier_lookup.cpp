// classifier: information, class and percent lookups, phrase and path matching.
#include <string.h>

#include "termlookup/classifier/classifier.h"
#include "termlookup/classifier/info_codecs.h"
#include "termlookup/hash_compounds/hash_compounds.h"
#include "termlookup/hash_match/hash_match.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "automata/fsobject/fso_isin.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/shared/shared_bodies.h"

namespace {

// The hash that holds the classifier's terms.
const huf_hash_string* term_hash(const classifier* c) { return c->strings ? c->strings : c->match ? c->match->strings : nullptr; }

// Label buffer of the automaton road that needs no allocation for ordinary terms.
constexpr size_t FIXED_LABELS = 2000;

}  // namespace

// The lookup yields both the bit data and the position where the term's information starts;
// decode_info_string then reads from there.
uint32_t get_info_string_n_classifier(d_string* out, const char* term, uint32_t length, classifier* c) {
  if (!c || !c->codec || !c->string_info || !term) return 0;
  const huf_hash_string* h = term_hash(c);
  bit_vector* data = nullptr;
  uint32_t pos = lookup_pos_huf_hash_string(&data, term, length, h);
  if (pos == QB_ABSENT) return 0;
  // Cleared after the term is found, so that an unknown term leaves out as it was. The clearing is
  // needed because decoding appends, which the matching functions below rely on.
  clear_d_string(out);
  return decode_info_string(out, data, pos, c->string_info) ? 1 : 0;
}

uint32_t get_info_string_classifier(d_string* out, const char* term, void*, classifier* c) {
  return term ? get_info_string_n_classifier(out, term, (uint32_t)strlen(term), c) : 0;
}

// Runs the whole information lookup and throws the text away, so a classifier without string
// information answers 0 even for a term it holds. The separator plays no part; the term's bytes
// are looked up as given.
uint32_t has_term_classifier(const char* term, char, classifier* c, scratch_pool* pool) {
  if (!term || !c) return 0;
  // A string taken from the pool has to go back to that pool, while the heap one is freed, hence
  // the two ways out below.
  d_string* out = pool ? get_tmp_d_string(pool) : new_d_string(64);
  if (!out) return 0;
  uint32_t known = get_info_string_classifier(out, term, nullptr, c);
  if (pool) {
    release_tmp_d_string(pool, out);
  } else {
    free_d_string(out);
  }
  return known;
}

// The matcher records where each match's information begins, and the loop decodes those positions
// in match order. Results are added to out, which is not cleared here.
uint32_t match_info_strings_n_classifier(int_array* token_pairs, int_array* offsets, d_string* out, const char* text,
                                         uint32_t length, char separator, classifier* c, uint32_t mode,
                                         uint32_t single_part, match_offsets* holder) {
  if (!c) return 0;
  hash_match* match = c->match;
  // A null match hash is let through on purpose, as the matcher gives the warning for it. The loop
  // below reads match->strings and so depends on 0 matches in that case.
  if (match && !c->string_info) return 0;
  int_array* positions = holder ? holder->positions : new_int_array(100);
  if (!positions) return 0;
  uint32_t n = match_pattern_hash_match(token_pairs, offsets, positions, text, length, separator, match, mode,
                                        single_part);
  for (uint32_t k = 0; k < n; k++) {
    decode_info_string(out, match->strings->data, (uint32_t)get_int_array(positions, k), c->string_info);
    // The byte 0 is what separates the strings: information 1 and 23 leaves 1, 0, 2, 3, 0 in out.
    // Callers step through with strlen + 1.
    append_char_d_string(out, '\0');
  }
  if (!holder) free_array(positions);
  return n;
}

namespace {

// Decoder handed to the memo for information it has not kept yet. user is the classifier; its
// match hash and string information must exist, which the memo matching checks before it gets
// here.
bool decode_information(d_string* out, uint32_t position, const void* user) {
  const classifier* c = (const classifier*)user;
  return decode_info_string(out, c->match->strings->data, position, c->string_info);
}

}  // namespace

// Gives the same output as the plain matching. Without a memo, a match hash, string information or
// an owner number in the memo it falls back to that function.
uint32_t match_info_strings_memo_classifier(int_array* token_pairs, int_array* offsets, d_string* out,
                                            const char* text, uint32_t length, char separator, classifier* c,
                                            uint32_t mode, uint32_t single_part, match_offsets* holder,
                                            hash_match_memo* memo) {
  if (!c || !memo || !c->match || !c->string_info)
    return match_info_strings_n_classifier(token_pairs, offsets, out, text, length, separator, c, mode, single_part,
                                           holder);
  hash_match* match = c->match;
  // Kept answers are filed under these four addresses. Addresses can be reused after a release, so
  // they do not suffice alone; the caller's epoch check has to come before this call.
  const uint64_t identity[4] = {(uint64_t)(uintptr_t)c, (uint64_t)(uintptr_t)match,
                                (uint64_t)(uintptr_t)match->strings, (uint64_t)(uintptr_t)c->string_info};
  uint32_t owner = owner_hash_match_memo(memo, identity);
  if (owner == QB_ABSENT)
    return match_info_strings_n_classifier(token_pairs, offsets, out, text, length, separator, c, mode, single_part,
                                           holder);
  int_array* positions = holder ? holder->positions : new_int_array(100);
  if (!positions) return 0;
  uint32_t n = match_pattern_memo_hash_match(token_pairs, offsets, positions, text, length, separator, match, mode,
                                             single_part, memo, owner);
  for (uint32_t k = 0; k < n; k++) {
    uint32_t len = 0;
    const char* info = info_hash_match_memo(memo, k, &len, decode_information, c);
    if (info) {
      // The kept text and its NUL, as the decoder and the NUL after it would write them.
      append_bytes_d_string(out, info, len);
      append_char_d_string(out, '\0');
    } else {
      // When the memo has no text for match k, its position is still in positions and is decoded
      // directly, so the number and order of strings in out stay the same.
      decode_info_string(out, match->strings->data, (uint32_t)get_int_array(positions, k), c->string_info);
      append_char_d_string(out, '\0');
    }
  }
  if (!holder) free_array(positions);
  return n;
}

uint32_t match_info_strings_classifier(int_array* token_pairs, int_array* offsets, d_string* out, const char* text,
                                       char separator, classifier* c, uint32_t mode, uint32_t single_part,
                                       match_offsets* holder) {
  return match_info_strings_n_classifier(token_pairs, offsets, out, text, text ? (uint32_t)strlen(text) : 0,
                                         separator, c, mode, single_part, holder);
}

// Matches a copy of the path with doubled slashes reduced, then cuts the prefix out of the
// original path. Both outputs stay untouched when nothing qualifies.
uint32_t match_path_prefix_classifier(d_string* prefix, d_string* information, const char* path, classifier* c,
                                      match_offsets* holder) {
  if (!path || !c) return 0;
  size_t len = strlen(path);
  d_string* work = new_d_string(len + 1);
  d_string* infos = new_d_string(64);
  int_array* pairs = new_int_array(16);
  int_array* offsets = new_int_array(16);
  uint32_t found = 0;
  if (work && infos && pairs && offsets) {
    size_t i = 0;
    // Up to the first comma a pair of slashes becomes one, so a//b is matched as a/b and no empty
    // part comes between. From the comma on the text is copied unchanged.
    for (; i < len && path[i] != ','; i++) {
      append_char_d_string(work, path[i]);
      if (path[i] == '/' && i + 1 < len && path[i + 1] == '/') i++;
    }
    append_bytes_d_string(work, path + i, len - i);
    uint32_t n = match_info_strings_n_classifier(pairs, offsets, infos, work->buf, (uint32_t)work->len, '/', c, 1, 1,
                                                 holder);
    const char* info = infos->buf;
    for (uint32_t k = 0; k < n; k++) {
      // The match must start at part 0 and end at a later part, so a single part does not count. A
      // later qualifying match overwrites an earlier one.
      if (get_int_array(pairs, 2 * k) == 0 && get_int_array(pairs, 2 * k + 1) > 0) {
        set_d_string(information, info);
        // The cut is counted in bytes of path itself. In a/b/c the match a/b ends at offset 2,
        // giving 2 + 2 = 4 bytes, a/b/; for the path a/b the 4 is limited to its length 3.
        uint64_t cut = (uint64_t)(uint32_t)get_int_array(offsets, 2 * k + 1) + 2;
        set_n_d_string(prefix, path, cut < len ? cut : len);
        found = 1;
      }
      // infos holds one string per match, so the step is taken for matches that do not qualify as
      // well; otherwise later matches would get the wrong text.
      info += strlen(info) + 1;
    }
  }
  free_d_string(work);
  free_d_string(infos);
  if (pairs) free_array(pairs);
  if (offsets) free_array(offsets);
  return found;
}

// The first store present decides alone: a term missing from the string hash gives 0 even if a
// compound hash or automaton is there too.
uint32_t get_class_classifier(const char* term, char separator, classifier* c) {
  if (!c || !term) return 0;
  if (c->strings) {
    uint32_t v = lookup_value_huf_hash_string(term, (uint32_t)strlen(term), nullptr, c->strings);
    // One is added so that a stored value 0 can be told from an absent term: 0 gives 1, 5 gives 6.
    return v == QB_ABSENT ? 0 : v + 1;
  }
  if (c->compounds) return lookup_hash_compounds(term, c->compounds, separator);
  if (c->automaton) {
    // One label per byte and one more: sized to the term.
    size_t need = strlen(term) + 1;
    uint32_t fixed[FIXED_LABELS];
    // A term of up to 1,999 bytes fits the stack buffer; one of 3,000 needs 3,001 labels, 12,004
    // bytes from the heap. Failing to get them reads as an unknown term.
    uint32_t* labels = need <= FIXED_LABELS ? fixed : (uint32_t*)alloc_mem(4 * (uint64_t)need);
    if (!labels) return 0;
    uint32_t v = isin_fso(term, c->automaton, separator, ',', labels);
    if (labels != fixed) free_mem(labels);
    return v == QB_ABSENT ? 0 : v;
  }
  return 0;
}

// Consults the classifier's own string hash and not the match hash. 0 can mean an unknown term or
// a known one without pairs.
uint32_t get_percent_info_classifier(uint32_t* out, void*, const char* term, void*, classifier* c,
                                     match_offsets* holder) {
  if (!c || !c->codec || !c->strings || !c->percent_info || !term) return 0;
  bit_vector* data = nullptr;
  uint32_t pos = lookup_pos_huf_hash_string(&data, term, (uint32_t)strlen(term), c->strings);
  if (pos == QB_ABSENT) return 0;
  int_array* pairs = holder ? holder->positions : new_int_array(100);
  if (!pairs) return 0;
  uint32_t n = decode_info_bv_pcl(pairs, data, pos, c->percent_info);
  // n counts pairs, so out needs room for 2 * n words: two pairs such as 12, 80 and 17, 20 fill
  // four. A null out still gets the count.
  if (out)
    for (uint32_t k = 0; k < 2 * n; k++) out[k] = (uint32_t)get_int_array(pairs, k);
  if (!holder) free_array(pairs);
  return n;
}
