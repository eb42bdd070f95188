/*
 * Tokenizes text with a lexer table, each match of the lexer becoming one token. A record holds
 * the lexer, a language code and an optional case semantics, and the tokenizer object reaches it
 * through a table of slots. The scan position lives in a scanner attached to each state, not in
 * the record, so a state must get its first token before it can be asked for the next. The record
 * can be stored and read back, or built from the fixed Russian table at the end.
 */
#include "tokenizers/lang_tokenizer/lang_tokenizer.h"

#include "base/language_codes/language_codes.h"
#include "parsekit/repository/parse_repository.h"
#include "parsekit/repository/qlex_text.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/regex/qreg.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

constexpr const char* SOURCE = "qbltk/lang_tokenizer/lang_tokenizer";
// Written in place of a lexer or case semantics that the record does not have.
constexpr uint32_t NONE = QB_ABSENT;

// For a record that is only partly read: it reports, releases what was loaded so far and gives
// null, so that callers can return its result directly.
lang_tokenizer* refuse(lang_tokenizer* l) {
  REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  free_lang_tokenizer(l, 0);
  return nullptr;
}

}  // namespace

// The lexer and the case semantics are released only with the last reference to the record. Each
// had its count raised when it was attached on reading, and these calls give that reference back.
void free_lang_tokenizer(lang_tokenizer* l, uint32_t owner) {
  if (!l || !owner_last_reference(l, owner)) return;
  free_case_semantic(l->case_semantic, 0);
  free_qlex(l->lexer, 0);
  free_mem(l);
}

// The order is header, language, lexer mark with its body, then case semantics mark with its body.
// The reader depends on exactly this order, since a mark is the only sign of whether a body
// follows.
void write_lang_tokenizer(FILE* stream, lang_tokenizer* l) {
  write_header_stream(stream, LANG_TOKENIZER_KIND, LANG_TOKENIZER_VERSION);
  write_uint32_stream(stream, l->language);
  if (l->lexer) {
    write_uint32_stream(stream, QLEX_TYPE);
    write_qlex(stream, l->lexer);
  } else {
    write_uint32_stream(stream, NONE);
  }
  if (l->case_semantic) {
    write_uint32_stream(stream, 1);
    write_case_semantic(stream, l->case_semantic);
  } else {
    write_uint32_stream(stream, NONE);
  }
}

lang_tokenizer* read_lang_tokenizer(FILE* stream) {
  uint32_t tag;
  if (read_header_stream(stream, &tag) != LANG_TOKENIZER_VERSION) {
    REPORT_PREFIXED_ERROR(ERR_ERROR, SOURCE, "read_lang_tokenizer", "Unknown input version.\n");
    return nullptr;
  }
  // Zeroed memory matters here: a failure halfway through releases the record, and the members not
  // yet read must be null by then.
  lang_tokenizer* l = (lang_tokenizer*)alloc_zeroed_mem(sizeof(lang_tokenizer));
  if (!l) return nullptr;
  uint32_t mark;
  if (!read_uint32_checked_stream(stream, &l->language) || !read_uint32_checked_stream(stream, &mark))
    return refuse(l);
  if (mark == QLEX_TYPE) {
    l->lexer = read_qlex(stream);
    // This path does not go through refuse, so no "Incorrect file type" is added when the lexer's
    // own reader gives up.
    if (!l->lexer) {
      free_lang_tokenizer(l, 0);
      return nullptr;
    }
    l->lexer->refcount++;
  } else if (mark != NONE) {
    return refuse(l);
  }
  if (!read_uint32_checked_stream(stream, &mark)) return refuse(l);
  // Looser than the lexer's mark: whatever differs from the absent mark is taken to announce a
  // case semantics, although the writer puts 1.
  if (mark != NONE) {
    l->case_semantic = read_case_semantic(stream);
    if (!l->case_semantic) {
      free_lang_tokenizer(l, 0);
      return nullptr;
    }
    l->case_semantic->ref_count++;
  }
  return l;
}

// ---- the tokenizer object

namespace {

inline lang_tokenizer* data_of(tokenizer_o* t) { return (lang_tokenizer*)t->data; }
inline qlex_token* scanner_of(tkzo_state* s) { return (qlex_token*)s->kind_work; }

// The scanner's match as the state's token.
tkzo_state* take_match(tkzo_state* s, const qlex_token* q, uint32_t word) {
  // A match counts as exactly one word, so the first and last word numbers are equal.
  s->first_word = s->last_word = word;
  s->ignored = 0;
  // Class 7 leaves the case undetermined. The record's case semantics is not consulted in this
  // step.
  s->case_class = 7;
  s->token_type = TOKEN_TYPE_DEFAULT;
  s->start = q->start;
  s->end = q->end;
  set_bytes_d_string(s->text, q->text->buf, q->text->len);
  // A longer match gives 0 here, so only a token that is a single '!', '.' or '?' ends a sentence.
  // A match such as "..." would not.
  uint8_t b = q->text->len == 1 ? (uint8_t)q->text->buf[0] : 0;
  s->sentence_end = b == '!' || b == '.' || b == '?';
  return s;
}

tkzo_state* first_token_slot(tokenizer_o* t, tkzo_state* s, const char* text) {
  lang_tokenizer* l = data_of(t);
  if (!s || !text || !l || !l->lexer || !scanner_of(s)) return nullptr;
  if (!first_token_qlex(scanner_of(s), text, l->lexer)) return nullptr;
  return take_match(s, scanner_of(s), 0);
}

// The text argument is ignored, because the scanner goes on from the position kept since the first
// call. A scanner without a current position has nothing to continue, and the answer is null.
tkzo_state* next_token_slot(tokenizer_o* t, tkzo_state* s, const char*) {
  lang_tokenizer* l = data_of(t);
  if (!s || !l || !l->lexer || !scanner_of(s) || !scanner_of(s)->current) return nullptr;
  if (!next_token_qlex(scanner_of(s), l->lexer)) return nullptr;
  // The new number is computed from the old token before take_match overwrites it, so the tokens
  // of a text are numbered 0, 1, 2 and so on.
  return take_match(s, scanner_of(s), s->first_word + 1);
}


void free_slot(tokenizer_o* t, uint32_t owner) {
  if (!owner_last_reference(t, owner)) return;
  // The record is released under its own owner key, not the key passed for the object.
  if (data_of(t)) free_lang_tokenizer(data_of(t), data_of(t)->owner);
  free_mem(t);
}

tkzo_state* new_state_slot(tokenizer_o*) {
  tkzo_state* s = new_tkzo_state();
  if (!s) return nullptr;
  s->kind_work = new_qlex_token();
  if (!s->kind_work) {
    // A state without a scanner would be useless to the token slots, so it is given back at once.
    free_tkzo_state(s, s->owner);
    return nullptr;
  }
  return s;
}

void free_state_slot(tokenizer_o*, tkzo_state* s, uint32_t owner) {
  if (!s || !owner_last_reference(s, owner)) return;
  // The scanner goes first and its pointer is cleared, so the general release that follows finds
  // no working part. None of this happens while other references to the state remain.
  free_qlex_token(scanner_of(s), 0);
  s->kind_work = nullptr;
  free_tkzo_state(s, owner);
}


// The token, and the scan position when both states have one.
void copy_state_slot(tokenizer_o*, tkzo_state* dst, tkzo_state* src) {
  copy_tkzo_state(dst, src);
  qlex_token* from = scanner_of(src);
  qlex_token* to = scanner_of(dst);
  // Without two scanners only the token is copied, and the copy cannot take over the scan. The
  // fields are copied one by one because each state frees its own scanner, and sharing the pointer
  // would free it twice.
  if (!from || !to) return;
  to->type = from->type;
  to->token_class = from->token_class;
  to->start = from->start;
  to->end = from->end;
  to->length = from->length;
  to->text_start = from->text_start;
  to->current = from->current;
  to->offset = from->offset;
  to->lexer_state = from->lexer_state;
  to->empty_matches = from->empty_matches;
}

// The pattern for new objects of this kind. The stored form and the case semantics use shared
// templates, bound here to this record's functions and member.
const tokenizer_o LANG_SLOTS = {
    .ref_count = 0,
    .owner = 0,
    .data = nullptr,
    .kind = LANG_TOKENIZER_KIND,
    .pad = 0,
    .first_token = first_token_slot,
    .next_token = next_token_slot,
    .write = write_kind_slot_tokenizer_o<lang_tokenizer, LANG_TOKENIZER_KIND, write_lang_tokenizer>,
    .read = read_kind_slot_tokenizer_o<lang_tokenizer, LANG_TOKENIZER_KIND, read_lang_tokenizer, free_lang_tokenizer>,
    .ready = ready_tokenizer_o,
    .free = free_slot,
    .new_state = new_state_slot,
    .free_state = free_state_slot,
    .get_case_semantic = get_case_semantic_slot_tokenizer_o<lang_tokenizer, case_semantic, &lang_tokenizer::case_semantic>,
    .set_case_semantic = set_case_semantic_slot_tokenizer_o<lang_tokenizer, case_semantic, &lang_tokenizer::case_semantic>,
    .get_case_map = nullptr,
    .set_case_class = nullptr,
    .reserved = nullptr,
    .set_owner = set_owner_with_data_tokenizer_o,
    .copy_state = copy_state_slot,
    .image_size = nullptr,
    .write_image = nullptr,
    .write_image_file = nullptr,
    .free_image = nullptr,
};

}  // namespace

tokenizer_o* new_empty_lang_tokenizer_o(void) { return new_from_slots_tokenizer_o(&LANG_SLOTS, nullptr); }

// A reference is counted only for a record with owner key 0. When null comes back the record is
// untouched and still belongs to the caller.
tokenizer_o* new_lang_tokenizer_o(lang_tokenizer* l) {
  tokenizer_o* t = new_empty_lang_tokenizer_o();
  if (!t) return nullptr;
  t->data = l;
  if (l && l->owner == 0) l->ref_count++;
  return t;
}

namespace {

// The Russian lexer table: three lexer states with the same seven rows, on one
// line. Rows 1-3 skip controls, blanks, digits, stray continuation bytes and
// lead bytes without their continuation; a run of two or more digits (a
// single digit is skipped: the earlier row wins at equal length) and a run of
// two-byte Cyrillic characters (U+0400-U+04FF) are words; an ASCII letter or
// punctuation byte and a Latin-1 character (U+0080-U+00FF) are one-character
// separators.
constexpr const char* RUSSIAN_TABLE =
    R"([0, /[\x01-\x20\x30-\x39\x7f\x80-\xc1\xc4-\xcf\xd4-\xff]/, "__ignore", 0], )"
    R"([0, /[\xc2\xc3][^\x80-\xbf]/, "__ignore", 0], )"
    R"([0, /[\xd0-\xd3][^\x80-\xbf]/, "__ignore", 0], )"
    R"([0, /[0-9]+/, "WORD", 1], )"
    R"([0, /(?:[\xd0-\xd3][\x80-\xbf])+/, "WORD", 1], )"
    R"([0, /[\x21-\x2f\x3a-\x7e]/, "SEP", 2], )"
    R"([0, /[\xc2\xc3][\x80-\xbf]/, "SEP", 2], )"
    R"([1, /[\x01-\x20\x30-\x39\x7f\x80-\xc1\xc4-\xcf\xd4-\xff]/, "__ignore", 1], )"
    R"([1, /[\xc2\xc3][^\x80-\xbf]/, "__ignore", 1], )"
    R"([1, /[\xd0-\xd3][^\x80-\xbf]/, "__ignore", 1], )"
    R"([1, /[0-9]+/, "WORD", 1], )"
    R"([1, /(?:[\xd0-\xd3][\x80-\xbf])+/, "WORD", 1], )"
    R"([1, /[\x21-\x2f\x3a-\x7e]/, "SEP", 2], )"
    R"([1, /[\xc2\xc3][\x80-\xbf]/, "SEP", 2], )"
    R"([2, /[\x01-\x20\x30-\x39\x7f\x80-\xc1\xc4-\xcf\xd4-\xff]/, "__ignore", 2], )"
    R"([2, /[\xc2\xc3][^\x80-\xbf]/, "__ignore", 2], )"
    R"([2, /[\xd0-\xd3][^\x80-\xbf]/, "__ignore", 2], )"
    R"([2, /[0-9]+/, "WORD", 1], )"
    R"([2, /(?:[\xd0-\xd3][\x80-\xbf])+/, "WORD", 1], )"
    R"([2, /[\x21-\x2f\x3a-\x7e]/, "SEP", 2], )"
    R"([2, /[\xc2\xc3][\x80-\xbf]/, "SEP", 2])"
    "\n";

}  // namespace

tokenizer_o* new_russian_lang_tokenizer_o(void) {
  lang_tokenizer* l = (lang_tokenizer*)alloc_zeroed_mem(sizeof(lang_tokenizer));
  if (!l) return nullptr;
  l->language = LANGUAGE_RUSSIAN;
  // The parse repository is needed only while the table is compiled. It is released on success and
  // failure alike, before the result is examined.
  init_parse_repository();
  qy_context* context = new_qy_context();
  l->lexer = context ? build_from_str_qlex(RUSSIAN_TABLE, context) : nullptr;
  free_qy_context(context, 0);
  release_parse_repository();
  if (!l->lexer) {
    // Plain memory release is enough, as the record holds nothing else yet.
    free_mem(l);
    return nullptr;
  }
  l->lexer->refcount++;
  tokenizer_o* t = new_lang_tokenizer_o(l);
  // The object never took its reference, so the record and its lexer must be released here.
  if (!t) free_lang_tokenizer(l, 0);
  return t;
}

extern const tokenizer_kind lang_tokenizer_kind = {LANG_TOKENIZER_KIND, new_empty_lang_tokenizer_o, nullptr, nullptr};
