/*
 * Loads, stores, searches and shares a dictionary whose word automaton gives each word a number,
 * and wraps it as two kinds of tokenizer. A tokenizer's read slot builds a c_mdic from the stream
 * and hands it to take, which leaves the tokenizer's data null when reading failed; the write slot
 * checks the dictionary before the first word goes out. Dictionaries are shared by reference count
 * and released under an owner. Weights and a sub-tokenizer can be attached once a dictionary is in
 * place. The predefined word list is a separate record with its own file form, which shares the
 * automaton and string helpers.
 */
#include "cjk/chinese/c_mdic.h"

#include "cjk/chinese/c_mdic_protocol.h"
#include "cjk/chinese/classifier_holder.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/gram_tokenizer/gram_tokenizer.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_ustring.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "unicode/utf8/utf16.h"
#include "base/error/report_count.h"
#include "base/load/refused_file.h"

namespace {

constexpr uint32_t INFO_CAPACITY = 100;
// Info strings allocated ahead of those the stream has delivered.
constexpr uint32_t INFO_BATCH = 1024;

// The kind is checked before the cast because data is a gram_tokenizer for that kind alone; other
// kinds and null are left as they are.
void glue_dashes(tokenizer_o* t) {
  if (t && t->kind == GRAM_TOKENIZER_KIND) set_glue_dashes_gram_tokenizer((gram_tokenizer*)t->data);
}

void incorrect() { REPORT_ERROR(ERR_ERROR, "Incorrect file type"); }

// One info string: units up to the line feed, trailing carriage returns
// dropped; the byte order follows *little_endian across the strings.
bool read_info_line(d_ustring* s, FILE* f, int32_t* little_endian) {
  clear_d_ustring(s);
  for (;;) {
    uint32_t u = read_char_utf16(f, little_endian);
    // 0xFFFF ends the read as a failure, so a string cut off before its line feed is refused, not
    // kept short.
    if (u == 0xFFFF) return false;
    if (u == 0x000A) break;
    uint32_t before = s->length;
    // An append that leaves the length as it was did not store the unit, so the string is given
    // up.
    if (append_char_d_ustring(s, (uint16_t)u) == before) return false;
  }
  while (s->length > 0 && s->units[s->length - 1] == 0x000D) s->units[--s->length] = 0;
  return true;
}

bool read_infos(c_mdic* d, FILE* f) {
  uint32_t n;
  // Even an empty string takes the two bytes of its line feed, so a count needing more than the
  // stream can hold is refused before anything is allocated. The product is made in 64 bits so
  // that a large count cannot wrap.
  if (!read_uint32_checked_stream(f, &n) || !stream_may_hold(f, (uint64_t)n * 2)) return false;
  uint32_t capacity = 0;
  int32_t little_endian = 0;
  for (uint32_t i = 0; i < n; i++) {
    if (i == capacity) {
      // Grown as strings arrive: a stream of unknown size may claim any count.
      uint32_t left = n - capacity;
      // Growth starts with 1024 slots, then doubles, and is capped at n: for n = 5000 the
      // capacities are 1024, 2048, 4096 and 5000.
      uint32_t more = capacity > INFO_BATCH ? capacity : INFO_BATCH;
      uint32_t next = capacity + (more < left ? more : left);
      d_ustring** grown = (d_ustring**)realloc_mem(d->infos, (uint64_t)next * sizeof(d_ustring*));
      // d->infos still points to the old block here, so the caller's release can free it.
      if (!grown) return false;
      d->infos = grown;
      capacity = next;
    }
    d_ustring* s = new_d_ustring(INFO_CAPACITY);
    if (!s) return false;
    // The string is recorded and counted before its units are read, so a failure halfway through
    // still leaves it for release_c_mdic to free. Slots from info_count on are uninitialized and
    // must not be touched.
    d->infos[i] = s;
    d->info_count = i + 1;
    if (!read_info_line(s, f, &little_endian)) return false;
  }
  return true;
}

// A classifier position: 1 with *h set (or left null for any other word), 0 when cut or unreadable.
int32_t read_holder(FILE* f, classifier_holder** h, bool* reported) {
  uint32_t w;
  if (!read_uint32_checked_stream(f, &w)) return 0;
  // Any word but the mark counts as an absent classifier and is no error.
  if (w != C_MDIC_CLASSIFIER_MARK) return 1;
  *h = read_classifier_holder(f);
  // The classifier's own reader has reported by now; the flag keeps read_c_mdic from adding a
  // second message.
  if (!*h) {
    *reported = true;
    return 0;
  }
  (*h)->ref_count++;
  return 1;
}

void write_holder(FILE* f, classifier_holder* h) {
  // An absent classifier still writes a word, because the reader finds the three classifiers by
  // position.
  if (!h) {
    write_uint32_stream(f, QB_ABSENT);
    return;
  }
  write_uint32_stream(f, C_MDIC_CLASSIFIER_MARK);
  write_classifier_holder(f, h);
}

// An automaton that FSO_write stores (and the readers need): present, with a writer.
bool writable_words(fsobject* words) { return words && words->write; }

// Whether dictionary d has a body its reader takes back; reports why not.
bool storable(const c_mdic* d) {
  // Runs before anything is written, so a refused dictionary leaves the stream as it was.
  if (!d) {
    REPORT_ERROR(ERR_ERROR, "Chinese dictionary tokenizer without a dictionary cannot be written.");
    return false;
  }
  if (!writable_words(d->words)) {
    REPORT_ERROR(ERR_ERROR, "Chinese dictionary without a word automaton cannot be written.");
    return false;
  }
  return true;
}

d_ustring* copy_ustring(const d_ustring* from) {
  // The capacity leaves room for one unit past the text: 99 units fit the default 100, while 100
  // units ask for 101. A null source gives an empty string, so a null result means no memory.
  d_ustring* s = new_d_ustring(from && from->length + 1 > INFO_CAPACITY ? from->length + 1 : INFO_CAPACITY);
  if (s && from && from->units) set_n_d_ustring(s, from->units, from->length);
  return s;
}

}  // namespace

c_mdic* new_c_mdic(fsobject* words, d_ustring** infos, uint32_t count) {
  c_mdic* d = (c_mdic*)alloc_zeroed_mem(sizeof(c_mdic));
  if (!d) return nullptr;
  if (count) {
    d->infos = (d_ustring**)alloc_zeroed_mem((uint64_t)count * sizeof(d_ustring*));
    if (!d->infos) {
      free_mem(d);
      return nullptr;
    }
    for (uint32_t i = 0; i < count; i++) {
      d->infos[i] = copy_ustring(infos[i]);
      d->info_count = i + 1;
      if (!d->infos[i]) {
        // The record is zeroed, so its owner is 0 and this release goes through. words is not set
        // yet, so no reference is dropped that was never taken.
        release_c_mdic(d, 0);
        return nullptr;
      }
    }
  }
  d->words = words;
  if (words) words->refcount++;
  return d;
}

c_mdic* read_c_mdic(FILE* f) {
  // Comparing this count at the end tells a lack of memory from a bad file: "Incorrect file type"
  // is reported only if no allocation failed in between.
  const uint64_t failed = failed_allocations_mem();
  c_mdic* d = (c_mdic*)alloc_zeroed_mem(sizeof(c_mdic));
  if (!d) return nullptr;
  bool reported = false;
  bool ok = false;
  // The parts are read in stream order, and the chained conditions below stop at the first
  // failure, since the position in the stream is then no longer known.
  d->words = read_internal_fsobject(f);
  if (!d->words) {
    reported = true;
  } else if (d->words->spaceDim(d->words) >= 1 && d->words->nb_states >= 1 && read_infos(d, f) &&
             read_holder(f, &d->frequency, &reported) && read_holder(f, &d->extra, &reported) &&
             read_holder(f, &d->third, &reported)) {
    uint32_t w;
    if (read_uint32_checked_stream(f, &w)) {
      // Any word other than the tokenizer mark means no sub-tokenizer, and the dictionary is
      // complete.
      ok = true;
      if (w == C_MDIC_TOKENIZER_MARK) {
        d->sub_tokenizer = read_tokenizer_o(f);
        if (d->sub_tokenizer) {
          d->sub_tokenizer->ref_count++;
          glue_dashes(d->sub_tokenizer);
        } else {
          ok = false;
          reported = true;
        }
      }
    }
  }
  if (ok) return d;
  if (!reported && failed_allocations_mem() == failed) incorrect();
  // Works on a half-filled record: the zeroed fields mark the parts not reached, and info_count
  // covers just the strings created.
  release_c_mdic(d, 0);
  return nullptr;
}

void write_c_mdic(FILE* f, c_mdic* d) {
  // The reader needs the word automaton first: without one nothing is written.
  if (!storable(d)) return;
  FSO_write(d->words, f);
  write_uint32_stream(f, d->info_count);
  for (uint32_t i = 0; i < d->info_count; i++) {
    // A null string still gets its line feed. Word numbers point into the list by position, so
    // leaving out an entry would shift the tags of the words after it.
    if (d->infos[i]) write_d_ustring(d->infos[i], f, 0);
    write_char_utf16(0x000A, f, 0);
  }
  write_holder(f, d->frequency);
  write_holder(f, d->extra);
  write_holder(f, d->third);
  if (!d->sub_tokenizer) {
    write_uint32_stream(f, QB_ABSENT);
    return;
  }
  write_uint32_stream(f, C_MDIC_TOKENIZER_MARK);
  write_body_tokenizer_o(d->sub_tokenizer, f);
}

void release_c_mdic(c_mdic* d, uint32_t owner) {
  if (!d || owner != d->owner) return;
  // Counts 0 and 1 both go on to the freeing below, because a dictionary just read has count 0 and
  // may be released without ever having been shared.
  if (d->ref_count > 1) {
    d->ref_count--;
    return;
  }
  for (uint32_t i = 0; i < d->info_count; i++) free_d_ustring(d->infos[i]);
  free_mem(d->infos);
  if (d->words) release_fso_for_owner(d->words, (int32_t)owner);
  free_classifier_holder(d->frequency, owner);
  free_classifier_holder(d->extra, owner);
  free_classifier_holder(d->third, owner);
  free_tokenizer_o(d->sub_tokenizer, 0);
  if (d->weights) release_fso_for_owner(d->weights, (int32_t)owner);
  free_mem(d);
}

void set_tokenizer_o_c_mdic(c_mdic* d, tokenizer_o* t) {
  // Setting the same tokenizer again must change nothing, or its count would go up and down for no
  // reason. A null t detaches the current one.
  if (!d || t == d->sub_tokenizer) return;
  // The new reference is taken before the old tokenizer is released, so t outlives that release
  // even if the old one held it.
  if (t) t->ref_count++;
  free_tokenizer_o(d->sub_tokenizer, 0);
  d->sub_tokenizer = t;
  glue_dashes(t);
}

uint32_t longest_word_c_mdic(const uint16_t* text, c_mdic* d, uint32_t* number) {
  if (!text || !d || !d->words) return 0;
  fsobject* a = d->words;
  fso_iter* it = a->getTransX(a);
  if (!it) return 0;
  uint32_t best = 0, best_number = 0, s = 0;
  // Walks from state 0, one unit per step, and goes on past a match to look for a longer one. With
  // words of one and three units, a text that leaves the automaton after two units still gives 1,
  // and a full match gives 3.
  for (uint32_t i = 0; text[i]; i++) {
    // Uses the automaton's direct search by letter if it has one; otherwise the state's
    // transitions are tried one after another.
    fso_iter* t = a->firstTransLetX ? a->firstTransLetX(a, it, s, text[i], 0) : nullptr;
    if (!a->firstTransLetX)
      for (t = a->firstTransX(a, it, s); t && a->labelX(a, t, 0) != text[i]; t = a->nextTransX(a, t)) {
      }
    if (!t) break;
    s = a->arrStateX(a, t);
    // A nonzero state type marks the end of a word and is itself the word's number.
    if (uint32_t v = a->stateType(a, s)) {
      best = i + 1;
      best_number = v;
    }
  }
  a->freeTransX(a, it);
  if (best && number) *number = best_number;
  return best;
}

// ---- the two kinds

namespace {

void write_slot(u_tokenizer_o* t, FILE* f) {
  // The kind word alone would leave a body no reader takes: nothing is written.
  if (!storable((c_mdic*)t->data)) return;
  // The lattice read slot consumes this word again; the greedy one expects it to have been read
  // already and starts at the automaton.
  write_uint32_stream(f, C_MDIC_KIND);
  write_c_mdic(f, (c_mdic*)t->data);
}

// The callers pass a dictionary they have just read, so releasing the old one first cannot free d.
// A null d leaves the tokenizer without a dictionary, which is how a failed read shows.
void take(u_tokenizer_o* t, c_mdic* d) {
  release_c_mdic((c_mdic*)t->data, 0);
  if (d) d->ref_count++;
  t->data = d;
  t->kind = C_MDIC_KIND;
}

void read_greedy_slot(u_tokenizer_o* t, FILE* f) { take(t, read_c_mdic(f)); }

void read_lattice_slot(u_tokenizer_o* t, FILE* f) {
  uint32_t kind;
  if (!read_uint32_checked_stream(f, &kind)) {
    incorrect();
    take(t, nullptr);
    return;
  }
  take(t, read_c_mdic(f));
}

// The greedy kind works with the ordinary tokenizer state, so these adapters just drop the
// tokenizer argument the slots require.
u_tkzo_state* new_plain_state(u_tokenizer_o*) { return new_u_tkzo_state(); }
void free_plain_state(u_tokenizer_o*, u_tkzo_state* s, uint32_t owner) { release_u_tkzo_state(s, owner); }
void copy_plain_state(u_tokenizer_o*, u_tkzo_state* to, u_tkzo_state* from) { copy_u_tkzo_state(to, from); }

// Token, read and state functions are chosen as one set, so a state is made, copied and freed by
// functions of the same kind as those that use it. Mixing the sets would hand one kind's state to
// the other's functions.
u_tokenizer_o* new_kind(bool lattice) {
  u_tokenizer_o* t = new_u_tokenizer_o();
  if (!t) return nullptr;
  t->kind = C_MDIC_KIND;
  t->write = write_slot;
  t->free = free_c_mdic_u_tokenizer_o;
  if (lattice) {
    t->first_token = first_token_c_mdic;
    t->next_token = next_token_c_mdic;
    t->read = read_lattice_slot;
    t->new_state = new_state_c_mdic;
    t->free_state = free_state_c_mdic;
    t->copy_state = copy_state_c_mdic;
  } else {
    t->first_token = first_token_greedy_c_mdic;
    t->next_token = next_token_greedy_slot_c_mdic;
    t->read = read_greedy_slot;
    t->new_state = new_plain_state;
    t->free_state = free_plain_state;
    t->copy_state = copy_plain_state;
  }
  return t;
}

}  // namespace

u_tokenizer_o* new_c_mdic_greedy_u_tokenizer_o(void) { return new_kind(false); }
u_tokenizer_o* new_c_mdic_u_tokenizer_o(void) { return new_kind(true); }

u_tokenizer_o* new_from_c_mdic_u_tokenizer_o(c_mdic* d) {
  u_tokenizer_o* t = new_kind(true);
  if (t && d) {
    // The reference is taken after the tokenizer exists, so a failed allocation leaves the
    // caller's count alone.
    d->ref_count++;
    t->data = d;
  }
  return t;
}

void free_c_mdic_u_tokenizer_o(u_tokenizer_o* t, uint32_t owner) {
  if (!t || owner != t->owner) return;
  if (t->ref_count > 1) {
    t->ref_count--;
    return;
  }
  // Gives back the tokenizer's single reference; a dictionary shared with other tokenizers lives
  // on.
  release_c_mdic((c_mdic*)t->data, 0);
  free_mem(t);
}

int32_t read_greedy_body_c_mdic(u_tokenizer_o* t, FILE* f) {
  read_greedy_slot(t, f);
  return t->data ? 1 : 0;
}

void load_weights_c_mdic(u_tokenizer_o* t, const char* path) {
  // The kind check is what makes the cast of data to c_mdic valid.
  if (!t || t->kind != C_MDIC_KIND || !t->data || !path) return;
  fsobject* w = load_fsobject(path);
  // A failed load returns before the old weights are released, so they stay in use.
  if (!w) return;
  c_mdic* d = (c_mdic*)t->data;
  if (d->weights) release_fso_for_owner(d->weights, (int32_t)d->owner);
  w->refcount++;
  d->weights = w;
}

void load_tokenizer_c_mdic(u_tokenizer_o* t, const char* path) {
  if (!t || t->kind != C_MDIC_KIND || !t->data || !path) return;
  tokenizer_o* sub = load_tokenizer_o(path);
  // A failed load must not reach the setter, where null would detach the current sub-tokenizer.
  if (sub) set_tokenizer_o_c_mdic((c_mdic*)t->data, sub);
}

// ---- the predefined dictionary

c_mdic_predef* new_c_mdic_predef(void) {
  c_mdic_predef* p = (c_mdic_predef*)alloc_zeroed_mem(sizeof(c_mdic_predef));
  if (!p) return nullptr;
  p->infos = new_ptr_array(100);
  if (!p->infos) {
    free_mem(p);
    return nullptr;
  }
  return p;
}

void free_c_mdic_predef(c_mdic_predef* p, uint32_t owner) {
  if (!p) return;
  if (p->words) release_fso_for_owner(p->words, (int32_t)owner);
  // The strings are freed one by one before the array that holds their pointers; info_count, not
  // the array's room of 100, is the limit.
  for (uint32_t i = 0; i < p->info_count; i++) free_d_ustring((d_ustring*)get_ptr_array(p->infos, i));
  free_array(p->infos);
  free_mem(p);
}

void save_c_mdic_predef(const char* path, c_mdic_predef* p) {
  // The file form always holds the word automaton: a set without one (a new
  // one, before a build fills it) makes no file rather than one that cannot load.
  if (path && p && !writable_words(p->words)) {
    REPORT_ERROR(ERR_ERROR, "Unable to save %s: the predefined words have no word automaton.", path);
    return;
  }
  FILE* f = path && p ? open_stream(path, "wb") : nullptr;
  if (!f) {
    // A list that could not be saved is said so: the caller has no result to look at.
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", path ? path : "");
    return;
  }
  write_uint32_stream(f, 1);
  FSO_write(p->words, f);
  write_uint32_stream(f, p->info_count);
  for (uint32_t i = 0; i < p->info_count; i++) write_bin_d_ustring((d_ustring*)get_ptr_array(p->infos, i), f);
  close_file_cookies(f);
}

static c_mdic_predef* load_c_mdic_predef_unreported(const char* path) {
  FILE* f = path ? open_stream(path, "rb") : nullptr;
  if (!f) return nullptr;
  const uint64_t failed = failed_allocations_mem();
  uint32_t version = 0;
  c_mdic_predef* p = nullptr;
  // With any other first word p stays null, and null is returned below without a report from here;
  // load_c_mdic_predef has load_naming_file wrap this reader to name the file.
  if (read_uint32_checked_stream(f, &version) && version == 1) p = new_c_mdic_predef();
  bool ok = false, reported = false;
  if (p) {
    p->words = read_internal_fsobject(f);
    uint32_t n = 0;
    reported = !p->words;
    if (p->words && read_uint32_checked_stream(f, &n) && stream_may_hold(f, (uint64_t)n * 8)) {
      ok = true;
      for (uint32_t i = 0; ok && i < n; i++) {
        d_ustring* s = read_bin_d_ustring(f);
        if (!s || !set_ptr_array(p->infos, i, s)) {
          // A string that was not stored is not counted in info_count, so it has to be freed here;
          // stored ones are left to free_c_mdic_predef.
          free_d_ustring(s);
          ok = false;
          reported = true;
          break;
        }
        p->info_count = i + 1;
      }
    }
  }
  close_file_cookies(f);
  // Covers two outcomes: a complete list, or null when no record was made. Past this line a
  // partial record has to be freed.
  if (ok || !p) return p;
  if (!reported && failed_allocations_mem() == failed) incorrect();
  free_c_mdic_predef(p, 0);
  return nullptr;
}

// Every refusal is reported once, naming the file (whatever part of the
// reader found the fault).
c_mdic_predef* load_c_mdic_predef(const char* path) { return load_naming_file(path, load_c_mdic_predef_unreported); }
