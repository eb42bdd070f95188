// Allocation failures while H taggers and tag maps are read: a clean failure
// or a complete object at every point.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "oom_sweep.h"
#include "at_l13_words.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "tagging/htagger/htagger.h"
#include "tagging/htagger/htagger_test_util.h"
#include "tagging/tag_map/tag_map.h"
#include "scratch_dir.h"

namespace {

using oom::stream_loader;
using oom::sweep;

// Gives the bytes write_htagger produces for t, taken back from an unnamed temporary file that
// fclose removes. They serve as the input that is read again in the sweep.
std::string form_of(htagger* t) {
  FILE* f = tmpfile();
  write_htagger(f, t);
  release_file_cookies(f);
  fseek(f, 0, SEEK_END);
  std::vector<uint8_t> b = stream_contents(f);
  fclose(f);
  return std::string(b.begin(), b.end());
}

TEST(OutOfMemory, HtaggerReader) {
  scratch_dir dir;
  htagger* t = htagger_test::older_model(dir);
  // form_of runs once, while the arguments are built, so the sweep only ever reads fixed bytes and
  // t itself takes no part in it. The lambdas adapt write_htagger and free_htagger to the shapes
  // stream_loader takes.
  sweep("read_htagger", stream_loader<htagger>(form_of(t), read_htagger,
                                               [](FILE* f, htagger* x) { write_htagger(f, x); },
                                               [](htagger* x) { free_htagger(x, 0); }));
  free_htagger(t, 0);
}

TEST(OutOfMemory, TagMapLoader) {
  scratch_dir dir;
  at_l13* a = init_at_l13(8);
  add_word_at_l13(a, "NN", 10006);
  add_word_at_l13(a, "NNP", 4);
  // The automaton d is still written after a is released, so it must not depend on a.
  at_dir_13* d = at_l13_to_at_dir_13(a, nullptr, 1);
  release_at_l13(a, 0);
  // The file is put together by hand in the order load_tag_map has to meet: two headers, then the
  // automaton.
  std::string body = oom::written_text([&](FILE* f) {
    write_header_stream(f, 1, TAG_MAP_TAG);
    write_header_stream(f, TAG_MAP_TAG, TAG_MAP_VERSION);
    write_at_dir_13(f, d);
  });
  release_at_dir_13(d, 0);
  std::string path = dir.write("tags.map", body);
  oom::loader l{[path]() -> void* { return load_tag_map(path.c_str()); },
                [](void* p) {
                  // Starts at 0 so that the text is the same in each run even if the lookup leaves
                  // it unset. "NNPS" is not a stored word; "NNP" is its longest stored prefix.
                  uint32_t code = 0;
                  return std::to_string(find_tag_map(&code, "NNPS", (tag_map*)p)) + "/" + std::to_string(code);
                },
                [](void* p) { free_tag_map((tag_map*)p, 0); }};
  sweep("load_tag_map", l);
}

}  // namespace
