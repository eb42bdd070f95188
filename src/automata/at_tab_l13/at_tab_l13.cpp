// at_tab_l13: conversion, lookup, the stored form and the image.
#include "automata/at_tab_l13/at_tab_l13.h"

#include <string.h>

#include "automata/at_dir_13/read_only_format.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/error/error.h"

namespace {

using read_only_format::place;
using read_only_format::props_image_inside;
using read_only_format::rebuilt_record;
using read_only_format::relocated;

constexpr uint32_t AT_TAB_L13_TAG = 147;
constexpr uint32_t AT_TAB_L13_VERSION = 2;

// A null t gets only the report. Passing the table's own owner key gets the release past its owner
// test, and a table still being read has count 0, so it is freed at once.
at_tab_l13* incorrect(at_tab_l13* t, uint32_t type) {
  REPORT_ERROR(ERR_ERROR, "Incorrect object type (%u)\n", type);
  release_at_tab_l13(t, t ? t->owner : 0);
  return nullptr;
}

// True when every state's words lie within the words and lead to states.
bool words_inside(const at_tab_l13* t) {
  for (uint32_t s = 0; s < t->nb_states; s++) {
    // The sum is taken in 64 bits so that it cannot wrap: start 4294967295 with count 1 gives
    // 4294967296 and is refused, where 32 bits would give 0 and pass. A state without words may
    // have a start equal to W.
    uint64_t start = t->starts[s], end = start + t->counts[s];
    if (end > t->nb_words) return false;
    for (uint64_t i = start; i < end; i++)
      if (arr_state_of_trans_at_l13(t->words[i]) >= t->nb_states) return false;
  }
  return true;
}

// n u32 read into a new array; null when the stream does not hold them.
template <typename T>
T* read_words(FILE* f, uint32_t n) {
  return (T*)read_alloc_stream(f, 4 * (uint64_t)n, 4 * (uint64_t)n);
}

}  // namespace

// Two passes over the lists: the first counts the words so that each array is allocated once at
// its final size, the second fills them.
at_tab_l13* at_l13_to_at_tab_l13(at_l13* a) {
  uint32_t n = a->nb_states;
  uint64_t w = 0;
  for (uint32_t s = 0; s < n; s++)
    for (const at_l13_trans* x = a->states[s].first; x; x = x->next) w++;
  at_tab_l13* t = (at_tab_l13*)alloc_zeroed_mem(sizeof(at_tab_l13));
  if (!t) return nullptr;
  // With no states the arrays still get room for one entry, so a null result can be taken as a
  // failure.
  uint64_t room = n ? n : 1;
  t->props = new_props_fso(1);
  t->values = (int32_t*)alloc_mem(4 * room);
  t->counts = (uint32_t*)alloc_mem(4 * room);
  t->starts = (uint32_t*)alloc_mem(4 * room);
  t->words = (uint32_t*)alloc_mem(4 * (w ? w : 1));
  // k and starts are 32-bit, so a larger word count is refused before the filling pass. The zeroed
  // record has owner 0, which is why a release with key 0 frees it.
  if (!t->props || !t->values || !t->counts || !t->starts || !t->words || w > UINT32_MAX) {
    release_at_tab_l13(t, 0);
    return nullptr;
  }
  copy_props_fso(t->props, a->props);
  uint32_t k = 0;
  for (uint32_t s = 0; s < n; s++) {
    t->values[s] = (int32_t)a->states[s].value;
    // A start is the running total of the counts before it: states with 2, 0 and 3 transitions get
    // starts 0, 2 and 2, and k ends at 5.
    t->starts[s] = k;
    for (const at_l13_trans* x = a->states[s].first; x; x = x->next) t->words[k++] = x->word;
    t->counts[s] = k - t->starts[s];
  }
  t->nb_states = n;
  t->nb_words = t->nb_transitions = k;
  return t;
}

uint32_t follow_string_at_tab_l13(const char* text, const at_tab_l13* t) {
  if (t->nb_states == 0) return QB_ABSENT;
  const uint32_t* words = t->words;
  uint32_t s = 0;
  // Bytes are read unsigned because they are compared with the top 8 bits of a word; a negative
  // char would match no label.
  for (const uint8_t* p = (const uint8_t*)text; *p; p++) {
    uint32_t c = *p;
    const uint32_t* w = words + t->starts[s];
    const uint32_t* end = w + t->counts[s];
    while (w < end && (*w >> 24) != c) w++;
    if (w == end) return QB_ABSENT;
    // The low 24 bits are the next state: word 0x61000005 is label 0x61 leading to state 5. The
    // arrival indexes starts on the next round, so it must be below N.
    s = *w & 0xFFFFFFu;
  }
  return t->values[s] ? (uint32_t)t->values[s] : QB_ABSENT;
}

void write_at_tab_l13(FILE* f, const at_tab_l13* t) {
  write_header_stream(f, AT_TAB_L13_TAG, AT_TAB_L13_VERSION);
  write_props_fso(f, t->props);
  write_uint32_stream(f, t->nb_states);
  write_uint32_stream(f, t->nb_transitions);
  // The order counts, starts, values must agree with read_at_tab_l13; the image form puts values
  // first.
  write_uint32_block_stream(f, t->counts, t->nb_states);
  write_uint32_block_stream(f, t->starts, t->nb_states);
  write_uint32_block_stream(f, (const uint32_t*)t->values, t->nb_states);
  write_uint32_stream(f, t->nb_words);
  write_uint32_block_stream(f, t->words, t->nb_words);
}

at_tab_l13* read_at_tab_l13(FILE* f) {
  uint32_t tag = read_uint32_stream(f);
  if (tag != AT_TAB_L13_TAG) return incorrect(nullptr, tag);
  uint32_t version = read_uint32_stream(f);
  if (version != AT_TAB_L13_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version (%u)\n", version);
    return nullptr;
  }
  at_tab_l13* t = (at_tab_l13*)alloc_zeroed_mem(sizeof(at_tab_l13));
  if (!t) return nullptr;
  t->props = read_props_fso(f);
  if (!t->props || t->props->dimension == 0 || !read_uint32_checked_stream(f, &t->nb_states) ||
      !read_uint32_checked_stream(f, &t->nb_transitions))
    return incorrect(t, tag);
  // Three arrays of N and the word count must be there before anything is allocated.
  if (!stream_may_hold(f, 12 * (uint64_t)t->nb_states + 4)) return incorrect(t, tag);
  // The order of these tests matters: W is compared with what the stream can still hold before its
  // array is allocated, and words_inside comes last because it reads counts, starts and words.
  if (!(t->counts = read_words<uint32_t>(f, t->nb_states)) || !(t->starts = read_words<uint32_t>(f, t->nb_states)) ||
      !(t->values = read_words<int32_t>(f, t->nb_states)) || !read_uint32_checked_stream(f, &t->nb_words) ||
      !stream_may_hold(f, 4 * (uint64_t)t->nb_words) || !(t->words = read_words<uint32_t>(f, t->nb_words)) ||
      !words_inside(t))
    return incorrect(t, tag);
  t->nb_transitions = t->nb_words;
  return t;
}

void release_at_tab_l13(at_tab_l13* t, int32_t owner) {
  if (!t || (owner != t->owner && t->owner != -1)) return;
  // Counts 0 and 1 both mean the last reference, so a table that was never shared goes at its
  // first release.
  if (t->refcount > 1) {
    t->refcount--;
    return;
  }
  if (t->owner == -1) {
    // A rebuild over an image: the arrays are the image's; a region owns the rest.
    if (t->in_region) return;
    // A rebuild's props go through free_mem alone, not free_props_fso, and its four arrays are
    // left where they are.
    free_mem(t->props);
  } else {
    free_props_fso(t->props);
    free_mem(t->values);
    free_mem(t->counts);
    free_mem(t->starts);
    free_mem(t->words);
  }
  free_mem(t);
}

void release_record_owner(void* record, int32_t owner) {
  if (!record) return;
  uint32_t* count = (uint32_t*)record;
  int32_t key;
  // The owner key is the second 4-byte word of the record. Unlike the table's release, key -1 has
  // no special meaning here.
  memcpy(&key, count + 1, sizeof key);
  if (owner != key) return;
  if (*count > 1) (*count)--;
  else free_mem(record);
}

uint64_t serialized_size_at_tab_l13(const at_tab_l13* t) {
  // This must add up exactly as serialize_at_tab_l13 advances its offset. With 3 states and 5
  // words, each state array takes 12 bytes rounded to 16 and the words take 20 rounded to 24.
  uint64_t n = sizeof(at_tab_l13) + align8_size(serialized_size_props_fso(t->props));
  return n + 3 * align8_size(4 * (uint64_t)t->nb_states) + align8_size(4 * (uint64_t)t->nb_words);
}

uint64_t serialize_at_tab_l13(void* dest, const at_tab_l13* t) {
  uint8_t* out = (uint8_t*)dest;
  at_tab_l13* rec = (at_tab_l13*)dest;
  uint64_t offset = 0, n = 4 * (uint64_t)t->nb_states;
  // The record is copied whole, count and owner included; its pointers still name t's arrays until
  // the lines below replace them with addresses inside dest.
  place(out, &offset, t, sizeof(at_tab_l13));
  rec->in_region = 0;
  rec->props = (fso_props*)(out + offset);
  offset = align8_size(offset + serialize_props_fso(out + offset, t->props));
  rec->values = (int32_t*)place(out, &offset, t->values, n);
  rec->counts = (uint32_t*)place(out, &offset, t->counts, n);
  rec->starts = (uint32_t*)place(out, &offset, t->starts, n);
  rec->words = (uint32_t*)place(out, &offset, t->words, 4 * (uint64_t)t->nb_words);
  return offset;
}

at_tab_l13* clone_at_tab_l13_in_range(const at_tab_l13* image, image_move move, plmr* region, image_range range) {
  // Range and alignment are tested before the first byte of the record is read. After that the
  // work is done on a local copy, so the image is not changed.
  if (!image_range_holds(range, image, sizeof(at_tab_l13)) || (uintptr_t)image % alignof(at_tab_l13) != 0)
    return incorrect(nullptr, AT_TAB_L13_TAG);
  at_tab_l13 rec;
  memcpy(&rec, image, sizeof rec);
  bool ok = rec.props != nullptr;
  uint64_t n = 4 * (uint64_t)rec.nb_states;
  const fso_props* props = (const fso_props*)relocated(rec.props, sizeof(fso_props), 8, move, range, &ok);
  rec.values = (int32_t*)relocated(rec.values, n, 4, move, range, &ok);
  rec.counts = (uint32_t*)relocated(rec.counts, n, 4, move, range, &ok);
  rec.starts = (uint32_t*)relocated(rec.starts, n, 4, move, range, &ok);
  rec.words = (uint32_t*)relocated(rec.words, 4 * (uint64_t)rec.nb_words, 4, move, range, &ok);
  // A range of two nulls skips these tests. Otherwise words_inside may run only after the arrays
  // are known to be in range and non-null, which the order of the && terms ensures.
  if (ok && (range.begin || range.end))
    ok = props_image_inside(props, move, range) && (rec.nb_states == 0 || (rec.values && rec.counts && rec.starts)) &&
         (rec.nb_words == 0 || rec.words) && words_inside(&rec) &&
         // The words are the transitions, as a read sets them: a record
         // saying otherwise would not write back as it stands.
         rec.nb_transitions == rec.nb_words;
  if (!ok) return incorrect(nullptr, AT_TAB_L13_TAG);
  return rebuilt_record(rec, props, move, region);
}

at_tab_l13* clone_at_tab_l13(const at_tab_l13* image, uint64_t delta, int32_t direction, plmr* region) {
  return clone_at_tab_l13_in_range(image, image_move{delta, direction}, region, image_range{nullptr, nullptr});
}
