// CJK tagger: the stored form of every variant (read_cjk_tagger), and a
// tokenizer body of the tagger kind (read_tokenizer_o).
//
// A tagger read is written back, read again and written again: both forms must
// be equal; every tagger that comes back tags a short text and finds its
// chunks, and a tokenizer that comes back tokenizes it.
#include <string>
#include <vector>

#include "harness.h"
#include "cjk/cjk_tagger/cjk_tagger.h"
#include "cjk/cjk_tagger/cjk_tagger_test_util.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "record_check.h"

namespace {

using fuzz::check_record;

enum reader : uint32_t { TAGGER, TOKENIZER, READERS };

const char* const TEXT = "cats dog. ran runs xyz \xc3\xa9t\xc3\xa9 cat dog run";

void tag_once(cjk_tagger* t) {
  uint32_t v = t->variant <= 7 ? t->variant : 0;
  void* r = new_cjk_tagger_result(v);
  tag_text_cjk_tagger(r, TEXT, t);
  find_chunks_cjk_tagger(r, TEXT, t);
  free_cjk_tagger_result(r);
}

void tokenize_once(tokenizer_o* t) {
  tkzo_state* s = new_state_tokenizer_o(t);
  if (!s) return;
  int guard = 0;
  for (tkzo_state* x = first_token_tokenizer_o(t, s, TEXT); x && guard < 100; x = next_token_tokenizer_o(t, s, TEXT))
    guard++;
  free_state_tokenizer_o(t, s, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t k = fuzz::pick(data[0], READERS);
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  if (k == TAGGER) {
    if (cjk_tagger* t = read_cjk_tagger(f)) {
      check_record(t, read_cjk_tagger, write_cjk_tagger, [](cjk_tagger* x) { free_cjk_tagger(x, 0); });
      tag_once(t);
      free_cjk_tagger(t, 0);
    }
  } else if (tokenizer_o* t = read_tokenizer_o(f)) {
    tokenize_once(t);
    free_tokenizer_o(t, 0);
  }
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  cjk_test::parts p;
  p.grammar = {{"/dog/:/V*/ ", 1}, {"/cat/s/:/N/PL/ ", 1}};
  p.chunks = {{" N N ", 1}, {" N VB ", 1}, {"/N//N/", 1}};
  p.entries = {{"cats dog", 1}, {"run", 2}};
  p.info = {"kitty/NN doggy/NN", "/x"};
  p.with_exclusions = true;
  p.exclusions = {{"/run/", 1}};
  for (uint32_t v : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 9u}) {
    cjk_tagger* t = cjk_test::make_tagger(v, p);
    fuzz::add_seed(out, TAGGER, fuzz::written_form([&](FILE* f) { write_cjk_tagger(f, t); }));
    if (v == 2 || v == 4) {
      for (int32_t date : {20120213, 20120703}) {
        set_compatibility_date(date);
        fuzz::add_seed(out, TAGGER, fuzz::written_form([&](FILE* f) { write_cjk_tagger(f, t); }));
        set_compatibility_date(0);
      }
    }
    if (v == 7 || v == 3) {
      fuzz::add_seed(out, TOKENIZER, fuzz::written_form([&](FILE* f) {
                       write_uint32_stream(f, CJK_TAGGER_TOKENIZER_KIND);
                       write_cjk_tagger(f, t);
                     }));
    }
    free_cjk_tagger(t, 0);
  }
}
