// The allocation-failure sweep (oom_sweep.h) over the universal tagger
// bundle's reader (kind 0 over the dictionary-lattice wrapper with a pattern
// dictionary, and kind 3 with a tag alphabet) and over the dictionary-lattice
// tokenizer's body.
#include "oom_sweep.h"
#include "cjk/universal_tagger/uhtagger.h"
#include "cjk/universal_tagger/uhtagger_kit.h"
#include "cjk/tokenizer_files/dict_lattice.h"
#include "cjk/tokenizer_files/dict_lattice_kit.h"
#include "patterns/fpat/fpat_test_util.h"
#include "tokenizers/loader/tokenizer_o_2.h"

using namespace oom;

TEST(OutOfMemory, UHTaggerReader) {
  using namespace uhtagger_kit;
  // The same two words and tags serve the lattice test below. The second entry gives "cd" a tag
  // field with two alternatives, where the first has a plain comma list.
  const std::vector<std::pair<std::string, std::string>> words = {{"ab", "N,x"}, {"cd", "1/1|N/V"}};
  uhtagger* k0 = kind0(h_model(), dict_lattice_kit::wrapper(words, {{"N", 0}}), utf8_map(),
                       fpat_test::hand_built({"/N//N/"}));
  uhtagger* k3 = cjk_kind(3);
  k3->tags = htagger_test::names_alphabet({"inc", "N"});
  k3->tags->refcount++;
  // Taken as start positions, 0, 2, 3 split the three values between the two tags: 7 and 8 for
  // "inc", 9 for "N". The last offset equals the number of values, so the lists must be changed
  // together.
  k3->tag_offsets = htagger_test::ints({0, 2, 3});
  k3->tag_values = htagger_test::ints({7, 8, 9});
  k3->tag_map_word = 5;
  for (uhtagger* t : {k3, k0}) {
    std::string bytes = written_text([&](FILE* out) {
      write_uhtagger(out, t);
      // The cookies belong to this stream, so they are dropped while it is still open, after the
      // tagger is written.
      release_file_cookies(out);
    });
    sweep("read_uhtagger",
          stream_loader<uhtagger>(bytes, read_uhtagger, [](FILE* out, uhtagger* x) { write_uhtagger(out, x); },
                                  [](uhtagger* x) { free_uhtagger(x, 0); }));
    free_uhtagger(t, 0);
  }
}

TEST(OutOfMemory, DictionaryLatticeTokenizerReader) {
  tokenizer_o* t = dict_lattice_kit::tokenizer({{"ab", "N,x"}, {"cd", "1/1|N/V"}}, {{"N", 0}});
  // The tokenizer writes and frees itself through its own function pointers. It is gone before the
  // sweep, which then works from the bytes alone.
  std::string bytes = written_text([&](FILE* out) { t->write(t, out); });
  t->free(t, 0);
  sweep("read_tokenizer_o",
        stream_loader<tokenizer_o>(bytes, read_tokenizer_o, [](FILE* out, tokenizer_o* x) { x->write(x, out); },
                                   [](tokenizer_o* x) { x->free(x, 0); }));
}
