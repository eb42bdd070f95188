// The extractive summarizer: its stored form, the input's conversion of a
// hostile document (plain, HTML and tagged, with and without a content tag),
// and a whole summary of a hostile document read back through every reader.
//
// What the reader accepts is written, read and written again, and the two
// writes must agree.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "harness.h"
#include "termlookup/classifier/classifier.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "tokenizers/gram_tokenizer/gram_tokenizer.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "base/dstrings/d_strings.h"
#include "summarize/extractive/summarizer.h"
#include "summarize/extractive/summarizer_access.h"
#include "summarize/extractive/summarizer_compute.h"
#include "summarize/extractive/summarizer_input.h"
#include "summarize/extractive/summarizer_records.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

enum reader : uint32_t { SUMMARIZER, INPUT, RUN, READERS };

std::string form_of(summarizer* s) {
  return fuzz::written([&](FILE* f) { write_summarizer(f, s); });
}

summarizer* read_form(const std::string& form) {
  FILE* f = fuzz::open_bytes((const uint8_t*)form.data(), form.size(), true);
  summarizer* s = read_summarizer(f);
  fuzz::close_bytes(f);
  return s;
}

void check(summarizer* s) {
  if (!s->sentence_tokenizer || (!s->concept_matcher && !s->concept_set)) abort();
  std::string once = form_of(s);
  summarizer* back = read_form(once);
  if (!back || form_of(back) != once) {
    fprintf(stderr, "fuzz: a summarizer read back from what it wrote writes other bytes\n");
    abort();
  }
  free_summarizer(back, 0);
}

void convert(uint8_t selector, const std::string& text) {
  static summarizer_engine* e = new_summarizer_engine();
  summarizer_input* in = new_summarizer_input();
  if (!in || !e) return;
  const uint32_t v = (selector & 0x7F) / READERS;
  static const char* const formats[] = {"text", "html", "xml", "xml"};
  set_format_summarizer_input(in, formats[v & 3]);
  if ((v & 3) == 3) set_content_tag_summarizer_input(in, (v & 4) ? "BI" : "P");
  set_text_summarizer_input(in, text.c_str(), e);
  if (in->format == SUMMARIZER_TAGGED && in->text->len && in->text->len != strlen(text.c_str())) abort();
  free_summarizer_input(in, 0);
}

// A matcher over the lines written to a file in the scratch directory.
clmatcher* matcher(const char* name, const char* lines) {
  std::string path = std::string(fuzz::scratch_dir()) + "/" + name;
  fuzz::write_file(path, (const uint8_t*)lines, strlen(lines));
  classifier* c = scan_info_in_filename_for_string(path.c_str(), '/', ',', 1);
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  if (!c || !t) return nullptr;
  return new_clmatcher(t, c, nullptr);
}

summarizer* model();

// Summarizes text with limits and flags from the selector, reading every entry back.
void run(uint8_t selector, const std::string& text) {
  static summarizer* s = model();
  static summarizer_engine* e = new_summarizer_engine();
  if (!s || !e) return;
  summarizer_context* c = new_summarizer_context();
  summarizer_result* r = new_summarizer_result();
  summarizer_input* in = new_summarizer_input();
  d_string* out = new_d_string(100);
  d_strings* list = new_d_strings(8);
  if (c && r && in && out && list) {
    const uint32_t v = (selector & 0x7F) / READERS;
    set_sentences_summarizer_context(c, 1, 1 + (v & 3));
    set_limits_summarizer_context(c, 2, (v & 4) ? 0 : 25, (v >> 3) & 1);
    set_positions_summarizer_context(c, 1);
    set_leads_summarizer_context(c, 1);
    set_top_concepts_summarizer_context(c, 3);
    if (v & 16) set_format_summarizer_input(in, "xml");
    set_title_summarizer_input(in, "stock market");
    set_text_summarizer_input(in, text.c_str(), e);
    compute_summarizer(r, in, s, c, e, 1, 0);
    for (uint32_t key = 1; key <= 2; key++) {
      get_text_summarizer_result(out, key, s, c, e, r);
      get_packed_summarizer_result(out, key, s, c, e, r);
      get_sentences_summarizer_result(list, key, nullptr, nullptr, s, c, e, r);
      for (uint32_t k = 0; k < 5; k++) get_score_summarizer_result(key, k, c, r);
    }
    for (uint32_t k = 0; k <= get_lead_count_summarizer_result(r); k++)
      get_lead_summarizer_result(nullptr, nullptr, nullptr, k, r);
  }
  free_d_strings(list, 0);
  free_d_string(out);
  free_summarizer_input(in, 0);
  free_summarizer_result(r, 0);
  free_summarizer_context(c, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  const uint32_t k = fuzz::pick(data[0], READERS);
  if (k == SUMMARIZER) {
    FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
    if (summarizer* s = read_summarizer(f)) {
      check(s);
      free_summarizer(s, 0);
    }
    fuzz::close_bytes(f);
    return 0;
  }
  // The document ends at its first NUL, as a host's text does.
  if (k == RUN)
    run(data[0], fuzz::text_of(data + 1, size - 1));
  else
    convert(data[0], fuzz::text_of(data + 1, size - 1));
  return 0;
}

namespace {

summarizer* model() {
  set_verbose_huf_hash_string(0);
  summarizer* s = new_summarizer();
  if (!s) return nullptr;
  // A grammar tokenizer: ".", "?" and "!" end sentences.
  FILE* config = tmpfile();
  if (config) {
    fputs("SEPERATOR=[.,;:()\\[\\]\\-'?!\"`&]\nALPHABETIC=[A-Za-z]\nDIGIT=[0-9]\n", config);
    rewind(config);
    gram_tokenizer* g = build_from_config_gram_tokenizer(config);
    fclose(config);
    if (g) s->sentence_tokenizer = new_gram_tokenizer_o(g);
  }
  s->concept_matcher = matcher("concepts", "stock/market,stock market\nbank,bank|7\n");
  s->special_matcher = matcher("special", "however,3\nin/conclusion,1\nbanned,9\nnote,2:note|2:see\n");
  s->name_matcher = matcher("names", "Smith,name\n");
  if (!s->sentence_tokenizer || !s->concept_matcher) {
    free_summarizer(s, 0);
    return nullptr;
  }
  return s;
}

}  // namespace

void fuzz_seeds(std::vector<std::string>& out) {
  fuzz::quiet_errors();
  summarizer* s = model();
  if (s) {
    fuzz::add_seed(out, SUMMARIZER, form_of(s));
    clmatcher* m = s->special_matcher;
    s->special_matcher = nullptr;
    fuzz::add_seed(out, SUMMARIZER, form_of(s));
    s->special_matcher = m;
  }
  free_summarizer(s, 0);
  const char* docs[] = {
      "First sentence here with words. Second one\n\nThird Part; end.",
      "<html><body><p>Fish &amp; chips; more</p><script>x()</script></body></html>",
      "<P>Intro text &amp; more</P>\n\n<P>Second part</P> <ST>Bibliography</ST> <P>x</P>",
      "<BI>Title</BI> <body>text; here\n\nNext Para</body>",
  };
  for (uint32_t v = 0; v < 8; v++)
    for (const char* d : docs) fuzz::add_seed(out, INPUT + READERS * v, d);
  const char* runs[] = {
      "In conclusion the stock market rose. However the bank said \"nothing at all for now\". Smith left. He "
      "was banned. Note the 1,250 points - a record.\n\nA new paragraph about the bank and market starts here.",
      "Copyright 2001 Someone. ''  The bank. The bank. The bank market. stock market stock market.",
      "<P>The stock market &amp; bank; news</P>\n\n<P>Smith said it</P> <BI>Notes</BI>",
  };
  for (uint32_t v = 0; v < 32; v += 5)
    for (const char* d : runs) fuzz::add_seed(out, RUN + READERS * v, d);
}
