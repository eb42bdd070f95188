// The tuple view: a sequence of symbol tuples as a one-path FSO (type code 99953).
// Transition handles and iterators hold the arrival state s + 1 of the
// transition leaving state s.
#include "containers/alphabet/alph_o.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fso_view/fso_view.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"

namespace {

// Most bands a stored view without tuples may claim.
constexpr uint32_t TUPLE_VIEW_MAX_EMPTY_BANDS = 65536;
// Room of a symbol text given to vlabel's alphabet lookup.
constexpr uint32_t SYMBOL_ROOM = 1000;

// props and destroy accept a null inner; the other slots that use the view need read_slot or
// fso_from_tuple_view to have set it first.
inline tuple_view_fso* view_of(fsobject* fso) { return (tuple_view_fso*)fso->inner; }
// The whole iterator is one uint32_t holding the current handle, the size that size_trans_x
// reports; 0 means exhausted.
inline uint32_t& handle_at(fso_iter* it) { return *(uint32_t*)it; }

// The id on band of the transition with handle h (arrival h), or 100000000.
uint32_t id_of(tuple_view_fso* v, uint32_t h, uint32_t band) {
  // Handles are arrival states, so they run from 1 to length and length itself is valid.
  if (h == 0 || h > v->length || band >= v->band_count) return QB_ABSENT;
  // Tuples lie one after another, and handle h reads tuple h - 1: with 3 bands, handle 2 on band 1
  // reads ids[4]. The 64-bit cast keeps the product from wrapping.
  return v->ids[(uint64_t)(h - 1) * v->band_count + band];
}

uint32_t space_dim(fsobject* fso) { return view_of(fso)->band_count; }

// The state after the last tuple is the only terminal one. In a view without tuples that is state
// 0, so just the empty sequence is accepted.
uint32_t state_type(fsobject* fso, uint32_t state) { return state == view_of(fso)->length ? 1 : 0; }

// 0 can mean no transition because no transition arrives at state 0.
uint32_t first_trans(fsobject* fso, uint32_t state) { return state < view_of(fso)->length ? state + 1 : 0; }

// A state has at most one transition, so nothing ever follows it, whatever the handle.
uint32_t no_next(fsobject*, uint32_t) { return 0; }

uint32_t no_next_let(fsobject*, uint32_t, uint32_t, uint32_t) { return 0; }

uint32_t size_trans_x(fsobject*) { return sizeof(uint32_t); }

fso_iter* get_trans_x(fsobject*) { return (fso_iter*)alloc_zeroed_mem(sizeof(uint32_t)); }

void free_trans_x(fsobject*, fso_iter* it) { free_mem(it); }

// The handle is stored even when it is 0, so an exhausted iterator ends as all zero bytes, the
// same as a fresh one from get_trans_x.
fso_iter* answer(fso_iter* it, uint32_t h) {
  handle_at(it) = h;
  return h ? it : nullptr;
}

fso_iter* first_trans_x(fsobject* fso, fso_iter* it, uint32_t state) { return answer(it, first_trans(fso, state)); }

fso_iter* next_trans_x(fsobject*, fso_iter* it) { return answer(it, 0); }

uint32_t first_trans_let(fsobject* fso, uint32_t state, uint32_t label, uint32_t) {
  uint32_t h = first_trans(fso, state);
  return h && id_of(view_of(fso), h, 0) == label ? h : 0;
}

fso_iter* first_trans_let_x(fsobject* fso, fso_iter* it, uint32_t state, uint32_t label, uint32_t band) {
  return answer(it, first_trans_let(fso, state, label, band));
}

fso_iter* next_trans_let_x(fsobject*, fso_iter* it, uint32_t, uint32_t) { return answer(it, 0); }

uint32_t label_h(fsobject* fso, uint32_t h, uint32_t band) { return id_of(view_of(fso), h, band); }

// out needs room for band_count ids. A handle out of range fills it with QB_ABSENT instead of
// leaving old values; the result is the id on band 0.
uint32_t labels_h(fsobject* fso, uint32_t* out, uint32_t h) {
  tuple_view_fso* v = view_of(fso);
  for (uint32_t b = 0; b < v->band_count; b++) out[b] = id_of(v, h, b);
  return v->band_count ? out[0] : QB_ABSENT;
}

uint32_t label_x(fsobject* fso, fso_iter* it, uint32_t band) { return label_h(fso, handle_at(it), band); }

uint32_t labels_x(fsobject* fso, uint32_t* out, fso_iter* it) { return labels_h(fso, out, handle_at(it)); }

uint32_t arr_state_h(fsobject*, uint32_t h) { return h; }

uint32_t arr_state_x(fsobject*, fso_iter* it) { return handle_at(it); }

// The symbol text goes through a temporary string because its length is unknown until the alphabet
// has written it; it is then cut to fit the buffer.
void vlabel(char* buffer, fsobject* fso, uint32_t h, uint32_t band) {
  tuple_view_fso* v = view_of(fso);
  // Terminated first, so each early return below leaves an empty string.
  buffer[0] = 0;
  uint32_t id = id_of(v, h, band);
  alph_o* a = band < v->band_count ? v->alphs[band] : nullptr;
  if (id == QB_ABSENT || !a || !a->str) return;
  d_string* text = new_d_string(SYMBOL_ROOM);
  if (!text) return;
  if (a->str(a, text, id) != QB_ABSENT) {
    // The caller's buffer holds 100 bytes.
    uint64_t n = text->len < 99 ? text->len : 99;
    for (uint64_t i = 0; i < n; i++) buffer[i] = text->buf[i];
    buffer[n] = 0;
  }
  free_d_string(text);
}

// Null for a band out of range, and also after read_slot until set_alph is called, since the
// stored form carries no alphabets.
alph_o* get_alph(fsobject* fso, uint32_t band) {
  tuple_view_fso* v = view_of(fso);
  return band < v->band_count ? v->alphs[band] : nullptr;
}

// The view owns none of its alphabets: setting one neither releases nor references.
void set_alph(fsobject* fso, uint32_t band, alph_o* a) {
  tuple_view_fso* v = view_of(fso);
  if (band < v->band_count) v->alphs[band] = a;
}

// The type code goes ahead of the view. read_slot starts at the view's length, so its caller must
// have consumed the code already.
int32_t write_slot(fsobject* fso, FILE* f) {
  write_uint32_stream(f, FSO_TUPLE_VIEW);
  write_tuple_view(f, view_of(fso));
  return 1;
}

// Needs inner to be set. Three tuples make 4 states and 3 transitions.
void sync_counts(fsobject* fso) {
  fso->nb_states = view_of(fso)->length + 1;
  fso->nb_transitions = view_of(fso)->length;
}

// A failed read returns 0 before any field of fso is touched.
int32_t read_slot(fsobject* fso, FILE* f) {
  tuple_view_fso* v = read_tuple_view(f);
  if (!v) return 0;
  fso->inner = v;
  fso->fso_type_code = FSO_TUPLE_VIEW;
  sync_counts(fso);
  return 1;
}

void destroy(fsobject* fso) {
  free_tuple_view(view_of(fso));
  free_mem(fso);
}

fso_props* props(fsobject* fso) { return view_of(fso) ? view_of(fso)->props : nullptr; }

uint32_t answer_0(fsobject*, uint32_t) { return 0; }

uint32_t answer_1(fsobject*) { return 1; }

tuple_view_fso* new_view(uint32_t band_count, uint32_t length, uint32_t* ids, uint32_t owns_ids) {
  tuple_view_fso* v = (tuple_view_fso*)alloc_zeroed_mem(sizeof(tuple_view_fso));
  if (!v) return nullptr;
  v->band_count = band_count;
  v->length = length;
  v->ids = ids;
  v->owns_ids = owns_ids;
  // At least one slot is requested, so a null result means a failed allocation and not an empty
  // table.
  v->alphs = (alph_o**)alloc_zeroed_mem((uint64_t)(band_count ? band_count : 1) * sizeof(alph_o*));
  v->props = new_props_fso(band_count);
  if (!v->alphs || !v->props) {
    // On failure ids stays with the caller, and both callers free it themselves. Without this
    // reset free_tuple_view would release it too, and it would be freed twice.
    v->owns_ids = 0;
    free_tuple_view(v);
    return nullptr;
  }
  return v;
}

}  // namespace

// Slots filled: 28.
fsobject* blank_fso_tuple_view(void) {
  // Gives the slots but no view: inner and the counts are filled in later by read_slot or
  // fso_from_tuple_view.
  fsobject* fso = alloc_fso();
  if (!fso) return nullptr;
  fso->spaceDim = space_dim;
  fso->stateType = state_type;
  fso->firstTrans = first_trans;
  fso->nextTrans = no_next;
  fso->nextTransX = next_trans_x;
  fso->nextTransLetX = next_trans_let_x;
  fso->nextTransLet = no_next_let;
  fso->sizeTransX = size_trans_x;
  fso->getTransX = get_trans_x;
  fso->freeTransX = free_trans_x;
  fso->firstTransX = first_trans_x;
  fso->firstTransLetX = first_trans_let_x;
  fso->firstTransLet = first_trans_let;
  fso->labelX = label_x;
  fso->label = label_h;
  fso->labelsX = labels_x;
  fso->labels = labels_h;
  fso->arrStateX = arr_state_x;
  fso->arrState = arr_state_h;
  fso->vlabel = vlabel;
  fso->getAlph = get_alph;
  fso->setAlph = set_alph;
  fso->write = write_slot;
  fso->read = read_slot;
  fso->destroy = destroy;
  fso->props = props;
  fso->isDirectBand = answer_0;
  fso->statesContiguous = answer_1;
  fso->fso_type_code = FSO_TUPLE_VIEW;
  return fso;
}

// On success the object takes v over and destroy frees it; on failure v still belongs to the
// caller.
fsobject* fso_from_tuple_view(tuple_view_fso* v) {
  fsobject* fso = blank_fso_tuple_view();
  if (!fso) return nullptr;
  fso->inner = v;
  sync_counts(fso);
  return fso;
}

// Splits text into fields that go to the bands in turn: with two bands, "a 1 b 2" gives the tuples
// (a, 1) and (b, 2). Either separator ends a field on any band. An unknown symbol makes the whole
// call fail.
fsobject* new_tuple_view_fso(uint32_t* ids, const char* text, char separator1, char separator2,
                             uint32_t band_count, alph_o** alphs) {
  if (band_count == 0) return nullptr;
  uint64_t text_length = 0;
  while (text[text_length]) text_length++;
  uint32_t owns = ids ? 0 : 1;
  // Each field uses up at least one byte, its own or its separator, so there are at most
  // text_length ids plus the end mark. An array passed in by the caller needs the same room in the
  // worst case.
  if (!ids) ids = (uint32_t*)alloc_mem((text_length + 1) * 4);
  if (!ids) return nullptr;
  uint32_t n = 0, band = 0;
  d_string* field = new_d_string(text_length);
  bool found = field != nullptr;
  for (uint64_t i = 0; found && i < text_length;) {
    uint64_t start = i;
    while (i < text_length && text[i] != separator1 && text[i] != separator2) i++;
    set_bytes_d_string(field, text + start, i - start);
    // A separator at the very end therefore adds no field, while two in a row produce an empty
    // one.
    if (i < text_length) i++;  // the separator goes with its field
    uint32_t id = find_alph_o(alphs[band], field->buf);
    if (id == QB_ABSENT) found = false;
    else ids[n++] = id;
    band = band + 1 == band_count ? 0 : band + 1;
  }
  free_d_string(field);
  if (!found) {
    // An array passed in by the caller is left for the caller to free.
    if (owns) free_mem(ids);
    return nullptr;
  }
  ids[n] = QB_LIST_END;
  // The division rounds down: 5 ids on 2 bands make 2 tuples, and the fifth id lies outside the
  // view.
  tuple_view_fso* v = new_view(band_count, n / band_count, ids, owns);
  if (!v) {
    if (owns) free_mem(ids);
    return nullptr;
  }
  // The pointers are copied, so the caller's table may go away, but the alphabets themselves must
  // outlive the view.
  for (uint32_t b = 0; b < band_count; b++) v->alphs[b] = alphs[b];
  fsobject* fso = fso_from_tuple_view(v);
  if (!fso) free_tuple_view(v);
  return fso;
}

// The end mark and the alphabets are not stored; read_tuple_view puts the mark back.
void write_tuple_view(FILE* f, tuple_view_fso* v) {
  write_uint32_stream(f, v->length);
  write_uint32_stream(f, v->band_count);
  uint64_t n = (uint64_t)v->length * v->band_count;
  if (n) write_uint32_block_stream(f, v->ids, n);
}

tuple_view_fso* read_tuple_view(FILE* f) {
  uint32_t length, band_count;
  if (!read_uint32_checked_stream(f, &length) || !read_uint32_checked_stream(f, &band_count)) return nullptr;
  uint64_t n = (uint64_t)length * band_count;
  // The product is taken in 64 bits: 65536 tuples of 65536 bands give 4294967296 and are refused,
  // not wrapped to 0. Asking the stream before allocating keeps a short file from claiming a huge
  // array.
  if (band_count == 0 || n >= UINT32_MAX || !stream_may_hold(f, n * 4)) return nullptr;
  // Without tuples no stored id backs the band count: it is bounded instead.
  if (length == 0 && band_count > TUPLE_VIEW_MAX_EMPTY_BANDS) return nullptr;
  // Reads n ids into room for n + 1, the last place being for the end mark.
  uint32_t* ids = (uint32_t*)read_alloc_stream(f, n * 4, (n + 1) * 4);
  if (!ids) return nullptr;
  ids[n] = QB_LIST_END;
  tuple_view_fso* v = new_view(band_count, length, ids, 1);
  if (!v) free_mem(ids);
  return v;
}

// Frees the table of alphabet pointers but not the alphabets, and the ids only when the view owns
// them.
void free_tuple_view(tuple_view_fso* v) {
  if (!v) return;
  free_mem(v->alphs);
  if (v->owns_ids) free_mem(v->ids);
  free_props_fso(v->props);
  free_mem(v);
}

extern const fso_format tuple_view_fso_format = {FSO_TUPLE_VIEW, blank_fso_tuple_view, nullptr, nullptr, nullptr,
                                                 nullptr,        nullptr,              nullptr, nullptr, nullptr};
