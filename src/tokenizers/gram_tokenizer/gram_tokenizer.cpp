/*
 * Splits text into words, numbers, punctuation and dash runs using three 256-entry byte tables,
 * with an optional abbreviation automaton and an optional case classifier. A tokenizer is built
 * from a configuration text or from its stored binary form, and both ways fill the same record.
 * For each token, token_from skips bytes that start nothing, picks a branch by the first byte and
 * leaves words to word_end. Scan position and counters live in the state, which also carries a
 * cursor into the automaton. That cursor is made with the state, so the automaton has to be in
 * place before a state is created.
 */
#include "tokenizers/gram_tokenizer/gram_tokenizer.h"

#include <string.h>

#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/aut_tokenizer/aut_tokenizer.h"
#include "base/language_codes/language_codes.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/charset/charset_tkize.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

// The location this kind's prefixed messages carry.
constexpr const char* SOURCE = "qbltk/gram_tokenizer/gram_tokenizer";
// Messages from the configuration loaders carry this name too, since they share report_prefixed.
constexpr const char* READER = "read_gram_tokenizer";
// Serves three purposes: the mark of an absent section in the stored form, "no transition" in the
// automaton walk, and "no bound" for the plain token slots.
constexpr uint32_t NONE = QB_ABSENT;
constexpr uint32_t FSO_MARK = 543;
constexpr uint32_t CASE_MARK = 1;
// Offsets stop below this, as in every tokenizer.
constexpr uint32_t SCAN_LIMIT = 100000000;
// Writers give the layout without glue_dashes for dates before this.
constexpr int32_t GLUE_DASHES_DATE = 20040305;

void report_prefixed(const char* format, const char* path) {
  d_string* m = new_printf_d_string(format, path);
  // If the message can't be built, the raw format is reported, with its %s unfilled.
  REPORT_PREFIXED_ERROR(ERR_ERROR, SOURCE, READER, m ? m->buf : format);
  free_d_string(m);
}

// Clearing the pointer keeps a later load or free from releasing the same automaton twice.
void release_abbrev(gram_tokenizer* g) {
  release_or_destroy_fso(g->abbrev_fso);
  g->abbrev_fso = nullptr;
}

void release_case(gram_tokenizer* g) {
  free_case_semantic(g->case_semantic, 0);
  g->case_semantic = nullptr;
}

// The abbreviation automaton of path: the file's second word picks the reader.
void load_abbreviations(gram_tokenizer* g, const char* path) {
  FILE* f = open_stream(path, "rb");
  if (!f) {
    report_prefixed("I can't open %s.\n", path);
    return;
  }
  uint32_t first;
  uint32_t kind = read_header_stream(f, &first);
  fsobject* fso = nullptr;
  // The header read has consumed both words by now, so the readers called here continue behind
  // them.
  if (kind == FSO_MARK) {
    fso = read_internal_fsobject(f);
  } else if (kind == FSO_AT_L13 || kind == FSO_AT_DIR_13) {
    const fso_format* format = find_fso_format(kind);
    if (format && format->read_bare) fso = format->read_bare(f);
  } else {
    report_prefixed("Unknown file type in %s.\n", path);
  }
  close_file_cookies(f);
  // A failed load returns before the old automaton is touched, so the tokenizer keeps what it had.
  if (!fso) return;
  // A reference is counted only for an automaton without an owner.
  if (fso->owner == 0) fso->refcount++;
  release_abbrev(g);
  g->abbrev_fso = fso;
}

void load_case_semantic(gram_tokenizer* g, const char* path) {
  FILE* f = open_stream(path, "r");
  if (!f) {
    report_prefixed("I can't open %s.\n", path);
    return;
  }
  case_semantic* cs = load_from_txt_stream_case_semantic(f);
  close_file_cookies(f);
  // As with abbreviations, the old classifier is released only once the new one has been read.
  if (!cs) return;
  cs->ref_count++;
  release_case(g);
  g->case_semantic = cs;
}

// On a match *value points into the line itself, so it is valid only until the line buffer is read
// into again.
inline bool has_prefix(const char* line, const char* key, const char** value) {
  size_t n = strlen(key);
  if (strncmp(line, key, n) != 0) return false;
  *value = line + n;
  return true;
}

}  // namespace

// The tables start zeroed, so until they are filled only '-' and '|' can start a token.
gram_tokenizer* new_gram_tokenizer(void) {
  gram_tokenizer* g = (gram_tokenizer*)alloc_zeroed_mem(sizeof(gram_tokenizer));
  if (!g) return nullptr;
  g->alphabetic = (uint8_t*)alloc_zeroed_mem(256);
  g->separator = (uint8_t*)alloc_zeroed_mem(256);
  g->digit = (uint8_t*)alloc_zeroed_mem(256);
  if (!g->alphabetic || !g->separator || !g->digit) {
    free_gram_tokenizer(g, 0);
    return nullptr;
  }
  return g;
}

// Lines are handled one at a time and those with an unknown key are ignored. A later ABREV= or
// CASE_SEMANTIC= line replaces an earlier one if its file loads; a file that fails does not stop
// the build. Keys are compared byte for byte, so SEPERATOR= has to be spelled just so.
gram_tokenizer* build_from_config_gram_tokenizer(FILE* stream) {
  gram_tokenizer* g = new_gram_tokenizer();
  d_string* line = new_d_string(256);
  if (!g || !line) {
    free_gram_tokenizer(g, 0);
    free_d_string(line);
    return nullptr;
  }
  const char* v;
  while (read_line_d_string(line, stream)) {
    const char* l = line->buf;
    if (has_prefix(l, "ALPHABETIC=", &v))
      parse_charset_charset_tkize(g->alphabetic, v);
    else if (has_prefix(l, "SEPERATOR=", &v))
      parse_charset_charset_tkize(g->separator, v);
    else if (has_prefix(l, "DIGIT=", &v))
      parse_charset_charset_tkize(g->digit, v);
    else if (has_prefix(l, "ABREV=", &v))
      load_abbreviations(g, v);
    else if (has_prefix(l, "CASE_SEMANTIC=", &v))
      load_case_semantic(g, v);
    else if (has_prefix(l, "LANGUAGE=", &v))
      g->language = (uint32_t)get_language_code_from_name(v);
  }
  free_d_string(line);
  return g;
}

void free_gram_tokenizer(gram_tokenizer* g, uint32_t owner) {
  if (!g) return;
  // Counts 0 and 1 both mean the last holder, so a tokenizer nobody has counted is freed at once.
  // With 2 or more, only a call with the matching owner lowers the count; any other call changes
  // nothing.
  if (g->ref_count >= 2) {
    if (owner == g->owner) g->ref_count--;
    return;
  }
  free_mem(g->alphabetic);
  free_mem(g->separator);
  free_mem(g->digit);
  release_abbrev(g);
  release_case(g);
  free_mem(g);
}

void set_glue_dashes_gram_tokenizer(gram_tokenizer* g) {
  if (g) g->glue_dashes = 1;
}

// ---- stored form

void write_gram_tokenizer(FILE* stream, gram_tokenizer* g) {
  // The older layout ends with the language word, so glue_dashes is lost when it is chosen.
  uint32_t version = wants_layout_before(GLUE_DASHES_DATE) ? 1 : GRAM_TOKENIZER_VERSION;
  write_header_stream(stream, GRAM_TOKENIZER_KIND, version);
  write_block_stream(g->alphabetic, 1, 256, stream);
  write_block_stream(g->separator, 1, 256, stream);
  write_block_stream(g->digit, 1, 256, stream);
  // An automaton that has no write function is stored as absent.
  if (g->abbrev_fso && g->abbrev_fso->write) {
    write_uint32_stream(stream, FSO_MARK);
    g->abbrev_fso->write(g->abbrev_fso, stream);
  } else {
    write_uint32_stream(stream, NONE);
  }
  if (g->case_semantic) {
    write_uint32_stream(stream, CASE_MARK);
    write_case_semantic(stream, g->case_semantic);
  } else {
    write_uint32_stream(stream, NONE);
  }
  write_uint32_stream(stream, g->language);
  if (version >= 2) write_uint32_stream(stream, g->glue_dashes);
}

namespace {

// For short reads and unknown section marks; it returns null so that the reader can leave in one
// statement.
gram_tokenizer* refuse(gram_tokenizer* g) {
  REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  free_gram_tokenizer(g, 0);
  return nullptr;
}

}  // namespace

// Mirrors write_gram_tokenizer field by field, so the order of reads must change together with the
// order of writes. Any failure frees the partly filled record, which works because its unread
// fields are still zero.
gram_tokenizer* read_gram_tokenizer(FILE* stream) {
  uint32_t tag;
  uint32_t version = read_header_stream(stream, &tag);
  if (version != 1 && version != 2) {
    REPORT_PREFIXED_ERROR(ERR_ERROR, SOURCE, READER, "Unknown input version.\n");
    return nullptr;
  }
  gram_tokenizer* g = new_gram_tokenizer();
  if (!g) return nullptr;
  if (read_block_stream(g->alphabetic, 1, 256, stream) != 256 ||
      read_block_stream(g->separator, 1, 256, stream) != 256 || read_block_stream(g->digit, 1, 256, stream) != 256)
    return refuse(g);
  uint32_t mark;
  if (!read_uint32_checked_stream(stream, &mark)) return refuse(g);
  if (mark == FSO_MARK) {
    g->abbrev_fso = read_internal_fsobject(stream);
    if (!g->abbrev_fso) {
      free_gram_tokenizer(g, 0);
      return nullptr;
    }
    // Counts the tokenizer's own reference, which release_abbrev gives back.
    g->abbrev_fso->refcount++;
  } else if (mark != NONE) {
    return refuse(g);
  }
  if (!read_uint32_checked_stream(stream, &mark)) return refuse(g);
  if (mark == CASE_MARK) {
    g->case_semantic = read_case_semantic(stream);
    if (!g->case_semantic) {
      free_gram_tokenizer(g, 0);
      return nullptr;
    }
    g->case_semantic->ref_count++;
  } else if (mark != NONE) {
    return refuse(g);
  }
  if (!read_uint32_checked_stream(stream, &g->language)) return refuse(g);
  // Version 1 has no such word; glue_dashes then keeps the zero from allocation.
  if (version >= 2 && !read_uint32_checked_stream(stream, &g->glue_dashes)) return refuse(g);
  return g;
}

// ---- tokenizing

namespace {

// The state's cursor of the abbreviation automaton (its kind_work).
struct abbrev_cursor {
  fsobject* fso;
  fso_iter* it;
};

// One scan over text that reads no byte at index bound or beyond: such a byte
// reads as the end of the text. Every look-ahead follows a nonzero byte, so no
// byte past the NUL is read either.
struct scanner {
  const uint8_t* t;
  uint32_t bound;
  const gram_tokenizer* g;

  // Returning 0 at the bound lets every loop treat the bound and the NUL alike. The table tests
  // below refuse byte 0, so they all stop there.
  uint8_t at(uint32_t i) const { return i < bound ? t[i] : 0; }
  bool alpha(uint8_t b) const { return b && g->alphabetic[b]; }
  bool digit(uint8_t b) const { return b && g->digit[b]; }
  // '|' always separates, without a write to the shared table.
  bool sep(uint8_t b) const { return b && (g->separator[b] || b == '|'); }
  bool begins(uint32_t i, const char* s) const {
    for (; *s; s++, i++)
      if (at(i) != (uint8_t)*s) return false;
    return true;
  }
};

// The arrival from state q by label, or NONE.
uint32_t step(fsobject* fso, fso_iter* it, uint32_t q, uint32_t label) {
  // Uses the direct lookup by label when the automaton offers one, otherwise goes through the
  // transitions of q one by one. Either way the iterator is overwritten, so one cursor serves one
  // walk at a time.
  if (fso->firstTransLetX) return fso->firstTransLetX(fso, it, q, label, 0) ? fso->arrStateX(fso, it) : NONE;
  for (fso_iter* x = fso->firstTransX(fso, it, q); x; x = fso->nextTransX(fso, x))
    if (fso->labelX(fso, x, 0) == label) return fso->arrStateX(fso, x);
  return NONE;
}

// Bytes of the abbreviation at start: the automaton is walked as long as
// transitions exist; 0 unless the state reached is terminal.
uint32_t abbreviation_at(const scanner& sc, uint32_t start, abbrev_cursor* c) {
  fsobject* fso = sc.g->abbrev_fso;
  // A cursor made for another automaton is not used; a state older than the current automaton
  // finds no abbreviations.
  if (!fso || !c || c->fso != fso || !c->it) return 0;
  uint32_t q = 0;
  uint32_t n = 0;
  for (uint8_t b; (b = sc.at(start + n)) != 0; n++) {
    uint32_t r = step(fso, c->it, q, b);
    if (r == NONE) break;
    q = r;
  }
  // Only the state where the walk stops counts, with no step back to an earlier terminal one. With
  // "etc" and "etcetera" in the automaton, the text "etcet " walks 5 bytes, stops in a state that
  // is not terminal and gives 0.
  if (n == 0 || !fso->stateType || fso->stateType(fso, q) == 0) return 0;
  return n;
}

// Endings glued to an English or Spanish word.
constexpr const char* CONTRACTIONS[] = {"'nt", "'t", "'T", "'d", "'re", "'ve", "'VE", "'ll"};

inline bool url_byte(uint8_t b) {
  switch (b) {
    case '#': case '%': case '&': case '+': case '-': case '/': case ':': case '=': case '?': case '_':
      return true;
    default:
      return false;
  }
}

// The last byte of the word at start (an alphabetic byte); sets the type,
// hyphenated flag of state.
uint32_t word_end(const scanner& sc, uint32_t start, tkzo_state* s, abbrev_cursor* c) {
  const gram_tokenizer* g = sc.g;
  uint32_t r = start;
  for (;;) {
    uint8_t b = sc.at(r);
    if (sc.alpha(b) || (g->glue_dashes && b == '-' && sc.alpha(sc.at(r + 1))))
      r++;
    else
      break;
  }
  // A dotted abbreviation: letters and dots, ending with the dots met.
  if (sc.at(r) == '.' && sc.alpha(sc.at(r + 1))) {
    while (sc.alpha(sc.at(r)) || sc.at(r) == '.') r++;
    return r - 1;
  }
  if (uint32_t n = abbreviation_at(sc, start, c)) return start + n - 1;
  if (sc.begins(start, "www") || sc.begins(start, "http")) s->token_type = TOKEN_TYPE_URL;
  // "w/" is a token of its own, so "w/milk" gives "w/" and then "milk" instead of one word joined
  // by the slash.
  if (sc.at(start) == 'w' && sc.at(start + 1) == '/') return start + 1;
  uint32_t e = start + 1;
  if (s->token_type == TOKEN_TYPE_URL) {
    for (;;) {
      uint8_t b = sc.at(e);
      if (sc.alpha(b) || sc.digit(b) || url_byte(b) || ((b == '.' || b == ';') && sc.alpha(sc.at(e + 1))))
        e++;
      else
        break;
    }
    return e - 1;
  }
  for (;;) {
    uint8_t b = sc.at(e);
    // Digits and slashes continue a word although they can't begin one here, so "and/or" and "mp3"
    // stay whole.
    if (sc.alpha(b) || sc.digit(b) || b == '/') {
      // The dash needs a letter or digit behind it: "well-known" is one token flagged as
      // hyphenated, while "well- " ends before the dash.
      e++;
    } else if (g->glue_dashes && b == '-' && (sc.alpha(sc.at(e + 1)) || sc.digit(sc.at(e + 1)))) {
      s->hyphenated = 1;
      e++;
    } else {
      break;
    }
  }
  // In other languages the apostrophe ends the word. With these codes "don't" stops at the
  // apostrophe, matches "'t" and takes the letters after it. "'s" is not in the list, so it is
  // left for the separator branch of token_from.
  if ((g->language == 2 || g->language == 4) && sc.at(e) == '\'') {
    for (const char* k : CONTRACTIONS) {
      if (!sc.begins(e, k)) continue;
      e++;
      while (sc.alpha(sc.at(e))) e++;
      break;
    }
  }
  return e - 1;
}

// The token from p on into s; null when the text ends first.
tkzo_state* token_from(tkzo_state* s, const gram_tokenizer* g, const char* text, uint32_t p, uint32_t bound) {
  scanner sc{(const uint8_t*)text, bound < SCAN_LIMIT ? bound : SCAN_LIMIT, g};
  clear_tkzo_state(s);
  s->token_type = TOKEN_TYPE_DEFAULT;
  // 7 means not decided yet: the dash, number and separator branches set their own value, and only
  // a 7 still standing at the end is given to the case classifier.
  s->case_class = 7;
  s->sentence_end = 0;
  s->ignored = 0;
  // Bytes in none of the tables, such as an unlisted space, are dropped between tokens. The loop
  // also stops at byte 0, which is the bound or the end of the text.
  for (uint8_t b; (b = sc.at(p)) != 0 && !sc.alpha(b) && !sc.sep(b) && !sc.digit(b) && b != '-';) p++;
  uint8_t b = sc.at(p);
  if (!b) return nullptr;
  uint32_t e = p;
  // The order of the branches settles bytes listed in several tables: dash first, then digit,
  // separator and letter.
  if (b == '-') {
    while (sc.at(e + 1) == '-') e++;
    s->case_class = 5;
  } else if (sc.digit(b) || (b == '\'' && sc.digit(sc.at(p + 1)))) {
    e = p + 1;
    for (;;) {
      uint8_t c = sc.at(e);
      // Comma, dot and slash stay inside a number only before another digit: "1,234.5, " gives
      // "1,234.5" and leaves the last comma. An apostrophe is taken without that test.
      if (sc.digit(c) || c == '\'' || ((c == ',' || c == '.' || c == '/') && sc.digit(sc.at(e + 1))))
        e++;
      else
        break;
    }
    // The loop leaves e one past the number, but e must name the last byte.
    e--;
    s->case_class = 3;
  } else if (sc.sep(b)) {
    s->case_class = 5;
    if (b == '.') {
      while (sc.at(e + 1) == '.') e++;
      // A run of dots is one token and marks a sentence end; '?' and '!' mark one too but are
      // taken singly.
      s->sentence_end = 1;
    } else if (b == '\'' && (sc.at(p + 1) == 's' || sc.at(p + 1) == 'S') && !sc.alpha(sc.at(p + 2))) {
      e = p + 1;
    } else if (b == '?' || b == '!') {
      s->sentence_end = 1;
    }
  } else {
    e = word_end(sc, p, s, (abbrev_cursor*)s->kind_work);
  }
  s->start = p;
  s->end = e;
  set_bytes_d_string(s->text, text + p, e - p + 1);
  // The classifier sees the copied token, so this must come after the text is set.
  if (s->case_class == 7 && g->case_semantic) s->case_class = case_class_case_semantic(s->text->buf, g->case_semantic);
  return s;
}

}  // namespace

tkzo_state* first_token_gram_tokenizer(tkzo_state* s, gram_tokenizer* g, const char* text, uint32_t bound) {
  if (!s || !g || !text) return nullptr;
  s->first_word = s->last_word = 0;
  s->position = 0;
  return token_from(s, g, text, 0, bound);
}

tkzo_state* next_token_gram_tokenizer(tkzo_state* s, gram_tokenizer* g, const char* text, uint32_t bound) {
  if (!s || !g || !text || !text[0] || bound == 0) return nullptr;
  // An end of UINT32_MAX wraps to 0, so the scan starts at the beginning and the word number at 0.
  // Otherwise each token counts as one word.
  uint32_t p = s->end + 1;
  uint32_t word = s->end == UINT32_MAX ? 0 : s->first_word + 1;
  s->first_word = s->last_word = word;
  s->position++;
  return token_from(s, g, text, p, bound);
}

// ---- the tokenizer object

namespace {

inline gram_tokenizer* data_of(tokenizer_o* t) { return (gram_tokenizer*)t->data; }

tkzo_state* first_token_slot(tokenizer_o* t, tkzo_state* s, const char* text) {
  return first_token_gram_tokenizer(s, data_of(t), text, NONE);
}

tkzo_state* next_token_slot(tokenizer_o* t, tkzo_state* s, const char* text) {
  return next_token_gram_tokenizer(s, data_of(t), text, NONE);
}


void free_slot(tokenizer_o* t, uint32_t owner) {
  if (!owner_last_reference(t, owner)) return;
  free_gram_tokenizer(data_of(t), owner);
  free_mem(t);
}

void free_state_slot(tokenizer_o*, tkzo_state* s, uint32_t owner) {
  if (!s || !owner_last_reference(s, owner)) return;
  if (abbrev_cursor* c = (abbrev_cursor*)s->kind_work) {
    // The iterator is released through the automaton's own function, so states must be freed while
    // the automaton still exists.
    if (c->it) c->fso->freeTransX(c->fso, c->it);
    free_mem(c);
    s->kind_work = nullptr;
  }
  free_tkzo_state(s, owner);
}


case_mapping* no_case_map(tokenizer_o*) { return nullptr; }

tkzo_state* same_state(tokenizer_o*, tkzo_state* s) { return s; }

const tokenizer_o GRAM_SLOTS = {
    .ref_count = 0,
    .owner = 0,
    .data = nullptr,
    .kind = GRAM_TOKENIZER_KIND,
    .pad = 0,
    .first_token = first_token_slot,
    .next_token = next_token_slot,
    .write = write_kind_slot_tokenizer_o<gram_tokenizer, GRAM_TOKENIZER_KIND, write_gram_tokenizer>,
    .read = read_kind_slot_tokenizer_o<gram_tokenizer, GRAM_TOKENIZER_KIND, read_gram_tokenizer, free_gram_tokenizer>,
    .ready = ready_tokenizer_o,
    .free = free_slot,
    .new_state = new_state_gram_tokenizer,
    .free_state = free_state_slot,
    .get_case_semantic = get_case_semantic_slot_tokenizer_o<gram_tokenizer, case_semantic, &gram_tokenizer::case_semantic>,
    .set_case_semantic = set_case_semantic_slot_tokenizer_o<gram_tokenizer, case_semantic, &gram_tokenizer::case_semantic>,
    .get_case_map = no_case_map,
    .set_case_class = same_state,
    .reserved = nullptr,
    .set_owner = set_owner_with_data_tokenizer_o,
    .copy_state = copy_plain_state_tokenizer_o,
    .image_size = nullptr,
    .write_image = nullptr,
    .write_image_file = nullptr,
    .free_image = nullptr,
};

}  // namespace

tokenizer_o* new_empty_gram_tokenizer_o(void) { return new_from_slots_tokenizer_o(&GRAM_SLOTS, nullptr); }

tokenizer_o* new_gram_tokenizer_o(gram_tokenizer* g) {
  tokenizer_o* t = new_empty_gram_tokenizer_o();
  if (!t) return nullptr;
  t->data = g;
  // The reference is taken only after the wrapper exists; if its allocation fails, g is left
  // uncounted with the caller.
  if (g && g->owner == 0) g->ref_count++;
  return t;
}

tkzo_state* new_state_gram_tokenizer(tokenizer_o* t) {
  tkzo_state* s = new_tkzo_state();
  if (!s) return nullptr;
  gram_tokenizer* g = t ? data_of(t) : nullptr;
  if (g && g->abbrev_fso) {
    abbrev_cursor* c = (abbrev_cursor*)alloc_zeroed_mem(sizeof(abbrev_cursor));
    if (c) {
      c->fso = g->abbrev_fso;
      c->it = c->fso->getTransX(c->fso);
    }
    // Attached before the check so that free_state_slot can clean up a cursor whose iterator could
    // not be made; passing the state's own owner fits its release test.
    s->kind_work = c;
    if (!c || !c->it) {
      free_state_slot(t, s, s->owner);
      return nullptr;
    }
  }
  return s;
}

// ---- the bounded operations of the kinds that have them

tkzo_state* first_token_len_tokenizer_o(tokenizer_o* t, tkzo_state* state, const char* text, uint32_t bound) {
  switch (t ? t->kind : 0) {
    case CHARSET_TKIZE_KIND:
      return t->data ? first_token_bounded_charset_tkize(state, (charset_tkize*)t->data, text, bound) : nullptr;
    case GRAM_TOKENIZER_KIND:
      return first_token_gram_tokenizer(state, data_of(t), text, bound);
    case AUT_TOKENIZER_KIND:
      return t->data ? first_token_len_aut_tokenizer(state, (aut_tokenizer*)t->data, text, bound) : nullptr;
    default:
      report_error_text(ERR_ERROR, "Incorrect tokenizer type");
      return nullptr;
  }
}

// Must follow first_token_len_tokenizer_o on the same state and text, as it resumes from the end
// stored there; a kind added to one switch needs adding to the other.
tkzo_state* next_token_len_tokenizer_o(tokenizer_o* t, tkzo_state* state, const char* text, uint32_t bound) {
  switch (t ? t->kind : 0) {
    case CHARSET_TKIZE_KIND:
      return t->data ? next_token_bounded_charset_tkize(state, (charset_tkize*)t->data, text, bound) : nullptr;
    case GRAM_TOKENIZER_KIND:
      return next_token_gram_tokenizer(state, data_of(t), text, bound);
    case AUT_TOKENIZER_KIND:
      return t->data ? next_token_len_aut_tokenizer(state, (aut_tokenizer*)t->data, text, bound) : nullptr;
    default:
      report_error_text(ERR_ERROR, "Incorrect tokenizer type");
      return nullptr;
  }
}

extern const tokenizer_kind gram_tokenizer_kind = {GRAM_TOKENIZER_KIND, new_empty_gram_tokenizer_o, nullptr, nullptr};
