// fpat: matching over bytes, token strings, single words and lattices.
//
// The forward and reverse automata are walked through small walker types: the
// direct-index formats (at_dir_13, tr_d143) are read in place through their own
// records, every other format through the FSO slots with one iterator per call.
#include <string.h>

#include "automata/at_dir_13/at_dir_13.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fsobject.h"
#include "automata/tr_d143/tr_d143.h"
#include "patterns/fpat/fpat.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "tokenizers/charset/charset_tkize.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr uint32_t NONE = QB_ABSENT;
constexpr uint8_t BEGIN_MARK = 2;
constexpr uint8_t END_MARK = 3;

uint32_t default_label_of(fsobject* fso) {
  fso_props* p = fso && fso->props ? fso->props(fso) : nullptr;
  if (!p || p->dimension == 0 || !p->defaults) return NONE;
  return p->defaults[0];
}

// ---- walkers: step(state, label) -> state or NONE; value(state) -> nonzero at final states

// One transition of an at_dir_13 automaton whose arrays are held in locals
// rather than read through the record at every step. A label above 255 (a
// stored default label) has no cell: no transition. Clean walkers serve texts
// known to hold neither marker byte, whose cells need no marker test.
template <class V, bool Clean>
inline uint32_t dir13_step(const uint8_t* check, const V* values, uint8_t empty, uint8_t terminal, uint32_t s,
                           uint32_t c) {
  if (c > 255 || check[s + c] != c) return NONE;
  if (!Clean && (c == empty || c == terminal)) return NONE;
  return values[s + c];
}

// The forward walk's hot path, values of one width.
template <class V, bool Clean>
struct dir13_fast_walker {
  const uint8_t* check;
  const V* values;
  uint8_t empty, terminal;
  uint32_t step(uint32_t s, uint32_t c) const { return dir13_step<V, Clean>(check, values, empty, terminal, s, c); }
  bool final(uint32_t s) const { return check[s + terminal] == terminal; }
};

// The backward walk's hot path, the same way. A terminal cell holding
// 100000000 is no final state, as the record's own lookup has it.
template <class V, bool Clean>
struct dir13_walker {
  const uint8_t* check;
  const V* values;
  uint8_t empty, terminal;
  uint32_t step(uint32_t s, uint32_t c) const { return dir13_step<V, Clean>(check, values, empty, terminal, s, c); }
  bool final(uint32_t s) const { return check[s + terminal] == terminal && values[s + terminal] != NONE; }
  uint32_t value(uint32_t s) const { return final(s) ? values[s + terminal] : 0; }
  uint32_t weight(uint32_t, uint32_t) const { return 0; }
  static constexpr bool weighted = false;
};

struct trd143_walker {
  const tr_d143* t;
  uint32_t step(uint32_t s, uint32_t c) const {
    if (c >= 256 || c == t->filler || c == t->final_marker || t->check[s + c] != c) return NONE;
    return next_tr_d143(t, s + c);
  }
  uint32_t weight(uint32_t s, uint32_t c) const { return (uint32_t)t->outputs[s + c]; }
  bool final(uint32_t s) const { return t->check[s + t->final_marker] == t->final_marker; }
  uint32_t value(uint32_t s) const { return final(s) ? next_tr_d143(t, s + t->final_marker) : 0; }
  static constexpr bool weighted = true;
};

struct fso_walker {
  fsobject* fso;
  fso_iter* it;
  uint32_t step(uint32_t s, uint32_t c) const {
    fso_iter* x = fso->firstTransLetX(fso, it, s, c, 0);
    return x ? fso->arrStateX(fso, x) : NONE;
  }
  bool final(uint32_t s) const { return fso->stateType && fso->stateType(fso, s) != 0; }
  uint32_t value(uint32_t s) const { return fso->stateType ? fso->stateType(fso, s) : 0; }
  uint32_t weight(uint32_t, uint32_t) const { return 0; }
  static constexpr bool weighted = false;
};

const at_dir_13* as_dir13(fsobject* fso) {
  return fso && fso->fso_type_code == FSO_AT_DIR_13 && fso->inner ? (const at_dir_13*)fso->inner : nullptr;
}
const tr_d143* as_trd143(fsobject* fso) {
  return fso && fso->fso_type_code == FSO_TR_D143 && fso->inner ? (const tr_d143*)fso->inner : nullptr;
}
bool walkable(fsobject* fso) { return fso && fso->firstTransLetX && fso->arrStateX && fso->getTransX; }

// ---- match arrays

struct sink {
  int_array* positions;
  int_array* values;
  uint32_t first;  // matches of this call start here
  uint32_t count;
  int64_t start_at(uint32_t k) const { return get_int_array(positions, 2 * k); }
  int64_t end_at(uint32_t k) const { return get_int_array(positions, 2 * k + 1); }
  void put(uint32_t k, int64_t start, int64_t end, uint32_t value) {
    // Arrays reused from text to text mostly hold the entries already.
    if (2 * (uint64_t)k + 1 < positions->size) {
      positions->items[2 * k] = (int32_t)start;
      positions->items[2 * k + 1] = (int32_t)end;
    } else {
      set_int_array(positions, 2 * k, (int32_t)start);
      set_int_array(positions, 2 * k + 1, (int32_t)end);
    }
    if (!values) return;
    if (k < values->size)
      values->items[k] = (int32_t)value;
    else
      set_int_array(values, k, (int32_t)value);
  }
  void append(int64_t start, int64_t end, uint32_t value) { put(count++, start, end, value); }
};

// ---- byte matching

struct scan_input {
  const uint8_t* str;  // marked string (or the text)
  uint32_t f;          // 1 when a begin marker was put in front
  uint32_t limit;      // bytes of str to scan: up to its NUL or the caller's limit
  uint32_t type;
};

// The forward walk from position i until it enters a final state: returns
// that position, or limit when the text ends first; s carries the state. Kept
// apart from the backward walk so that its few values stay in registers.
template <class F>
inline uint32_t forward_to_final(const F& fw, const int32_t* fail, uint32_t nb_fail, uint32_t f_default,
                                 const uint8_t* str, uint32_t i, uint32_t limit, uint32_t& state) {
  uint32_t s = state;
  for (; i < limit; i++) {
    uint32_t c = str[i];
    uint32_t t = fw.step(s, c);
    if (t == NONE && f_default != NONE) t = fw.step(s, f_default);
    if (t == NONE) {
      // Failure links strictly shorten a genuine state's depth; a bound keeps a
      // hand-made cycle from looping.
      uint32_t guard = nb_fail + 1;
      while (s != 0 && guard--) {
        s = s < nb_fail ? (uint32_t)fail[s] : 0;
        t = fw.step(s, c);
        if (t != NONE) break;
      }
      if (t == NONE) t = 0;
    }
    s = t;
    if (s != 0 && fw.final(s)) break;
  }
  state = s;
  return i;
}

// The backward walk from position j down until it enters a final state:
// returns that position, or -1 when no transition goes on; r and sum carry
// the state and the summed weights.
template <class R>
inline int64_t backward_to_final(const R& rv, uint32_t r_default, const uint8_t* str, int64_t j, uint32_t& state,
                                 uint32_t& weights) {
  uint32_t r = state, sum = weights;
  for (; j >= 0; j--) {
    uint32_t b = str[j];
    uint32_t label = b;
    uint32_t u = rv.step(r, b);
    if (u == NONE && r_default != NONE) u = rv.step(r, label = r_default);
    if (u == NONE) {
      j = -1;
      break;
    }
    if (R::weighted) sum += rv.weight(r, label);
    r = u;
    if (rv.final(r)) break;
  }
  state = r;
  weights = sum;
  return j;
}

template <class F, class R>
void scan(const F& forward, const R& reverse, const int_array* fail_array, uint32_t nb_fail, uint32_t f_default,
          uint32_t r_default, const scan_input& in, sink& out) {
  // Walkers and input in locals: the stores into the match arrays could
  // otherwise alias them and force a reload at every byte.
  const F fw = forward;
  const R rv = reverse;
  const uint8_t* const str = in.str;
  const uint32_t limit = in.limit, type = in.type;
  // Failure targets beyond the stored entries read as 0.
  const int32_t* fail = fail_array->items;
  if (nb_fail > fail_array->size) nb_fail = fail_array->size;
  uint32_t s = 0;
  for (uint32_t i = 0; (i = forward_to_final(fw, fail, nb_fail, f_default, str, i, limit, s)) < limit; i++) {
    // Backward walk over the reverse automaton from position i.
    uint32_t r = 0, sum = 0;
    int64_t best = -2;
    uint32_t best_value = 0;
    const int64_t f = in.f;
    for (int64_t j = i; (j = backward_to_final(rv, r_default, str, j, r, sum)) >= 0; j--) {
      uint32_t v = R::weighted ? sum : rv.value(r);
      if (type == FPAT_MATCH_ALL) {
        out.append(j - f, (int64_t)i - f, v);
      } else if (type == FPAT_MATCH_END_RULE) {
        out.append(j - f, 1 - f, v);
      } else {
        if (type == FPAT_MATCH_LONGEST_NO_OVERLAP) {
          bool inside = false;
          for (uint32_t k = out.count; k > out.first; k--) {
            if (out.end_at(k - 1) < j - f) break;
            if (out.start_at(k - 1) < j - f) {
              inside = true;
              break;
            }
          }
          if (inside) continue;
        }
        best = j;
        best_value = v;
      }
    }
    if (best >= 0) {
      while (out.count > out.first && out.start_at(out.count - 1) >= best - f) out.count--;
      out.append(best - f, (int64_t)i - f, best_value);
    }
  }
}

template <bool Clean, class F>
void scan_reverse(const F& fw, fpat* d, uint32_t f_default, uint32_t r_default, const scan_input& in, sink& out) {
  if (const at_dir_13* rd = as_dir13(d->rev_fso)) {
    if (rd->wide)
      scan(fw, dir13_walker<uint32_t, Clean>{rd->check, rd->wide, rd->empty_marker, rd->terminal_label}, d->fail,
           d->nb_fail, f_default, r_default, in, out);
    else if (rd->narrow)
      scan(fw, dir13_walker<uint16_t, Clean>{rd->check, rd->narrow, rd->empty_marker, rd->terminal_label}, d->fail,
           d->nb_fail, f_default, r_default, in, out);
  } else if (const tr_d143* rt = as_trd143(d->rev_fso)) {
    scan(fw, trd143_walker{rt}, d->fail, d->nb_fail, f_default, r_default, in, out);
  } else if (walkable(d->rev_fso)) {
    fso_iter* it = d->rev_fso->getTransX(d->rev_fso);
    if (!it) return;
    scan(fw, fso_walker{d->rev_fso, it}, d->fail, d->nb_fail, f_default, r_default, in, out);
    d->rev_fso->freeTransX(d->rev_fso, it);
  }
}

// The string a dictionary's markers ask for: text itself, or a heap copy with
// byte 2 in front and/or byte 3 appended (*copy set). f is 1 with the begin mark.
const uint8_t* marked_text(fsobject* forward, const char* text, uint32_t* f, uint8_t** copy) {
  fso_props* p = forward && forward->props ? forward->props(forward) : nullptr;
  bool begin = p && p->start_anchor, end = p && p->end_anchor;
  *f = begin ? 1 : 0;
  *copy = nullptr;
  if (!begin && !end) return (const uint8_t*)text;
  size_t n = strlen(text);
  uint8_t* m = (uint8_t*)alloc_mem(n + 3);
  if (!m) return nullptr;
  size_t k = 0;
  if (begin) m[k++] = BEGIN_MARK;
  memcpy(m + k, text, n);
  k += n;
  if (end) m[k++] = END_MARK;
  m[k] = 0;
  *copy = m;
  return m;
}

// True when none of str's n bytes is a marker byte of the direct-index
// automata that walk it (and no default label takes a step): their steps may
// then skip the marker tests. NUL ends str, so it never occurs.
bool clean_for(const uint8_t* str, uint32_t n, const at_dir_13* fd, const at_dir_13* rd, uint32_t f_default,
               uint32_t r_default) {
  if (f_default != NONE || r_default != NONE) return false;
  uint8_t marks[4] = {fd->empty_marker, fd->terminal_label, rd ? rd->empty_marker : (uint8_t)0,
                      rd ? rd->terminal_label : (uint8_t)0};
  for (int k = 0; k < 4; k++) {
    bool seen = false;
    for (int j = 0; j < k; j++) seen = seen || marks[j] == marks[k];
    if (!seen && marks[k] && memchr(str, marks[k], n)) return false;
  }
  return true;
}

char* lowered_copy(const char* text) {
  size_t n = strlen(text);
  char* c = (char*)alloc_mem(n + 1);
  if (!c) return nullptr;
  for (size_t i = 0; i <= n; i++) c[i] = (text[i] >= 'A' && text[i] <= 'Z') ? (char)(text[i] + 32) : text[i];
  return c;
}

}  // namespace

uint32_t match_by_type_fpat(int_array* positions, void*, int_array* values, const char* text, uint32_t byte_limit,
                            fpat* d, uint32_t match_type, uint32_t start_count) {
  if (match_type > FPAT_MATCH_LONGEST_NO_OVERLAP) {
    REPORT_ERROR(ERR_ERROR, "Unknown match_type");
    match_type = FPAT_MATCH_ALL;
  }
  if (!d || !d->fso || !d->rev_fso || !d->fail || !positions || !text) return start_count;
  scan_input in{};
  uint8_t* copy = nullptr;
  if (!(in.str = marked_text(d->fso, text, &in.f, &copy))) return start_count;
  // byte_limit 100000000 is beyond any text.
  in.limit = (uint32_t)strnlen((const char*)in.str, byte_limit);
  in.type = match_type;
  sink out{positions, values, start_count, start_count};
  uint32_t f_default = default_label_of(d->fso);
  uint32_t r_default = default_label_of(d->rev_fso);
  if (const at_dir_13* fd = as_dir13(d->fso)) {
    if (clean_for(in.str, in.limit, fd, as_dir13(d->rev_fso), f_default, r_default)) {
      if (fd->wide)
        scan_reverse<true>(dir13_fast_walker<uint32_t, true>{fd->check, fd->wide, fd->empty_marker, fd->terminal_label},
                           d, f_default, r_default, in, out);
      else if (fd->narrow)
        scan_reverse<true>(
            dir13_fast_walker<uint16_t, true>{fd->check, fd->narrow, fd->empty_marker, fd->terminal_label}, d,
            f_default, r_default, in, out);
    } else if (fd->wide) {
      scan_reverse<false>(dir13_fast_walker<uint32_t, false>{fd->check, fd->wide, fd->empty_marker, fd->terminal_label},
                          d, f_default, r_default, in, out);
    } else if (fd->narrow) {
      scan_reverse<false>(
          dir13_fast_walker<uint16_t, false>{fd->check, fd->narrow, fd->empty_marker, fd->terminal_label}, d,
          f_default, r_default, in, out);
    }
  } else if (walkable(d->fso)) {
    fso_iter* it = d->fso->getTransX(d->fso);
    if (it) {
      scan_reverse<false>(fso_walker{d->fso, it}, d, f_default, r_default, in, out);
      d->fso->freeTransX(d->fso, it);
    }
  }
  free_mem(copy);
  return out.count;
}

uint32_t match_fpat(int_array* positions, void* ignored, int_array* values, const char* text, fpat* d,
                    uint32_t match_type) {
  if (!d) return 0;
  if (d->nb_subdics == 0 || !d->subdics)
    return match_by_type_fpat(positions, ignored, values, text, QB_ABSENT, d, match_type, 0);
  uint32_t n = 0;
  for (uint32_t i = 0; i < d->nb_subdics; i++)
    if (d->subdics[i]) n = match_by_type_fpat(positions, ignored, values, text, QB_ABSENT, d->subdics[i], match_type, n);
  return n;
}

uint32_t match_lower_fpat(int_array* positions, void* ignored, int_array* values, const char* text, fpat* d,
                          uint32_t match_type) {
  if (!text) return 0;
  char* low = lowered_copy(text);
  if (!low) return 0;
  uint32_t n = match_fpat(positions, ignored, values, low, d, match_type);
  free_mem(low);
  return n;
}

// ---- token strings

namespace {

struct token_writer {
  fpat_match_buffers* b;
  uint32_t n;          // tokens so far
  bool plain = true;   // no NUL written yet: the string's end is its length
  void byte(uint8_t c) {
    d_string* s = b->token_text;
    uint64_t at = s->len;
    // The common byte goes straight in; appending finds the end by scanning,
    // which byte by byte made each document's token string quadratic.
    if (plain && c && s->capacity >= at + 3) {
      s->buf[at] = (char)c;
      s->buf[at + 1] = 0;
      s->len = at + 1;
    } else {
      char ch = (char)c;
      plain = plain && c;
      append_n_d_string(s, &ch, 1);
    }
    int_array* t = b->token_of_byte;
    if (at < t->size)
      t->items[at] = (int32_t)n;
    else
      set_int_array(t, (uint32_t)at, (int32_t)n);
  }
  // One token: the delimiter, then its bytes ("/" written " s" when the delimiter is "/").
  void token(uint8_t delim, const char* s, uint64_t len, uint32_t start, uint32_t end) {
    if (!whole(delim, s, len)) written(delim, s, len);
    int_array* o = b->token_offsets;
    if (2 * (uint64_t)n + 1 < o->size) {
      o->items[2 * n] = (int32_t)start;
      o->items[2 * n + 1] = (int32_t)end;
    } else {
      set_int_array(o, 2 * n, (int32_t)start);
      set_int_array(o, 2 * n + 1, (int32_t)end);
    }
    n++;
  }
  // The common token in one go: no byte to escape, no NUL, room in both
  // buffers. False, with nothing written, for any other.
  bool whole(uint8_t delim, const char* s, uint64_t len) {
    d_string* t = b->token_text;
    int_array* of = b->token_of_byte;
    uint64_t at = t->len;
    if (!plain || !delim || t->capacity < at + len + 3 || at + len + 1 > of->size) return false;
    char* o = t->buf + at;
    int32_t* ob = of->items + at;
    const int32_t token = (int32_t)n;
    o[0] = (char)delim;
    ob[0] = token;
    for (uint64_t k = 0; k < len; k++) {
      uint8_t c = (uint8_t)s[k];
      if (!c || (delim == '/' && c == '/')) {
        o[0] = 0;  // the string ends where it ended
        return false;
      }
      o[k + 1] = (char)c;
      ob[k + 1] = token;
    }
    o[len + 1] = 0;
    t->len = at + len + 1;
    return true;
  }
  void written(uint8_t delim, const char* s, uint64_t len) {
    byte(delim);
    for (uint64_t k = 0; k < len; k++) {
      if (delim == '/' && s[k] == '/') {
        byte(' ');
        byte('s');
      } else {
        byte((uint8_t)s[k]);
      }
    }
  }
};

// Tokens of text (offsets moved by shift) written with delim.
void write_tokens(token_writer& w, tokenizer_o* t, tkzo_state* st, const char* text, uint32_t shift, uint8_t delim) {
  for (tkzo_state* s = first_token_tokenizer_o(t, st, text); s; s = next_token_tokenizer_o(t, st, text)) {
    const char* bytes = s->text && s->text->len ? s->text->buf : text + s->start;
    uint64_t len = s->text && s->text->len ? s->text->len : (uint64_t)s->end - s->start + 1;
    w.token(delim, bytes, len, s->start + shift, s->end + shift);
  }
}

// The same tokens for a table-mode character-set tokenizer, read as spans of
// its byte classes: no tokenizer state, no copy of each token.
void write_spans(token_writer& w, const charset_classes* classes, const char* text, uint32_t shift, uint8_t delim) {
  uint32_t start = 0;
  for (uint32_t stop = next_span_charset_tkize(classes, text, 0, CHARSET_SCAN_LIMIT, &start); stop;
       stop = next_span_charset_tkize(classes, text, stop, CHARSET_SCAN_LIMIT, &start))
    w.token(delim, text + start, stop - start, start + shift, stop - 1 + shift);
}

}  // namespace

uint32_t token_string_fpat(fpat_match_buffers* b, const char* text, fpat* d) {
  if (!b || !d || !d->tokenizer || !text) return QB_ABSENT;
  tokenizer_o* t = d->tokenizer;
  uint8_t delim = d->token_delimiter ? d->token_delimiter : (uint8_t)'/';
  // The index arrays keep their entries: each call writes the ones it reads,
  // and reusing them spares a reallocation per doubling per text.
  set_d_string(b->token_text, "");
  token_writer w{b, 0};
  if (const charset_tkize* c = table_record_charset_tokenizer_o(t); c && (!d->has_separators || !d->separators)) {
    charset_classes classes;
    classes_charset_tkize(c, &classes);
    write_spans(w, &classes, text, 0, delim);
    w.byte(delim);
    return (uint32_t)b->token_text->len;
  }
  tkzo_state* st = new_state_tokenizer_o(t);
  if (!st) return QB_ABSENT;
  if (!d->has_separators || !d->separators) {
    write_tokens(w, t, st, text, 0, delim);
  } else {
    d_string* run = new_d_string(64);
    size_t n = strlen(text);
    size_t from = 0;
    for (size_t i = 0; run && i <= n; i++) {
      bool sep = i < n && d->separators[(uint8_t)text[i]];
      if (i < n && !sep) continue;
      if (i > from) {
        set_n_d_string(run, text + from, i - from);
        write_tokens(w, t, st, run->buf, (uint32_t)from, '/');
      }
      if (sep) {
        char c = text[i];
        w.token('/', &c, 1, (uint32_t)i, (uint32_t)i);
      }
      from = i + 1;
    }
    free_d_string(run);
  }
  if (t->free_state)
    t->free_state(t, st, st->owner);
  w.byte(delim);
  return (uint32_t)b->token_text->len;
}

namespace {

// Entries 2k and 2k + 1 of a set to x and y; arrays reused from text to text
// mostly hold them already, and are grown only when they do not.
inline void put_pair(int_array* a, uint32_t k, int32_t x, int32_t y) {
  if (2 * (uint64_t)k + 1 < a->size) {
    a->items[2 * k] = x;
    a->items[2 * k + 1] = y;
  } else {
    set_int_array(a, 2 * k, x);
    set_int_array(a, 2 * k + 1, y);
  }
}

// Converts matches [from, to) of byte positions found in a token string.
void convert_matches(int_array* spans, int_array* offsets, uint32_t from, uint32_t to, const char* token_text,
                     uint8_t delim, const int_array* bytes, const int_array* token_of_byte,
                     const int_array* token_offsets) {
  int64_t len = token_text ? (int64_t)strlen(token_text) : 0;
  for (uint32_t k = from; k < to; k++) {
    int64_t sb = get_int_array(bytes, 2 * k), eb = get_int_array(bytes, 2 * k + 1);
    // An occurrence holding the begin marker starts at -1, one holding the end
    // marker ends at the text's length: both are clamped to the string.
    if (sb < 0) sb = 0;
    if (eb >= len) eb = len - 1;
    if (eb < 0) eb = 0;
    uint32_t st = (uint32_t)get_int_array(token_of_byte, (uint32_t)sb);
    uint32_t et = (uint32_t)get_int_array(token_of_byte, (uint32_t)eb);
    if (eb > 0 && eb < len && (uint8_t)token_text[eb] == delim)
      et = (uint32_t)get_int_array(token_of_byte, (uint32_t)eb - 1);
    put_pair(spans, k, (int32_t)st, (int32_t)et);
    put_pair(offsets, k, get_int_array(token_offsets, 2 * st), get_int_array(token_offsets, 2 * et + 1));
  }
}

const uint8_t* charset_table(tokenizer_o* t) {
  if (!t || t->kind != CHARSET_TKIZE_KIND || !t->data) return nullptr;
  const charset_tkize* c = (const charset_tkize*)t->data;
  return c->has_table ? c->table : nullptr;
}

// Leftmost-longest whole-word matches of a tr_d143 pattern transducer.
uint32_t transducer_words(int_array* spans, int_array* offsets, int_array* values, const char* text, fpat* d,
                          const uint8_t* table, const tr_d143* tr, uint32_t count, bool single) {
  uint32_t f = 0;
  uint8_t* copy = nullptr;
  const uint8_t* s = marked_text(d->fso, text, &f, &copy);
  if (!s) return count;
  trd143_walker w{tr};
  auto word = [&](uint32_t p) { return s[p] && table[s[p]]; };
  // A word holding the begin marker would start at -1: it starts at 0 instead.
  auto at = [&](uint32_t p) { return (int32_t)(p >= f ? p - f : 0); };
  uint32_t p = 0, i = 0;
  while (true) {
    while (s[p] && !word(p)) p++;
    if (!s[p]) break;
    uint32_t ws = p, st = 0, sum = 0;
    if (single) {
      bool ok = true;
      for (; word(p); p++) {
        uint32_t u = w.step(st, s[p]);
        if (u == NONE) {
          ok = false;
          break;
        }
        sum += w.weight(st, s[p]);
        st = u;
      }
      if (ok && w.final(st)) {
        set_int_array(spans, 2 * count, (int32_t)i);
        set_int_array(spans, 2 * count + 1, (int32_t)i);
        set_int_array(offsets, 2 * count, at(ws));
        set_int_array(offsets, 2 * count + 1, at(p));
        if (values) set_int_array(values, count, (int32_t)sum);
        count++;
      }
      while (word(p)) p++;
      i++;
      continue;
    }
    bool found = false;
    uint32_t last = 0, last_end = 0, value = 0, cur = i;
    uint32_t q = p;
    while (true) {
      bool whole = true;
      for (; word(q); q++) {
        uint32_t u = w.step(st, s[q]);
        if (u == NONE) {
          whole = false;
          break;
        }
        sum += w.weight(st, s[q]);
        st = u;
      }
      if (!whole) break;
      if (w.final(st)) {
        found = true;
        last = cur;
        last_end = q;
        value = sum;
      }
      uint32_t u = w.step(st, '/');
      if (u == NONE) break;
      sum += w.weight(st, '/');
      st = u;
      while (s[q] && !word(q)) q++;
      if (!s[q]) break;
      cur++;
    }
    if (found) {
      set_int_array(spans, 2 * count, (int32_t)i);
      set_int_array(spans, 2 * count + 1, (int32_t)(last + 1));
      set_int_array(offsets, 2 * count, at(ws));
      set_int_array(offsets, 2 * count + 1, at(last_end));
      if (values) set_int_array(values, count, (int32_t)value);
      count++;
      p = last_end;
      i = last + 1;
    } else {
      while (word(p)) p++;
      i++;
    }
  }
  free_mem(copy);
  return count;
}

uint32_t tokens_one(int_array* spans, int_array* offsets, int_array* values, const char* text, uint32_t match_type,
                    fpat* d, fpat_match_buffers* b, uint32_t count) {
  if (!d || !d->tokenizer) return count;
  const tr_d143* tr = as_trd143(d->fso);
  const uint8_t* table = charset_table(d->tokenizer);
  if (d->transducer_mode && tr && table) return transducer_words(spans, offsets, values, text, d, table, tr, count, false);
  if (token_string_fpat(b, text, d) == QB_ABSENT) return count;
  uint8_t delim = d->token_delimiter ? d->token_delimiter : (uint8_t)'/';
  uint32_t total = match_by_type_fpat(b->byte_matches, nullptr, values, b->token_text->buf, QB_ABSENT, d, match_type, count);
  convert_matches(spans, offsets, count, total, b->token_text->buf, delim, b->byte_matches, b->token_of_byte,
                  b->token_offsets);
  return total;
}

uint32_t words_one(int_array* spans, int_array* offsets, int_array* values, const char* text, fpat* d, uint32_t count) {
  if (!d || !d->transducer_mode) return count;
  const tr_d143* tr = as_trd143(d->fso);
  const uint8_t* table = charset_table(d->tokenizer);
  if (!tr || !table) return count;
  return transducer_words(spans, offsets, values, text, d, table, tr, count, true);
}

}  // namespace

uint32_t matches_to_positions_fpat(int_array* spans, int_array* offsets, uint32_t count, const char* token_text,
                                   uint8_t delimiter, const int_array* byte_positions, const int_array* token_of_byte,
                                   const int_array* token_offsets) {
  if (!spans || !offsets || !byte_positions || !token_of_byte || !token_offsets) return 0;
  convert_matches(spans, offsets, 0, count, token_text, delimiter ? delimiter : (uint8_t)'/', byte_positions,
                  token_of_byte, token_offsets);
  return count;
}

uint32_t match_tokens_fpat(int_array* spans, int_array* offsets, void*, int_array* values, const char* text,
                           uint32_t match_type, fpat* d, fpat_match_buffers* b) {
  if (!d || !text || !b || !spans || !offsets) return 0;
  if (d->nb_subdics == 0 || !d->subdics) return tokens_one(spans, offsets, values, text, match_type, d, b, 0);
  uint32_t n = 0;
  for (uint32_t i = 0; i < d->nb_subdics; i++) n = tokens_one(spans, offsets, values, text, match_type, d->subdics[i], b, n);
  return n;
}

uint32_t match_tokens_lower_fpat(int_array* spans, int_array* offsets, void* ignored, int_array* values,
                                 const char* text, uint32_t match_type, fpat* d, fpat_match_buffers* b) {
  if (!text) return 0;
  char* low = lowered_copy(text);
  if (!low) return 0;
  uint32_t n = match_tokens_fpat(spans, offsets, ignored, values, low, match_type, d, b);
  free_mem(low);
  return n;
}

uint32_t match_words_fpat(int_array* spans, int_array* offsets, void*, int_array* values, const char* text, void*,
                          fpat* d, void*) {
  if (!d || !text || !spans || !offsets) return 0;
  if (d->nb_subdics == 0 || !d->subdics) return words_one(spans, offsets, values, text, d, 0);
  uint32_t n = 0;
  for (uint32_t i = 0; i < d->nb_subdics; i++) n = words_one(spans, offsets, values, text, d->subdics[i], n);
  return n;
}

uint32_t match_words_lower_fpat(int_array* spans, int_array* offsets, void* ignored, int_array* values,
                                const char* text, void* ignored2, fpat* d, void* ignored3) {
  if (!text) return 0;
  char* low = lowered_copy(text);
  if (!low) return 0;
  uint32_t n = match_words_fpat(spans, offsets, ignored, values, low, ignored2, d, ignored3);
  free_mem(low);
  return n;
}

// ---- buffers and cursor

fpat_match_buffers* new_match_buffers_fpat(void) {
  fpat_match_buffers* b = (fpat_match_buffers*)alloc_zeroed_mem(sizeof(fpat_match_buffers));
  if (!b) return nullptr;
  b->token_text = new_d_string(10000);
  b->token_of_byte = new_int_array(10000);
  b->token_offsets = new_int_array(10000);
  b->byte_matches = new_int_array(1000);
  if (!b->token_text || !b->token_of_byte || !b->token_offsets || !b->byte_matches) {
    free_match_buffers_fpat(b, 0);
    return nullptr;
  }
  return b;
}

void free_match_buffers_fpat(fpat_match_buffers* b, int32_t owner) {
  if (!b || owner != b->owner) return;
  if (b->ref_count >= 2) {
    b->ref_count--;
    return;
  }
  free_d_string(b->token_text);
  if (b->token_of_byte) free_array(b->token_of_byte);
  if (b->token_offsets) free_array(b->token_offsets);
  if (b->byte_matches) free_array(b->byte_matches);
  free_mem(b);
}

fpat_match_cursor* new_match_cursor_fpat(void) {
  return (fpat_match_cursor*)alloc_zeroed_mem(sizeof(fpat_match_cursor));
}

void set_word_match_cursor_fpat(fpat_match_cursor* c, uint32_t value) {
  if (c) c->word = value;
}
