#include "tokenizers/loader/tokenizer_o_2.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/error/error.h"
#include "base/options/dided_info.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "tokenizers/gram_tokenizer/gram_tokenizer.h"
#include "tokenizers/lang_tokenizer/lang_tokenizer.h"
#include "base/language_codes/language_codes.h"
#include "tokenizers/charset/charset_tkize.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

// Each kind defines its row beside its constructor.
extern const tokenizer_kind charset_tokenizer_kind;
extern const tokenizer_kind byte_tokenizer_kind;
extern const tokenizer_kind dic_segmenter_tokenizer_kind;
extern const tokenizer_kind aut_tokenizer_kind;
extern const tokenizer_kind gram_tokenizer_kind;
extern const tokenizer_kind lang_tokenizer_kind;
extern const tokenizer_kind clmatcher_tokenizer_kind;
extern const tokenizer_kind tag_strip_tokenizer_kind;
extern const tokenizer_kind cjk_tagger_tokenizer_kind;
extern const tokenizer_kind speller_word_tokenizer_kind;
extern const tokenizer_kind speller_word2_tokenizer_kind;
// Byte-text wrappers of the universal tokenizers.
extern const tokenizer_kind chinese_tkzo_tokenizer_kind;
extern const tokenizer_kind unitok_tokenizer_kind;
extern const tokenizer_kind dictionary_lattice_tokenizer_kind;

namespace {

// One row per kind that tokenizer files and model files may hold.
const tokenizer_kind* const registered_kinds[] = {
    &charset_tokenizer_kind,
    &byte_tokenizer_kind,
    &dic_segmenter_tokenizer_kind,
    &aut_tokenizer_kind,
    &gram_tokenizer_kind,
    &lang_tokenizer_kind,
    &clmatcher_tokenizer_kind,
    &tag_strip_tokenizer_kind,
    &cjk_tagger_tokenizer_kind,
    &speller_word_tokenizer_kind,
    &speller_word2_tokenizer_kind,
    &chinese_tkzo_tokenizer_kind,
    &unitok_tokenizer_kind,
    &dictionary_lattice_tokenizer_kind,
};

// The location this module's prefixed messages carry.
constexpr const char* SOURCE = "qbltk/tokenizer_o_2/tokenizer_o_2";
constexpr const char* DEFAULT_EXPRESSION = "[A-Za-z0-9]";

}  // namespace

namespace {
// Kinds registered at run time.
const tokenizer_kind* added_kinds[4] = {};
}  // namespace

const tokenizer_kind* find_tokenizer_kind(uint32_t kind) {
  for (const tokenizer_kind* k : registered_kinds)
    if (k->kind == kind) return k;
  for (const tokenizer_kind* k : added_kinds)
    if (k && k->kind == kind) return k;
  return nullptr;
}

int32_t add_tokenizer_kind(const tokenizer_kind* kind) {
  if (!kind || find_tokenizer_kind(kind->kind)) return 0;
  for (const tokenizer_kind*& slot : added_kinds)
    if (!slot) {
      slot = kind;
      return 1;
    }
  return 0;
}

void remove_tokenizer_kind(const tokenizer_kind* kind) {
  for (const tokenizer_kind*& slot : added_kinds)
    if (slot == kind) slot = nullptr;
}

tokenizer_o* read_tokenizer_o(FILE* stream) {
  const tokenizer_kind* k = find_tokenizer_kind(read_uint32_stream(stream));
  if (!k) {
    REPORT_PREFIXED_ERROR(ERR_ERROR, SOURCE, "read_tokenizer_o", "Unknown tokenizer type.\n");
    return nullptr;
  }
  tokenizer_o* t = k->new_empty();
  if (!t) return nullptr;
  if (t->read) t->read(t, stream);
  // A body that could not be read leaves no kind data: such an object would
  // fail at its first token.
  if (!t->data) {
    if (t->free)
      t->free(t, t->owner);
    else
      free_mem(t);
    return nullptr;
  }
  return t;
}

tokenizer_o* read_cjk_tokenizer_o(FILE* stream) { return read_tokenizer_o(stream); }

tokenizer_o* load_tokenizer_o(const char* path) {
  return load_typed_file_stream(path, TOKENIZER_FILE_TYPE, read_tokenizer_o, "%s: cannot open file\n", "%s: unrecognized file type (%u)\n");
}

namespace {

tokenizer_o* cannot_rebuild() {
  REPORT_ERROR(ERR_ERROR, "Unrecognized tokenizer type -- cannot offset pointers");
  return nullptr;
}

}  // namespace

tokenizer_o* offset_pointers_tokenizer_o_with_plmr(tokenizer_o* image, uint64_t delta, int32_t direction,
                                                   plmr* region) {
  const tokenizer_kind* k = image ? find_tokenizer_kind(image->kind) : nullptr;
  if (!k || !k->rebuild) return cannot_rebuild();
  return k->rebuild(image, delta, direction, region);
}

tokenizer_o* offset_pointers_in_range_tokenizer_o(const tokenizer_o* image, image_move move, plmr* region,
                                                  image_range range) {
  if (!image || !image_range_holds_items(range, image, 1)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  // Only a kind whose rebuild checks what it follows may take a mapping it did not write.
  const tokenizer_kind* k = find_tokenizer_kind(image->kind);
  if (!k || !k->rebuild_in_range) return cannot_rebuild();
  return k->rebuild_in_range(image, move, region, range);
}

tokenizer_o* new_charset_from_str_tokenizer_o(const char* expression) {
  charset_tkize* c = new_charset_from_str_charset_tkize(expression);
  if (!c) return nullptr;
  tokenizer_o* t = new_charset_tkize_tokenizer_o(c);
  if (!t) free_charset_tkize(c, 0);
  return t;
}

namespace {

// The argument of a prefix rule: what follows the prefix and the one separator
// character after it, or "" when the description ends sooner.
const char* argument_after(const char* spec, const char* prefix) {
  const char* p = spec + strlen(prefix);
  return *p ? p + 1 : p;
}

inline bool starts_with(const char* s, const char* prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

// A character-set tokenizer over c; null when c is.
tokenizer_o* over_record(charset_tkize* c) {
  if (!c) return nullptr;
  tokenizer_o* t = new_charset_tkize_tokenizer_o(c);
  if (!t) free_charset_tkize(c, 0);
  return t;
}

// Every byte is a word byte except those listed: the list starts two characters
// after the prefix (after the separator and the opening bracket) and runs to "]"
// or the end; a backslash takes the next character as it is.
tokenizer_o* separator_set(const char* spec) {
  charset_tkize* c = new_empty_charset_tkize();
  if (!c) return nullptr;
  memset(c->table, 1, 256);
  const char* p = argument_after(spec, "SEPSET");
  if (*p) p++;
  for (; *p && *p != ']'; p++) {
    if (*p == '\\' && !*++p) break;
    c->table[(uint8_t)*p] = 0;
  }
  return over_record(c);
}

// The grammar tokenizer of the configuration file at path; the default after a
// warning when the file cannot be opened.
tokenizer_o* grammar_tokenizer(const char* path) {
  FILE* f = open_stream(path, "r");
  if (!f) {
    d_string* m = new_printf_d_string("I can't open %s.\n", path);
    REPORT_PREFIXED_ERROR(ERR_WARNING, SOURCE, "get_specified_tokenizer_o", m ? m->buf : "I can't open.\n");
    free_d_string(m);
    return new_charset_from_str_tokenizer_o(DEFAULT_EXPRESSION);
  }
  gram_tokenizer* g = build_from_config_gram_tokenizer(f);
  close_file_cookies(f);
  if (!g) return nullptr;
  tokenizer_o* t = new_gram_tokenizer_o(g);
  if (!t) free_gram_tokenizer(g, 0);
  return t;
}

}  // namespace

tokenizer_o* get_specified_tokenizer_o(dided_info* dided) {
  const char* spec = dided ? get_tkize_type_dided_info(dided) : nullptr;
  if (!spec || strcmp(spec, "DEFAULT") == 0) return new_charset_from_str_tokenizer_o(DEFAULT_EXPRESSION);
  // Prefix tests, in this order: "CHARSETFILE" and "CHARSET_UTF8_FILE" both begin
  // with "CHARSET".
  if (starts_with(spec, "CHARSETFILE"))
    return over_record(init_from_file_fcharset_tkize(argument_after(spec, "CHARSETFILE")));
  if (starts_with(spec, "CHARSET_UTF8_FILE"))
    return over_record(init_from_file_charset_utf8_tkize(argument_after(spec, "CHARSET_UTF8_FILE")));
  if (starts_with(spec, "CHARSET")) return new_charset_from_str_tokenizer_o(argument_after(spec, "CHARSET"));
  if (starts_with(spec, "SEPSET")) return separator_set(spec);
  if (starts_with(spec, "FCHARSET")) return over_record(init_from_fcharset_tkize(argument_after(spec, "FCHARSET")));
  if (starts_with(spec, "GRAM")) return grammar_tokenizer(argument_after(spec, "GRAM"));
  if (starts_with(spec, "BINARY")) return load_tokenizer_o(argument_after(spec, "BINARY"));
  // Of the languages, only Russian has a tokenizer of its own.
  if (starts_with(spec, "LANGUAGE"))
    return get_language_code_from_name(argument_after(spec, "LANGUAGE")) == LANGUAGE_RUSSIAN
               ? new_russian_lang_tokenizer_o()
               : nullptr;
  return new_charset_from_str_tokenizer_o(DEFAULT_EXPRESSION);
}
