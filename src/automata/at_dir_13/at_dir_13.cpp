// at_dir_13: conversion by first-fit packing, lookups, the stored form and the image.
#include "automata/at_dir_13/at_dir_13.h"

#include <string.h>

#include "automata/at_dir_13/read_only_format.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_internal.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"

namespace {

using read_only_format::place;
using read_only_format::props_image_inside;
using read_only_format::rebuilt_record;
using read_only_format::relocated;

// Turns a list-form automaton into one packed array of cells, answers lookups on it, and carries
// it to and from streams and memory images. A conversion prunes the source if needed, picks two
// unused bytes as markers, lets the packer choose a base for each state, and only then fills the
// cells. Lookups add a byte to the current base and take the cell's value as the next base, with
// no bounds test per byte. That rests on each base having 256 cells behind it, which conversion
// arranges and which stream reads and range-checked clones verify. The key,value line merger at
// the end is independent of the table.
constexpr uint32_t AT_DIR_13_TAG = 486949;
constexpr uint32_t AT_DIR_13_VERSION = 2;
constexpr uint32_t AT_DIR_13_OLD_VERSION = 1;
// Last compatibility date whose stored form has no props record.
constexpr int32_t PROPS_DATE = 20040817;
constexpr uint32_t WIDTH_32 = 1;
constexpr uint32_t WIDTH_16 = 2;
constexpr uint32_t NARROW_LIMIT = 65535;

// Packing: candidates start this far below the limit, which grows by a step
// whenever a base passes it.
constexpr uint32_t PACK_WINDOW = 2000;
constexpr uint32_t PACK_STEP = 300;
constexpr int32_t CELL_TAKEN = 1;
constexpr int32_t CELL_IS_BASE = 2;

inline uint32_t label_of(const at_l13_trans* t) { return label_of_trans_at_l13(t->word); }

// Bases of the states of a, packed first-fit; false when no memory.
bool pack(at_l13* a, uint8_t terminal, uint32_t* base, uint32_t* largest) {
  int_array* cells = new_int_array(4 * AT_DIR_13_SPAN);
  if (!cells) return false;
  uint32_t limit = PACK_WINDOW;
  *largest = 0;
  for (uint32_t s = 0; s < a->nb_states; s++) {
    const at_l13_state& state = a->states[s];
    uint32_t b = limit - PACK_WINDOW;
    for (;; b++) {
      if (cells->size < b + AT_DIR_13_SPAN && !reserve_doubling_int_array(cells, b + AT_DIR_13_SPAN)) {
        free_array(cells);
        return false;
      }
      // Taken after the reserve, since growing the array can change items.
      const int32_t* f = cells->items + b;
      // Bases must be distinct. A check byte c in cell i then belongs to base i - c alone, so a
      // state never mistakes another state's cell for its own, even though their 256-cell spans
      // overlap.
      if (f[0] & CELL_IS_BASE) continue;
      if (state.value && (f[terminal] & CELL_TAKEN)) continue;
      const at_l13_trans* t = state.first;
      while (t && !(f[label_of(t)] & CELL_TAKEN)) t = t->next;
      if (!t) break;
    }
    int32_t* f = cells->items + b;
    f[0] |= CELL_IS_BASE;
    if (state.value) f[terminal] |= CELL_TAKEN;
    for (const at_l13_trans* t = state.first; t; t = t->next) f[label_of(t)] |= CELL_TAKEN;
    base[s] = b;
    if (b > *largest) *largest = b;
    // Later states skip the crowded low cells. With limit 2000 the search starts at 0; once a base
    // of 2001 is given, limit becomes 2300 and the next state starts at 300.
    if (b > limit) limit += PACK_STEP;
  }
  free_array(cells);
  return true;
}

// Common failure exit: reports, frees the partly built record if there is one, and returns null so
// that callers can return its result directly.
at_dir_13* incorrect(at_dir_13* d, uint32_t type) {
  REPORT_ERROR(ERR_ERROR, "Incorrect type (%u)\n", type);
  release_at_dir_13(d, d ? d->owner : 0);
  return nullptr;
}

// True when every cell that is neither unused nor terminal leads to a base.
// Every load of a table runs this over all its cells, so it folds each block of
// cells into one flag without a branch per cell (the compiler vectorizes it)
// and stops at the first block holding a stray cell.
template <typename V>
bool transitions_inside(const uint8_t* check, const V* values, uint32_t cells, uint8_t empty, uint8_t terminal) {
  // Compared in the values' own width; a narrow table's values cannot pass a
  // last base beyond their range, so it is clamped there.
  const uint32_t widest = (uint32_t)(V)~(V)0;
  // Needs cells >= 256, or the subtraction wraps; callers test that first. 1000 cells give a last
  // base of 744. A narrow table of 70000 cells would give 69744, clamped to 65535.
  const V last_base = (V)(cells - AT_DIR_13_SPAN < widest ? cells - AT_DIR_13_SPAN : widest);
  constexpr uint32_t BLOCK = 4096;
  for (uint32_t from = 0; from < cells; from += BLOCK) {
    uint32_t to = cells - from < BLOCK ? cells : from + BLOCK;
    // Terminal cells are exempt because their value is the state's own number, not a base.
    uint8_t stray = 0;
    for (uint32_t i = from; i < to; i++)
      stray |= (uint8_t)((check[i] != empty) & (check[i] != terminal) & (values[i] > last_base));
    if (stray) return false;
  }
  return true;
}

bool cells_lead_to_bases(const at_dir_13* d) {
  return d->wide ? transitions_inside(d->check, d->wide, d->nb_cells, d->empty_marker, d->terminal_label)
                 : transitions_inside(d->check, d->narrow, d->nb_cells, d->empty_marker, d->terminal_label);
}

// From base 0, byte 97 is looked up in cell 97; if its check byte is 97 and its value 5, the walk
// goes on from base 5. With terminal label 1, the answer then sits in cell 6. Empty text answers
// for the start state itself.
template <typename V>
uint32_t walk(const char* text, uint32_t b, const at_dir_13* d, const V* values) {
  const uint8_t* check = d->check;
  uint32_t empty = d->empty_marker, terminal = d->terminal_label;
  for (const uint8_t* p = (const uint8_t*)text; *p; p++) {
    uint32_t c = *p;
    // Markers are refused before the cell is looked at: an unused cell's check byte is the empty
    // marker, so a text byte equal to it would pass for a transition.
    if (c == empty || c == terminal || check[b + c] != c) return QB_ABSENT;
    b = values[b + c];
  }
  return check[b + terminal] == terminal ? values[b + terminal] : QB_ABSENT;
}

inline uint64_t value_bytes(const at_dir_13* d) { return (uint64_t)d->nb_cells * (d->wide ? 4 : 2); }

}  // namespace

// The zeroed record has count 0, owner key 0 and null arrays, so a conversion that fails halfway
// can pass it to release_at_dir_13.
at_dir_13* new_at_dir_13(void) {
  at_dir_13* d = (at_dir_13*)alloc_zeroed_mem(sizeof(at_dir_13));
  if (!d) return nullptr;
  d->props = new_props_fso(1);
  if (!d->props) {
    free_mem(d);
    return nullptr;
  }
  return d;
}

void release_at_dir_13(at_dir_13* d, int32_t owner) {
  if (!d) return;
  if (d->refcount > 1) {
    if (owner == d->owner) d->refcount--;
    return;
  }
  if (d->owner == -1) {
    // A rebuild over an image: the arrays are the image's; a region owns the rest.
    if (d->in_region) return;
    // A rebuild's props are freed as one plain block, unlike the props of an ordinary record
    // below.
    free_mem(d->props);
  } else {
    free_props_fso(d->props);
    free_mem(d->check);
    free_mem(d->wide);
    free_mem(d->narrow);
  }
  free_mem(d);
}

// Every path past the pruning step runs to the common frees at the end; d is still null there if
// any step failed.
at_dir_13* at_l13_to_at_dir_13(at_l13* source, int_array* positions, int32_t force_wide) {
  at_l13* a = source;
  fsobject* pruned = nullptr;
  int_array* marks = nullptr;
  if (source->props->trimmed != FSO_YES || source->props->accessible != FSO_YES) {
    fsobject view;
    wrap_temp_at_l13(&view, source);
    at_l13* copy = init_at_l13(source->nb_states);
    pruned = copy ? fso_from_at_l13(copy) : nullptr;
    marks = new_int_array(source->nb_states);
    if (!pruned || !marks) {
      // Once pruned exists it holds copy, so releasing it is enough; copy is freed directly only
      // when no object was made around it.
      if (pruned) pruned->releaseFSO(pruned, 0);
      else free_at_l13(copy);
      free_array(marks);
      return nullptr;
    }
    prune_fso_buff(pruned, &view, marks, 0);
    // From here a is numbered by the pruned copy, while positions is still indexed by the source's
    // states; marks links the two.
    a = copy;
  }
  at_dir_13* d = nullptr;
  uint32_t* base = nullptr;
  bool used[256] = {};
  for (uint32_t s = 0; s < a->nb_states; s++)
    for (const at_l13_trans* t = a->states[s].first; t; t = t->next) used[label_of(t)] = true;
  int32_t markers[2] = {-1, -1};
  // Takes the two lowest unused bytes in order: labels 0 and 97 give empty marker 1 and terminal
  // label 2.
  for (uint32_t c = 0, k = 0; c < 256 && k < 2; c++)
    if (!used[c]) markers[k++] = (int32_t)c;
  uint32_t largest = 0;
  // With exactly one unused byte markers[0] is set but markers[1] is still -1, so this one test
  // covers both shortages. The extra element in the allocation keeps the request above zero bytes
  // for an automaton without states.
  if (markers[1] < 0) {
    REPORT_ERROR(ERR_ERROR, "The input automaton should have at least one unused ASCII character\n");
  } else if ((base = (uint32_t*)alloc_mem(((uint64_t)a->nb_states + 1) * 4)) &&
             pack(a, (uint8_t)markers[1], base, &largest) && (d = new_at_dir_13())) {
    uint8_t empty = (uint8_t)markers[0], terminal = (uint8_t)markers[1];
    copy_props_fso(d->props, a->props);
    d->built = 1;
    d->empty_marker = empty;
    d->terminal_label = terminal;
    d->nb_states = a->nb_states;
    d->nb_transitions = a->nb_transitions;
    // The highest base also gets its full 256 cells, so base + byte stays inside the arrays for
    // any byte: a largest base of 744 makes 1000 cells.
    d->nb_cells = largest + AT_DIR_13_SPAN;
    // At most 65535 cells means bases up to 65279, which fit in 16 bits. Terminal values are
    // independent of the cell count and are tested one by one; a single 70000 makes the table
    // wide.
    bool wide = force_wide || d->nb_cells > NARROW_LIMIT;
    for (uint32_t s = 0; s < a->nb_states && !wide; s++) wide = a->states[s].value > NARROW_LIMIT;
    d->check = (uint8_t*)alloc_mem(d->nb_cells);
    // Zeroed because unused cells are never set below, yet the whole array is written to streams
    // and images.
    if (wide) d->wide = (uint32_t*)alloc_zeroed_mem((uint64_t)d->nb_cells * 4);
    else d->narrow = (uint16_t*)alloc_zeroed_mem((uint64_t)d->nb_cells * 2);
    if (!d->check || !(d->wide || d->narrow)) {
      release_at_dir_13(d, 0);
      d = nullptr;
    } else {
      // Must precede the filling loop, which overwrites just the cells in use.
      memset(d->check, empty, d->nb_cells);
      for (uint32_t s = 0; s < a->nb_states; s++) {
        uint32_t b = base[s];
        auto set = [d, b](uint32_t c, uint32_t value) {
          d->check[b + c] = (uint8_t)c;
          if (d->wide) d->wide[b + c] = value;
          else d->narrow[b + c] = (uint16_t)value;
        };
        // A value of 0 means not terminal. The packer uses the same test to reserve the terminal
        // cell, so the two must stay in step.
        if (a->states[s].value) set(terminal, a->states[s].value);
        // Arrivals are translated from state numbers to bases. A transition may point to a later
        // state, which is why packing finishes before any cell is written.
        for (const at_l13_trans* t = a->states[s].first; t; t = t->next)
          set(label_of(t), base[arr_state_of_trans_at_l13(t->word)]);
      }
      if (positions) {
        for (uint32_t s = 0; s < source->nb_states; s++) {
          // A negative mark turns into a huge unsigned number (-1 becomes 4294967295), fails the
          // comparison and is reported as absent.
          uint32_t k = marks ? (uint32_t)get_int_array(marks, s) : s;
          set_int_array(positions, s, (int32_t)(k < a->nb_states ? base[k] : QB_ABSENT));
        }
      }
    }
  }
  free_mem(base);
  free_array(marks);
  if (pruned) pruned->releaseFSO(pruned, 0);
  return d;
}

uint32_t isin_num_from_at_dir_13(const char* text, uint32_t start, const at_dir_13* d) {
  // The one bounds test of a lookup; the walk relies on it for its first base.
  if (!base_in_at_dir_13(d, start)) return QB_ABSENT;
  return d->wide ? walk(text, start, d, d->wide) : walk(text, start, d, d->narrow);
}

uint32_t isin_num_at_dir_13(const char* text, const at_dir_13* d) { return isin_num_from_at_dir_13(text, 0, d); }

// The value is tested before each step, so the state reached by the whole text is never asked.
// With "ab" and "abc" terminal, "abc" gives length 2 and "abcd" gives 3. If state 0 is terminal
// the empty prefix counts, so length 0 alone does not mean no match; the returned value tells.
uint32_t longest_prefix_at_dir_13(uint32_t* length, const char* text, const at_dir_13* d) {
  *length = 0;
  if (!base_in_at_dir_13(d, 0)) return QB_ABSENT;
  uint32_t best = QB_ABSENT, b = 0;
  for (uint32_t i = 0; text[i]; i++) {
    uint32_t v = terminal_value_at_dir_13(d, b);
    if (v != QB_ABSENT) {
      best = v;
      *length = i;
    }
    b = step_at_dir_13(d, b, (uint8_t)text[i]);
    if (b == QB_ABSENT) break;
  }
  return best;
}

// Here the value is tested after each step, so the whole text can match and the empty match
// cannot. The table must hold its words reversed: with "gni" stored, "xing" steps over g, n and i
// and gives length 3.
uint32_t longest_suffix_at_dir_13(uint32_t* length, const char* text, const at_dir_13* d) {
  *length = 0;
  if (!base_in_at_dir_13(d, 0)) return QB_ABSENT;
  uint32_t best = QB_ABSENT, b = 0, n = (uint32_t)strlen(text);
  // The decrement happens in the test, so the body sees n - 1 down to 0 and empty text skips the
  // loop.
  for (uint32_t k = n; k-- > 0;) {
    b = step_at_dir_13(d, b, (uint8_t)text[k]);
    if (b == QB_ABSENT) break;
    uint32_t v = terminal_value_at_dir_13(d, b);
    if (v != QB_ABSENT) {
      best = v;
      *length = n - k;
    }
  }
  return best;
}

// Field order and widths must mirror read_at_dir_13, which has nothing but the version to tell the
// two layouts apart.
void write_at_dir_13(FILE* f, const at_dir_13* d) {
  bool old = wants_layout_before(PROPS_DATE);
  write_uint32_stream(f, AT_DIR_13_TAG);
  write_uint32_stream(f, old ? AT_DIR_13_OLD_VERSION : AT_DIR_13_VERSION);
  if (!old) write_props_fso(f, d->props);
  write_uint32_stream(f, d->nb_states);
  write_uint32_stream(f, d->nb_transitions);
  write_uint8_stream(f, d->empty_marker);
  write_uint8_stream(f, d->terminal_label);
  write_uint32_stream(f, d->nb_cells);
  if (d->check) write_block_stream(d->check, 1, d->nb_cells, f);
  write_uint32_stream(f, d->wide ? WIDTH_32 : WIDTH_16);
  if (d->wide) write_uint32_block_stream(f, d->wide, d->nb_cells);
  else if (d->narrow) write_block_stream(d->narrow, 2, d->nb_cells, f);
}

at_dir_13* read_at_dir_13(FILE* f) {
  uint32_t tag = read_uint32_stream(f);
  if (tag != AT_DIR_13_TAG) return incorrect(nullptr, tag);
  uint32_t version = read_uint32_stream(f);
  if (version != AT_DIR_13_VERSION && version != AT_DIR_13_OLD_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version (%u)", version);
    return nullptr;
  }
  at_dir_13* d = (at_dir_13*)alloc_zeroed_mem(sizeof(at_dir_13));
  if (!d) return nullptr;
  // Version 1 carries no props, so it gets the default one-band record.
  d->props = version == AT_DIR_13_VERSION ? read_props_fso(f) : new_props_fso(1);
  if (!d->props || d->props->dimension == 0) return incorrect(d, tag);
  // Kept as int so that EOF stays distinct from byte 255 until both reads are known to have
  // worked.
  int32_t empty, terminal;
  uint32_t width;
  if (!read_uint32_checked_stream(f, &d->nb_states) || !read_uint32_checked_stream(f, &d->nb_transitions) ||
      (empty = getc_stream(f)) == EOF || (terminal = getc_stream(f)) == EOF ||
      !read_uint32_checked_stream(f, &d->nb_cells))
    return incorrect(d, tag);
  d->empty_marker = (uint8_t)empty;
  d->terminal_label = (uint8_t)terminal;
  // Widened to 64 bits so the byte counts cannot overflow: 2147483648 cells at 4 bytes need
  // 8589934592. The size test comes before the allocations, so an absurd count is refused without
  // asking for memory.
  uint64_t cells = d->nb_cells;
  // The check bytes, the width word and the smallest value array must all be there.
  if (cells < AT_DIR_13_SPAN || !stream_may_hold(f, cells + 4 + 2 * cells)) return incorrect(d, tag);
  if (!(d->check = (uint8_t*)read_alloc_stream(f, cells, cells))) return incorrect(d, tag);
  if (!read_uint32_checked_stream(f, &width)) return incorrect(d, tag);
  if (width == WIDTH_32) d->wide = (uint32_t*)read_alloc_stream(f, 4 * cells, 4 * cells);
  else d->narrow = (uint16_t*)read_alloc_stream(f, 2 * cells, 2 * cells);
  // Lookups do not test the bases they read from cells, so no record leaves here before this
  // check.
  if (!(d->wide || d->narrow) || !cells_lead_to_bases(d)) return incorrect(d, tag);
  return d;
}

// Must agree with the offsets serialize_at_dir_13 produces. Props aside, 1001 narrow cells take 72
// + 1008 + 2008 = 3088 bytes.
uint64_t image_size_at_dir_13(const at_dir_13* d) {
  uint64_t n = sizeof(at_dir_13);
  if (d->props) n += align8_size(serialized_size_props_fso(d->props));
  if (d->check) n += align8_size(d->nb_cells);
  if (d->wide || d->narrow) n += align8_size(value_bytes(d));
  return n;
}

uint64_t serialize_at_dir_13(void* dest, const at_dir_13* d) {
  uint8_t* out = (uint8_t*)dest;
  at_dir_13* rec = (at_dir_13*)dest;
  uint64_t offset = 0;
  // Copies the source's own pointers too; each one that is not null is replaced below by its
  // address in the destination.
  place(out, &offset, d, sizeof(at_dir_13));
  rec->in_region = 0;
  if (d->props) {
    rec->props = (fso_props*)(out + offset);
    offset = align8_size(offset + serialize_props_fso(out + offset, d->props));
  }
  if (d->check) rec->check = (uint8_t*)place(out, &offset, d->check, d->nb_cells);
  if (d->wide) rec->wide = (uint32_t*)place(out, &offset, d->wide, value_bytes(d));
  if (d->narrow) rec->narrow = (uint16_t*)place(out, &offset, d->narrow, value_bytes(d));
  return offset;
}

at_dir_13* clone_at_dir_13_in_range(const at_dir_13* image, image_move move, plmr* region, image_range range) {
  if (!image_range_holds(range, image, sizeof(at_dir_13)) || (uintptr_t)image % alignof(at_dir_13) != 0)
    return incorrect(nullptr, AT_DIR_13_TAG);
  at_dir_13 rec;
  // Addresses are moved in this local copy, so the image is not modified and a failure has nothing
  // to free.
  memcpy(&rec, image, sizeof rec);
  // Two null ends mean an unchecked clone, as clone_at_dir_13 asks for.
  bool checked = range.begin || range.end;
  // The cell count is tested here because the later scan over the cells subtracts 256 from it.
  bool ok = rec.props && (!checked || rec.nb_cells >= AT_DIR_13_SPAN);
  uint64_t cells = rec.nb_cells;
  const fso_props* props = (const fso_props*)relocated(rec.props, sizeof(fso_props), 8, move, range, &ok);
  rec.check = (uint8_t*)relocated(rec.check, cells, 1, move, range, &ok);
  rec.wide = (uint32_t*)relocated(rec.wide, 4 * cells, 4, move, range, &ok);
  rec.narrow = (uint16_t*)relocated(rec.narrow, 2 * cells, 2, move, range, &ok);
  // The order matters: the check array and exactly one value array must be present before the last
  // test reads through them.
  if (checked && ok)
    ok = props_image_inside(props, move, range) && rec.check && (rec.wide != nullptr) != (rec.narrow != nullptr) &&
         cells_lead_to_bases(&rec);
  if (!ok) return incorrect(nullptr, AT_DIR_13_TAG);
  return rebuilt_record(rec, props, move, region);
}

at_dir_13* clone_at_dir_13(const at_dir_13* image, uint64_t delta, int32_t direction, plmr* region) {
  return clone_at_dir_13_in_range(image, image_move{delta, direction}, region, image_range{nullptr, nullptr});
}

// Lines "a,1", "a,2", "b,3", "a,4" become "a,1,2", "b,3", "a,4": input must be grouped by key to
// merge fully. A line without a comma does not end a run.
void merge_pair_lines(FILE* out, FILE* in) {
  d_string* line = new_d_string(256);
  d_string* key = new_d_string(64);
  d_string* values = new_d_string(256);
  // Tells "no run yet" from a run whose key is empty, as in the line ",x".
  bool open = false;
  while (read_line_d_string(line, in)) {
    const char* comma = (const char*)memchr(line->buf, ',', line->len);
    if (!comma) continue;
    uint64_t key_length = (uint64_t)(comma - line->buf);
    // Lengths are compared first, so "ab" does not match "abc" and memcmp stays within both
    // buffers.
    if (open && key->len == key_length && memcmp(key->buf, line->buf, key_length) == 0) {
      append_char_d_string(values, ',');
      append_d_string(values, comma + 1);
      continue;
    }
    if (open) fprintf(out, "%s,%s\n", key->buf, values->buf);
    set_n_d_string(key, line->buf, key_length);
    set_d_string(values, comma + 1);
    open = true;
  }
  // The last run has no following key to trigger its output.
  if (open) fprintf(out, "%s,%s\n", key->buf, values->buf);
  free_d_string(line);
  free_d_string(key);
  free_d_string(values);
}
