// Case semantics, letter tables and automaton tokenizers read from streams
// (and case-semantics text and known-token lists parsed), then used. What reads
// from a stream, and what the texts build, is written, read back and written
// again: both forms must be equal. Automaton tokenizer images (reader
// AUT_IMAGE: the selector, the 8-byte address the image was written at, then
// the image) go through the checked rebuild, with and without a region, and
// what it rebuilds is used and checked the same way.
#include <string.h>

#include "harness.h"
#include "record_check.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/aut_tokenizer/aut_tokenizer.h"
#include "tokenizers/aut_tokenizer/aut_tokenizer_internal.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "tokenizers/case/accentuated_char.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// The first input byte selects one of these through fuzz::pick, and the seeds are stored under the
// same names. READERS is the count given to pick, so it stays last.
enum reader : uint32_t { CASE_SEMANTIC, LETTERS, CASE_TEXT, AUT_TOKENIZER, KNOWN_LIST, AUT_IMAGE, READERS };

// Mixes plain words, an apostrophe, bytes above 0x7F, digits, a control byte inside a word and
// doubled punctuation. A hex escape takes in every hex digit after it, so the blank after \xE0 and
// the y after \x11 are what end those two.
const char SAMPLE[] = "New York don't \xC0\xE0 Ab 42, x\x11y!! ";

void use_letters(accentuated_char* l) {
  // The lambda fits the two-argument release to the one-argument form check_record takes. l itself
  // is still used below and stays with the caller.
  fuzz::check_record(l, read_accentuated_char, write_accentuated_char,
                     [](accentuated_char* x) { free_accentuated_char(x, 0); });
  d_string* out = new_d_string(16);
  map_all_accentuated_char(out, SAMPLE, l);
  unaccent_accentuated_char(out, SAMPLE, l);
  upper_all_accentuated_char(out, SAMPLE, l);
  // All nine pairs of case codes 0 to 2 are tried, equal ones included.
  for (uint32_t s = 0; s < 3; s++)
    for (uint32_t t = 0; t < 3; t++) convert_case_accentuated_char(out, t, SAMPLE, s, l);
  (void)has_accented_accentuated_char(SAMPLE, l);
  free_d_string(out);
}

void use_semantic(case_semantic* cs) {
  fuzz::check_record(cs, read_case_semantic, write_case_semantic, [](case_semantic* x) { free_case_semantic(x, 0); });
  (void)case_class_case_semantic(SAMPLE, cs);
  // Each rule list is read word by word up to CASE_RULE_END. The empty body is enough, since the
  // reading itself is the test that the list has its end mark.
  for (uint32_t c = 0; c < CASE_CLASSES; c++)
    for (uint32_t any = 0; any < 2; any++)
      for (const uint32_t* p = rule_case_semantic(cs, c, any); *p != CASE_RULE_END; p++) {
      }
  use_letters(cs->letters);
}

// Leaves a to the caller, so the same function serves tokenizers that were read, built here or
// rebuilt from an image.
void tokenize(aut_tokenizer* a) {
  fuzz::check_record(a, read_aut_tokenizer, write_aut_tokenizer, [](aut_tokenizer* x) { free_aut_tokenizer(x, 0); });
  tkzo_state* s = new_state_aut_tokenizer(a);
  if (!s) return;
  uint32_t n = 0;
  // One state s carries the position from the first call to the next ones. SAMPLE has 31 bytes, so
  // tokens that move forward end long before 1000; the cap stops a tokenizer that keeps returning
  // tokens without advancing.
  for (tkzo_state* r = first_token_len_aut_tokenizer(s, a, SAMPLE, QB_ABSENT); r && n < 1000;
       r = next_token_len_aut_tokenizer(s, a, SAMPLE, QB_ABSENT))
    n++;
  free_state_aut_tokenizer(s, 0);
}

// Letters and digits run together (type 2), blanks (1), punctuation (5).
aut_tokenizer* small_tokenizer() {
  at_l13* a = init_at_l13(4);
  // States 0 to 3 must exist before transitions name them: 0 is where a token starts, 1 holds
  // words, 2 a blank, 3 punctuation.
  for (int i = 0; i < 4; i++) add_state_atl13(a);
  for (int c = 0; c < 256; c++) {
    // Just state 1 loops on itself, so "don't" is one token, while "!!" gives two tokens of one
    // byte each. Bytes such as \xC0 or \x11 get no transition at all.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '\'') {
      add_trans_at_l13(a, 0, (uint32_t)c, 1);
      add_trans_at_l13(a, 1, (uint32_t)c, 1);
    }
  }
  add_trans_at_l13(a, 0, ' ', 2);
  for (const char* p = "!,.:"; *p; p++) add_trans_at_l13(a, 0, (uint8_t)*p, 3);
  a->states[1].value = 2;
  a->states[2].value = 1;
  a->states[3].value = 5;
  at_dir_13* d = at_l13_to_at_dir_13(a, nullptr, 0);
  free_at_l13(a);
  aut_tokenizer* t = new_aut_tokenizer();
  // Without d the tokenizer is returned with no token_fso set here, so callers test the result for
  // null only.
  if (!t || !d) return t;
  t->token_fso = fso_from_at_dir_13(d);
  // The count stands for the tokenizer's own hold on the automaton; nothing else here keeps it.
  if (t->token_fso) t->token_fso->refcount = 1;
  return t;
}

// AUT_IMAGE has no case because the entry point handles it before a file is opened. KNOWN_LIST
// takes data and size instead of f.
void read_one(uint32_t k, FILE* f, const uint8_t* data, size_t size) {
  switch (k) {
    case CASE_SEMANTIC:
      if (case_semantic* cs = read_case_semantic(f)) {
        use_semantic(cs);
        free_case_semantic(cs, 0);
      }
      break;
    case LETTERS:
      if (accentuated_char* l = read_accentuated_char(f)) {
        use_letters(l);
        free_accentuated_char(l, 0);
      }
      break;
    case CASE_TEXT:
      if (case_semantic* cs = load_from_txt_stream_case_semantic(f)) {
        use_semantic(cs);
        free_case_semantic(cs, 0);
      }
      break;
    case AUT_TOKENIZER:
      if (aut_tokenizer* a = read_aut_tokenizer(f)) {
        tokenize(a);
        free_aut_tokenizer(a, 0);
      }
      break;
    case KNOWN_LIST:
      if (aut_tokenizer* a = small_tokenizer()) {
        // The input has no closing NUL, so it is copied into a string first. c_str() then shows
        // the parser the text up to the first NUL byte in the input, if there is one.
        std::string text((const char*)data, size);
        add_known_tokens_aut_tokenizer(a, text.c_str());
        tokenize(a);
        free_aut_tokenizer(a, 0);
      }
      break;
  }
}

void rebuild_image(const uint8_t* data, size_t size) {
  fuzz::image_input in;
  if (!fuzz::read_image_input(data, size, &in)) return;
  plmr* region = new_plmr(4096);
  // The same input is rebuilt twice, first without a region and then with one, so both ways of
  // allocating are run.
  for (plmr* r : {(plmr*)nullptr, region})
    if (tokenizer_o* t = offset_pointers_in_range_tokenizer_o((const tokenizer_o*)in.base, in.move, r, in.range)) {
      // The kind is tested before data is cast, as an image may hold another kind of tokenizer;
      // such a one is just released.
      if (t->kind == AUT_TOKENIZER_KIND) tokenize((aut_tokenizer*)t->data);
      t->free(t, (uint32_t)-1);
    }
  // Freed after the loop, when no rebuilt tokenizer that may lie in the region is left.
  free_plmr(region);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (fuzz::pick(data[0], READERS) == AUT_IMAGE) {
    rebuild_image(data + 1, size - 1);
    return 0;
  }
  // The first byte also decides, through regular_file, what sort of file the reader gets, so one
  // body can be read both ways under different selectors.
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  read_one(fuzz::pick(data[0], READERS), f, data + 1, size - 1);
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using fuzz::add_seed;
  using fuzz::written;
  const std::string text =
      "CASE_STANDARD\nAa \xC0\xE0 \xC1\xE1\nOoe \xD6\xF6\n\n"
      "ANY_WORD UPPER [UPPER,START_UPPER][LOWER];\nFIRST_WORD START_UPPER [LOWER,PN] PN\n";
  add_seed(out, CASE_TEXT, text);
  FILE* t = tmpfile();
  fwrite(text.data(), 1, text.size(), t);
  rewind(t);
  // The binary seeds come from parsing the text seed, so they follow the current written form. If
  // the text is refused, those two seeds are left out.
  case_semantic* cs = load_from_txt_stream_case_semantic(t);
  fclose(t);
  if (cs) {
    add_seed(out, CASE_SEMANTIC, written([&](FILE* f) { write_case_semantic(f, cs); }));
    add_seed(out, LETTERS, written([&](FILE* f) { write_accentuated_char(f, cs->letters); }));
    free_case_semantic(cs, 0);
  }
  // The lines cover a CR before the newline, a colon behind a backslash, a missing third field, a
  // repeated name with no fields, and an empty name with a negative number.
  add_seed(out, KNOWN_LIST, "New York:4:PLACE\r\na\\:b:3\nBig Apple:7:X\nBig Apple\n:x y:-2:\n");
  if (aut_tokenizer* a = small_tokenizer()) {
    a->trail_mode = 1;
    a->trail_label = 17;
    add_known_tokens_aut_tokenizer(a, "New York:4:PLACE\nBig Apple:7:X\nBig Apple:7:Y\n");
    // The compatibility date is global and steers the writer, so one tokenizer is written under
    // four settings. It goes back to 0 below, before the image is made.
    for (int32_t date : {0, 20100222, 20081210, 20080403}) {
      set_compatibility_date(date);
      add_seed(out, AUT_TOKENIZER, written([&](FILE* f) {
                 write_aut_tokenizer(f, a);
                 release_file_cookies(f);
               }));
    }
    set_compatibility_date(0);
    // The tokenizer holds the only reference: its release frees the record too.
    if (tokenizer_o* t = new_aut_tokenizer_o(a)) {
      // The first lambda gives the image's size, the second writes the image at d and returns the
      // writer's result.
      fuzz::add_image(out, AUT_IMAGE, [&] { return t->image_size(t); },
                      [&](void* d) { return (uint64_t)t->write_image(t, d); });
      t->free(t, 0);
    } else {
      // With no wrapper made, a still belongs to this function.
      free_aut_tokenizer(a, 0);
    }
  }
}
