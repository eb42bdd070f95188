// Word-list language models read from streams and rebuilt over memory images,
// then used: word lookups, the token-list vote and the scorer on a few texts.
//
// Stream inputs: the selector (reader 0), then the stored form. Image inputs:
// the selector (reader 1), the 8-byte address the image was written at, then
// the image, rebuilt with every part checked against the mapped range.
#include <string.h>

#include "harness.h"
#include "language_id_model.h"
#include "langid/language_id/language_id.h"
#include "tokenizers/sentence/token_list.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

// Turns fuzz bytes into a word-list language model and puts it through lookups, scoring and a
// token vote. The low-level choice is made by the first byte: one path parses the remaining bytes
// as a stream, the other rebuilds a model from a memory image. Both end in use() and then free the
// model, and input that yields no model is dropped. The seeds come from one small vocabulary, so
// their words match those that use() looks up.
enum reader : uint32_t { STREAM, IMAGE, READERS };

// Built on the first call and kept for the whole run, so callers must not free it.
tokenizer_o* word_tokenizer() {
  static tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  return t;
}

void use(language_id* m) {
  // An identity table: map[65] is 65, so it changes no byte.
  static uint8_t map[256];
  for (int i = 0; i < 256; i++) map[i] = (uint8_t)i;
  uint32_t out[LANGUAGE_ID_LIST_MAX];
  // "zzutf" is in the seed vocabulary with one code, while "qqqqqqqq" and the empty string are not
  // in it.
  for (const char* w : {"the", "und", "strasse", "zzutf", "", "qqqqqqqq"}) lookup_word_language_id(out, w, m, nullptr);
  tokenizer_o* t = word_tokenizer();
  int_array* candidates = new_int_array(8);
  const char* texts[] = {"the house und strasse avec chez the house the house water river both both",
                         "house strasse house strasse house strasse house strasse house strasse house strasse",
                         "12 zzutf privet salam"};
  // Three texts with second at 0 and 1 make six scorer calls per model, which share one candidates
  // array.
  for (const char* text : texts)
    for (int32_t second = 0; second < 2; second++) {
      int32_t script, status, flag = 0, code = 0;
      identify_language_id(text, m, t, t, map, 5, 1000, 1.0f, &script, &status, second, 4, &flag, &code, candidates,
                           nullptr);
    }
  free_array(candidates);
  token_list* list = new_token_list();
  fill_token_list(list, texts[0], t);
  uint32_t counters[LANGUAGE_ID_CODES];
  vote_token_list_language_id(counters, list, m);
  free_token_list(list, t, 0);
}

lid_model::word_lists vocabulary() {
  return {
      {"the", {2, 152}},  {"house", {2, 152}}, {"water", {2, 152}},  {"river", {2, 152}},  {"avec", {3}},
      {"chez", {3}},      {"both", {2, 3}},    {"und", {5, 3}},      {"strasse", {5}},     {"zzutf", {153}},
      {"privet", {15}},   {"salam", {28}},     {"many", {2, 3, 4, 5, 6, 7}},
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (fuzz::pick(data[0], READERS) == STREAM) {
    FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
    if (language_id* m = read_language_id(f)) {
      use(m);
      free_language_id(m, 0);
    }
    fuzz::close_bytes(f);
    return 0;
  }
  fuzz::image_input in;
  if (!fuzz::read_image_input(data + 1, size - 1, &in)) return 0;
  plmr* region = new_plmr(4096);
  // The same image is rebuilt twice, first without a region and then with one; the region is freed
  // after the loop, once its model is gone.
  for (plmr* r : {(plmr*)nullptr, region}) {
    if (language_id* m = offset_pointers_in_range_language_id((const language_id*)in.base, in.move, r, in.range)) {
      use(m);
      free_language_id(m, 0);
    }
  }
  free_plmr(region);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  lid_model::parts p = lid_model::compose(vocabulary(), true);
  fuzz::add_seed(out, STREAM, lid_model::stored(p));
  // The selector byte is also passed to regular_file, so the same body is seeded again with the
  // high bit set.
  fuzz::add_seed(out, STREAM | 0x80, lid_model::stored(p));
  fuzz::add_seed(out, STREAM, lid_model::stored(lid_model::compose(vocabulary(), false)));
  language_id* m = lid_model::read_bytes(lid_model::stored(p));
  if (!m) return;
  // Set before the image is sized and written, so that the image comes from a model with a
  // tokenizer.
  m->tokenizer = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  fuzz::add_image(out, IMAGE, [&] { return get_serialized_size_language_id(m); },
                  [&](void* buf) { return serialize_language_id(buf, m); });
  free_language_id(m, 0);
}
