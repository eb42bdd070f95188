// Thread speller bundles read from their stored form and rebuilt over memory
// images, and thesaurus spellers read from theirs.
//
// Stream inputs: the selector (reader 0), then a bundle's stored form; a
// bundle read is used, written back and read again, and the second writing
// gives the same bytes. Image inputs: the selector (reader 1), the 8-byte
// address the image was written at, then the image; the checked rebuild runs
// with and without a region. Thesaurus speller inputs: the selector (reader
// 2), then its stored form. Multi speller inputs: the selector (reader 3),
// then its stored form; a multi speller read picks a language and corrects
// a text (the language model has no writer to round-trip it with).
#include <stdlib.h>
#include <string.h>

#include "harness.h"
#include "language_id_model.h"
#include "termlookup/classifier/classifier.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "tokenizers/sentence/token_list.h"
#include "spelling/speller/multi_speller.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "thesaurus/thesaurus/thesaurus_kit.h"
#include "base/regions/plmr.h"
#include "spelling/cspeller/cspeller.h"
#include "spelling/speller/speller.h"
#include "spelling/speller/thread_speller.h"
#include "spelling/thsrs_speller/thsrs_speller.h"
#include "spell_kit/spell_kit.h"

namespace {

enum reader : uint32_t { STREAM, IMAGE, THSRS, MULTI, READERS };

void use(thread_speller* ts) {
  thread_speller_work* work = new_thread_speller_work();
  for (const char* w : {"hello", "HELLO", "Hello", "XIV", "hellp", "", "cat"}) is_correct_word_thread_speller(w, ts, work);
  free_thread_speller_work(work, 0);
}

void write_bundle(FILE* f, const thread_speller* ts) {
  write_uint32_stream(f, THREAD_SPELLER_TAG);
  write_uint32_stream(f, THREAD_SPELLER_VERSION);
  write_uint32_stream(f, ts->sp ? SPELLER_TAG : 0);
  if (ts->sp) spell_kit::write_speller(f, ts->sp);
  write_uint32_stream(f, ts->cs ? CSPELLER_TAG : 0);
  if (ts->cs) spell_kit::write_cspeller(f, ts->cs);
}

std::string written(const thread_speller* ts) {
  return fuzz::written([&](FILE* f) { write_bundle(f, ts); });
}

void round_trip(thread_speller* ts, bool regular) {
  std::string first = written(ts);
  FILE* f = fuzz::open_bytes((const uint8_t*)first.data(), first.size(), regular);
  thread_speller* again = read_thread_speller(f);
  fuzz::close_bytes(f);
  // A member whose own parts do not round-trip is that part's fault: only a bundle read back is compared.
  if (again && written(again) != first) abort();
  free_thread_speller(again, 0);
}

std::string kit_bundle() {
  spell_kit::speller_spec s;
  s.words = {"hello", "world", "cat"};
  s.phases = 1;
  s.tokenizers = false;
  s.matcher = false;
  speller* live = spell_kit::kit_speller(s);
  std::string speller_bytes = fuzz::written([&](FILE* f) { spell_kit::write_speller(f, live); });
  spell_kit::free_kit_speller(live);
  std::vector<uint8_t> cs = spell_kit::cspeller_bytes({{"cat", "Paris"}});
  std::string out = fuzz::written([&](FILE* f) {
    write_uint32_stream(f, THREAD_SPELLER_TAG);
    write_uint32_stream(f, THREAD_SPELLER_VERSION);
    write_uint32_stream(f, SPELLER_TAG);
  });
  out += speller_bytes;
  out += fuzz::written([&](FILE* f) { write_uint32_stream(f, CSPELLER_TAG); });
  out += std::string(cs.begin(), cs.end());
  return out;
}

std::string speller_body(const std::vector<std::string>& words) {
  spell_kit::speller_spec s;
  s.words = words;
  s.phases = 1;
  s.tokenizers = false;
  s.matcher = false;
  speller* live = spell_kit::kit_speller(s);
  std::string bytes = fuzz::written([&](FILE* f) { spell_kit::write_speller(f, live); });
  spell_kit::free_kit_speller(live);
  return bytes;
}

std::string word(uint32_t w) {
  return fuzz::written([&](FILE* f) { write_uint32_stream(f, w); });
}

// A multi speller of two languages: version 2 with a secondary bundle for the
// second, or version 1.
std::string kit_multi(uint32_t version) {
  std::string out = word(5) + word(version) + word(2);
  out += lid_model::stored(lid_model::compose({{"xa", {2}}, {"xb", {3}}}));
  const char* words[2][2] = {{"hello", "world"}, {"hallo", "welt"}};
  for (auto& w : words) {
    std::string body = speller_body({w[0], w[1]});
    out += version == 2 ? word(THREAD_SPELLER_TAG) + word(THREAD_SPELLER_VERSION) + word(SPELLER_TAG) + body + word(0)
                        : body;
  }
  if (version == 2)
    out += word(0) + word(THREAD_SPELLER_TAG) + word(THREAD_SPELLER_TAG) + word(THREAD_SPELLER_VERSION) +
           word(SPELLER_TAG) + speller_body({"hullo"}) + word(0);
  out += word(2) + word(3) + word(1) + word(9);
  tokenizer_o* t = spell_kit::kit_tokenizer("[a-z]");
  out += fuzz::written([&](FILE* f) { t->write(t, f); });
  free_tokenizer_o(t, 0);
  return out;
}

void use_multi(multi_speller* ms) {
  tokenizer_o* t = spell_kit::kit_tokenizer("[A-Za-z]");
  token_list* tokens = new_token_list();
  fso_scratch_pool* pool = new_fso_scratch_pool();
  thread_speller_work* work = new_thread_speller_work();
  int_array* a[5];
  for (int_array*& x : a) x = new_int_array(4);
  d_string* texts = new_d_string(16);
  array_2d* costs = new_array_2d(4);
  char text[] = "helo xa wrld";
  fill_token_list(tokens, text, t);
  const int32_t lists[3][3] = {{2, 3, 1}, {1, 1, 1}, {3, 1, 1}};
  for (uint32_t mode = 0; mode < 3; mode++)
    correct_tokens_multi_speller(a[0], a[1], a[2], a[3], a[4], texts, costs, tokens, text, ms, mode == 1, lists[mode],
                                 mode, 2, 0, 0, pool, work, nullptr);
  if (strcmp(text, "helo xa wrld") != 0) abort();  // the text is never written
  for (int_array* x : a) free_array(x);
  free_d_string(texts);
  free_float_array_2d(costs);
  free_thread_speller_work(work, 0);
  release_fso_scratch_pool(pool, 0);
  free_token_list(tokens, t, 0);
  free_tokenizer_o(t, 0);
}

// A thesaurus speller's stored form: a plain thesaurus and a phrase classifier.
std::string kit_thsrs() {
  thesaurus_kit::plain_form plain;
  plain.entries = {{"yolk", "yolk|york;"}};
  std::vector<uint8_t> t = plain.object();
  char lines[] = "/tmp/fuzz_thread_speller_XXXXXX";
  int fd = mkstemp(lines);
  FILE* f = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (!f) return "";
  fputs("new/york/city,P\n", f);
  fclose(f);
  set_verbose_huf_hash_string(0);
  classifier* c = scan_info_in_filename_for_string(lines, '/', ',', 1);
  remove(lines);
  if (!c) return "";
  std::string out = word(THSRS_SPELLER_TAG) + word(THSRS_SPELLER_VERSION) + std::string(t.begin(), t.end());
  out += fuzz::written([&](FILE* g) { write_classifier(g, c); });
  release_classifier(c, 0);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t which = fuzz::pick(data[0], READERS);
  if (which == STREAM) {
    bool regular = fuzz::regular_file(data[0]);
    FILE* f = fuzz::open_bytes(data + 1, size - 1, regular);
    if (thread_speller* ts = read_thread_speller(f)) {
      use(ts);
      round_trip(ts, regular);
      free_thread_speller(ts, 0);
    }
    fuzz::close_bytes(f);
    return 0;
  }
  if (which == MULTI) {
    FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
    if (multi_speller* ms = read_multi_speller(f)) {
      use_multi(ms);
      free_multi_speller(ms, 0);
    }
    fuzz::close_bytes(f);
    return 0;
  }
  if (which == THSRS) {
    FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
    if (thsrs_speller* ts = read_thsrs_speller(f)) {
      free_thsrs_speller(ts, 0);
    }
    fuzz::close_bytes(f);
    return 0;
  }
  fuzz::image_input in;
  if (!fuzz::read_image_input(data + 1, size - 1, &in)) return 0;
  plmr* region = new_plmr(65536);
  for (plmr* r : {(plmr*)nullptr, region})
    if (thread_speller* ts = offset_pointers_in_range_thread_speller((const thread_speller*)in.base, in.move, r, in.range)) {
      use(ts);
      free_thread_speller(ts, 0);
    }
  free_plmr(region);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  fuzz::quiet_errors();
  fuzz::add_seed(out, STREAM, kit_bundle());
  std::string b = kit_bundle();
  FILE* f = fuzz::open_bytes((const uint8_t*)b.data(), b.size(), true);
  thread_speller* ts = read_thread_speller(f);
  fuzz::close_bytes(f);
  if (!ts) return;
  // The image of the bundle with its context speller (the speller's tokenizers have no image here).
  spell_kit::image_out image(1 << 20);
  thread_speller rec = *ts;
  thread_speller* p = image.put(rec);
  memset((uint8_t*)p, 0, 40);
  p->image_base = (uint64_t)(uintptr_t)image.base();
  p->sp = nullptr;
  p->cs = spell_kit::cspeller_image(image, ts->cs);
  out.push_back(std::string(1, (char)IMAGE) + fuzz::image_bytes(image.base(), image.base(), image.used));
  free_thread_speller(ts, 0);
  fuzz::add_seed(out, THSRS, kit_thsrs());
  fuzz::add_seed(out, MULTI, kit_multi(2));
  fuzz::add_seed(out, MULTI, kit_multi(1));
}
