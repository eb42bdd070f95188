#include "cjk/tokenizer_files/u_tokenizer_loader.h"

#include "cjk/c_seg_dic/c_seg_dic.h"
#include "cjk/chinese/c_mdic.h"
#include "cjk/j_mdic/j_mdic.h"
#include "cjk/japanese/j_utkzo.h"
#include "cjk/korean/k_mdic_kind.h"
#include "cjk/thai/thai_utkzo.h"
#include "cjk/tokenizer_files/dict_lattice.h"
#include "encoding/chmap/chmap_convert.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "base/load/refused_file.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "unicode/html/html_to_text.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "unicode/utf8/utf16.h"
#include "unicode/utf8/utf8.h"

namespace {

// One row per kind a universal tokenizer file may hold.
const u_tokenizer_kind kinds[] = {
    {C_MDIC_KIND, new_c_mdic_greedy_u_tokenizer_o, read_greedy_body_c_mdic, new_c_mdic_u_tokenizer_o},
    {C_MDIC_FILE_WORD, new_c_mdic_u_tokenizer_o, nullptr, nullptr},
    {K_MDIC_FILE_WORD, new_k_mdic_u_tokenizer_o, nullptr, nullptr},
    {C_SEG_DIC_KIND, new_c_seg_dic_u_tokenizer_o, nullptr, new_c_seg_dic_u_tokenizer_o},
    {J_MDIC_TAG, new_j_mdic_greedy_u_tokenizer_o, read_greedy_body_j_mdic, new_j_mdic_u_tokenizer_o},
    {J_MDIC_FILE_WORD, new_j_mdic_u_tokenizer_o, nullptr, nullptr},
    // Kinds that byte-text wrappers embed (no file of the Korean kind word).
    {K_MDIC_KIND, nullptr, nullptr, new_k_mdic_u_tokenizer_o},
    {THAI_KIND, new_thai_u_tokenizer_o, nullptr, new_thai_u_tokenizer_o},
    // the dictionary-lattice wrapper
    {DICT_LATTICE_U_KIND, new_dictionary_lattice_u_tokenizer_o, nullptr, new_dictionary_lattice_u_tokenizer_o},
};

// Releases t through its free slot (or frees a record without one).
void drop(u_tokenizer_o* t) {
  if (t->free)
    t->free(t, t->owner);
  else
    free_mem(t);
}

// Reads the rest of the stream into a new object of kind k; null (the object
// released) when the body leaves no kind data.
u_tokenizer_o* read_kind(const u_tokenizer_kind* k, u_tokenizer_o* (*make)(void), FILE* f) {
  u_tokenizer_o* t = make();
  if (!t) return nullptr;
  if (k->read_body && make == k->new_empty) {
    k->read_body(t, f);
  } else if (t->read) {
    t->read(t, f);
  }
  // An object whose body could not be read would fail at its first token.
  if (!t->data) {
    drop(t);
    return nullptr;
  }
  return t;
}

}  // namespace

const u_tokenizer_kind* find_u_tokenizer_kind(uint32_t file_word) {
  for (const u_tokenizer_kind& k : kinds)
    if (k.file_word == file_word) return &k;
  return nullptr;
}

int32_t is_embeddable_u_tokenizer_kind(uint32_t kind) {
  const u_tokenizer_kind* k = find_u_tokenizer_kind(kind);
  return k && k->new_embedded ? 1 : 0;
}

static u_tokenizer_o* load_u_tokenizer_o_unreported(const char* path) {
  if (!path) return nullptr;
  // Opened once and checked on the same stream: one report for a file that
  // does not open, and none of "incorrect file type" beside a failed checksum.
  FILE* f = open_stream(path, "rb");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path);
    return nullptr;
  }
  const int32_t check = qb_checksum_stream(f);
  if (check == 0) {
    REPORT_ERROR(ERR_ERROR, "%s: corrupted file\n", path);
    close_file_cookies(f);
    return nullptr;
  }
  uint32_t word = 0;
  const bool placed = fseek(f, check == 2 ? 8 : 0, SEEK_SET) == 0;
  const u_tokenizer_kind* k = placed && read_uint32_checked_stream(f, &word) ? find_u_tokenizer_kind(word) : nullptr;
  u_tokenizer_o* t = nullptr;
  if (!k || !k->new_empty)
    REPORT_ERROR(ERR_ERROR, "%s: incorrect file type\n", path);
  else
    t = read_kind(k, k->new_empty, f);
  close_file_cookies(f);
  return t;
}

// Every refusal is reported once, naming the file.
u_tokenizer_o* load_u_tokenizer_o(const char* path) { return load_naming_file(path, load_u_tokenizer_o_unreported); }

u_tokenizer_o* read_embedded_u_tokenizer_o(FILE* f, uint32_t kind) {
  const u_tokenizer_kind* k = find_u_tokenizer_kind(kind);
  if (!k || !k->new_embedded) return nullptr;
  return read_kind(k, k->new_embedded, f);
}

void write_embedded_u_tokenizer_o(FILE* f, u_tokenizer_o* t) {
  if (t && t->write) t->write(t, f);
}

uint32_t first_sentence_d_ustring(d_ustring* out, const uint16_t* text) {
  clear_d_ustring(out);
  uint32_t i = 0;
  for (; text && text[i]; i++) {
    const uint16_t u = text[i];
    append_char_d_ustring(out, u);
    const bool always = u == 0x3002 || u == 0xFF0E || u == 0xFE52 || u == 0xFF1F || u == 0xFE56 || u == 0xFE57 ||
                        u == 0xFF01;
    const bool ascii = (u == '.' || u == '?' || u == '!') && (text[i + 1] == 0 || text[i + 1] == ' ');
    if (always || ascii) return i + 1;
  }
  return i;
}

void write_tokens_html_u_tokenizer_o(FILE* file, const char* bytes, uint32_t length, uint32_t encoding, chmap* map,
                                     u_tokenizer_o* tokenizer) {
  if (!file || !bytes || !tokenizer || !tokenizer->new_state || !tokenizer->first_token) return;
  d_ustring* units = new_d_ustring(length + 10);
  d_string* utf8 = new_d_string((uint64_t)length * 3 + 10);
  d_string* plain = new_d_string((uint64_t)length * 3 + 10);
  uint8_t* options = (uint8_t*)alloc_zeroed_mem(256);
  if (units && utf8 && plain && options && (touni16_map_chmap(units, bytes, length, encoding, map), true) &&
      utf16_to_utf8_d_string(utf8, units->units)) {
    convert_html_to_text_with_len(plain, utf8->buf, HTML_TEXT_UNTIL_NUL, 1, options, 0);
    utf8_to_d_ustring(units, plain->buf);
    if (u_tkzo_state* state = tokenizer->new_state(tokenizer)) {
      for (u_tkzo_state* s = tokenizer->first_token(tokenizer, state, units->units); s;
           s = tokenizer->next_token(tokenizer, state, units->units)) {
        write_str_utf16(state->token_text->units, file, 0);
        write_char_utf16(0x000A, file, 0);
      }
      tokenizer->free_state(tokenizer, state, 0);
    }
  }
  free_mem(options);
  free_d_string(plain);
  free_d_string(utf8);
  free_d_ustring(units);
}
