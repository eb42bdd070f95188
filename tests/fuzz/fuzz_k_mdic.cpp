// The Korean dictionary: its body read from streams and whole universal
// tokenizer files of its kind (first word 23098) loaded by path. What reads
// back tokenizes a few texts (whole runs and spans), analyses words, and is
// written, read and written again to the same bytes.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "harness.h"
#include "cjk/korean/k_mdic.h"
#include "cjk/korean/k_mdic_kind.h"
#include "cjk/korean/k_mdic_kit.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "base/dstrings/d_ustring.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"

namespace {

enum reader : uint32_t { LOADER, BODY, READERS };

const char16_t* TEXTS[] = {u"사람은 ABC 學校 갔다 de", u"", u"가나다 걸어 작은", u"   ", u"먹먹 1-2"};

void tokenize(u_tokenizer_o* t) {
  d_ustring* out = new_d_ustring(10);
  for (uint32_t mode = 0; mode < 2; mode++) {
    set_split_k_mdic(t, mode);
    u_tkzo_state* s = t->new_state(t);
    if (!s) break;
    for (const char16_t* text : TEXTS) {
      const uint16_t* u = (const uint16_t*)text;
      uint32_t n = 0;
      for (u_tkzo_state* r = t->first_token(t, s, u); r && n < 1000; r = t->next_token(t, s, u), n++)
        if (out) analyze_token_k_mdic(nullptr, out, s, t);
      if (out) analyze_word_k_mdic(out, u, t);
    }
    t->free_state(t, s, 0);
  }
  set_split_k_mdic(t, 0);
  free_d_ustring(out);
}

// The written form; the stream leaves the cookie registry with it (the
// automata's alphabets are written as shared objects).
std::string written(k_mdic* d) {
  FILE* f = tmpfile();
  write_k_mdic(f, d);
  fflush(f);
  long end = ftell(f);
  std::string bytes(end > 0 ? (size_t)end : 0, '\0');
  rewind(f);
  if (end > 0 && fread(&bytes[0], 1, bytes.size(), f) != bytes.size()) bytes.clear();
  close_file_cookies(f);
  return bytes;
}

// Written, read and written again: the same bytes.
void round_trip(k_mdic* d) {
  std::string once = written(d);
  FILE* f = fuzz::open_bytes((const uint8_t*)once.data(), once.size(), true);
  k_mdic* again = read_k_mdic(f);
  fuzz::close_bytes(f);
  if (!again) abort();
  if (written(again) != once) abort();
  free_k_mdic(again);
}

void use(u_tokenizer_o* t) {
  if (!t) return;
  tokenize(t);
  round_trip(k_mdic_of_u_tokenizer_o(t));
  t->free(t, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  const uint32_t k = fuzz::pick(data[0], READERS);
  if (k == LOADER) {
    std::string path = std::string(fuzz::scratch_dir()) + "/k_mdic.bin";
    if (!fuzz::write_file(path, data + 1, size - 1)) return 0;
    u_tokenizer_o* t = load_u_tokenizer_o(path.c_str());
    // The loader's other kinds have their own target.
    if (t && !k_mdic_of_u_tokenizer_o(t)) {
      t->free(t, 0);
      return 0;
    }
    use(t);
    return 0;
  }
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  if (k_mdic* d = read_k_mdic(f)) {
    u_tokenizer_o* t = new_from_k_mdic_u_tokenizer_o(d);
    if (t)
      use(t);
    else
      free_k_mdic(d);
  }
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using fuzz::add_seed;
  // Direct tables over Hangul labels make the built file large; its automata
  // in list form keep every seed small, and one built file is loaded whole.
  for (bool parts : {true, false}) {
    const std::string body = k_mdic_kit::compact_sample_body(parts, parts);
    const uint32_t head[2] = {K_MDIC_FILE_WORD, K_MDIC_KIND};
    add_seed(out, LOADER, std::string((const char*)head, 8) + body);
    add_seed(out, BODY, body);
  }
}
