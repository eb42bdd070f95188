// Sentence tokenizers and the grammar tokenizer: the sentence tokenizer's
// stored form (read_sentence_tkzo) and file (load_sentence_tkzo), and the
// grammar tokenizer's body (read_gram_tokenizer) and configuration text.
// Sentence tokenizers in pattern mode carry a pattern dictionary.
//
// Every sentence tokenizer read cuts sample texts into sentences (each must lie
// inside its text) and is written back, read again and written again: both
// forms must be equal. Every grammar tokenizer read or built tokenizes the
// sample texts, bounded and not (tokens must lie inside the text and the
// bound), and its body is checked the same way.
#include <string.h>

#include <string>
#include <vector>

#include "harness.h"
#include "record_check.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_build.h"
#include "tokenizers/gram_tokenizer/gram_tokenizer.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

using fuzz::check_record;
using fuzz::fault;
using fuzz::written_form;

enum reader : uint32_t { SENTENCE, SENTENCE_FILE, GRAM, GRAM_CONFIG, READERS };

const char* const TEXTS[] = {
    "He said \"Go.\" Then? U.S. policy... don't well-known 1,000.50 http://a.b/c?d=e ''x'' `",
    "",
    "- -- ' '9 'S a.b. w/ www",
    "\xff\xfe\xc3 \xe4\xb8 |!?",
};

void use_sentences(sentence_tkzo* st) {
  if (!st) return;
  int_array* spans = new_int_array(8);
  for (const char* text : TEXTS) {
    uint32_t n = sentence_spans_sentence_tkzo(spans, st, text);
    uint32_t length = (uint32_t)strlen(text);
    for (uint32_t k = 0; k < n; k++) {
      uint32_t start = (uint32_t)get_int_array(spans, 2 * k), end = (uint32_t)get_int_array(spans, 2 * k + 1);
      if (start > length || end > length) fault("a sentence outside its text");
    }
  }
  free_array(spans);
  check_record(st, read_sentence_tkzo, write_sentence_tkzo, [](sentence_tkzo* x) { free_sentence_tkzo(x, 0); });
  free_sentence_tkzo(st, 0);
}

void use_gram(gram_tokenizer* g) {
  if (!g) return;
  tokenizer_o* t = new_gram_tokenizer_o(g);
  if (!t) {
    free_gram_tokenizer(g, 0);
    return;
  }
  tkzo_state* s = t->new_state(t);
  for (const char* text : TEXTS) {
    uint32_t length = (uint32_t)strlen(text);
    for (uint32_t bound : {QB_ABSENT, length / 2}) {
      uint32_t limit = bound < length ? bound : length;
      uint32_t count = 0;
      for (tkzo_state* r = first_token_len_tokenizer_o(t, s, text, bound); r && count < 4096;
           r = next_token_len_tokenizer_o(t, s, text, bound), count++)
        if (r->start > r->end || r->end >= limit) fault("a token outside its text or bound");
    }
  }
  if (s) t->free_state(t, s, 0);
  check_record(g, read_gram_tokenizer, write_gram_tokenizer, [](gram_tokenizer* x) { free_gram_tokenizer(x, 0); });
  t->free(t, 0);
}

std::string scratch_file(const char* name) { return std::string(fuzz::scratch_dir()) + "/" + name; }

gram_tokenizer* seed_gram() {
  const char* config = "SEPERATOR=[.,\\-'?!\"`]\nALPHABETIC=[A-Za-z\\x80-\\xff]\nDIGIT=[0-9]\nLANGUAGE=ENGLISH\n";
  FILE* f = fuzz::open_bytes((const uint8_t*)config, strlen(config), true);
  gram_tokenizer* g = build_from_config_gram_tokenizer(f);
  fuzz::close_bytes(f);
  return g;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t k = fuzz::pick(data[0], READERS);
  if (k == SENTENCE_FILE) {
    std::string path = scratch_file("sentences");
    if (!fuzz::write_file(path, data + 1, size - 1)) abort();
    use_sentences(load_sentence_tkzo(path.c_str()));
    return 0;
  }
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  switch (k) {
    case SENTENCE: use_sentences(read_sentence_tkzo(f)); break;
    case GRAM: use_gram(read_gram_tokenizer(f)); break;
    // Lines naming files (ABREV=, CASE_SEMANTIC=) are dropped: the input never reaches another path.
    case GRAM_CONFIG: {
      std::string text = fuzz::text_of(data + 1, size - 1), kept;
      size_t i = 0;
      while (i < text.size()) {
        size_t nl = text.find('\n', i);
        std::string line = text.substr(i, nl == std::string::npos ? std::string::npos : nl - i + 1);
        if (line.compare(0, 6, "ABREV=") != 0 && line.compare(0, 14, "CASE_SEMANTIC=") != 0) kept += line;
        i = nl == std::string::npos ? text.size() : nl + 1;
      }
      FILE* g = fuzz::open_bytes((const uint8_t*)kept.data(), kept.size(), true);
      use_gram(build_from_config_gram_tokenizer(g));
      fuzz::close_bytes(g);
      break;
    }
  }
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using fuzz::add_seed;
  gram_tokenizer* g = seed_gram();
  set_glue_dashes_gram_tokenizer(g);
  add_seed(out, GRAM, written_form([&](FILE* f) { write_gram_tokenizer(f, g); }));
  set_compatibility_date(20040304);
  add_seed(out, GRAM, written_form([&](FILE* f) { write_gram_tokenizer(f, g); }));
  set_compatibility_date(0);
  tokenizer_o* t = new_gram_tokenizer_o(g);
  sentence_tkzo* st = new_word_sentence_tkzo(t);
  st->include_boundary = 1;
  std::string form = written_form([&](FILE* f) { write_sentence_tkzo(f, st); });
  add_seed(out, SENTENCE, form);
  add_seed(out, SENTENCE_FILE, std::string("\1\0\0\0", 4) + form.substr(0, 4) + form);
  set_compatibility_date(20041206);
  add_seed(out, SENTENCE, written_form([&](FILE* f) { write_sentence_tkzo(f, st); }));
  set_compatibility_date(0);
  sentence_tkzo* plain = new_word_sentence_tkzo(nullptr);
  add_seed(out, SENTENCE, written_form([&](FILE* f) { write_sentence_tkzo(f, plain); }));
  add_seed(out, GRAM_CONFIG,
           "SEPERATOR=[.,\\-'?!]\nALPHABETIC=[A-Za-z]\nDIGIT=[0-9]\nLANGUAGE=SPANISH\nSEPERATOR=[^a]\n");
  free_sentence_tkzo(plain, 0);
  free_sentence_tkzo(st, 0);
  // Pattern mode: boundary strings, in the editable and in the direct formats.
  sentence_tkzo* patterns = build_from_config_str_sentence_tkzo("\\n\\n,. ,?", nullptr);
  add_seed(out, SENTENCE, written_form([&](FILE* f) { write_sentence_tkzo(f, patterns); }));
  convert_fsos_fpat(patterns->patterns);
  add_seed(out, SENTENCE, written_form([&](FILE* f) { write_sentence_tkzo(f, patterns); }));
  free_sentence_tkzo(patterns, 0);
}
