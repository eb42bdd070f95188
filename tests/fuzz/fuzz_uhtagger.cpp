// Universal tagger bundles (read_uhtagger) and the dictionary-lattice
// tokenizer's bodies: the byte tokenizer by its kind word (read_tokenizer_o)
// and the universal wrapper's embedded form.
//
// A bundle read is written back, read again and written again: both forms
// must be equal; every bundle that comes back tags a short text and finds its
// chunks, and every tokenizer that comes back tokenizes it.
#include <string>
#include <vector>

#include "harness.h"
#include "cjk/universal_tagger/uhtagger.h"
#include "cjk/universal_tagger/uhtagger_kit.h"
#include "cjk/tokenizer_files/dict_lattice.h"
#include "cjk/tokenizer_files/dict_lattice_kit.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "patterns/fpat/fpat_test_util.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "record_check.h"

namespace {

using fuzz::check_record;

enum reader : uint32_t { BUNDLE, LATTICE, WRAPPER, READERS };

const char* const TEXT = "\xe4\xb8\xad\xe5\x9b\xbd\xe4\xba\xba \xe3\x80\x8a" "ab\xe3\x80\x8b cats. dog run";

void tag_once(uhtagger* t) {
  uhtagger_result* r = new_uhtagger_result(t);
  uhtagger_context* c = new_uhtagger_context();
  if (r && c) {
    tag_text_uhtagger(r, TEXT, 85, t, c);
    extract_chunks_uhtagger(r, TEXT, 85, t, c);
  }
  free_uhtagger_result(r, 0);
  free_uhtagger_context(c, 0);
}

void tokenize_once(tokenizer_o* t) {
  tkzo_state* s = new_state_tokenizer_o(t);
  if (!s) return;
  int guard = 0;
  for (tkzo_state* x = first_token_tokenizer_o(t, s, TEXT); x && guard < 100; x = next_token_tokenizer_o(t, s, TEXT))
    guard++;
  free_state_tokenizer_o(t, s, 0);
}

void tokenize_once(u_tokenizer_o* t) {
  static const uint16_t units[] = {0x4E2D, 0x56FD, 'a', 'b', 0x3000, 'c', 0};
  u_tkzo_state* s = t->new_state ? t->new_state(t) : nullptr;
  if (!s) return;
  int guard = 0;
  for (u_tkzo_state* x = t->first_token(t, s, units); x && guard < 100; x = t->next_token(t, s, units)) guard++;
  t->free_state(t, s, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static bool once = (fuzz::quiet_errors(), true);
  (void)once;
  uint32_t k = fuzz::pick(data[0], READERS);
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  if (k == BUNDLE) {
    if (uhtagger* t = read_uhtagger(f)) {
      check_record(t, read_uhtagger, write_uhtagger, [](uhtagger* x) { free_uhtagger(x, 0); });
      tag_once(t);
      free_uhtagger(t, 0);
    }
  } else if (k == LATTICE) {
    if (tokenizer_o* t = read_tokenizer_o(f)) {
      tokenize_once(t);
      free_tokenizer_o(t, 0);
    }
  } else if (u_tokenizer_o* t = read_embedded_u_tokenizer_o(f, DICT_LATTICE_U_KIND)) {
    tokenize_once(t);
    t->free(t, 0);
  }
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using namespace uhtagger_kit;
  const std::vector<std::pair<std::string, std::string>> words = {
      {"ab", "N,x"}, {"cats", "2/2|N/S"}, {"\xe4\xb8\xad\xe5\x9b\xbd", "n"}, {"\xe3\x80\x8a", "PUC"}};
  const std::map<std::string, uint32_t> tags = {{"N", 0}, {"S", 2}};
  tokenizer_o* lattice = dict_lattice_kit::tokenizer(words, tags);
  fuzz::add_seed(out, LATTICE, fuzz::written_form([&](FILE* f) { lattice->write(lattice, f); }));
  lattice->free(lattice, 0);
  u_tokenizer_o* wrapper = dict_lattice_kit::wrapper(words, tags);
  fuzz::add_seed(out, WRAPPER, fuzz::written_form([&](FILE* f) { wrapper->write(wrapper, f); }));
  // Kind 0 over the wrapper and over the Chinese lattice. A character map is
  // written at full size (about a megabyte), too long for the replay's cuts:
  // these seeds hold the bundle up to the map and the map's first bytes.
  uhtagger* k0 = kind0(h_model(), wrapper, utf8_map(), fpat_test::hand_built({"/N//n/"}));
  uhtagger* c0 = kind0(h_model(), c_mdic_tokenizer());
  for (uhtagger* t : {k0, c0}) {
    std::string head = fuzz::written_form([&](FILE* f) {
      write_uint32_stream(f, UHTAGGER_TAG);
      write_uint32_stream(f, 5);
      write_uint32_stream(f, 0);
      write_htagger(f, t->h);
      write_uint32_stream(f, t->tokenizer->kind);
      write_embedded_u_tokenizer_o(f, t->tokenizer);
    });
    std::string map = fuzz::written_form([&](FILE* f) { write_chmap(f, t->map); });
    fuzz::add_seed(out, BUNDLE, head + map.substr(0, 256));
    free_uhtagger(t, 0);  // and the tokenizer it held
  }
  // Kinds 1-5 in every version, one with a tag alphabet.
  for (uint32_t kind = 1; kind <= 5; kind++) {
    uhtagger* t = cjk_kind(kind);
    if (kind == 3) {
      t->tags = htagger_test::names_alphabet({"inc", "N"});
      t->tags->refcount++;
      t->tag_offsets = htagger_test::ints({0, 2, 3});
      t->tag_values = htagger_test::ints({7, 8, 9});
      t->tag_map_word = 5;
    }
    for (int32_t date : {0, 20110515, 20100101}) {
      set_compatibility_date(date);
      fuzz::add_seed(out, BUNDLE, fuzz::written_form([&](FILE* f) { write_uhtagger(f, t); }));
      set_compatibility_date(0);
    }
    free_uhtagger(t, 0);
  }
}
