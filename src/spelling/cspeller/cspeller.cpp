#include "spelling/cspeller/cspeller.h"

#include <string.h>

#include "automata/at_dir_13/at_dir_13.h"
#include "automata/fsobject/fso_apply_trans.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"

namespace {

constexpr char NOTHING_LABEL = '@';
constexpr char END_MARK = '#';

bool known(const char* word, const at_dir_13* d) { return d && isin_num_at_dir_13(word, d) != QB_ABSENT; }

// The work objects of one correction, borrowed from the pool or made.
struct work {
  fso_scratch_pool* pool;
  d_string* scratch;
  d_string* d;
  d_string* e;
  int_array* list;
};

bool take_work(work& w, uint64_t len) {
  if (w.pool) {
    w.scratch = take_d_string_fso_scratch_pool(w.pool);
    w.d = take_d_string_fso_scratch_pool(w.pool);
    w.e = take_d_string_fso_scratch_pool(w.pool);
    w.list = take_int_array_fso_scratch_pool(w.pool);
  } else {
    w.scratch = new_d_string(100);
    w.d = new_d_string(100);
    w.e = new_d_string(len + 10);
    w.list = new_int_array(100);
  }
  return w.scratch && w.d && w.e && w.list && reserve_d_string(w.e, len + 10);
}

void give_back(work& w) {
  if (w.pool) {
    if (w.scratch) recycle_d_string_fso_scratch_pool(w.pool, w.scratch);
    if (w.d) recycle_d_string_fso_scratch_pool(w.pool, w.d);
    if (w.e) recycle_d_string_fso_scratch_pool(w.pool, w.e);
    if (w.list) recycle_int_array_fso_scratch_pool(w.pool, w.list);
    return;
  }
  free_d_string(w.scratch);
  free_d_string(w.d);
  free_d_string(w.e);
  if (w.list) free_array(w.list);
}

// d = word without its byte at skip (none when skip is len), plus tail when given.
bool set_without(d_string* d, const char* word, uint64_t len, uint64_t skip, const char* tail) {
  reset_d_string(d);
  if (!reserve_d_string(d, len + 2)) return false;
  uint64_t n = 0;
  for (uint64_t i = 0; i < len; i++)
    if (i != skip) d->buf[n++] = word[i];
  if (tail)
    for (const char* t = tail; *t; t++) d->buf[n++] = *t;
  d->buf[n] = 0;
  set_len_d_string(d, n);
  return true;
}

// Runs d (ending in '#') through the insertion transducer; when it accepts,
// out gets d's characters with the inserted labels.
bool insert_through(d_string* out, work& w, const cspeller* cs) {
  if (!cs->transducer) return false;
  uint32_t type = apply_trans_fso(w.e, w.d->buf, cs->transducer, 0, 1, w.scratch);
  if (type != CSPELLER_ACCEPT_TYPE) return false;
  const char* d = w.d->buf;
  uint64_t n = w.d->len ? w.d->len - 1 : 0;  // the characters before '#'
  const char* labels = w.e->buf ? w.e->buf : "";
  uint64_t nl = w.e->len;
  reset_d_string(out);
  if (!reserve_d_string(out, 2 * n + 3)) return false;
  for (uint64_t i = 0; i < n; i++) {
    char label = i < nl ? labels[i] : NOTHING_LABEL;
    if (label != NOTHING_LABEL) append_char_d_string(out, label);
    append_char_d_string(out, d[i]);
  }
  char last = n < nl ? labels[n] : NOTHING_LABEL;
  if (last != NOTHING_LABEL) append_char_d_string(out, last);
  return true;
}

void set_text(d_string* out, const char* text, uint64_t n) { set_n_reset_d_string(out, text, n); }

// The smallest i >= 4 at which word splits into two words of the split
// dictionary, the second of 4 bytes at least; 0 when none.
uint64_t split_point(const char* word, uint64_t len, const at_dir_13* split) {
  uint32_t state = 0;
  for (uint64_t i = 0; i + 4 <= len && word[i]; i++) {
    if (i >= 4 && terminal_value_at_dir_13(split, state) != QB_ABSENT && known(word + i, split)) return i;
    state = step_at_dir_13(split, state, (uint8_t)word[i]);
    if (state == QB_ABSENT) break;
  }
  return 0;
}

void release_parts(cspeller* cs) {
  if (cs->dictionary) release_at_dir_13(cs->dictionary, 0);
  release_or_destroy_fso(cs->transducer);
  release_or_destroy_fso(cs->second);
  if (cs->split) release_at_dir_13(cs->split, 0);
}

fsobject* read_held_fso(FILE* f) {
  fsobject* o = read_internal_fsobject(f);
  if (o) o->refcount++;
  return o;
}

at_dir_13* read_held_dir(FILE* f) {
  at_dir_13* d = read_at_dir_13(f);
  if (d) d->refcount++;
  return d;
}

}  // namespace

cspeller* read_cspeller(FILE* f) {
  uint32_t tag, version;
  if (!read_uint32_checked_stream(f, &tag) || tag != CSPELLER_TAG) return nullptr;
  if (!read_uint32_checked_stream(f, &version) || (version != 1 && version != 2)) return nullptr;
  cspeller* cs = (cspeller*)alloc_zeroed_mem(sizeof *cs);
  if (!cs) return nullptr;
  bool ok = (cs->dictionary = read_held_dir(f)) != nullptr && (cs->transducer = read_held_fso(f)) != nullptr;
  if (ok && version == 2) {
    uint32_t mark;
    ok = read_uint32_checked_stream(f, &mark);
    if (ok && mark == CSPELLER_SECOND_MARK) ok = (cs->second = read_held_fso(f)) != nullptr;
    if (ok) ok = read_uint32_checked_stream(f, &mark);
    if (ok && mark == CSPELLER_SPLIT_MARK) ok = (cs->split = read_held_dir(f)) != nullptr;
  }
  if (!ok) {
    release_parts(cs);
    free_mem(cs);
    return nullptr;
  }
  return cs;
}

void free_cspeller(cspeller* cs, uint32_t owner) {
  if (!cs) return;
  if (cs->ref_count >= 2) {
    if (owner == cs->owner) cs->ref_count--;
    return;
  }
  // A rebuilt record's parts belong to the region (or to its maker).
  if (cs->owner == (uint32_t)-1) return;
  release_parts(cs);
  free_mem(cs);
}

uint32_t is_word_cspeller(const char* word, const cspeller* cs) {
  return cs && word && known(word, cs->dictionary) ? 1 : 0;
}

uint32_t correct_word_cspeller(d_string* out, int_array* marks, void*, char* word, cspeller* cs,
                               fso_scratch_pool* pool) {
  if (!out || !word || !cs) return 0;
  const uint64_t len = strlen(word);
  if (word[0] >= 'a' && word[0] <= 'z') {
    char first = word[0];
    word[0] = (char)(first - 'a' + 'A');
    bool found = known(word, cs->dictionary);
    if (found) {
      set_text(out, word, len);
      if (marks) set_int_array(marks, 0, 0);
    }
    word[0] = first;
    if (found) return 1;
  }
  work w = {pool, nullptr, nullptr, nullptr, nullptr};
  uint32_t result = 0;
  if (!take_work(w, len) || !reserve_d_string(out, 2 * len + 3)) {
    give_back(w);
    return 0;
  }
  const char end[2] = {END_MARK, 0};
  if (set_without(w.d, word, len, len, end) && insert_through(out, w, cs)) {
    result = 1;
  }
  for (uint64_t i = 0; !result && i < len; i++) {
    if (!set_without(w.d, word, len, i, nullptr)) break;
    if (known(w.d->buf, cs->dictionary)) {
      set_text(out, w.d->buf, w.d->len);
      result = 1;
    }
  }
  if (!result && cs->split) {
    uint64_t at = split_point(word, len, cs->split);
    if (at) {
      reset_d_string(out);
      append_n_d_string(out, word, at);
      append_char_d_string(out, ' ');
      append_n_d_string(out, word + at, len - at);
      result = 1;
    }
  }
  for (uint64_t i = 0; !result && i < len; i++) {
    if (!set_without(w.d, word, len, i, end)) break;
    if (insert_through(out, w, cs)) result = 1;
  }
  give_back(w);
  return result;
}

// ---- images

namespace {

// The record for a rebuild: from region, else the heap.
cspeller* new_rebuilt_record(const cspeller* image, plmr* region) {
  cspeller* cs = (cspeller*)(region ? plmr_alloc(region, sizeof(cspeller)) : alloc_mem(sizeof(cspeller)));
  if (!cs) return nullptr;
  memcpy((void*)cs, (const void*)image, sizeof *cs);
  cs->ref_count = 0;
  cs->owner = (uint32_t)-1;
  cs->spare = 0;
  cs->dictionary = nullptr;
  cs->transducer = nullptr;
  cs->second = nullptr;
  cs->split = nullptr;
  return cs;
}

template <class T>
T* moved(const T* p, uint64_t distance, int32_t direction) {
  return p ? (T*)offset_pointer(p, distance, direction) : nullptr;
}

// Gives back a failed rebuild's parts (and its record when on the heap).
cspeller* abandon(cspeller* cs, plmr* region) {
  if (cs) release_rebuilt_cspeller(cs, region);
  return nullptr;
}

}  // namespace

void release_rebuilt_cspeller(cspeller* cs, plmr* region) {
  if (!cs) return;
  if (cs->dictionary) release_at_dir_13(cs->dictionary, 0);
  release_fso_for_owner(cs->transducer, 0);
  release_fso_for_owner(cs->second, 0);
  if (cs->split) release_at_dir_13(cs->split, 0);
  cs->dictionary = cs->split = nullptr;
  cs->transducer = cs->second = nullptr;
  if (!region) free_mem(cs);
}

cspeller* offset_pointers_cspeller_with_plmr(const cspeller* image, uint64_t distance, int32_t direction,
                                             plmr* region) {
  if (!image) return nullptr;
  cspeller* cs = new_rebuilt_record(image, region);
  if (!cs) return nullptr;
  if (image->dictionary &&
      !(cs->dictionary = clone_at_dir_13(moved(image->dictionary, distance, direction), distance, direction, region)))
    return abandon(cs, region);
  if (image->transducer && !(cs->transducer = offset_pointers_fsobject_with_plmr(
                                 moved(image->transducer, distance, direction), distance, direction, region)))
    return abandon(cs, region);
  if (image->second && !(cs->second = offset_pointers_fsobject_with_plmr(moved(image->second, distance, direction),
                                                                         distance, direction, region)))
    return abandon(cs, region);
  if (image->split &&
      !(cs->split = clone_at_dir_13(moved(image->split, distance, direction), distance, direction, region)))
    return abandon(cs, region);
  return cs;
}

cspeller* offset_pointers_in_range_cspeller(const cspeller* image, image_move move, plmr* region,
                                            image_range range) {
  if (!image || !image_range_holds_items(range, image, 1) || !image->dictionary || !image->transducer) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  cspeller* cs = new_rebuilt_record(image, region);
  if (!cs) return nullptr;
  const uint64_t m = move.magnitude;
  const int32_t dir = move.direction;
  bool ok = (cs->dictionary = clone_at_dir_13_in_range(moved(image->dictionary, m, dir), move, region, range)) &&
            (cs->transducer = offset_pointers_in_range_fsobject(moved(image->transducer, m, dir), move, region, range));
  if (ok && image->second)
    ok = (cs->second = offset_pointers_in_range_fsobject(moved(image->second, m, dir), move, region, range)) != nullptr;
  if (ok && image->split)
    ok = (cs->split = clone_at_dir_13_in_range(moved(image->split, m, dir), move, region, range)) != nullptr;
  if (!ok) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return abandon(cs, region);
  }
  return cs;
}

void skip_blanks(char** p) {
  if (!p || !*p) return;
  while (**p == ' ' || **p == '\t') (*p)++;
}
