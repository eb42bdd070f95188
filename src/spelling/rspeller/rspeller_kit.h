// Test kit of the rule spellers: classifiers built from text lines and
// written in their stored form, rule speller streams of every version, and
// rule speller images laid out at the addresses of the buffer they go to.
#pragma once
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "termlookup/classifier/classifier.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "spelling/rspeller/rspeller.h"
#include "spelling/speller/speller_word_tkzo.h"
#include "spelling/speller/thread_speller_kit.h"
#include "scratch_dir.h"

namespace rspeller_kit {

// A live classifier of "term,information" lines (multi-word terms joined by '/').
inline classifier* kit_classifier(const scratch_dir& dir, const std::string& lines) {
  set_verbose_huf_hash_string(0);
  static int serial = 0;
  std::string path = dir.write("cl" + std::to_string(serial++) + ".txt", lines);
  return scan_info_in_filename_for_string(path.c_str(), '/', ',', 1);
}

// The stored form of such a classifier.
inline std::vector<uint8_t> classifier_bytes(const scratch_dir& dir, const std::string& lines) {
  classifier* c = kit_classifier(dir, lines);
  std::vector<uint8_t> b = spell_kit::written_bytes([&](FILE* f) { write_classifier(f, c); });
  release_classifier(c, 0);
  return b;
}

// A classifier file (".cl"): two words, then the stored form.
inline std::string classifier_file(const scratch_dir& dir, const std::string& name, const std::string& lines) {
  classifier* c = kit_classifier(dir, lines);
  std::string path = dir.file(name);
  save_classifier(path.c_str(), c);
  release_classifier(c, 0);
  return path;
}

struct stream_spec {
  uint32_t version = 3;
  uint32_t encoding = 5;
  thread_kit::bundle_spec speller;
  std::string variations = "colour,color:kolor\n";
  std::string simple = "hello,7\n";
  std::string compound = "york,new/_x;120:\n";
  uint32_t restrict_whitespace = 0;
  std::string blacklist;  // version 2: always written; version 3: behind marker 1 when not empty
};

// The stored form (tag first).
inline std::vector<uint8_t> stored(const scratch_dir& dir, const stream_spec& s) {
  std::vector<uint8_t> out;
  spell_kit::append_words(out, {RSPELLER_TAG, s.version});
  if (s.version == 3) spell_kit::append_words(out, {s.encoding});
  std::vector<uint8_t> sp = thread_kit::speller_stored(s.speller);
  out.insert(out.end(), sp.begin(), sp.end());
  for (const std::string* lines : {&s.variations, &s.simple, &s.compound}) {
    std::vector<uint8_t> c = classifier_bytes(dir, *lines);
    out.insert(out.end(), c.begin(), c.end());
  }
  spell_kit::append_words(out, {s.restrict_whitespace});
  bool blacklist = s.version == 2 || (s.version == 3 && !s.blacklist.empty());
  if (s.version == 3) spell_kit::append_words(out, {blacklist ? 1u : 0u});
  if (blacklist) {
    std::vector<uint8_t> c = classifier_bytes(dir, s.blacklist.empty() ? "zzz,1\n" : s.blacklist);
    out.insert(out.end(), c.begin(), c.end());
  }
  return out;
}

// A stored rule speller file: two header words, the second the tag, then the stored form.
inline std::string file_bytes(const std::vector<uint8_t>& form, uint32_t second = RSPELLER_TAG) {
  std::vector<uint8_t> out;
  spell_kit::append_words(out, {11, second});
  out.insert(out.end(), form.begin(), form.end());
  return std::string(out.begin(), out.end());
}

// Writes a live rule speller in its version-3 stored form (its speller and its
// three stored classifiers must be present).
inline void write_stored(FILE* f, const rspeller* rs) {
  write_uint32_stream(f, RSPELLER_TAG);
  write_uint32_stream(f, 3);
  write_uint32_stream(f, rs->encoding);
  spell_kit::write_speller(f, rs->speller->sp);
  write_classifier(f, rs->variations);
  write_classifier(f, rs->simple_freq);
  write_classifier(f, rs->compound_freq);
  write_uint32_stream(f, rs->restrict_whitespace);
  write_uint32_stream(f, rs->blacklist ? 1 : 0);
  if (rs->blacklist) write_classifier(f, rs->blacklist);
}

// Gives the speller tokenizers of kinds that have images.
inline void imageable_tokenizers(speller* sp) {
  for (tokenizer_o*& t : sp->tokenizers) free_tokenizer_o(t, 0);
  sp->tokenizers[0] = new_speller_word_tkzo2(nullptr);
  sp->tokenizers[1] = new_speller_word_tkzo(nullptr);
  sp->tokenizers[2] = spell_kit::kit_tokenizer("[A-Za-z']");
  for (tokenizer_o* t : sp->tokenizers) t->ref_count++;
}

inline classifier* classifier_image(spell_kit::image_out& out, classifier* c) {
  if (!c) return nullptr;
  uint8_t* p = out.take(get_serialized_size_classifier(c));
  if (p) serialize_classifier(p, c);
  return (classifier*)p;
}

// A thread speller image (speller and corrections only) at the next place of out.
inline thread_speller* bundle_image(spell_kit::image_out& out, const thread_speller* live) {
  thread_speller* p = out.put(thread_speller{});
  if (!p) return nullptr;
  p->image_base = (uint64_t)(uintptr_t)out.base();
  p->sp = live->sp ? spell_kit::speller_image(out, live->sp) : nullptr;
  p->corrections = classifier_image(out, live->corrections);
  return p;
}

// The image of a live rule speller at the start of out (its record first).
inline rspeller* image(spell_kit::image_out& out, const rspeller* live) {
  rspeller* p = out.put(rspeller{});
  if (!p) return nullptr;
  p->ref_count = 0;
  p->image_base = (uint64_t)(uintptr_t)out.base();
  p->encoding = live->encoding;
  p->has_blacklist = live->has_blacklist;
  p->restrict_whitespace = live->restrict_whitespace;
  p->speller = bundle_image(out, live->speller);
  p->variations = classifier_image(out, live->variations);
  p->simple_freq = classifier_image(out, live->simple_freq);
  p->user_simple_freq = classifier_image(out, live->user_simple_freq);
  p->compound_freq = classifier_image(out, live->compound_freq);
  p->user_compound_freq = classifier_image(out, live->user_compound_freq);
  p->comp_predefined = classifier_image(out, live->comp_predefined);
  p->blacklist = classifier_image(out, live->blacklist);
  return p;
}

}  // namespace rspeller_kit
