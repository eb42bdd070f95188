// Test kit of the query speller: its stored form and files written from
// specs (special spellers with trigger words, a multi speller of kit bundles,
// a tokenizer, case semantics, a default context), the context's stored form
// written from a live context, bundle files and the image of a query speller
// around a rule speller.
#pragma once
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "language_id_model.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat_test_util.h"
#include "spelling/query_speller/query_speller.h"
#include "spelling/rspeller/rspeller.h"
#include "spelling/rspeller/rspeller_kit.h"
#include "spelling/speller/multi_speller.h"
#include "spelling/speller/thread_speller_kit.h"
#include "base/array/int_array.h"
#include "tokenizers/case/case_semantic.h"
#include "scratch_dir.h"

namespace qs_kit {

using spell_kit::append_words;

inline void append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
  out.insert(out.end(), more.begin(), more.end());
}

// A kit bundle spec over words (no accents, threshold for one edit).
inline thread_kit::bundle_spec words(const std::vector<std::string>& w) {
  thread_kit::bundle_spec b;
  b.words = w;
  b.accents = false;
  b.threshold = 0.5f;
  return b;
}

inline std::vector<uint8_t> bundle_bytes(const thread_kit::bundle_spec& b) {
  return thread_kit::bundle_stored(thread_kit::speller_stored(b), {});
}

// A bundle file: two words, the second the bundle tag, then the bundle body.
inline std::string bundle_file(const thread_kit::bundle_spec& b) {
  std::vector<uint8_t> out = speller_files::bundle_file(bundle_bytes(b));
  return std::string(out.begin(), out.end());
}

// The FSO stream of a trigger automaton over words.
inline std::vector<uint8_t> trigger_bytes(const std::vector<std::string>& w) {
  fsobject* f = spell_kit::checking_fso(w);
  std::vector<uint8_t> b = spell_kit::written_bytes([&](FILE* s) { f->write(f, s); });
  f->releaseFSO(f, 0);
  return b;
}

struct context_spec {
  std::vector<uint8_t> blocking = std::vector<uint8_t>(256, 0);
  std::vector<uint32_t> languages;
  uint32_t primary_only = 0, apply_special = 1, min_length = 0;
  uint32_t tag = QUERY_SPELLER_CONTEXT_TAG, version = QUERY_SPELLER_CONTEXT_VERSION;
};

inline std::vector<uint8_t> context_bytes(const context_spec& c) {
  std::vector<uint8_t> out;
  append_words(out, {c.tag, c.version});
  out.insert(out.end(), c.blocking.begin(), c.blocking.end());
  append_words(out, {(uint32_t)c.languages.size()});
  for (uint32_t l : c.languages) append_words(out, {l});
  append_words(out, {c.primary_only, c.apply_special, c.min_length});
  return out;
}

// The stored form of a live context.
inline void write_context(FILE* f, const query_speller_context* c) {
  write_uint32_stream(f, QUERY_SPELLER_CONTEXT_TAG);
  write_uint32_stream(f, QUERY_SPELLER_CONTEXT_VERSION);
  fwrite(c->blocking, 1, 256, f);
  write_uint32_stream(f, c->language_count);
  for (uint32_t i = 0; i < c->language_count; i++) write_uint32_stream(f, (uint32_t)get_int_array(c->languages, i));
  write_uint32_stream(f, c->primary_only);
  write_uint32_stream(f, c->apply_special);
  write_uint32_stream(f, c->min_word_length);
}

struct special_spec {
  thread_kit::bundle_spec speller;
  uint32_t max_words = 5;
  std::vector<std::string> first, next;
};

struct form_spec {
  uint32_t tag = QUERY_SPELLER_TAG, version = QUERY_SPELLER_VERSION;
  std::vector<special_spec> specials;
  uint32_t max_words_trigger = 3;
  std::vector<thread_kit::bundle_spec> bundles;  // the multi speller's primary bundles
  std::vector<uint32_t> codes;
  bool with_context = false;
  context_spec context;
};

// The language model of the multi speller: "xa" is language 2, "xb" 3.
inline const lid_model::word_lists& model_words() {
  static const lid_model::word_lists w = {{"xa", {2}}, {"xb", {3}}};
  return w;
}

inline std::vector<uint8_t> tokenizer_bytes() { return speller_files::tokenizer_stored("[A-Za-z']"); }

inline std::vector<uint8_t> multi_bytes(const form_spec& s) {
  std::vector<uint8_t> out;
  append_words(out, {99, 2, (uint32_t)s.bundles.size()});
  std::string model = lid_model::stored(lid_model::compose(model_words()));
  out.insert(out.end(), model.begin(), model.end());
  for (const thread_kit::bundle_spec& b : s.bundles) append(out, bundle_bytes(b));
  for (size_t i = 0; i < s.bundles.size(); i++) append_words(out, {0});
  for (size_t i = 0; i < s.bundles.size(); i++) append_words(out, {i < s.codes.size() ? s.codes[i] : 2u});
  append_words(out, {0});
  append(out, tokenizer_bytes());
  return out;
}

inline std::vector<uint8_t> case_bytes() { return speller_files::case_stored("CASE_STANDARD\nAa\n\n"); }

// The stored form (tag first).
inline std::vector<uint8_t> stored(const form_spec& s) {
  std::vector<uint8_t> out;
  append_words(out, {s.tag, s.version, (uint32_t)s.specials.size()});
  for (const special_spec& sp : s.specials) {
    append(out, bundle_bytes(sp.speller));
    append_words(out, {sp.max_words});
    append(out, trigger_bytes(sp.first));
    append(out, trigger_bytes(sp.next));
  }
  append_words(out, {s.max_words_trigger});
  append(out, multi_bytes(s));
  append(out, tokenizer_bytes());
  append(out, case_bytes());
  append_words(out, {s.with_context ? QUERY_SPELLER_CONTEXT_TAG : 0u});
  if (s.with_context) append(out, context_bytes(s.context));
  return out;
}

// A stored query speller file: two words, the second the tag, then the stored form.
inline std::string file_bytes(const std::vector<uint8_t>& form, uint32_t second = QUERY_SPELLER_TAG) {
  std::vector<uint8_t> out;
  append_words(out, {7, second});
  append(out, form);
  return std::string(out.begin(), out.end());
}

// The image of a query speller holding one rule speller (language code
// language, no names) and a default context selecting that language, at the
// start of out.
inline query_speller* image(spell_kit::image_out& out, const rspeller* live, int32_t language) {
  query_speller* q = out.put(query_speller{});
  if (!q) return nullptr;
  q->image_base = (uint64_t)(uintptr_t)out.base();
  q->rspellers_in_use = 1;
  q->rspeller_count = 1;
  q->rspeller_languages = (int32_t*)out.take(8);
  q->rspeller_languages[0] = language;
  q->rspellers = (rspeller**)out.take(8);
  query_speller_context* c = out.put(query_speller_context{});
  c->apply_special = 1;
  c->restore_case = 1;
  c->single_language = 1;
  c->language_count = 1;
  c->blocking = out.take(256);
  memset(c->blocking, 0, 256);
  c->language_list = (int32_t*)out.take(8);
  c->language_list[0] = language;
  c->language_list[1] = MULTI_SPELLER_LIST_END;
  int_array* langs = new_int_array(4);
  set_int_array(langs, 0, language);
  uint8_t* li = out.take(get_serialized_size_int_array(langs));
  serialize_int_array(li, langs);
  free_array(langs);
  c->languages = (int_array*)li;
  c->options = out.put(rspeller_options{});
  q->default_context = c;
  q->rspellers[0] = rspeller_kit::image(out, live);
  return q;
}

}  // namespace qs_kit
