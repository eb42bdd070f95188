/*
 * Wraps a classifier in a counted holder and answers lookups of 16-bit words through it. Each
 * lookup converts the word to UTF-8, asks the classifier for its information string, and returns
 * that string either as 16-bit text or as a number. The temporary strings live for one call only.
 */
#include "cjk/chinese/classifier_holder.h"

#include "termlookup/classifier/classifier.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "base/stream/stream.h"
#include "unicode/utf8/utf8.h"

classifier_holder* new_classifier_holder(classifier* c) {
  if (!c) return nullptr;
  classifier_holder* h = (classifier_holder*)alloc_zeroed_mem(sizeof(classifier_holder));
  if (!h) return nullptr;
  h->c = c;
  c->refcount++;
  return h;
}

namespace {
classifier_holder* hold(classifier* c) {
  if (!c) return nullptr;
  classifier_holder* h = new_classifier_holder(c);
  // The holder takes its reference only once it exists, so on failure the classifier just loaded
  // has to be released here or it would leak.
  if (!h) release_classifier(c, c->owner);
  return h;
}
}  // namespace

classifier_holder* load_classifier_holder(const char* path) { return hold(load_classifier(path)); }

classifier_holder* read_classifier_holder(FILE* stream) { return hold(read_classifier(stream)); }

void write_classifier_holder(FILE* stream, classifier_holder* h) {
  if (h && h->c) write_classifier(stream, h->c);
}

void free_classifier_holder(classifier_holder* h, uint32_t owner) {
  if (!h || owner != h->owner) return;
  if (h->ref_count > 1) {
    h->ref_count--;
    return;
  }
  release_classifier(h->c, (int32_t)owner);
  free_mem(h);
}

namespace {
// Looks the word up; 1 with the information string in info.
uint32_t look_up(d_string* info, const uint16_t* word, classifier_holder* h) {
  if (!h || !h->c || !word) return 0;
  d_string* key = new_d_string(100);
  if (!key) return 0;
  uint32_t found = 0;
  if (utf16_to_utf8_d_string(key, word)) found = get_info_string_classifier(info, key->buf, nullptr, h->c);
  free_d_string(key);
  return found;
}
}  // namespace

uint32_t get_info_classifier_holder(d_ustring* out, const uint16_t* word, uint16_t, classifier_holder* h) {
  d_string* info = new_d_string(100);
  if (!info) return 0;
  uint32_t found = look_up(info, word, h);
  // Converting only after a hit keeps out unchanged for an absent word.
  if (found) utf8_to_d_ustring(out, info->buf);
  free_d_string(info);
  return found;
}

uint32_t get_number_classifier_holder(const uint16_t* word, uint16_t, classifier_holder* h) {
  d_string* info = new_d_string(100);
  if (!info) return QB_ABSENT;
  uint32_t number = QB_ABSENT;
  if (look_up(info, word, h)) {
    number = 0;
    // Reading stops at the first character that is not a digit: "120 x" gives 120 and "abc" gives
    // 0. A word that is present thus differs from an absent one, which leaves QB_ABSENT.
    for (const char* p = info->buf; *p >= '0' && *p <= '9'; p++) number = number * 10 + (uint32_t)(*p - '0');
  }
  free_d_string(info);
  return number;
}
