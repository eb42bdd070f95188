/*
 * Keeps one spelling bundle per language and corrects a token list with the bundle of the language
 * that is given or voted for. A position below n selects the same language in the primary,
 * secondary and codes arrays, and names lead to positions through hash tables. Records come in two
 * kinds: those built or read from a stream own heap memory, while those rebuilt over an image have
 * owner -1 and live in a region. Adding a language and releasing a record take separate paths for
 * the two. Once a language is added by name, bundles are looked up by name and no longer by code.
 */
#include "spelling/speller/multi_speller.h"

#include <string.h>

#include <initializer_list>

#include "containers/hash/hash_string.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "base/language_codes/language_codes.h"
#include "langid/language_id/language_id.h"
#include "tokenizers/sentence/token_list.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "spelling/speller/speller.h"
#include "spelling/speller/thread_speller.h"
#include "spelling/thsrs_speller/thsrs_speller.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// Bundle arrays grow as bundles arrive: a count read from a stream is not trusted.
bool append_bundle(thread_speller*** array, uint32_t* capacity, uint32_t index, thread_speller* b) {
  // Doubles once at most, from nothing to 8, then 16, so indexes must arrive in order without
  // gaps. With 8 places, index 8 grows the array to 16.
  if (index >= *capacity) {
    uint32_t grown = *capacity ? *capacity * 2 : 8;
    // *array is replaced only after success, so on failure the caller can still release the
    // bundles stored so far.
    thread_speller** bigger = (thread_speller**)realloc_mem(*array, (uint64_t)grown * sizeof(thread_speller*));
    if (!bigger) return false;
    // The grown part holds arbitrary bytes until it is cleared, and a null entry means no bundle.
    memset(bigger + *capacity, 0, (uint64_t)(grown - *capacity) * sizeof(thread_speller*));
    *array = bigger;
    *capacity = grown;
  }
  (*array)[index] = b;
  return true;
}

// Version 2 stores a complete bundle, while version 1 stores a bare speller that is wrapped in a
// new bundle here. Either way the result carries one hold, which belongs to the record being read.
thread_speller* read_primary(FILE* f, uint32_t version) {
  if (version == 2) {
    thread_speller* b = read_thread_speller(f);
    if (b) b->ref_count++;
    return b;
  }
  speller* sp = read_speller(f);
  if (!sp) return nullptr;
  thread_speller* b = new_thread_speller(sp, nullptr);
  if (!b) {
    // Without a bundle around it nothing else refers to the speller, so it is released here.
    free_speller(sp, 0);
    return nullptr;
  }
  b->ref_count++;
  return b;
}

// The words of a stored list of count entries; an empty list gives a null array.
bool read_words(FILE* f, uint32_t count, uint32_t** out) {
  *out = nullptr;
  // A null array is thus a valid result, and callers must judge by the return value. The sizes
  // below are computed in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32.
  if (count == 0) return true;
  *out = (uint32_t*)read_alloc_stream(f, (uint64_t)count * 4, (uint64_t)count * 4);
  if (!*out) return false;
  // Stored little-endian: decode in place.
  for (uint32_t i = 0; i < count; i++) {
    // b points into the very word being replaced, which works because all four bytes are read
    // before the result is stored. The bytes 10 27 00 00 in hexadecimal give 0x2710, or 10000.
    const uint8_t* b = (const uint8_t*)&(*out)[i];
    (*out)[i] = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
  }
  return true;
}

// Releases the members of a record read from a stream or built (not rebuilt).
void release_members(multi_speller* ms, uint32_t owner) {
  free_language_id(ms->model, owner);
  // A half-read record also ends up here. n covers the positions read so far, and entries without
  // a bundle are passed on as null.
  for (uint32_t i = 0; i < ms->n; i++) {
    if (ms->primary) free_thread_speller(ms->primary[i], owner);
    if (ms->secondary) free_thread_speller(ms->secondary[i], owner);
  }
  free_mem(ms->primary);
  free_mem(ms->secondary);
  free_mem(ms->codes);
  free_mem(ms->extra);
  // Only this record holds the tokenizer and the names, whose keys the owner
  // setting does not change: each goes by its own key.
  if (ms->tokenizer) free_tokenizer_o(ms->tokenizer, ms->tokenizer->owner);
  if (ms->names) release_hash_string(ms->names, ms->names->owner);
}

// A rebuilt record's reserved words: its own region, whether its bundle
// arrays moved to the heap (bundles added by name after the rebuild), and the
// names table of those additions (the rebuilt one is lookup-only).
enum : uint32_t { RESERVED_REGION = 0, RESERVED_HEAP_ARRAYS = 1, RESERVED_ADDED_NAMES = 2 };

// The owner is checked first because the reserved word holds a table's address only in a rebuilt
// record.
hash_string* added_names(const multi_speller* ms) {
  return ms->owner == (uint32_t)-1 ? (hash_string*)(uintptr_t)ms->reserved[RESERVED_ADDED_NAMES] : nullptr;
}

// Releases what a rebuilt record's members made outside the region.
void release_rebuilt(multi_speller* ms) {
  if (ms->model) free_language_id(ms->model, (uint32_t)-1);
  // The bundles have to go before the arrays, since the loop finds them through those arrays.
  for (uint32_t i = 0; i < ms->n; i++) {
    if (ms->primary && ms->primary[i]) free_thread_speller(ms->primary[i], 0);
    if (ms->secondary && ms->secondary[i]) free_thread_speller(ms->secondary[i], 0);
  }
  release_hash_string(ms->names, -1);
  // Arrays still in the region are not heap blocks and must not reach free_mem; they go when the
  // region is freed.
  if (ms->reserved[RESERVED_HEAP_ARRAYS]) {
    free_mem(ms->primary);
    free_mem(ms->secondary);
    ms->primary = ms->secondary = nullptr;
    ms->reserved[RESERVED_HEAP_ARRAYS] = 0;
  }
  // added_names looks at the owner, so the owner must still be -1 at this point.
  if (hash_string* added = added_names(ms)) release_hash_string(added, added->owner);
  ms->reserved[RESERVED_ADDED_NAMES] = 0;
  // The record itself may lie in a caller's region that lives on, so it is left empty rather than
  // with pointers to released members.
  ms->model = nullptr;
  ms->names = nullptr;
  ms->n = 0;
}

// Grows the bundle arrays of a rebuilt record by one position, on the heap
// (the region's copies stay where they are); false when no memory.
bool grow_rebuilt_arrays(multi_speller* ms) {
  // With 8-byte pointers and n = 3, 24 bytes are copied into 32. n itself is left for the caller
  // to raise once the new position is filled.
  const uint64_t old_bytes = (uint64_t)ms->n * sizeof(thread_speller*);
  const uint64_t bytes = old_bytes + sizeof(thread_speller*);
  thread_speller** arrays[2] = {ms->primary, ms->secondary};
  thread_speller** grown[2] = {nullptr, nullptr};
  const bool heap = ms->reserved[RESERVED_HEAP_ARRAYS] != 0;
  for (int k = 0; k < 2; k++) {
    // Both new arrays are made before an old one is given up, so a failure leaves the record as it
    // was.
    grown[k] = (thread_speller**)alloc_zeroed_mem(bytes);
    if (!grown[k]) {
      // If the second allocation fails, this releases the first; if the first fails, the pointer
      // is null.
      free_mem(grown[0]);
      return false;
    }
    // A record may lack one of the arrays. Its new array then stays zeroed, meaning no bundle at
    // those positions.
    if (arrays[k] && old_bytes) memcpy(grown[k], arrays[k], old_bytes);
  }
  if (heap) {
    free_mem(ms->primary);
    free_mem(ms->secondary);
  }
  ms->primary = grown[0];
  ms->secondary = grown[1];
  ms->reserved[RESERVED_HEAP_ARRAYS] = 1;
  return true;
}

// add_language_multi_speller on a record rebuilt over an image.
uint32_t add_to_rebuilt(multi_speller* ms, const char* name, thread_speller* bundle) {
  hash_string* added = added_names(ms);
  if (!added) {
    added = new_hash_string(MULTI_SPELLER_NAMES_HINT, 0);
    if (!added) return 0;
    // Stored at once, so that the table is released with the record even if a later step fails.
    ms->reserved[RESERVED_ADDED_NAMES] = (uint64_t)(uintptr_t)added;
  }
  if (!grow_rebuilt_arrays(ms)) return 0;
  set_hash_string(added, name, ms->n);
  // Reading the name back confirms that it leads to the new position. If it does not, n stays
  // unchanged and the extra array place is not counted; the next call copies only the first n
  // entries.
  if (find_hash_string(name, added) != ms->n) return 0;
  ms->names_in_use = 1;
  ms->secondary[ms->n] = bundle;
  // The record takes its own hold on the bundle, and the caller's hold is not used up.
  if (bundle) bundle->ref_count++;
  ms->n++;
  return 1;
}

// The bundle of a language; null when none is usable.
thread_speller* bundle_of(multi_speller* ms, int32_t language, uint32_t primary_only) {
  // In name mode only the secondary array is consulted and primary_only has no effect, because
  // languages added by name have no primary bundle.
  if (ms->names_in_use) {
    char name[8];
    copy_language_short_code(name, language);
    uint32_t p = position_multi_speller(ms, name);
    // The comparison with n guards the array index, whatever position the lookup returned.
    return p < ms->n && ms->secondary ? ms->secondary[p] : nullptr;
  }
  // A matching code without a usable bundle does not end the search, so a later position with the
  // same code can still serve.
  for (uint32_t p = 0; p < ms->n && ms->codes; p++) {
    if (ms->codes[p] != language) continue;
    thread_speller* s = ms->secondary ? ms->secondary[p] : nullptr;
    // The secondary bundle is preferred and the primary one fills in when it is missing. With
    // primary_only set, a missing primary is not replaced by the secondary.
    thread_speller* b = primary_only || !s ? (ms->primary ? ms->primary[p] : nullptr) : s;
    if (b) return b;
  }
  return nullptr;
}

// The output arrays of one correction run with their write positions. Correction k has its token
// and byte spans at 2k and 2k + 1, its number of alternatives in counts, and in firsts the index
// of its first entry in offsets. Each run of offsets into texts ends with QB_LIST_END. Corrections
// with 2 and 1 alternatives have firsts 0 and 3, with the end marks at 2 and 4.
struct span_out {
  int_array* token_spans;
  int_array* byte_spans;
  int_array* counts;
  int_array* firsts;
  int_array* offsets;
  d_string* texts;
  uint32_t written;
  uint32_t next_offset;
};

// Appends correction c of a thread speller's outputs to o, its alternatives moved.
void append_from(span_out& o, const span_out& from, uint32_t c) {
  // k is the place in the output and c the one in the source. They drift apart when corrections
  // are dropped or the phrase is inserted.
  uint32_t k = o.written++;
  for (int j = 0; j < 2; j++) {
    set_int_array(o.token_spans, 2 * k + j, get_int_array(from.token_spans, 2 * c + j));
    set_int_array(o.byte_spans, 2 * k + j, get_int_array(from.byte_spans, 2 * c + j));
  }
  int32_t n = get_int_array(from.counts, c);
  uint32_t first = (uint32_t)get_int_array(from.firsts, c);
  set_int_array(o.counts, k, n);
  // The source's index cannot be copied, because dropped corrections and the phrase shift the
  // entries that follow.
  set_int_array(o.firsts, k, (int32_t)o.next_offset);
  for (int32_t a = 0; a < n; a++) {
    const char* alt = from.texts->buf + get_int_array(from.offsets, first + (uint32_t)a);
    // The offset is the length of texts before the alternative is appended, so it points at the
    // alternative's first byte.
    set_int_array(o.offsets, o.next_offset++, (int32_t)o.texts->len);
    append_bytes_d_string(o.texts, alt, strlen(alt));
    append_char_d_string(o.texts, '\0');
  }
  // The end mark takes an entry of its own, so even a correction without alternatives uses one.
  set_int_array(o.offsets, o.next_offset++, (int32_t)QB_LIST_END);
}

// Appends the phrase as a correction with a single alternative. p and q are both inside the
// phrase, while stored token spans end one past the last token: tokens 3 to 5 are stored as 3 and
// 6.
void append_phrase(span_out& o, uint32_t p, uint32_t q, uint32_t start, uint32_t end, const d_string* phrase) {
  uint32_t k = o.written++;
  set_int_array(o.token_spans, 2 * k, (int32_t)p);
  set_int_array(o.token_spans, 2 * k + 1, (int32_t)q + 1);
  set_int_array(o.byte_spans, 2 * k, (int32_t)start);
  set_int_array(o.byte_spans, 2 * k + 1, (int32_t)end);
  set_int_array(o.counts, k, 1);
  set_int_array(o.firsts, k, (int32_t)o.next_offset);
  set_int_array(o.offsets, o.next_offset++, (int32_t)o.texts->len);
  append_bytes_d_string(o.texts, phrase->buf, phrase->len);
  append_char_d_string(o.texts, '\0');
  set_int_array(o.offsets, o.next_offset++, (int32_t)QB_LIST_END);
}

}  // namespace

// Zeroed memory is a valid empty record: owner 0, no positions, and lookup by code until a name is
// added.
multi_speller* new_multi_speller(void) { return (multi_speller*)alloc_zeroed_mem(sizeof(multi_speller)); }

// Reads the parts in stream order: two leading words, the count, the model, the primary bundles,
// for version 2 the secondary ones, then the codes, the extra words and the tokenizer. Once a step
// fails, ok skips the remaining ones and everything is released in one place.
multi_speller* read_multi_speller(FILE* f) {
  uint32_t first = 0, version = 0, n = 0;
  if (!f || !read_uint32_checked_stream(f, &first) || !read_uint32_checked_stream(f, &version)) return nullptr;
  if (version != 1 && version != 2) return nullptr;
  if (!read_uint32_checked_stream(f, &n)) return nullptr;
  multi_speller* ms = (multi_speller*)alloc_zeroed_mem(sizeof(multi_speller));
  if (!ms) return nullptr;
  bool ok = (ms->model = read_language_id(f)) != nullptr;
  if (ok) ms->model->ref_count++;
  uint32_t primary_room = 0;
  // n counts the positions read so far, so that a failure releases exactly those.
  for (uint32_t i = 0; ok && i < n; i++) {
    thread_speller* b = read_primary(f, version);
    ok = b && append_bundle(&ms->primary, &primary_room, i, b);
    // A bundle that could not be stored is not reachable from the record, so releasing the record
    // would miss it.
    if (b && !ok) free_thread_speller(b, 0);
    if (ok) ms->n = i + 1;
  }
  if (ok && version == 2) {
    // n primary bundles were read: the count is backed by the stream.
    ms->secondary = (thread_speller**)alloc_zeroed_mem((uint64_t)(n ? n : 1) * sizeof(thread_speller*));
    // The array has at least one place even for n = 0, so null here can only mean that memory ran
    // out.
    ok = ms->secondary != nullptr;
    for (uint32_t i = 0; ok && i < n; i++) {
      uint32_t mark = 0;
      ok = read_uint32_checked_stream(f, &mark);
      // Each position starts with a mark. Only the bundle tag is followed by a bundle; another
      // value leaves the position empty. A failed read also continues, and the loop condition then
      // ends the loop.
      if (!ok || mark != THREAD_SPELLER_TAG) continue;
      thread_speller* b = read_thread_speller(f);
      ok = b != nullptr;
      if (ok) {
        b->ref_count++;
        ms->secondary[i] = b;
      }
    }
  }
  uint32_t* codes = nullptr;
  if (ok) ok = read_words(f, n, &codes);
  ms->codes = (int32_t*)codes;
  if (ok) ok = read_uint32_checked_stream(f, &ms->extra_count) && read_words(f, ms->extra_count, &ms->extra);
  // The count may have been read although its words were not, so it is reset to match the missing
  // array.
  if (!ok) ms->extra_count = 0;
  if (ok) ok = (ms->tokenizer = read_tokenizer_o(f)) != nullptr;
  if (ok) ms->tokenizer->ref_count++;
  // The record started zeroed, so members that were not reached are null and release_members can
  // take it at whatever step reading stopped.
  if (!ok) {
    release_members(ms, 0);
    free_mem(ms);
    return nullptr;
  }
  return ms;
}

void free_multi_speller(multi_speller* ms, uint32_t owner) {
  if (!ms) return;
  // A release under a different owner is ignored, except for rebuilt records, whose owner -1 is a
  // mark rather than a key.
  if (owner != ms->owner && ms->owner != (uint32_t)-1) return;
  // Holds of 0 and 1 both lead to the real release, so a record that was never counted goes with a
  // single call.
  if (ms->ref_count >= 2) {
    ms->ref_count--;
    return;
  }
  if (ms->owner == (uint32_t)-1) {
    // The record lies inside its region, so the address is fetched first, the members are released
    // next, and the region goes last, taking the record with it. A null address means the caller
    // supplied the region and frees it.
    plmr* own = (plmr*)(uintptr_t)ms->reserved[0];
    release_rebuilt(ms);
    if (own) free_plmr(own);
    return;
  }
  release_members(ms, owner);
  free_mem(ms);
}

void set_owner_multi_speller(multi_speller* ms, uint32_t owner, uint32_t force) {
  // Without force only a record whose owner is still 0 is changed.
  if (!ms || !(force || ms->owner == 0)) return;
  ms->owner = owner;
  for (uint32_t i = 0; i < ms->n; i++) {
    // Positions added by name have no primary bundle.
    if (ms->primary && ms->primary[i]) set_owner_thread_speller(ms->primary[i], owner, force);
    if (ms->secondary && ms->secondary[i]) set_owner_thread_speller(ms->secondary[i], owner, force);
  }
}

uint32_t position_multi_speller(const multi_speller* ms, const char* name) {
  if (!ms || !name) return QB_ABSENT;
  // A name added after an image was rebuilt wins over the image's own.
  hash_string* added = added_names(ms);
  uint32_t p = added ? find_hash_string(name, added) : QB_ABSENT;
  // Records looked up by code may have no names table at all, in which case the answer stays
  // QB_ABSENT.
  if (p == QB_ABSENT && ms->names) p = find_hash_string(name, ms->names);
  return p;
}

// Appends a position whose bundle goes into the secondary array. n is raised last, so a failure on
// the way leaves the visible positions unchanged.
uint32_t add_language_multi_speller(multi_speller* ms, const char* name, thread_speller* bundle) {
  if (!ms || !name) return 0;
  if (ms->owner == (uint32_t)-1) return add_to_rebuilt(ms, name, bundle);
  if (!ms->names && !(ms->names = new_hash_string(MULTI_SPELLER_NAMES_HINT, 0))) return 0;
  uint64_t bytes = ((uint64_t)ms->n + 1) * sizeof(thread_speller*);
  thread_speller** primary = (thread_speller**)realloc_mem(ms->primary, bytes);
  if (!primary) return 0;
  // Stored immediately, because the old block may be gone after the reallocation. If the secondary
  // array then fails to grow, primary merely has one place more than n needs.
  ms->primary = primary;
  bool had_secondary = ms->secondary != nullptr;
  thread_speller** secondary = (thread_speller**)realloc_mem(ms->secondary, bytes);
  if (!secondary) return 0;
  // A version 1 form had no secondary bundles: the earlier positions have none.
  if (!had_secondary) memset(secondary, 0, bytes);
  ms->secondary = secondary;
  // From here on bundle_of goes by name and does not scan codes, which is why codes is not
  // extended for the new position.
  ms->names_in_use = 1;
  set_hash_string(ms->names, name, ms->n);
  ms->primary[ms->n] = nullptr;
  ms->secondary[ms->n] = bundle;
  if (bundle) bundle->ref_count++;
  ms->n++;
  return 1;
}

// Returns the first listed language whose votes equal the highest count over all languages, not
// merely over the listed ones. With 7 votes for code 5 and 3 for code 9, the list 9, 5 gives 5 and
// the list 9 alone gives 0. When there are no votes, or no model, every count equals the best of 0
// and the first valid listed code wins.
int32_t pick_language_multi_speller(token_list* tokens, const int32_t* languages, multi_speller* ms) {
  if (!tokens || !languages || !ms) return 0;
  uint32_t counts[LANGUAGE_ID_CODES] = {};
  if (ms->model) vote_token_list_language_id(counts, tokens, ms->model);
  uint32_t best = 0;
  for (uint32_t c : counts)
    if (c > best) best = c;
  for (const int32_t* l = languages; *l != MULTI_SPELLER_LIST_END; l++) {
    // 0 is the answer for no language, and a code outside the table would index past counts.
    if (*l == 0 || *l < 0 || (uint32_t)*l >= LANGUAGE_ID_CODES) continue;
    if (counts[*l] == best) return *l;
  }
  return 0;
}

uint32_t correct_tokens_multi_speller(int_array* token_spans, int_array* byte_spans, int_array* counts,
                                      int_array* firsts, int_array* offsets, d_string* texts, array_2d* costs,
                                      token_list* tokens, char* text, multi_speller* ms, uint32_t primary_only,
                                      const int32_t* languages, uint32_t mode, uint32_t min_length,
                                      uint32_t keep_context, uint32_t check_none, fso_scratch_pool* pool,
                                      thread_speller_work* work, rspeller_state* unknown) {
  if (!ms || !languages || !tokens) return 0;
  thread_speller* bundle = nullptr;
  // Mode 2 takes languages[0] as a position in the secondary array, mode 0 votes among the listed
  // codes, and other modes take languages[0] as the code itself. A negative position becomes a
  // large unsigned number and fails the comparison with n.
  if (mode == 2) {
    uint32_t p = (uint32_t)languages[0];
    bundle = p < ms->n && ms->secondary ? ms->secondary[p] : nullptr;
  } else {
    int32_t language = mode == 0 ? pick_language_multi_speller(tokens, languages, ms) : languages[0];
    if (language == 0) return 0;
    bundle = bundle_of(ms, language, primary_only);
  }
  if (!bundle) return 0;
  // Without a phrase corrector there is nothing to merge, so the bundle writes straight to the
  // caller's arrays.
  if (!bundle->ts)
    return correct_tokens_thread_speller(token_spans, byte_spans, counts, firsts, offsets, texts, costs, tokens,
                                         text, bundle, min_length, keep_context, check_none, pool, work, unknown);
  // Taken from the pool or newly made; the end of the function gives them back by the same test on
  // pool.
  d_string* phrase = pool ? take_d_string_fso_scratch_pool(pool) : new_d_string(100);
  int_array* spans = pool ? take_int_array_fso_scratch_pool(pool) : new_int_array(2);
  uint32_t result = 0;
  if (phrase && spans && correct_phrase_thsrs_speller(phrase, spans, tokens, bundle->ts, pool)) {
    uint32_t p = (uint32_t)get_int_array(spans, 0), q = (uint32_t)get_int_array(spans, 1);
    // The bundle's corrections go to temporary arrays first, because the phrase has to be inserted
    // among them and those that overlap it dropped.
    span_out from = {new_int_array(8), new_int_array(8), new_int_array(4), new_int_array(4), new_int_array(8),
                     new_d_string(100), 0, 0};
    if (from.token_spans && from.byte_spans && from.counts && from.firsts && from.offsets && from.texts) {
      from.written = correct_tokens_thread_speller(from.token_spans, from.byte_spans, from.counts, from.firsts,
                                                   from.offsets, from.texts, costs, tokens, text, bundle, min_length,
                                                   keep_context, check_none, pool, work, unknown);
      span_out o = {token_spans, byte_spans, counts, firsts, offsets, texts, 0, 0};
      // Offsets are lengths of texts at the time of writing, so texts has to start empty for the
      // first one to be 0.
      reset_d_string(texts);
      uint32_t start = get_start_token_list(tokens, p), end = get_end_token_list(tokens, q);
      bool placed = false;
      for (uint32_t c = 0; c < from.written; c++) {
        uint32_t first = (uint32_t)get_int_array(from.token_spans, 2 * c);
        uint32_t last = (uint32_t)get_int_array(from.token_spans, 2 * c + 1);  // one past
        // The phrase includes q, while last is one past the correction. For a phrase on tokens 2
        // to 3, a correction on 3 to 4 overlaps; those on 1 to 2 and 4 to 5 only touch it and are
        // kept.
        if (first <= q && last > p) {
          // Overlaps the phrase: dropped, with the costs it recorded.
          if (costs)
            for (int32_t a = 0; a < get_int_array(from.counts, c); a++) set_float_array_2d(costs, first, (uint32_t)a, 0);
          continue;
        }
        // The phrase goes before the first kept correction that starts after it, which keeps the
        // output in text order as long as the bundle's corrections are.
        if (!placed && (uint32_t)get_int_array(from.byte_spans, 2 * c) > start) {
          append_phrase(o, p, q, start, end, phrase);
          placed = true;
        }
        append_from(o, from, c);
      }
      // No kept correction starts after the phrase, or there are none at all, so it comes last.
      if (!placed) append_phrase(o, p, q, start, end, phrase);
      result = o.written;
    }
    for (int_array* a : {from.token_spans, from.byte_spans, from.counts, from.firsts, from.offsets})
      if (a) free_array(a);
    free_d_string(from.texts);
  } else {
    result = correct_tokens_thread_speller(token_spans, byte_spans, counts, firsts, offsets, texts, costs, tokens,
                                           text, bundle, min_length, keep_context, check_none, pool, work, unknown);
  }
  if (pool) {
    if (phrase) recycle_d_string_fso_scratch_pool(pool, phrase);
    if (spans) recycle_int_array_fso_scratch_pool(pool, spans);
  } else {
    free_d_string(phrase);
    if (spans) free_array(spans);
  }
  return result;
}

// ---- images

multi_speller* offset_pointers_in_range_multi_speller(const multi_speller* image, image_move move, plmr* region,
                                                      image_range range) {
  // The record must lie inside the range before a field of it is read.
  if (!image || !image_range_holds_items(range, image, 1)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  // Without a caller's region the record gets its own, whose address is kept in the reserved words
  // for free_multi_speller.
  plmr* own = region ? nullptr : new_plmr(65536);
  plmr* r = region ? region : own;
  if (!r) return nullptr;
  multi_speller* ms = (multi_speller*)plmr_alloc(r, sizeof(multi_speller));
  if (!ms) {
    if (own) free_plmr(own);
    return nullptr;
  }
  // The copy brings plain values such as names_in_use, but also addresses valid only in the image.
  // Those are cleared below, so that a release after a failure cannot follow them.
  memcpy((void*)ms, (const void*)image, sizeof(multi_speller));
  ms->ref_count = 0;
  ms->owner = (uint32_t)-1;
  memset(ms->reserved, 0, sizeof ms->reserved);
  ms->reserved[0] = (uint64_t)(uintptr_t)own;
  ms->model = nullptr;
  ms->codes = nullptr;
  ms->primary = ms->secondary = nullptr;
  ms->extra = nullptr;
  ms->tokenizer = nullptr;
  ms->names = nullptr;
  uint32_t n = image->n;
  // Stays 0 until the new arrays exist, because release_rebuilt walks n positions.
  ms->n = 0;
  bool outside = false;  // a range check of this record failed (the members report their own)
  auto at = [&](const void* p) { return offset_pointer(p, move.magnitude, move.direction); };
  bool ok = true;
  if (image->model) ok = (ms->model = offset_pointers_in_range_language_id((const language_id*)at(image->model), move, r, range));
  if (ok && image->codes) {
    // The codes, like the extra words below, are used where they lie in the image and not copied,
    // so the image has to outlast the record.
    ms->codes = (int32_t*)at(image->codes);
    ok = image_range_holds_items(range, ms->codes, n);
    outside = !ok;
  } else if (ok && n && !image->names_in_use) {
    ok = false;  // positions looked up by code need their codes
    outside = true;
  }
  if (ok && image->extra) {
    ms->extra = (uint32_t*)at(image->extra);
    ok = image_range_holds_items(range, ms->extra, image->extra_count);
    outside = !ok;
  }
  // The count came over with the copy and must not promise words that are absent.
  if (!image->extra) ms->extra_count = 0;
  thread_speller* const* arrays[2] = {nullptr, nullptr};
  for (int k = 0; k < 2 && ok; k++) {
    thread_speller* const* a = k == 0 ? image->primary : image->secondary;
    if (!a) continue;
    arrays[k] = (thread_speller* const*)at(a);
    // The array is checked before its entries are read further down. The entries are image
    // addresses too and are moved one by one.
    ok = image_range_holds_items(range, arrays[k], n);
    outside = !ok;
  }
  uint64_t bytes = (uint64_t)n * sizeof(thread_speller*);
  for (int k = 0; k < 2 && ok; k++) {
    if (!arrays[k]) continue;
    // The region takes 32-bit sizes: 0x20000000 pointers of 8 bytes need 0x100000000 bytes, which
    // would be cut to 0, so such a count is refused. For n = 0 a small block is taken so that the
    // pointer is not null.
    thread_speller** out = bytes <= UINT32_MAX ? (thread_speller**)plmr_alloc(r, (uint32_t)(bytes ? bytes : 8)) : nullptr;
    ok = out != nullptr;
    if (ok) memset(out, 0, bytes);
    (k == 0 ? ms->primary : ms->secondary) = out;
  }
  if (ok) ms->n = n;  // the arrays are there, zeroed: a failure below releases the bundles made
  for (uint32_t i = 0; i < n && ok; i++)
    for (int k = 0; k < 2 && ok; k++) {
      // A null entry is a position without a bundle and stays null in the zeroed array.
      if (!arrays[k] || !arrays[k][i]) continue;
      thread_speller* b =
          offset_pointers_in_range_thread_speller((const thread_speller*)at(arrays[k][i]), move, r, range);
      ok = b != nullptr;
      (k == 0 ? ms->primary : ms->secondary)[i] = b;
    }
  if (ok && image->tokenizer)
    ok = (ms->tokenizer = offset_pointers_in_range_tokenizer_o((const tokenizer_o*)at(image->tokenizer), move, r, range));
  if (ok && image->names)
    ok = (ms->names = offset_pointers_in_range_hash_string((const hash_string*)at(image->names), move, r, range));
  if (!ok) {
    if (outside) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    // Must come before the region is freed, since the record and its arrays lie in it. In a
    // caller's region that memory stays until the caller frees it.
    release_rebuilt(ms);
    if (own) free_plmr(own);
    return nullptr;
  }
  return ms;
}

multi_speller* offset_pointers_multi_speller_with_plmr(multi_speller* image, uint64_t delta, int32_t direction,
                                                       plmr* region) {
  // This entry point is not told where the image ends, so it passes a range without bounds.
  return offset_pointers_in_range_multi_speller(image, image_move{delta, direction}, region,
                                                image_range{nullptr, nullptr});
}
