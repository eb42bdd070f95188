// HN tagger model: the stored forms of the model (read_hntagger), its tag
// dictionary (read_hntagger_dic), its lexical rules (read_hntagger_lexical)
// and its concept rules (read_hntagger_concept).
//
// Every record read is written back, read again and written again: both forms
// must be equal. A dictionary read must keep every entry run inside its lists.
// A model read must tag texts, 8-bit and UTF-8, and find concept spans.
#include <string>
#include <vector>

#include "harness.h"
#include "record_check.h"
#include "base/stream/stream.h"
#include "tagging/hntagger/hntagger.h"
#include "tagging/hntagger/hntagger_results.h"
#include "tagging/hntagger/hntagger_tag.h"
#include "tagging/hntagger/hntagger_test_util.h"

namespace {

using fuzz::check_record;
using fuzz::fault;

enum reader : uint32_t { MODEL, DIC, LEXICAL, CONCEPT, READERS };

void check_dic(hntagger_dic* d) {
  for (uint32_t e = 0; e < d->nb_entries; e++) {
    uint32_t p = d->entry_starts[e];
    while (p < d->list_length && d->tags[p] != 100000001) p++;
    if (p >= d->list_length) fault("an entry run past its lists");
  }
}

// Tags with the model: any model the reader accepts must tag.
void tag_with(hntagger* h) {
  hntagger_results* r = new_hntagger_results(h);
  hntagger_lattice* l = new_tag_lattice_hntagger();
  if (r && l) {
    static const char* const texts[] = {"The big dog barks . the Dog re-enter 3,5 3a http://a.b/c", "",
                                        "DOG big-dog \xC3\x89t\xC3\xA9 \xCE\xA9x ! ?"};
    for (const char* t : texts) {
      uint32_t n = tag_text_hntagger(r, t, h, l, nullptr, nullptr);
      for (uint32_t i = 0; i < n; i++)
        if (!get_tag_hntagger_results(r, i) || !get_canonical_hntagger_results(r, i)) fault("a word without its tag");
      tag_utf8_text_hntagger(r, t, h, l, nullptr);
      find_concepts_hntagger(r, t, h, l, nullptr);
    }
  }
  free_hntagger_results(r, 0);
  free_tag_lattice_hntagger(l, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t k = fuzz::pick(data[0], READERS);
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  switch (k) {
    case MODEL:
      if (hntagger* h = read_hntagger(f)) {
        check_dic(h->dic);
        tag_with(h);
        check_record(h, read_hntagger, write_hntagger, [](hntagger* x) { free_hntagger(x, 0); });
        free_hntagger(h, 0);
      }
      break;
    case DIC:
      if (hntagger_dic* d = read_hntagger_dic(f)) {
        check_dic(d);
        check_record(d, read_hntagger_dic, write_hntagger_dic, [](hntagger_dic* x) { free_hntagger_dic(x, 0); });
        free_hntagger_dic(d, 0);
      }
      break;
    case LEXICAL:
      if (hntagger_lexical* x = read_hntagger_lexical(f)) {
        check_record(x, read_hntagger_lexical, write_hntagger_lexical,
                     [](hntagger_lexical* y) { free_hntagger_lexical(y, 0); });
        free_hntagger_lexical(x, 0);
      }
      break;
    default:
      if (hntagger_concept* c = read_hntagger_concept(f)) {
        check_record(c, read_hntagger_concept, write_hntagger_concept,
                     [](hntagger_concept* y) { free_hntagger_concept(y, 0); });
        free_hntagger_concept(c, 0);
      }
      break;
  }
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using namespace hntagger_test;
  parts p;
  p.cases = false;  // the character map's body would dwarf the rest
  hntagger* h = model(p);
  out.push_back(std::string(1, (char)MODEL) + fuzz::written([&](FILE* f) { write_hntagger(f, h); }));
  set_compatibility_date(20030601);
  out.push_back(std::string(1, (char)(MODEL | 0x80)) + fuzz::written([&](FILE* f) { write_hntagger(f, h); }));
  set_compatibility_date(0);
  out.push_back(std::string(1, (char)DIC) + fuzz::written([&](FILE* f) { write_hntagger_dic(f, h->dic); }));
  out.push_back(std::string(1, (char)LEXICAL) +
                fuzz::written([&](FILE* f) { write_hntagger_lexical(f, h->lexical); }));
  out.push_back(std::string(1, (char)CONCEPT) +
                fuzz::written([&](FILE* f) { write_hntagger_concept(f, h->concepts); }));
  free_hntagger(h, 0);
  // A model that tags: automaton tokenizer, direct-index dictionary.
  h = tagging_model(p);
  out.push_back(std::string(1, (char)MODEL) + fuzz::written([&](FILE* f) { write_hntagger(f, h); }));
  free_hntagger(h, 0);
}
