// Extraction data: the stream form (versions 1-14) and the file form.
#include <string.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "grammar/rtn/rtn.h"
#include "cjk/universal_tagger/uhtagger.h"
#include "encoding/chmap/chmap.h"
#include "termlookup/classifier/classifier.h"
#include "containers/hash/hash_string.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/shared/shared_bodies.h"
#include "base/stream/stream.h"
#include "tagging/hntagger/hntagger.h"
#include "tagging/htagger/htagger.h"
#include "tagging/wtagger/wtagger.h"
#include "categorize/categorizer/mcatobj_record.h"
#include "extract/normalizer/normalizer.h"
#include "extract/extraction_data/qx_data.h"
#include "extract/extraction_data/qx_data_internal.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "unicode/unicode_db/case_mapping.h"

namespace {

// Tag words of the member objects.
enum : uint32_t {
  TAG_FSO = 543,
  TAG_RTN = 837576,
  TAG_CASE_SEMANTIC = 230983,
  TAG_CASE_MAPPING = 442112,
  TAG_SENTENCE_TOKENIZER = 9238743,
  TAG_NAME_HASH = 8389273,
  TAG_CHAR_MAP = 29347938,
  TAG_NORMALIZER = 20983843,
  TAG_TOKENIZER = 8872393,
  TAG_CLASSIFIER = 20398493,
  TAG_FPAT = 23984738,
  TAG_CATEGORIZER = 34389,
  TAG_WTAGGER = 430238,
  TAG_HTAGGER = 430240,
  TAG_HNTAGGER = 98237483,
  TAG_UHTAGGER = 304543,
  // The universal tokenizer a version 4-5 stream may end with.
  TAG_OLD_U_TOKENIZER = 28394847,
  // The kind word of the universal tokenizer behind that word.
  KIND_OLD_U_TOKENIZER = 252342356,
  // full_name_offsets and priorities are written behind this word.
  TAG_LIST = 1,
};

// ---- writing

void write_absent(FILE* f) { write_uint32_stream(f, QB_ABSENT); }

template <typename T>
void write_member(FILE* f, uint32_t tag, T* object, void (*writer)(FILE*, T*)) {
  if (!object) return write_absent(f);
  write_uint32_stream(f, tag);
  writer(f, object);
}

void write_fso_member(FILE* f, fsobject* a) {
  if (!a) return write_absent(f);
  write_uint32_stream(f, TAG_FSO);
  FSO_write(a, f);
}

void write_tokenizer_member(FILE* f, tokenizer_o* t) {
  if (!t) return write_absent(f);
  write_uint32_stream(f, TAG_TOKENIZER);
  write_body_tokenizer_o(t, f);  // its kind word and body
}

void write_u_tokenizer_member(FILE* f, u_tokenizer_o* t) {
  if (!t) return write_absent(f);
  write_uint32_stream(f, t->kind);
  write_embedded_u_tokenizer_o(f, t);  // its kind word again and its body
}

void write_chmap_member(FILE* f, chmap* m) {
  if (!m) return write_absent(f);
  write_uint32_stream(f, TAG_CHAR_MAP);
  write_chmap(f, m);
}

void write_words(FILE* f, const uint32_t* words, uint32_t n) {
  if (n == 0) return;
  if (words) {
    write_uint32_block_stream(f, words, n);
  } else {
    for (uint32_t i = 0; i < n; i++) write_uint32_stream(f, 0);
  }
}

void write_tagger(FILE* f, qx_data* d) {
  if (d->wtagger) return write_member(f, TAG_WTAGGER, d->wtagger, write_wtagger);
  if (d->htagger) return write_member(f, TAG_HTAGGER, d->htagger, write_htagger);
  if (d->hntagger) return write_member(f, TAG_HNTAGGER, d->hntagger, write_hntagger);
  if (d->uhtagger) return write_member(f, TAG_UHTAGGER, d->uhtagger, write_uhtagger);
  write_absent(f);
}

// A classifier slot: the pattern dictionary when the layout can hold one,
// else the classifier.
void write_classifier_slot(FILE* f, fpat* dictionary, classifier* c, bool dictionaries) {
  if (dictionaries && dictionary) return write_member(f, TAG_FPAT, dictionary, write_fpat);
  write_member(f, TAG_CLASSIFIER, c, write_classifier);
}

void write_levels(FILE* f, qx_data* d) {
  for (uint32_t i = 0; i < d->nb_levels; i++) {
    fsobject* a = d->level_automata ? d->level_automata[i] : nullptr;
    if (!a) {
      write_absent(f);
      continue;
    }
    write_fso_member(f, a);
    uint32_t values = d->level_value_sizes ? d->level_value_sizes[i] : 0;
    write_uint32_stream(f, values);
    write_words(f, d->level_value_index ? d->level_value_index[i] : nullptr, values);
    uint32_t patterns = d->level_pattern_sizes ? d->level_pattern_sizes[i] : 0;
    write_uint32_stream(f, patterns);
    write_words(f, d->level_patterns ? d->level_patterns[i] : nullptr, patterns);
  }
}

}  // namespace

uint32_t write_version_qx_data(void) {
  const int32_t d = get_compatibility_date();
  if (d == 0 || d >= 20100421) return 14;
  if (d >= 20100223) return 13;
  if (d >= 20080813) return 12;
  if (d >= 20071005) return 11;
  if (d >= 20070830) return 10;
  if (d >= 20060309) return 9;
  if (d >= 20050223) return 8;
  if (d >= 20040308) return 7;
  return 6;
}

void write_qx_data(FILE* f, qx_data* d) {
  const uint32_t v = write_version_qx_data();
  const uint32_t N = d->nb_patterns;
  write_header_stream(f, QX_DATA_TAG, v);
  write_tagger(f, d);
  write_fso_member(f, d->lex_syntax);
  write_member(f, TAG_CASE_SEMANTIC, d->case_semantic, write_case_semantic);
  if (v >= 13) write_member(f, TAG_CASE_MAPPING, d->case_mapping, write_case_mapping);
  if (v >= 14) write_member(f, TAG_SENTENCE_TOKENIZER, d->sentence_tokenizer, write_sentence_tkzo);
  write_uint32_stream(f, N);
  write_uint32_stream(f, d->nb_levels);
  for (uint32_t i = 0; i < N; i++) {
    write_uint32_stream(f, d->pattern_kinds ? d->pattern_kinds[i] : 0);
    write_uint32_stream(f, d->leaf_name_offsets ? d->leaf_name_offsets[i] : 0);
  }
  if (v >= 12) {
    if (d->full_name_offsets) {
      write_uint32_stream(f, TAG_LIST);
      write_words(f, d->full_name_offsets, N);
    } else {
      write_absent(f);
    }
  }
  write_uint32_stream(f, d->names ? d->names_size : 0);
  if (d->names && d->names_size) write_block_stream(d->names, 1, d->names_size, f);
  write_words(f, d->pattern_symbols, N);
  write_uint32_stream(f, d->has_priorities);
  if (d->priorities) {
    write_uint32_stream(f, TAG_LIST);
    write_words(f, d->priorities, N);
  } else {
    write_absent(f);
  }
  for (uint32_t i = 0; i < N; i++)
    write_member(f, TAG_RTN, d->grammars ? d->grammars[i] : nullptr, write_rtn);
  for (uint32_t i = 0; i < N; i++) write_uint8_stream(f, d->is_grammar ? d->is_grammar[i] : 0);
  for (uint32_t i = 0; i < N; i++)
    write_uint32_stream(f, d->symbol_flags && d->symbol_flag_sizes ? d->symbol_flag_sizes[i] : 0);
  for (uint32_t i = 0; i < N; i++) {
    uint32_t n = d->symbol_flags && d->symbol_flag_sizes ? d->symbol_flag_sizes[i] : 0;
    if (n && d->symbol_flags[i]) {
      write_block_stream(d->symbol_flags[i], 1, n, f);
    } else {
      for (uint32_t j = 0; j < n; j++) write_uint8_stream(f, 0);
    }
  }
  for (uint32_t i = 0; i < N; i++)
    write_uint32_stream(f, d->symbol_pairs && d->symbol_pair_sizes ? d->symbol_pair_sizes[i] : 0);
  for (uint32_t i = 0; i < N; i++)
    if (d->symbol_pairs && d->symbol_pair_sizes)
      write_words(f, d->symbol_pairs[i], d->symbol_pair_sizes[i]);
  write_levels(f, d);
  write_member(f, TAG_CLASSIFIER, d->semantic_classifier, write_classifier);
  write_member(f, TAG_CLASSIFIER, d->semantic_classifier2, write_classifier);
  write_classifier_slot(f, d->classifier_fpat, d->classifier, v >= 8);
  if (v >= 10) write_classifier_slot(f, d->iclassifier_fpat, d->iclassifier, true);
  if (v >= 9) write_member(f, TAG_CATEGORIZER, d->categorizer, write_mcatobj);
  write_member(f, TAG_CLASSIFIER, d->precompiled_classifier, write_classifier);
  write_member(f, TAG_NAME_HASH, d->name_hash, write_hash_string);
  for (uint32_t i = 0; i < N; i++)
    write_member(f, TAG_NORMALIZER, d->normalizers ? d->normalizers[i] : nullptr, write_normalizer);
  write_chmap_member(f, d->char_map);
  write_u_tokenizer_member(f, d->u_tokenizer);
  write_tokenizer_member(f, d->tokenizer);
  if (v >= 7) write_member(f, TAG_FPAT, d->regex_fpat, write_fpat);
  if (v >= 11) write_member(f, TAG_FPAT, d->iregex_fpat, write_fpat);
}

namespace {

// ---- reading

void add_ref(fsobject* x) { x->refcount++; }
void add_ref(rtn* x) { x->refcount++; }
void add_ref(case_semantic* x) { x->ref_count++; }
void add_ref(case_mapping* x) { x->ref_count++; }
void add_ref(sentence_tkzo* x) { x->ref_count++; }
void add_ref(hash_string* x) { x->refcount++; }
void add_ref(chmap* x) { x->ref_count++; }
void add_ref(normalizer* x) { x->ref_count++; }
void add_ref(tokenizer_o* x) { x->ref_count++; }
void add_ref(classifier* x) { x->refcount++; }
void add_ref(fpat* x) { x->ref_count++; }
void add_ref(wtagger* x) { x->refcount++; }
void add_ref(htagger* x) { x->refcount++; }
void add_ref(hntagger* x) { x->refcount++; }
// A bundle keeps its count behind its kind word.
void add_ref(uhtagger* x) { x->ref_count++; }
// This layout starts with the shared-object header.
void add_ref(mcatobj* x) { add_ref_object(x); }

using qx_internal::block_head;
using qx_internal::BLOCK_RECORD;

struct reader {
  FILE* f;
  qx_data* d;
  uint32_t version;
  bool ok;
  bool reported;  // the failure has its own message already
  char* block;          // the block d heads, or null
  uint64_t block_size;  // its bytes
  uint64_t block_used;  // bytes handed out, the head and record included
};

#if defined(__SANITIZE_ADDRESS__)
// A poisoned gap before every array of the block, so that a read or write
// past one array is caught as it would be between separate allocations.
constexpr uint64_t BLOCK_GAP = 16;
#define QX_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#else
constexpr uint64_t BLOCK_GAP = 0;
#define QX_POISON(p, n) ((void)(p), (void)(n))
#endif
// What one array may take beyond its bytes: the gap and the rounding to 8.
constexpr uint64_t BLOCK_SLACK = BLOCK_GAP + 8;

// n bytes of the block, 8-aligned; null when the load has no block or the
// rest of it is too small (the caller then allocates apart).
void* carve(reader& r, uint64_t n) {
  if (!r.block) return nullptr;
  const uint64_t at = ((r.block_used + BLOCK_GAP + 7) & ~(uint64_t)7);
  if (at > r.block_size || n > r.block_size - at) return nullptr;
  QX_POISON(r.block + r.block_used, at - r.block_used);
  r.block_used = at + n;
  return r.block + at;
}

bool word(reader& r, uint32_t* value) {
  if (r.ok && !read_uint32_checked_stream(r.f, value)) r.ok = false;
  return r.ok;
}

// Reads a member when its tag word is tag; any other word leaves it absent.
template <typename T>
void member(reader& r, uint32_t tag, T** slot, T* (*read)(FILE*)) {
  uint32_t w;
  if (!word(r, &w) || w != tag) return;
  *slot = read(r.f);
  if (*slot)
    add_ref(*slot);
  else
    r.ok = false;
}

// Reads a member whose tag word has already been read.
template <typename T>
void member_after_tag(reader& r, T** slot, T* (*read)(FILE*)) {
  if (!r.ok) return;
  *slot = read(r.f);
  if (*slot)
    add_ref(*slot);
  else
    r.ok = false;
}

// One member per pattern (slots[0..n)), each read as by member: the words
// that are not tag go by in one run, so a table of mostly absent members
// costs a scan, not a call per word.
template <typename T>
void members(reader& r, uint32_t tag, T** slots, uint32_t n, T* (*read)(FILE*)) {
  uint64_t i = 0;
  while (r.ok && i < n) {
    uint64_t skipped = 0;
    bool found = false;
    if (!skip_to_word_stream(r.f, tag, n - i, &skipped, &found)) r.ok = false;
    i += skipped;
    if (!r.ok || !found) return;
    member_after_tag(r, &slots[i], read);
    i++;
  }
}

// n bytes of the stream into the block, with extra zero bytes behind them;
// null when they do not fit there. A short read fails the load.
void* read_into_block(reader& r, uint64_t n, uint64_t extra) {
  if (!r.block || n + extra < n) return nullptr;
  void* a = carve(r, n + extra);
  if (!a) return nullptr;
  if (n && read_block_stream(a, 1, n, r.f) != n) r.ok = false;
  memset((char*)a + n, 0, extra);
  return a;
}

// n u32 values into a new array (null for 0); the stream must hold them.
uint32_t* words(reader& r, uint64_t n) {
  if (!r.ok || n == 0) return nullptr;
  uint32_t* a = n <= UINT64_MAX / 4 ? (uint32_t*)read_into_block(r, n * 4, 0) : nullptr;
  if (!a && r.ok) a = (uint32_t*)read_alloc_stream(r.f, n * 4, n * 4);
  if (!a || !r.ok) {
    r.ok = false;
    return nullptr;
  }
  for (uint64_t i = 0; i < n; i++) {  // stored little-endian
    const uint8_t* b = (const uint8_t*)&a[i];
    a[i] = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
  }
  return a;
}

void* bytes(reader& r, uint64_t n, uint64_t extra) {
  if (!r.ok || n + extra == 0) return nullptr;
  void* a = read_into_block(r, n, extra);
  if (!a && r.ok) a = read_alloc_stream(r.f, n, n + extra);
  if (!a || !r.ok) {
    r.ok = false;
    return nullptr;
  }
  return a;
}

template <typename T>
T* zeroed(reader& r, uint64_t n) {
  if (!r.ok || n == 0) return nullptr;
  T* a = (T*)carve(r, n * sizeof(T));
  if (a) {
    memset(a, 0, n * sizeof(T));
    return a;
  }
  a = (T*)alloc_zeroed_mem(n * sizeof(T));
  if (!a) r.ok = false;
  return a;
}

// An array the caller fills whole before anything can read it.
template <typename T>
T* filled_later(reader& r, uint64_t n) {
  if (!r.ok || n == 0) return nullptr;
  T* a = (T*)carve(r, n * sizeof(T));
  if (a) return a;
  a = (T*)alloc_mem(n * sizeof(T));
  if (!a) r.ok = false;
  return a;
}

// Bytes of the block for the arrays whose sizes the counts fix, the name
// block of names bytes included.
uint64_t block_bytes(uint64_t N, uint64_t M, uint64_t names, bool levels) {
  // Per pattern: kinds, leaf and full name offsets, symbols, priorities, flag
  // and pair sizes (4 bytes each), the grammar flag (1) and the grammar, flag,
  // pair and normalizer pointers (8 each).
  uint64_t n = N * (7 * 4 + 1 + 4 * 8) + 12 * BLOCK_SLACK;
  n += names + 1 + BLOCK_SLACK;
  // Per level: the automaton and the two list pointers (8 each), the two sizes (4 each).
  if (levels) n += M * (3 * 8 + 2 * 4) + 5 * BLOCK_SLACK;
  return n;
}

// Moves the record into a new block of the given bytes for its arrays, when
// the stream is a regular file (its counts are checked against its size
// first); else the arrays are allocated one by one. False when no memory.
bool start_block(reader& r, uint64_t bytes) {
  const uint64_t total = BLOCK_RECORD + sizeof(qx_data) + bytes;
  char* b = (char*)alloc_mem(total);
  if (!b) return false;
  ((block_head*)b)->size = total;
  ((block_head*)b)->unused = 0;
  memcpy(b + BLOCK_RECORD, r.d, sizeof(qx_data));
  free_mem(r.d);
  r.d = (qx_data*)(b + BLOCK_RECORD);
  r.d->in_block = 1;
  r.block = b;
  r.block_size = total;
  r.block_used = BLOCK_RECORD + sizeof(qx_data);
  return true;
}

// Clears the items from..n of a per-pattern array filled item by item, which
// a failed read leaves unset; a release walks all n.
template <typename T>
void clear_rest(T** a, uint32_t from, uint32_t n) {
  if (a && from < n) memset(a + from, 0, (uint64_t)(n - from) * sizeof(T*));
}

void read_tagger(reader& r) {
  uint32_t w;
  if (!word(r, &w)) return;
  qx_data* d = r.d;
  if (w == TAG_WTAGGER) return member_after_tag(r, &d->wtagger, read_wtagger);
  if (w == TAG_HTAGGER && r.version >= 5) return member_after_tag(r, &d->htagger, read_htagger);
  if (w == TAG_HNTAGGER && r.version >= 6) return member_after_tag(r, &d->hntagger, read_hntagger);
  if (w == TAG_UHTAGGER && r.version >= 6) return member_after_tag(r, &d->uhtagger, read_uhtagger);
}

void read_fso_member(reader& r, fsobject** slot) { member(r, TAG_FSO, slot, read_internal_fsobject); }

// Pattern kinds and leaf name offsets, interleaved in the stream (pairs, N
// of them), into their own arrays.
void split_pattern_table(reader& r, const uint32_t* pairs) {
  qx_data* d = r.d;
  const uint32_t N = d->nb_patterns;
  if (!r.ok || N == 0) return;
  d->pattern_kinds = filled_later<uint32_t>(r, N);
  d->leaf_name_offsets = filled_later<uint32_t>(r, N);
  if (r.ok)
    for (uint32_t i = 0; i < N; i++) {
      d->pattern_kinds[i] = pairs[2 * i];
      d->leaf_name_offsets[i] = pairs[2 * i + 1];
    }
}

// The pattern table, the full name offsets and the name block. The arrays
// come into the block when the stream is a regular file: only then are the
// counts known to be backed by bytes before the block is sized from them.
void read_patterns_and_names(reader& r, uint32_t M) {
  const uint32_t N = r.d->nb_patterns;
  uint32_t* pairs = words(r, (uint64_t)N * 2);
  uint32_t* full = nullptr;
  uint32_t w;
  if (r.version >= 12 && word(r, &w) && w != QB_ABSENT) full = words(r, N);
  uint32_t names_size = 0;
  if (word(r, &names_size)) {
    const uint64_t left = stream_bytes_left(r.f);
    if (left != UINT64_MAX && left >= names_size &&
        !start_block(r, block_bytes(N, M, names_size, (uint64_t)M * 4 <= left)))
      r.ok = false;
  }
  qx_data* d = r.d;
  d->names_size = names_size;
  split_pattern_table(r, pairs);
  free_mem(pairs);
  if (full && r.block) {
    d->full_name_offsets = filled_later<uint32_t>(r, N);
    if (d->full_name_offsets) memcpy(d->full_name_offsets, full, (uint64_t)N * 4);
    free_mem(full);
  } else {
    d->full_name_offsets = full;
  }
  d->names = (char*)bytes(r, d->names_size, 1);  // always NUL-terminated
}

// Grows the per-level arrays to hold level i: a stream that is not a regular
// file cannot vouch for a level count before the levels arrive.
bool room_for_level(reader& r, uint32_t i, uint32_t M, uint32_t* capacity) {
  if (i < *capacity) return true;
  qx_data* d = r.d;
  uint32_t cap = *capacity ? *capacity : 16;
  while (cap <= i) cap = cap > M / 2 ? M : cap * 2;
  if (cap > M) cap = M;
  void** arrays[5] = {(void**)&d->level_automata, (void**)&d->level_value_sizes, (void**)&d->level_value_index,
                      (void**)&d->level_pattern_sizes, (void**)&d->level_patterns};
  const uint64_t sizes[5] = {sizeof(fsobject*), 4, sizeof(uint32_t*), 4, sizeof(uint32_t*)};
  for (int k = 0; k < 5; k++) {
    void* grown = realloc_mem(*arrays[k], cap * sizes[k]);
    if (!grown) {
      r.ok = false;
      return false;
    }
    memset((char*)grown + *capacity * sizes[k], 0, (cap - *capacity) * sizes[k]);
    *arrays[k] = grown;
  }
  *capacity = cap;
  d->nb_levels = cap;  // what a release must walk if the read stops here
  return true;
}

// The five per-level arrays at their whole size, from the block (a regular
// file has vouched for the count); false when the block has no room.
bool levels_in_block(reader& r, uint32_t M) {
  qx_data* d = r.d;
  if (!r.block || M == 0) return false;
  const uint64_t need = (uint64_t)M * (3 * 8 + 2 * 4) + 5 * BLOCK_SLACK;
  if (r.block_used + need > r.block_size) return false;
  d->level_automata = zeroed<fsobject*>(r, M);
  d->level_value_sizes = zeroed<uint32_t>(r, M);
  d->level_value_index = zeroed<uint32_t*>(r, M);
  d->level_pattern_sizes = zeroed<uint32_t>(r, M);
  d->level_patterns = zeroed<uint32_t*>(r, M);
  d->nb_levels = M;
  return true;
}

void read_levels(reader& r, uint32_t M) {
  qx_data* d = r.d;
  uint32_t capacity = 0;
  d->nb_levels = 0;
  if (M && !stream_may_hold(r.f, (uint64_t)M * 4)) r.ok = false;
  if (r.ok && levels_in_block(r, M)) capacity = M;
  for (uint32_t i = 0; r.ok && i < M; i++) {
    if (!room_for_level(r, i, M, &capacity)) return;
    read_fso_member(r, &d->level_automata[i]);
    if (!r.ok || !d->level_automata[i]) continue;
    if (!word(r, &d->level_value_sizes[i])) return;
    d->level_value_index[i] = words(r, d->level_value_sizes[i]);
    if (!word(r, &d->level_pattern_sizes[i])) return;
    d->level_patterns[i] = words(r, d->level_pattern_sizes[i]);
  }
  if (r.ok) d->nb_levels = M;
}

void read_classifier_slot(reader& r, classifier** c, fpat** dictionary, bool dictionaries) {
  uint32_t w;
  if (!word(r, &w)) return;
  if (w == TAG_CLASSIFIER) return member_after_tag(r, c, read_classifier);
  if (w == TAG_FPAT && dictionaries) return member_after_tag(r, dictionary, read_fpat);
}

// A universal tokenizer: its kind word, then the object as its write slot
// wrote it, read through the universal kind table. The older layouts hold
// only the Japanese kind, behind its own word.
void read_u_tokenizer(reader& r, bool old_layout) {
  uint32_t w;
  if (!word(r, &w)) return;
  if (old_layout ? w != TAG_OLD_U_TOKENIZER : w == QB_ABSENT) return;
  const uint32_t kind = old_layout ? KIND_OLD_U_TOKENIZER : w;
  if (!is_embeddable_u_tokenizer_kind(kind)) {
    REPORT_ERROR(ERR_ERROR, "utkzo file is not supported\n");
    r.ok = false;
    r.reported = true;
    return;
  }
  r.d->u_tokenizer = read_embedded_u_tokenizer_o(r.f, kind);
  if (!r.d->u_tokenizer) {
    // The kind has reported what it could not read.
    r.ok = false;
    r.reported = true;
    return;
  }
  r.d->u_tokenizer->ref_count++;
}

void read_body(reader& r) {
  qx_data* d = r.d;
  const uint32_t v = r.version;
  read_tagger(r);
  read_fso_member(r, &d->lex_syntax);
  member(r, TAG_CASE_SEMANTIC, &d->case_semantic, read_case_semantic);
  if (v >= 13) member(r, TAG_CASE_MAPPING, &d->case_mapping, read_case_mapping);
  if (v >= 14) member(r, TAG_SENTENCE_TOKENIZER, &d->sentence_tokenizer, read_sentence_tkzo);
  uint32_t N = 0, M = 0;
  if (!word(r, &N) || !word(r, &M)) return;
  // Every pattern takes at least its kind and leaf offset words.
  if (!stream_may_hold(r.f, (uint64_t)N * 8)) {
    r.ok = false;
    return;
  }
  d->nb_patterns = N;
  read_patterns_and_names(r, M);
  d = r.d;  // now at the head of its block
  if (!r.ok) return;
  uint32_t w;
  d->pattern_symbols = words(r, N);
  if (v >= 3) {
    word(r, &d->has_priorities);
    if (word(r, &w) && w == TAG_LIST) d->priorities = words(r, N);
  }
  d->grammars = zeroed<rtn*>(r, N);
  if (r.ok) members(r, TAG_RTN, d->grammars, N, read_rtn);
  d->is_grammar = (uint8_t*)bytes(r, N, 0);
  d->symbol_flag_sizes = words(r, N);
  d->symbol_flags = filled_later<uint8_t*>(r, N);
  uint32_t i = 0;
  // Most patterns have neither flags nor pairs: an empty list reads nothing.
  for (; r.ok && i < N; i++)
    d->symbol_flags[i] = d->symbol_flag_sizes[i] ? (uint8_t*)bytes(r, d->symbol_flag_sizes[i], 0) : nullptr;
  clear_rest(d->symbol_flags, i, N);
  d->symbol_pair_sizes = words(r, N);
  d->symbol_pairs = filled_later<uint32_t*>(r, N);
  for (i = 0; r.ok && i < N; i++)
    d->symbol_pairs[i] = d->symbol_pair_sizes[i] ? words(r, d->symbol_pair_sizes[i]) : nullptr;
  clear_rest(d->symbol_pairs, i, N);
  read_levels(r, M);
  member(r, TAG_CLASSIFIER, &d->semantic_classifier, read_classifier);
  if (v >= 4) member(r, TAG_CLASSIFIER, &d->semantic_classifier2, read_classifier);
  read_classifier_slot(r, &d->classifier, &d->classifier_fpat, v >= 8);
  if (v >= 10) read_classifier_slot(r, &d->iclassifier, &d->iclassifier_fpat, true);
  if (v >= 9) member(r, TAG_CATEGORIZER, &d->categorizer, read_mcatobj);
  if (v >= 4) {
    member(r, TAG_CLASSIFIER, &d->precompiled_classifier, read_classifier);
    member(r, TAG_NAME_HASH, &d->name_hash, read_hash_string);
  }
  if (v >= 2) {
    d->normalizers = zeroed<normalizer*>(r, N);
    if (r.ok) members(r, TAG_NORMALIZER, d->normalizers, N, read_normalizer);
  }
  if (v >= 4) member(r, TAG_CHAR_MAP, &d->char_map, read_chmap);
  if (v == 4 || v == 5) read_u_tokenizer(r, true);
  if (v >= 6) {
    read_u_tokenizer(r, false);
    member(r, TAG_TOKENIZER, &d->tokenizer, read_tokenizer_o);
  }
  if (v >= 7) member(r, TAG_FPAT, &d->regex_fpat, read_fpat);
  if (v >= 11) member(r, TAG_FPAT, &d->iregex_fpat, read_fpat);
}

}  // namespace

qx_data* read_qx_data(FILE* f) {
  uint32_t tag = read_uint32_stream(f);
  if (tag != QX_DATA_TAG) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type (%u)\n", tag);
    return nullptr;
  }
  uint32_t version = read_uint32_stream(f);
  if (version < 1 || version > QX_DATA_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version (%u)\n", version);
    return nullptr;
  }
  qx_data* d = new_qx_data();
  if (!d) return nullptr;
  reader r{f, d, version, true, false, nullptr, 0, 0};
  read_body(r);
  d = r.d;
  if (r.block) QX_POISON(r.block + r.block_used, r.block_size - r.block_used);
  if (!r.ok) {
    // The universal-tokenizer refusal has been reported; every other failure
    // is a stream that does not hold what it claims.
    if (!r.reported) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    qx_internal::destroy(d);
    return nullptr;
  }
  return d;
}

uint32_t save_qx_data(const char* path, qx_data* d) {
  FILE* f = open_stream(path, "wb");
  if (!f) return 0;
  write_header_stream(f, 1, QX_DATA_TAG);
  write_qx_data(f, d);
  return close_file_cookies(f) == 0 ? 1 : 0;
}

qx_data* load_qx_data(const char* path) {
  return load_typed_file_stream(path, QX_DATA_TAG, read_qx_data, "%s: cannot open file\n", "%s: unknown file type (%u)\n");
}
