#include "grammar/rtn/rtn.h"

#include "containers/alphabet/alph_o.h"
#include "automata/fsobject/fso_registry.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

void release_rtn(rtn* r, int32_t owner) {
  if (!r || owner != r->owner) return;
  // An image-backed record's arrays are not blocks of their own.
  if (r->owner == -1) return;
  if (r->refcount >= 2) {
    r->refcount--;
    return;
  }
  if (r->automaton && r->automaton->releaseFSO) r->automaton->releaseFSO(r->automaton, 0);
  free_mem(r->flags);
  free_mem(r->second_table);
  free_mem(r->first_table);
  free_mem(r);
}

namespace {

constexpr const char* WRONG_TYPE = "Incorrect file type";

// The largest band-0 label of fso's transitions, or -1 without any; with
// from_start, of the transitions leaving state 0 only.
int64_t largest_label(fsobject* fso, bool from_start) {
  int64_t largest = -1;
  fso_iter* it = fso->getTransX(fso);
  if (!it) return -1;
  uint32_t states = from_start ? (fso->nb_states ? 1 : 0) : fso->nb_states;
  for (uint32_t s = 0; s < states; s++)
    for (fso_iter* t = fso->firstTransX(fso, it, s); t; t = fso->nextTransX(fso, t)) {
      uint32_t label = fso->labelX(fso, t, 0);
      if ((int64_t)label > largest) largest = label;
    }
  fso->freeTransX(fso, it);
  return largest;
}

// True when the automaton has one band, its labels index the flags and the
// labels leaving state 0 (the rule names) index the bracket tables.
bool labels_fit(const rtn* r) {
  fsobject* fso = r->automaton;
  if (!fso || fso->spaceDim(fso) != 1) return false;
  return largest_label(fso, false) < (int64_t)r->flags_length && largest_label(fso, true) < (int64_t)r->table_entries;
}

// Reads n u32 into a new heap array; null (nothing allocated) on a short stream.
uint32_t* read_table(FILE* stream, uint32_t n) {
  uint64_t bytes = (uint64_t)n * 4;
  if (!stream_may_hold(stream, bytes)) return nullptr;
  return (uint32_t*)read_alloc_stream(stream, bytes, bytes ? bytes : 4);
}

void free_arrays(rtn* r) {
  free_mem(r->flags);
  free_mem(r->first_table);
  free_mem(r->second_table);
}

}  // namespace

rtn* read_rtn(FILE* stream) {
  uint32_t tag = 0;
  uint32_t version = read_header_stream(stream, &tag);
  if (tag != RTN_TAG) {
    REPORT_ERROR(ERR_ERROR, "%s", WRONG_TYPE);
    return nullptr;
  }
  if (version != RTN_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version");
    return nullptr;
  }
  rtn* r = (rtn*)alloc_zeroed_mem(sizeof(rtn));
  if (!r) return nullptr;
  r->root_symbol = QB_ABSENT;
  r->any_symbol = QB_ABSENT;
  bool ok = read_uint32_checked_stream(stream, &r->symbol_count) && read_uint32_checked_stream(stream, &r->root_symbol) &&
            read_uint32_checked_stream(stream, &r->any_symbol);
  uint32_t n = 0, m = 0;
  ok = ok && read_uint32_checked_stream(stream, &n) && stream_may_hold(stream, n);
  if (ok) {
    // Three bytes of slack past the flags, as the builders leave them.
    r->flags = (uint8_t*)read_alloc_stream(stream, n, (uint64_t)n + 3);
    r->flags_length = n;
    ok = r->flags != nullptr;
  }
  ok = ok && read_uint32_checked_stream(stream, &m);
  if (ok) {
    r->first_table = read_table(stream, m);
    r->second_table = r->first_table ? read_table(stream, m) : nullptr;
    r->table_entries = m;
    ok = r->second_table != nullptr;
  }
  if (!ok) {
    REPORT_ERROR(ERR_ERROR, "%s", WRONG_TYPE);
    free_arrays(r);
    free_mem(r);
    return nullptr;
  }
  r->automaton = read_internal_fsobject(stream);
  if (!r->automaton) {
    free_arrays(r);
    free_mem(r);
    return nullptr;
  }
  r->automaton->refcount++;
  if (!labels_fit(r)) {
    REPORT_ERROR(ERR_ERROR, "%s", WRONG_TYPE);
    release_rtn(r, r->owner);
    return nullptr;
  }
  return r;
}

void write_rtn(FILE* stream, rtn* grammar) {
  write_header_stream(stream, RTN_TAG, RTN_VERSION);
  write_uint32_stream(stream, grammar->symbol_count);
  write_uint32_stream(stream, grammar->root_symbol);
  write_uint32_stream(stream, grammar->any_symbol);
  write_uint32_stream(stream, grammar->flags_length);
  if (grammar->flags_length) write_block_stream(grammar->flags, 1, grammar->flags_length, stream);
  write_uint32_stream(stream, grammar->table_entries);
  if (grammar->table_entries) {
    write_uint32_block_stream(stream, grammar->first_table, grammar->table_entries);
    write_uint32_block_stream(stream, grammar->second_table, grammar->table_entries);
  }
  FSO_write(grammar->automaton, stream);
}

namespace {

// The copy of an image record whose automaton relocate_fso rebuilds from the
// image's FSO record; null when it cannot be.
template <class RelocateFso>
rtn* copy_image(const rtn* image, image_move move, plmr* region, RelocateFso relocate_fso) {
  rtn* copy = region ? (rtn*)plmr_alloc(region, sizeof(rtn)) : (rtn*)alloc_mem(sizeof(rtn));
  if (!copy) return nullptr;
  *copy = *image;
  copy->owner = -1;
  auto moved = [&](auto* p) { return p ? (decltype(p))offset_pointer(p, move.magnitude, move.direction) : p; };
  copy->flags = moved(image->flags);
  copy->first_table = moved(image->first_table);
  copy->second_table = moved(image->second_table);
  copy->automaton = image->automaton ? relocate_fso(moved(image->automaton)) : nullptr;
  if (!copy->automaton) {
    if (!region) free_mem(copy);
    return nullptr;
  }
  return copy;
}

}  // namespace

rtn* offset_pointers_rtn_with_plmr(rtn* grammar, uint64_t delta, int32_t direction, plmr* region) {
  return copy_image(grammar, image_move{delta, direction}, region, [&](fsobject* image) {
    return offset_pointers_fsobject_with_plmr(image, delta, direction, region);
  });
}

rtn* offset_pointers_in_range_rtn(const rtn* image, image_move move, plmr* region, image_range range) {
  bool holds = image_range_holds_items(range, image, 1);
  auto moved = [&](auto* p) { return (decltype(p))offset_pointer(p, move.magnitude, move.direction); };
  holds = holds && image_range_holds_items(range, moved(image->flags), image->flags_length) &&
          image_range_holds_items(range, moved(image->first_table), image->table_entries) &&
          image_range_holds_items(range, moved(image->second_table), image->table_entries);
  if (!holds) {
    REPORT_ERROR(ERR_ERROR, "%s", WRONG_TYPE);
    return nullptr;
  }
  rtn* copy = copy_image(image, move, region, [&](fsobject* fso) {
    return offset_pointers_in_range_fsobject(fso, move, region, range);
  });
  if (copy && !labels_fit(copy)) {
    REPORT_ERROR(ERR_ERROR, "%s", WRONG_TYPE);
    release_or_destroy_fso(copy->automaton);
    if (!region) free_mem(copy);
    return nullptr;
  }
  return copy;
}

namespace {

// Grows a table of entries to n entries, the new ones fill; false when no memory.
template <class T>
bool grow_table(T** table, uint32_t entries, uint32_t n, T fill) {
  T* grown = (T*)realloc_mem(*table, (uint64_t)n * sizeof(T) + 3);
  if (!grown) return false;
  for (uint32_t i = entries; i < n; i++) grown[i] = fill;
  *table = grown;
  return true;
}

}  // namespace

uint32_t set_fso_rtn(rtn* grammar, fsobject* fso) {
  uint32_t needed = fso ? (uint32_t)(largest_label(fso, false) + 1) : 0;
  if (needed > grammar->flags_length) {
    // A record over an image has no heap arrays to grow.
    if (grammar->owner == -1) return 0;
    if (!grow_table<uint8_t>(&grammar->flags, grammar->flags_length, needed, 0)) return 0;
    grammar->flags_length = needed;
  }
  if (needed > grammar->table_entries) {
    if (grammar->owner == -1) return 0;
    if (!grow_table<uint32_t>(&grammar->first_table, grammar->table_entries, needed, QB_ABSENT) ||
        !grow_table<uint32_t>(&grammar->second_table, grammar->table_entries, needed, QB_ABSENT))
      return 0;
    grammar->table_entries = needed;
  }
  if (fso) fso->refcount++;
  if (grammar->automaton && grammar->automaton->releaseFSO) grammar->automaton->releaseFSO(grammar->automaton, 0);
  grammar->automaton = fso;
  return 1;
}

namespace {

// Old ids to ids of the target alphabet, each text looked up once.
struct translation {
  alph_o* from;
  alph_o* to;
  int_array* ids;  // 1 + new id, 0 not yet translated
  d_string* text;
};

uint32_t translate(translation& t, uint32_t id) {
  if (id == QB_ABSENT) return QB_ABSENT;
  uint32_t known = (uint32_t)get_int_array(t.ids, id);
  if (known) return known - 1;
  reset_d_string(t.text);
  if (str_alph_o(t.from, t.text, id) == QB_ABSENT) reset_d_string(t.text);
  uint32_t to = add_alph_o(t.to, t.text->buf);
  if (to == QB_ABSENT || !set_int_array(t.ids, id, (int32_t)to + 1)) return QB_ABSENT;
  return to;
}

// Stores value at index of a heap table of *n entries, growing it with fill.
template <class T>
bool put_entry(T** table, uint32_t* n, uint32_t index, T value, T fill) {
  if (index >= *n) {
    uint32_t grown = index + 1 > 2 * *n ? index + 1 : 2 * *n;
    if (!grow_table<T>(table, *n, grown, fill)) return false;
    *n = grown;
  }
  (*table)[index] = value;
  return true;
}

}  // namespace

uint32_t renumber_alph_rtn(rtn* grammar, alph_o* a) {
  fsobject* fso = grammar->automaton;
  if (!fso || !a || !fso->chgLabelX || !fso->setAlph) return 0;
  translation t{fso->getAlph(fso, 0), a, new_int_array(16), new_d_string(32)};
  uint8_t* flags = nullptr;
  uint32_t* close = nullptr;
  uint32_t* open = nullptr;
  uint32_t flag_room = 0, close_room = 0, open_room = 0;
  int64_t largest_label = -1, largest_rule = -1;
  bool ok = t.from && t.ids && t.text;
  fso_iter* it = ok ? fso->getTransX(fso) : nullptr;
  ok = ok && it;
  for (uint32_t s = 0; ok && s < fso->nb_states; s++)
    for (fso_iter* tr = fso->firstTransX(fso, it, s); ok && tr; tr = fso->nextTransX(fso, tr)) {
      uint32_t label = fso->labelX(fso, tr, 0);
      uint32_t to = translate(t, label);
      if (to == QB_ABSENT) {
        ok = false;
        break;
      }
      uint8_t flag = label < grammar->flags_length ? grammar->flags[label] : 1;
      ok = put_entry<uint8_t>(&flags, &flag_room, to, flag, 1);
      if ((int64_t)to > largest_label) largest_label = to;
      if (ok && s == 0) {
        bool has = label < grammar->table_entries;
        uint32_t c = translate(t, has ? grammar->first_table[label] : QB_ABSENT);
        uint32_t o = translate(t, has ? grammar->second_table[label] : QB_ABSENT);
        ok = put_entry<uint32_t>(&close, &close_room, to, c, QB_ABSENT) &&
             put_entry<uint32_t>(&open, &open_room, to, o, QB_ABSENT);
        if ((int64_t)to > largest_rule) largest_rule = to;
      }
    }
  if (ok) {
    // Every label is translated now: relabel in a second walk so that a
    // failure above leaves the automaton as it was.
    for (uint32_t s = 0; s < fso->nb_states; s++)
      for (fso_iter* tr = fso->firstTransX(fso, it, s); tr; tr = fso->nextTransX(fso, tr))
        fso->chgLabelX(fso, tr, 0, translate(t, fso->labelX(fso, tr, 0)));
    grammar->root_symbol = translate(t, grammar->root_symbol);
    grammar->any_symbol = translate(t, grammar->any_symbol);
    fso->setAlph(fso, 0, a);
    if (fso->sortTrans) fso->sortTrans(fso);
    free_arrays(grammar);
    grammar->flags = flags;
    grammar->flags_length = (uint32_t)(largest_label + 1);
    grammar->first_table = close;
    grammar->second_table = open;
    grammar->table_entries = (uint32_t)(largest_rule + 1);
  } else {
    free_mem(flags);
    free_mem(close);
    free_mem(open);
  }
  if (it) fso->freeTransX(fso, it);
  free_array(t.ids);
  free_d_string(t.text);
  return ok ? 1 : 0;
}
