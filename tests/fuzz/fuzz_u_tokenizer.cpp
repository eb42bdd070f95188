// Universal tokenizer files (loaded by path: checksum wrapper, kind word,
// c_mdic body) and the c_mdic body and embedded form read from streams; what
// reads back tokenizes a few texts and is written, read and written again to
// the same bytes.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "harness.h"
#include "cjk/chinese/c_mdic.h"
#include "cjk/chinese/c_mdic_kit.h"
#include "cjk/chinese/c_mdic_protocol.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"

namespace {

// LOADER takes a path, the other two a stream. READERS is the count for fuzz::pick.
enum reader : uint32_t { LOADER, BODY, EMBEDDED, READERS };

// Covers Chinese mixed with Latin, an empty text, one character repeated, and an accented letter
// between plain ones.
const char16_t* TEXTS[] = {u"中国人民 ABC-DE, 中国", u"", u"国国国丁", u"a b\u00e9c 1-2"};

void tokenize(u_tokenizer_o* t) {
  u_tkzo_state* s = t->new_state(t);
  if (!s) return;
  for (const char16_t* text : TEXTS) {
    const uint16_t* u = (const uint16_t*)text;
    uint32_t n = 0;
    // The same state serves all the texts; first_token starts it on the new one. The cap ends a
    // run of tokens that never finishes.
    for (u_tkzo_state* r = t->first_token(t, s, u); r && n < 1000; r = t->next_token(t, s, u)) n++;
  }
  // The UTF-8 calls are c_mdic's own, so the method pointer is compared first to make sure t is of
  // that kind. Later calls pass a null text and go on from the state.
  if (t->first_token == first_token_c_mdic)
    for (u_tkzo_state* r = first_token_utf8_c_mdic(t, s, "中国 ab"); r; r = next_token_utf8_c_mdic(t, s, nullptr)) {
    }
  t->free_state(t, s, 0);
}

// Written, read as the embedded form and written again: the same bytes.
void round_trip(u_tokenizer_o* t) {
  std::string once = fuzz::written([&](FILE* s) { write_embedded_u_tokenizer_o(s, t); });
  FILE* f = fuzz::open_bytes((const uint8_t*)once.data(), once.size(), true);
  u_tokenizer_o* again = read_embedded_u_tokenizer_o(f, C_MDIC_KIND);
  fuzz::close_bytes(f);
  // A form this program has just written must be readable, so a refusal here is a failure, unlike
  // a refusal of the fuzz input.
  if (!again) abort();
  if (fuzz::written([&](FILE* s) { write_embedded_u_tokenizer_o(s, again); }) != once) abort();
  again->free(again, 0);
}

// Takes ownership and accepts null, so the result of a loader can be passed straight in.
void use(u_tokenizer_o* t) {
  if (!t) return;
  tokenize(t);
  round_trip(t);
  t->free(t, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  const uint32_t k = fuzz::pick(data[0], READERS);
  if (k == LOADER) {
    std::string path = std::string(fuzz::scratch_dir()) + "/u_tokenizer.bin";
    // The loader opens files by path, so the input is first put in a scratch file; if that fails
    // the input is skipped.
    if (!fuzz::write_file(path, data + 1, size - 1)) return 0;
    use(load_u_tokenizer_o(path.c_str()));
    return 0;
  }
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  // The wrapper takes d over, so only the wrapper is freed, in use.
  if (k == BODY) {
    if (c_mdic* d = read_c_mdic(f)) use(new_from_c_mdic_u_tokenizer_o(d));
  } else {
    use(read_embedded_u_tokenizer_o(f, C_MDIC_KIND));
  }
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using fuzz::add_seed;
  for (bool parts : {true, false}) {
    std::string form = c_mdic_kit::sample_stream_form(parts);
    std::string word(4, '\0');
    uint32_t file_word = C_MDIC_FILE_WORD;
    memcpy(&word[0], &file_word, 4);
    add_seed(out, LOADER, word + form);
    add_seed(out, LOADER, form);
    // form starts with a 4-byte kind word, which the body reader does not expect.
    add_seed(out, BODY, form.substr(4));
    add_seed(out, EMBEDDED, form);
  }
  std::string form = c_mdic_kit::sample_stream_form(false);
  // The checksum covers form alone, not the 8 bytes of magic and checksum put before it.
  uint32_t head[2] = {CHECKSUM_FILE_MAGIC, checksum_bytes(form.data(), form.size(), 0)};
  add_seed(out, LOADER, std::string((const char*)head, 8) + form);
}
