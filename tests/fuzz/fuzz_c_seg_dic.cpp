// The Chinese segmentation dictionary body (read_c_seg_dic) and the files of
// its universal tokenizer kind (loaded by path: kind word, body); what reads
// back tokenizes a few texts and is written, read and written again to the
// same bytes.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "harness.h"
#include "cjk/c_seg_dic/c_seg_dic.h"
#include "cjk/c_seg_dic/c_seg_dic_kit.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"

namespace {

enum reader : uint32_t { LOADER, BODY, READERS };

const char16_t* TEXTS[] = {u"中华人民共和国。A b, 99", u"", u"国国国丁中国", u"a b\u00e9c 1-2. 3.5!"};

void tokenize(u_tokenizer_o* t) {
  u_tkzo_state* s = t->new_state(t);
  if (!s) return;
  for (uint32_t split : {0u, 1u}) {
    set_split_c_seg_dic(t, split);
    for (const char16_t* text : TEXTS) {
      const uint16_t* u = (const uint16_t*)text;
      uint32_t n = 0;
      for (u_tkzo_state* r = t->first_token(t, s, u); r && n < 1000; r = t->next_token(t, s, u)) n++;
    }
  }
  t->free_state(t, s, 0);
}

// Written, read and written again: the same bytes.
void round_trip(c_seg_dic* d) {
  std::string once = fuzz::written([&](FILE* s) { write_c_seg_dic(s, d); });
  FILE* f = fuzz::open_bytes((const uint8_t*)once.data(), once.size(), true);
  c_seg_dic* again = read_c_seg_dic(f);
  fuzz::close_bytes(f);
  if (!again) abort();
  if (fuzz::written([&](FILE* s) { write_c_seg_dic(s, again); }) != once) abort();
  free_c_seg_dic(again, 0);
}

void use(u_tokenizer_o* t) {
  if (!t) return;
  // The loader gives whatever kind the file's first word names: only a
  // segmenting dictionary's data is a c_seg_dic.
  if (t->kind == C_SEG_DIC_KIND) round_trip((c_seg_dic*)t->data);
  tokenize(t);
  t->free(t, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  const uint32_t k = fuzz::pick(data[0], READERS);
  if (k == LOADER) {
    std::string path = std::string(fuzz::scratch_dir()) + "/c_seg_dic.bin";
    if (!fuzz::write_file(path, data + 1, size - 1)) return 0;
    use(load_u_tokenizer_o(path.c_str()));
    return 0;
  }
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  if (c_seg_dic* d = read_c_seg_dic(f)) use(wrap_c_seg_dic_u_tokenizer_o(d));
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using fuzz::add_seed;
  for (uint32_t split : {0u, 1u}) {
    std::string body = c_seg_dic_kit::sample_body(fuzz::scratch_dir(), split);
    std::string word(4, '\0');
    uint32_t kind = C_SEG_DIC_KIND;
    memcpy(&word[0], &kind, 4);
    add_seed(out, LOADER, word + body);
    add_seed(out, BODY, body);
  }
}
