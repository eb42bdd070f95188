/*
 * Finds a token whose thesaurus words make a known phrase with its neighbours, and also reads,
 * releases and rebuilds the record that carries the thesaurus and the phrases. The search in
 * correct_phrase_thsrs_speller joins a token with its context (make_phrase) and tries it as
 * written (match_phrase). If nothing matches, it tries one thesaurus word after another in the
 * token's place, and the first match that covers the token ends the search. The strings and arrays
 * of one search sit in a phrase_work, which take fills and give_back returns. The thesaurus and
 * the phrases must both be present for a search to run; the user phrases are optional.
 */
#include "spelling/thsrs_speller/thsrs_speller.h"

#include <string.h>

#include <initializer_list>

#include "termlookup/classifier/classifier.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "tokenizers/sentence/token_list.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "thesaurus/thesaurus/thesaurus.h"
#include "tokenizers/case/accentuated_char.h"

namespace {

// Clears the pointers as well, because a rebuilt record stays in its region after its members are
// gone. The owner key goes to the classifiers only.
void release_members(thsrs_speller* ts, int32_t owner) {
  free_thesaurus(ts->words);
  release_classifier(ts->phrases, owner);
  release_classifier(ts->user_phrases, owner);
  ts->words = nullptr;
  ts->phrases = ts->user_phrases = nullptr;
}

// Work objects of one phrase correction, from the pool or made.
struct phrase_work {
  // Null means the members come from the heap. It has to stay the same between take and give_back,
  // which choose how to obtain and how to return by it.
  fso_scratch_pool* pool;
  d_string* entries;
  d_string* left;
  d_string* right;
  d_string* phrase;
  d_string* lower;
  d_string* infos;
  int_array* pairs;
  int_array* offsets;
};

// Fills every member before testing any, so after a failure each one is either valid or null. The
// caller must still call give_back when this returns false.
bool take(phrase_work& w) {
  d_string** strings[] = {&w.entries, &w.left, &w.right, &w.phrase, &w.lower, &w.infos};
  for (d_string** s : strings) *s = w.pool ? take_d_string_fso_scratch_pool(w.pool) : new_d_string(100);
  w.pairs = w.pool ? take_int_array_fso_scratch_pool(w.pool) : new_int_array(20);
  w.offsets = w.pool ? take_int_array_fso_scratch_pool(w.pool) : new_int_array(20);
  for (d_string** s : strings)
    if (!*s) return false;
  return w.pairs && w.offsets;
}

// Accepts a partly filled work and skips null members.
void give_back(phrase_work& w) {
  d_string* strings[] = {w.entries, w.left, w.right, w.phrase, w.lower, w.infos};
  for (d_string* s : strings) {
    if (!s) continue;
    if (w.pool)
      recycle_d_string_fso_scratch_pool(w.pool, s);
    else
      free_d_string(s);
  }
  for (int_array* a : {w.pairs, w.offsets}) {
    if (!a) continue;
    if (w.pool)
      recycle_int_array_fso_scratch_pool(w.pool, a);
    else
      free_array(a);
  }
}

// Joins the texts of tokens first .. last (inclusive) with '/'.
void join_tokens(d_string* out, token_list* tokens, uint32_t first, uint32_t last) {
  reset_d_string(out);
  for (uint32_t k = first; k <= last && k < tokens->count; k++) {
    if (k > first) append_char_d_string(out, '/');
    // A null text is joined as an empty one rather than skipped, so the number of '/' still
    // follows the number of tokens and match positions can be mapped back.
    const char* t = get_text_token_list(tokens, k);
    append_d_string(out, t ? t : "");
  }
}

// The lower-cased phrase of word in its context into w.lower.
void make_phrase(phrase_work& w, const char* word, uint64_t word_length) {
  // Called once for the token as written and once per thesaurus word; left and right stay
  // untouched between those calls. With left "in/new", word "york" and right "city" the result is
  // "in/new/york/city".
  reset_d_string(w.phrase);
  if (w.left->len) {
    append_n_d_string(w.phrase, w.left->buf, w.left->len);
    append_char_d_string(w.phrase, '/');
  }
  // The length is passed because a thesaurus word is a slice of a ','-separated list and has no
  // terminator of its own.
  append_n_d_string(w.phrase, word, word_length);
  if (w.right->len) {
    append_char_d_string(w.phrase, '/');
    append_n_d_string(w.phrase, w.right->buf, w.right->len);
  }
  tolower_d_string_case(w.lower, w.phrase->buf);
}

// The matches of w.lower against the phrases, else the user phrases.
uint32_t match_phrase(phrase_work& w, thsrs_speller* ts) {
  reset_d_string(w.infos);
  uint32_t n = match_info_strings_classifier(w.pairs, w.offsets, w.infos, w.lower->buf, '/', ts->phrases, 0, 1,
                                             nullptr);
  // User phrases are a fallback: they are tried only when the known phrases match nowhere in the
  // window. infos is emptied again first; pairs and offsets are meaningful for the first n
  // matches.
  if (n == 0 && ts->user_phrases) {
    reset_d_string(w.infos);
    n = match_info_strings_classifier(w.pairs, w.offsets, w.infos, w.lower->buf, '/', ts->user_phrases, 0, 1,
                                      nullptr);
  }
  return n;
}

}  // namespace

thsrs_speller* read_thsrs_speller(FILE* stream) {
  uint32_t tag = 0, version = 0;
  if (!read_uint32_checked_stream(stream, &tag) || tag != THSRS_SPELLER_TAG) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type.\n");
    return nullptr;
  }
  if (!read_uint32_checked_stream(stream, &version) || version != THSRS_SPELLER_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version.\n");
    return nullptr;
  }
  thesaurus* t = read_thesaurus(stream);
  if (!t) return nullptr;
  classifier* c = read_classifier(stream);
  thsrs_speller* ts = c ? (thsrs_speller*)alloc_zeroed_mem(sizeof(thsrs_speller)) : nullptr;
  if (!ts) {
    free_thesaurus(t);
    release_classifier(c, 0);
    return nullptr;
  }
  // The counts go up only once the record exists; the failure path above releases both members
  // uncounted.
  t->refcount++;
  c->refcount++;
  ts->words = t;
  ts->phrases = c;
  return ts;
}

thsrs_speller* load_thsrs_speller(const char* path) {
  FILE* f = path ? open_stream(path, "rb") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.\n", path ? path : "");
    return nullptr;
  }
  // Two words precede the stored form. The first is read but not compared, the second must be the
  // tag, and read_thsrs_speller then expects the tag once more.
  uint32_t first = 0, kind = 0;
  thsrs_speller* ts = nullptr;
  if (!read_uint32_checked_stream(f, &first) || !read_uint32_checked_stream(f, &kind) || kind != THSRS_SPELLER_TAG)
    REPORT_ERROR(ERR_ERROR, "Incorrect file type in %s.\n", path);
  else
    ts = read_thsrs_speller(f);
  close_file_cookies(f);
  return ts;
}

void free_thsrs_speller(thsrs_speller* ts, uint32_t owner) {
  if (!ts) return;
  // A rebuilt record accepts any key, since its own key is -1; other records ignore a call with a
  // foreign key.
  if (owner != ts->owner && ts->owner != (uint32_t)-1) return;
  // Counts 0 and 1 both mean a last holder, so a freshly read record, whose count is 0, goes at
  // the first release.
  if (ts->ref_count >= 2) {
    ts->ref_count--;
    return;
  }
  if (ts->owner == (uint32_t)-1) {
    // Rebuilt: the record and what its members' rebuilds made lie in the region.
    release_members(ts, -1);
    return;
  }
  release_members(ts, (int32_t)owner);
  free_mem(ts);
}

uint32_t add_user_thsrs_thsrs_speller(thsrs_speller* ts, const char* path) {
  if (!ts || !ts->words || !path) return 0;
  FILE* f = open_stream(path, "rb");
  if (!f) return 0;
  int32_t ok = add_user_file_thesaurus(ts->words, f);
  close_file_cookies(f);
  return ok ? 1 : 0;
}

uint32_t add_user_phrases_thsrs_speller(thsrs_speller* ts, const char* path) {
  if (!ts || !path) return 0;
  set_verbose_huf_hash_string(0);
  classifier* c = scan_info_in_filename_for_string(path, '/', ',', 1);
  if (!c) return 0;
  // The new classifier is built and counted before the old one is released, so a failed build
  // leaves the earlier user phrases in place. A second call replaces them and does not merge.
  c->refcount++;
  if (ts->user_phrases) release_classifier(ts->user_phrases, (int32_t)ts->owner);
  ts->user_phrases = c;
  return 1;
}

uint32_t correct_phrase_thsrs_speller(d_string* out, int_array* spans, token_list* tokens, thsrs_speller* ts,
                                      fso_scratch_pool* pool) {
  if (!spans || !tokens || !ts || !ts->words || !ts->phrases) return 0;
  phrase_work w = {};
  w.pool = pool;
  uint32_t found = 0;
  if (!take(w)) {
    give_back(w);
    return 0;
  }
  for (uint32_t i = 0; i < tokens->count && !found; i++) {
    const char* word = get_text_token_list(tokens, i);
    if (!word) continue;
    reset_d_string(w.entries);
    if (lookup_word_thesaurus(w.entries, word, ts->words) == 0) continue;
    // Context positions count from base: the match's token pairs are relative to it.
    uint32_t base = i > THSRS_SPELLER_CONTEXT ? i - THSRS_SPELLER_CONTEXT : 0;
    if (i > 0)
      join_tokens(w.left, tokens, base, i - 1);
    else
      reset_d_string(w.left);
    // The window ends five tokens to the right or at the last token: with i = 0 and 7 tokens last
    // is 5, so the seventh token is not seen.
    uint32_t last = i + THSRS_SPELLER_CONTEXT < tokens->count ? i + THSRS_SPELLER_CONTEXT : tokens->count - 1;
    if (i + 1 < tokens->count)
      join_tokens(w.right, tokens, i + 1, last);
    else
      reset_d_string(w.right);
    make_phrase(w, word, strlen(word));
    // The pairs are not looked at here: a match anywhere in the window leaves the token as it is.
    if (match_phrase(w, ts) > 0) continue;  // the word already forms a phrase
    // Entries are ','-separated; walk them over a copy (w.entries stays intact).
    const char* entry = w.entries->buf;
    while (!found && entry && *entry) {
      const char* comma = strchr(entry, ',');
      uint64_t length = comma ? (uint64_t)(comma - entry) : strlen(entry);
      make_phrase(w, entry, length);
      uint32_t n = match_phrase(w, ts);
      for (uint32_t k = 0; k < n; k++) {
        // Pairs are token positions within the joined window. With i = 8, base is 3, and the pair
        // 4, 6 stands for tokens 7 to 9.
        uint32_t p = base + (uint32_t)get_int_array(w.pairs, 2 * k);
        uint32_t q = base + (uint32_t)get_int_array(w.pairs, 2 * k + 1);
        // A phrase found elsewhere in the window says nothing about the replacement, so the match
        // has to cover token i.
        if (p > i || i > q) continue;
        set_int_array(spans, 0, (int32_t)p);
        set_int_array(spans, 1, (int32_t)q);
        if (out) {
          uint32_t b = (uint32_t)get_int_array(w.offsets, 2 * k);
          uint32_t e = (uint32_t)get_int_array(w.offsets, 2 * k + 1);
          // The end offset is used as inclusive. For "in/new/york/city" (16 bytes) a match from 3
          // to the end gives e = 16, cut to 15, and 13 bytes are copied: "new/york/city".
          if (e >= w.lower->len) e = (uint32_t)w.lower->len - 1;  // a match to the end gives the length
          reset_d_string(out);
          if (b <= e) append_n_d_string(out, w.lower->buf + b, e - b + 1);
          for (uint64_t j = 0; j < out->len; j++)
            if (out->buf[j] == '/') out->buf[j] = ' ';
        }
        found = 1;
        break;
      }
      entry = comma ? comma + 1 : nullptr;
    }
  }
  give_back(w);
  return found;
}

// ---- images

namespace {

// Addresses in an image are those of the place it was written for, so they are shifted here before
// use.
template <class T>
T* moved(const T* p, image_move m) {
  return (T*)offset_pointer(p, m.magnitude, m.direction);
}

}  // namespace

thsrs_speller* offset_pointers_in_range_thsrs_speller(const thsrs_speller* image, image_move move, plmr* region,
                                                      image_range range) {
  if (!region) return nullptr;
  // The image record is checked before its member addresses are read.
  if (!image || !image_range_holds_items(range, image, 1)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  thsrs_speller* ts = (thsrs_speller*)plmr_alloc(region, sizeof(thsrs_speller));
  if (!ts) return nullptr;
  ts->ref_count = 0;
  ts->owner = (uint32_t)-1;
  // Cleared before the rebuilds, so that a failure part way finds null in the members not reached.
  ts->words = nullptr;
  ts->phrases = ts->user_phrases = nullptr;
  // Each rebuild runs only if the earlier ones succeeded; a member whose address is 0 stays null
  // and is no failure.
  bool ok = true;
  if (image->words) ok = (ts->words = offset_pointers_in_range_thesaurus(moved(image->words, move), move, region, range));
  if (ok && image->phrases)
    ok = (ts->phrases = offset_pointers_in_range_classifier(moved(image->phrases, move), move, region, range));
  if (ok && image->user_phrases)
    ok = (ts->user_phrases = offset_pointers_in_range_classifier(moved(image->user_phrases, move), move, region, range));
  if (!ok) {
    // Releases what was already rebuilt; the record itself stays in the region.
    release_members(ts, -1);
    return nullptr;
  }
  return ts;
}

thsrs_speller* offset_pointers_thsrs_speller_with_plmr(thsrs_speller* image, uint64_t delta, int32_t direction,
                                                       plmr* region) {
  return offset_pointers_in_range_thsrs_speller(image, image_move{delta, direction}, region,
                                                image_range{nullptr, nullptr});
}
