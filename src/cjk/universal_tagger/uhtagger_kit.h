// Bundles made in code for the universal tagger's tests, fuzz target and
// benchmark: an H tagger of the H tagger tests (tokenizing at blanks), the
// sample c_mdic lattice tokenizer, the iconv character map, CJK taggers of the
// CJK tagger tests, and a scripted universal tokenizer whose tokens and tag
// texts a test gives.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <new>
#include <string>
#include <vector>

#include "cjk/chinese/c_mdic_kit.h"
#include "cjk/cjk_tagger/cjk_tagger_test_util.h"
#include "cjk/universal_tagger/uhtagger.h"
#include "cjk/tokenizer_files/dict_lattice_kit.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "encoding/chmap/chmap_test_util.h"
#include "patterns/fpat/fpat.h"
#include "memory/mem/mem.h"
#include "base/dstrings/d_ustring.h"
#include "tagging/htagger/htagger_test_util.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "scratch_dir.h"
#include "stream_bytes.h"

namespace uhtagger_kit {

// A character map without tables: enough for UTF-8 (the bundle releases it).
inline chmap* utf8_map() { return (chmap*)alloc_zeroed_mem(sizeof(chmap)); }

// A fresh character map with the iconv tables (EUC-JP among them).
inline chmap* byte_map() {
  FILE* f = stream_with_text(chmap_test::iconv_body());
  chmap* m = read_chmap(f);
  fclose(f);
  return m;
}

// The H tagger tests' older model, its words cut at blanks only.
inline htagger* h_model() {
  scratch_dir dir;
  htagger* h = htagger_test::older_model(dir);
  h->tokenizer->free(h->tokenizer, h->tokenizer->owner);
  h->tokenizer = new_charset_from_str_tokenizer_o("[!-\xff]");
  h->tokenizer->ref_count = 1;
  return h;
}

// The sample Chinese multi-dictionary as a lattice universal tokenizer.
inline u_tokenizer_o* c_mdic_tokenizer() {
  FILE* f = stream_with_text(c_mdic_kit::sample_stream_form());
  u_tokenizer_o* t = read_embedded_u_tokenizer_o(f, C_MDIC_KIND);
  close_file_cookies(f);
  return t;
}

// A kind-0 bundle of count 0 holding h, tokenizer, map and patterns (the
// tokenizer gains the bundle's reference; the others are the bundle's).
inline uhtagger* kind0(htagger* h, u_tokenizer_o* tokenizer, chmap* map = uhtagger_kit::utf8_map(), fpat* patterns = nullptr) {
  uhtagger* t = (uhtagger*)alloc_zeroed_mem(sizeof(uhtagger));
  t->h = h;
  t->tokenizer = tokenizer;
  tokenizer->ref_count++;
  t->map = map;
  t->patterns = patterns;
  return t;
}

// A bundle of kind 1-5 over a CJK tagger of the matching variant.
inline uhtagger* cjk_kind(uint32_t kind, const cjk_test::parts& p = cjk_test::parts()) {
  static const uint32_t variants[] = {0, 5, 4, 3, 6, 7};
  uhtagger* t = (uhtagger*)alloc_zeroed_mem(sizeof(uhtagger));
  t->kind = kind;
  t->cjk = cjk_test::make_tagger(kind <= 5 ? variants[kind] : 0, p);
  return t;
}

// The write_uhtagger bytes of t.
inline std::string stream_bytes(uhtagger* t) {
  std::vector<uint8_t> b = bytes_written([&](FILE* f) { write_uhtagger(f, t); });
  return std::string(b.begin(), b.end());
}

inline uhtagger* read_bytes(const std::string& bytes) {
  FILE* f = stream_with_text(bytes);
  uhtagger* t = read_uhtagger(f);
  close_file_cookies(f);
  return t;
}

// ---- a scripted universal tokenizer

struct scripted_token {
  uint32_t start, end;  // units
  std::u16string tag;
};
struct script {
  std::vector<scripted_token> tokens;
};

inline u_tkzo_state* scripted_take(u_tokenizer_o* t, u_tkzo_state* s, const uint16_t* text) {
  script* sc = (script*)t->data;
  if (s->cursor >= sc->tokens.size()) return nullptr;
  const scripted_token& k = sc->tokens[s->cursor++];
  s->start = k.start;
  s->end = k.end;
  clear_d_ustring(s->token_text);
  for (uint32_t u = k.start; u <= k.end && text[u]; u++) append_char_d_ustring(s->token_text, text[u]);
  clear_d_ustring(s->tag_text);
  for (char16_t c : k.tag) append_char_d_ustring(s->tag_text, (uint16_t)c);
  return s;
}
inline u_tkzo_state* scripted_first(u_tokenizer_o* t, u_tkzo_state* s, const uint16_t* text) {
  s->cursor = 0;
  return scripted_take(t, s, text);
}
inline u_tkzo_state* scripted_state(u_tokenizer_o*) { return new_u_tkzo_state(); }
inline void scripted_free_state(u_tokenizer_o*, u_tkzo_state* s, uint32_t owner) { release_u_tkzo_state(s, owner); }
inline void scripted_free(u_tokenizer_o* t, uint32_t) {
  if (t->ref_count > 1) {
    t->ref_count--;
    return;
  }
  script* data = (script*)t->data;
  data->~script();
  free_mem(data);
  free_mem(t);
}

// A tokenizer of kind word kind giving these tokens for any text.
inline u_tokenizer_o* scripted(uint32_t kind, std::vector<scripted_token> tokens) {
  u_tokenizer_o* t = new_u_tokenizer_o();
  t->kind = kind;
  // The kit's record lives in the engine's memory like any kind data.
  t->data = new (alloc_mem(sizeof(script))) script{std::move(tokens)};
  t->first_token = scripted_first;
  t->next_token = scripted_take;
  t->new_state = scripted_state;
  t->free_state = scripted_free_state;
  t->free = scripted_free;
  return t;
}

}  // namespace uhtagger_kit
