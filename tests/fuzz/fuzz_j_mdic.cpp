// The Japanese multi-dictionary and its EUC code table: the dictionary's
// stream form (versions 1 to 3, with or without the type tag), its file by
// path, tokenizer files of both kinds through the universal loader, and the
// table's binary and text forms. What reads back expands a few words,
// tokenizes a few texts, and is written, read and written again to the same
// bytes.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "harness.h"
#include "cjk/euc_jp/euc_table.h"
#include "cjk/j_mdic/j_mdic.h"
#include "cjk/j_mdic/j_mdic_kit.h"
#include "cjk/japanese/j_utkzo.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "base/dstrings/d_ustring.h"

namespace {

// READERS is the count of readers, not a reader: it bounds the pick from the selector byte, so a
// new reader goes before it.
enum reader : uint32_t { BODY, FILE_PATH, EUC_BINARY, EUC_TEXT, LOADER, READERS };

const char16_t* WORDS[] = {u"食べた", u"食", u"年", u"学校", u"食べ", u""};

// The expansions are not checked; they only have to run to the end, also for the empty last word.
// One output string serves all the words.
void expand(j_mdic* d) {
  d_ustring* out = new_d_ustring(10);
  if (!out) return;
  for (const char16_t* w : WORDS) expand_entry_j_mdic(out, (const uint16_t*)w, d);
  free_d_ustring(out);
}

// Only borrows d: the caller still holds its reference afterwards. Bytes the writer has just
// produced must read back, so a null here aborts, unlike a null from raw input.
void round_trip(j_mdic* d) {
  const std::string once = j_mdic_kit::written(d);
  FILE* f = fuzz::open_bytes((const uint8_t*)once.data(), once.size(), true);
  j_mdic* again = read_j_mdic(f);
  fuzz::close_bytes(f);
  if (!again) abort();
  if (j_mdic_kit::written(again) != once) abort();
  release_j_mdic(again);
}

// Takes over the caller's reference to d. Null means the input was refused, which is a normal
// outcome.
void use(j_mdic* d) {
  if (!d) return;
  expand(d);
  round_trip(d);
  release_j_mdic(d);
}

const char16_t* TEXTS[] = {u"、コンピュータ１２年（ひらがな）学校 ABC de食べた（ひら", u"", u"三分の一  ABC", u"テレビア猫"};

void tokenize(u_tokenizer_o* t) {
  u_tkzo_state* s = t->new_state(t);
  if (!s) return;
  for (const char16_t* text : TEXTS) {
    const uint16_t* u = (const uint16_t*)text;
    uint32_t n = 0;
    // The cap ends the walk after 1000 tokens should a damaged dictionary keep the tokenizer from
    // reaching null.
    for (u_tkzo_state* r = t->first_token(t, s, u); r && n < 1000; r = t->next_token(t, s, u)) n++;
  }
  t->free_state(t, s, 0);
}

std::string table_bytes(euc_table* t) {
  return fuzz::written([&](FILE* f) { write_euc_table(f, t); });
}

// Like use, takes over the reference and accepts null, so a reader's result can be passed straight
// in.
void use_table(euc_table* t) {
  if (!t) return;
  const std::string once = table_bytes(t);
  FILE* f = fuzz::open_bytes((const uint8_t*)once.data(), once.size(), true);
  euc_table* again = read_euc_table(f);
  fuzz::close_bytes(f);
  if (!again || table_bytes(again) != once) abort();
  release_euc_table(again);
  release_euc_table(t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  const uint32_t k = fuzz::pick(data[0], READERS);
  if (k == LOADER) {
    std::string path = std::string(fuzz::scratch_dir()) + "/j_mdic.utk";
    if (!fuzz::write_file(path, data + 1, size - 1)) return 0;
    u_tokenizer_o* t = load_u_tokenizer_o(path.c_str());
    if (!t) return 0;
    // The loader's other kinds have their own targets.
    if (t->kind == J_MDIC_TAG && t->data) {
      // The dictionary belongs to the tokenizer here, so its steps are called one by one: use
      // would release it before t->free below.
      tokenize(t);
      expand((j_mdic*)t->data);
      round_trip((j_mdic*)t->data);
    }
    t->free(t, 0);
    return 0;
  }
  if (k == FILE_PATH) {
    std::string path = std::string(fuzz::scratch_dir()) + "/j_mdic.dic";
    if (fuzz::write_file(path, data + 1, size - 1)) use(load_j_mdic(path.c_str()));
    return 0;
  }
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  if (k == BODY)
    use(read_j_mdic(f));
  else if (k == EUC_BINARY)
    use_table(read_euc_table(f));
  else
    use_table(read_text_euc_table(f));
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using fuzz::add_seed;
  j_mdic* d = j_mdic_kit::sample();
  if (!d) return;
  const std::string v3 = j_mdic_kit::written(d);
  add_seed(out, BODY, v3);
  // The same body without its first four bytes, the type tag, which the reader also accepts.
  add_seed(out, BODY, v3.substr(4));
  add_seed(out, BODY, j_mdic_kit::older_form(d, 1, true));
  add_seed(out, BODY, j_mdic_kit::older_form(d, 2));
  // The explicit length 4 keeps the zero bytes, at which a plain literal would end. The file is
  // that word, then the first four bytes of v3, then v3 whole, so those four bytes appear twice.
  add_seed(out, FILE_PATH, std::string("\x6a\0\0\0", 4) + v3.substr(0, 4) + v3);
  // The table is borrowed from d, so d is released only after the last seed.
  add_seed(out, EUC_BINARY, table_bytes(d->euc));
  add_seed(out, EUC_TEXT, j_mdic_kit::EUC_TEXT);
  add_seed(out, LOADER, v3);
  const uint32_t compiled = J_MDIC_FILE_WORD;
  add_seed(out, LOADER, std::string((const char*)&compiled, 4) + v3.substr(0, 4) + v3);
  release_j_mdic(d);
}
