// The segmentation analyzer: its stored body and the texts of its three apply operations.
#include "morphology/analyzers/seg_analyzer.h"

#include <string.h>

#include "containers/hash/hash_string.h"
#include "automata/fsobject/fso_label_index.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "morphology/analyzers/mdic_analyzer.h"
#include "morphology/analyzers/seg_search.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"

// The work of one caller's segmentation applies.
struct analyzer_work_mdic {
  // Handed to run_seg_search, so that its working memory serves from one word to the next.
  seg_work* search;
  // Text buffers, emptied for each analysis. One work object must not serve two applies at once,
  // since both would build their texts here.
  d_string* lemmas;
  d_string* categories;
  // Used by the feature kind alone and cleared for each word.
  hash_string* keys;
};

namespace {

// Everything the body holds is read; a cut or corrupt body leaves what was read for free_seg_analyzer.
bool read_body(FILE* f, seg_analyzer* a) {
  // Reads the fields in the order write_seg_analyzer puts them; a change to one needs the same
  // change in the other.
  uint32_t n = 0;
  if (!read_flagged_fso_mdic(f, &a->rewrite)) return false;
  if (!read_word_mdic(f, &n) || !read_mdic_lists(f, &a->replacements, n, 1)) return false;
  // The number of reading lists stands before the lexicon automaton and the lists after it, so n
  // is held across that read.
  if (!read_word_mdic(f, &n)) return false;
  a->lexicon = read_fso_mdic(f);
  if (!a->lexicon || !read_mdic_lists(f, &a->readings, n, 2)) return false;
  if (!read_flagged_fso_mdic(f, &a->morphotactic)) return false;
  if (!read_word_mdic(f, &a->pool_size)) return false;
  a->pool = read_pool_mdic(f, a->pool_size);
  // Offsets can be checked only now, as the pool and its size come last. Together with the pool's
  // final NUL this lets pool_text add an offset without a check of its own.
  return a->pool && words_below_mdic_lists(&a->replacements, a->pool_size) &&
         words_below_mdic_lists(&a->readings, a->pool_size);
}

// ---- the texts of an analysis

struct seg_output {
  d_strings* first;
  d_strings* second;
  // Both the index for the next pair and the number returned to the caller.
  uint32_t count;
  seg_analyzer* analyzer;
  const char* word;
  d_string* lemmas;
  d_string* categories;
  hash_string* keys;  // types 5 and 6: the pairs added for this word
};

// Valid for offsets below pool_size, which read_body has checked for both list sets.
const char* pool_text(const seg_output* out, uint32_t offset) { return out->analyzer->pool->buf + offset; }

// Writes both texts at the same index and counts from 0 for each word, so entries of an earlier
// word are replaced, not extended.
void add_analysis(seg_output* out) {
  set_d_strings(out->first, out->count, out->lemmas->buf);
  set_d_strings(out->second, out->count, out->categories->buf);
  out->count++;
}

// "/" and the morpheme's lemma: its pool text, or its surface bytes when that is empty; '/' and '\' escaped.
void append_marked_lemma(seg_output* out, const seg_morpheme& m) {
  d_string* s = out->lemmas;
  append_char_d_string(s, '/');
  const char* lemma = pool_text(out, m.lemma);
  uint64_t n = strlen(lemma);
  // An empty lemma stands for the surface form: the bytes of the word from m.start up to but not
  // including m.end.
  if (!n) {
    lemma = out->word + m.start;
    n = m.end - m.start;
  }
  for (uint64_t i = 0; i < n; i++) {
    // Keeps a slash inside a lemma apart from a boundary: the lemma a/b becomes /a\/b.
    if (lemma[i] == '/' || lemma[i] == '\\') append_char_d_string(s, '\\');
    append_char_d_string(s, lemma[i]);
  }
}

// Puts slashes between morphemes only, so un and do give "un/do" and "P/V". Lemmas are copied
// unescaped and an empty one stays empty. Equal analyses reached in different ways are each added.
bool add_plain(void* user, const seg_morpheme* m, uint32_t count) {
  seg_output* out = (seg_output*)user;
  reset_d_string(out->lemmas);
  reset_d_string(out->categories);
  for (uint32_t i = 0; i < count; i++) {
    if (i) {
      append_char_d_string(out->lemmas, '/');
      append_char_d_string(out->categories, '/');
    }
    append_fast_d_string(out->lemmas, pool_text(out, m[i].lemma));
    append_fast_d_string(out->categories, pool_text(out, m[i].category));
  }
  add_analysis(out);
  return true;
}

// Each morpheme brings its leading slash and one more closes the text, so un and do give "/un/do/"
// and "/P/V/". Only lemmas are escaped; categories are copied as they are.
bool add_boundary(void* user, const seg_morpheme* m, uint32_t count) {
  seg_output* out = (seg_output*)user;
  reset_d_string(out->lemmas);
  reset_d_string(out->categories);
  for (uint32_t i = 0; i < count; i++) {
    append_marked_lemma(out, m[i]);
    append_char_d_string(out->categories, '/');
    append_fast_d_string(out->categories, pool_text(out, m[i].category));
  }
  append_char_d_string(out->lemmas, '/');
  append_char_d_string(out->categories, '/');
  add_analysis(out);
  return true;
}

// The feature after "PF$" or "SF$" in category, or null when the marker is absent.
const char* feature_of(const char* category, const char* marker) {
  const char* at = strstr(category, marker);
  // Both markers are three characters long. A marker at the end of the category gives an empty
  // string, not null, so callers can tell a marker without a feature from no marker.
  return at ? at + 3 : nullptr;
}

// Folds marker morphemes into their neighbour. The categories "PF$x", "N", "SF$y" give "/N.x.y/",
// and of the three lemmas only the middle one is written. A pair already added for this word is
// dropped.
bool add_feature(void* user, const seg_morpheme* m, uint32_t count) {
  seg_output* out = (seg_output*)user;
  reset_d_string(out->lemmas);
  reset_d_string(out->categories);
  const char* prefix = nullptr;  // the feature a prefix marker left for the next morpheme
  for (uint32_t i = 0; i < count; i++) {
    const char* category = pool_text(out, m[i].category);
    if (const char* f = feature_of(category, "PF$")) {
      // A later prefix marker replaces an earlier one, and one without a feature clears it.
      prefix = *f ? f : nullptr;
      // Skips the output below, so the marker morpheme leaves neither a lemma nor a category.
      continue;
    }
    append_marked_lemma(out, m[i]);
    append_char_d_string(out->categories, '/');
    append_fast_d_string(out->categories, category);
    if (prefix) {
      append_char_d_string(out->categories, '.');
      append_fast_d_string(out->categories, prefix);
      // Used up by this morpheme; otherwise the feature would be repeated on every one that
      // follows.
      prefix = nullptr;
    }
    // Looks one morpheme ahead, so a single suffix marker is taken in. A second one right after it
    // is written like an ordinary morpheme.
    if (i + 1 < count) {
      if (const char* f = feature_of(pool_text(out, m[i + 1].category), "SF$")) {
        if (*f) {
          append_char_d_string(out->categories, '.');
          append_fast_d_string(out->categories, f);
        }
        // Steps over the marker even when its feature is empty.
        i++;
      }
    }
  }
  append_char_d_string(out->lemmas, '/');
  append_char_d_string(out->categories, '/');
  // The key "first,second" of this pair.
  uint64_t at = out->lemmas->len;
  // Builds the key in the lemma buffer itself: "/un/do/" and "/P/V/" give "/un/do/,/P/V/", 13
  // characters, or 14 with the NUL that key_length includes.
  append_char_d_string(out->lemmas, ',');
  append_fast_d_string(out->lemmas, out->categories->buf);
  const char* key = out->lemmas->buf;
  uint32_t key_length = (uint32_t)out->lemmas->len + 1;
  bool seen = find_bytes_hash_string(key, key_length, out->keys) != QB_ABSENT;
  if (!seen) set_bytes_hash_string(out->keys, key, key_length, 1);
  // Cuts the buffer back to the lemma text. This must come after the key is looked up and stored,
  // as key points into the buffer, and before add_analysis, which would otherwise store the joined
  // text as the lemma.
  out->lemmas->buf[at] = 0;
  out->lemmas->len = at;
  if (!seen) add_analysis(out);
  return true;
}

// Shared by all apply functions. With work it borrows the caller's buffers; without it, it makes
// its own and frees them before returning.
uint32_t apply_kind(d_strings* first, d_strings* second, const char* word, seg_analyzer* analyzer,
                    seg_search_kind kind, analyzer_work_mdic* work) {
  seg_output out;
  out.first = first;
  out.second = second;
  out.count = 0;
  out.analyzer = analyzer;
  out.word = word;
  const bool features = kind == seg_search_kind::feature;
  if (work) {
    out.lemmas = work->lemmas;
    out.categories = work->categories;
    out.keys = features ? work->keys : nullptr;
    // A pair left from the previous word would count as seen and be missing from this word's
    // analyses.
    if (out.keys) clear_hash_string(out.keys);
  } else {
    out.lemmas = new_d_string(64);
    out.categories = new_d_string(64);
    out.keys = features ? new_hash_string(100, 0) : nullptr;
  }
  // Without memory for the buffers the search is not run and the result is 0. Missing keys are a
  // failure just for the feature kind, which is the one that needs them.
  if (out.lemmas && out.categories && (out.keys || !features)) {
    seg_accept_fn accept = kind == seg_search_kind::plain      ? add_plain
                           : kind == seg_search_kind::boundary ? add_boundary
                                                               : add_feature;
    run_seg_search(analyzer, word, kind, accept, &out, work ? work->search : nullptr);
  }
  // Borrowed buffers stay with the work object for its next word.
  if (!work) {
    free_d_string(out.lemmas);
    free_d_string(out.categories);
    if (out.keys) free_hash_string(out.keys);
  }
  return out.count;
}

}  // namespace

analyzer_work_mdic* new_analyzer_work_mdic(void) {
  // Zeroed, so the pieces not yet made are null if the record is given back early.
  analyzer_work_mdic* w = (analyzer_work_mdic*)alloc_zeroed_mem(sizeof(analyzer_work_mdic));
  if (!w) return nullptr;
  w->search = new_seg_work();
  w->lemmas = new_d_string(64);
  w->categories = new_d_string(64);
  w->keys = new_hash_string(100, 0);
  // All or nothing: apply_kind uses the pieces of a work object without looking for a partly built
  // one.
  if (!w->search || !w->lemmas || !w->categories || !w->keys) {
    free_analyzer_work_mdic(w);
    return nullptr;
  }
  return w;
}

void free_analyzer_work_mdic(analyzer_work_mdic* w) {
  if (!w) return;
  free_seg_work(w->search);
  free_d_string(w->lemmas);
  free_d_string(w->categories);
  if (w->keys) free_hash_string(w->keys);
  free_mem(w);
}

// Picks the output form from the type word. Types that match none of the named ones fall through
// to the plain kind, which is how the unknown type 9 is served.
uint32_t apply_with_work_seg_analyzer(d_strings* first, d_strings* second, const char* word, seg_analyzer* analyzer,
                                      analyzer_work_mdic* work) {
  const seg_search_kind kind = analyzer->type == MDIC_SEG_BOUNDARY ? seg_search_kind::boundary
                               : analyzer->type == MDIC_SEG_FEATURE || analyzer->type == MDIC_SEG_FEATURE_2
                                   ? seg_search_kind::feature
                                   : seg_search_kind::plain;
  return apply_kind(first, second, word, analyzer, kind, work);
}

seg_analyzer* read_seg_analyzer(FILE* stream) {
  seg_analyzer* a = (seg_analyzer*)read_versioned_body_mdic(
      stream, sizeof(seg_analyzer), [](FILE* f, void* a) { return read_body(f, (seg_analyzer*)a); },
      [](void* a) { free_seg_analyzer((seg_analyzer*)a); });
  // Without memory for them the search walks the automata as they are.
  if (a) {
    // One counter for the whole process. The atomic add gives analyzers read on different threads
    // different serials, so two can be told apart even if one is placed at the address of a freed
    // one. Relaxed order is enough, as nothing but the number is shared.
    static uint64_t last_serial = 0;
    a->serial = __atomic_add_fetch(&last_serial, 1, __ATOMIC_RELAXED);
    // Built from the finished automata once the whole body has been accepted, so a refused body
    // costs no index.
    a->lexicon_index = new_fso_label_index(a->lexicon);
    if (a->morphotactic) a->morphotactic_index = new_fso_label_index(a->morphotactic);
  }
  return a;
}

// Starts at the version word; the type word in front of it is left to the caller. The indexes and
// the serial are not stored, as read_seg_analyzer makes them anew.
void write_seg_analyzer(seg_analyzer* a, FILE* stream) {
  write_uint32_stream(stream, 1);
  write_flagged_fso_mdic(stream, a->rewrite);
  write_uint32_stream(stream, a->replacements.count);
  write_mdic_lists(stream, &a->replacements);
  // Written ahead of the lexicon automaton, apart from its lists, because read_body expects it
  // there.
  write_uint32_stream(stream, a->readings.count);
  a->lexicon->write(a->lexicon, stream);
  write_mdic_lists(stream, &a->readings);
  write_flagged_fso_mdic(stream, a->morphotactic);
  write_pool_mdic(stream, a->pool, a->pool_size);
}

// Also releases a record that read_body left half filled, in which fields not reached are still
// null from the zeroed allocation.
void free_seg_analyzer(seg_analyzer* a) {
  if (!a) return;
  release_or_destroy_fso(a->rewrite);
  release_or_destroy_fso(a->lexicon);
  release_or_destroy_fso(a->morphotactic);
  free_mdic_lists(&a->replacements);
  free_mdic_lists(&a->readings);
  free_d_string(a->pool);
  free_fso_label_index(a->lexicon_index);
  free_fso_label_index(a->morphotactic_index);
  free_mem(a);
}

// Applies the plain form whatever the analyzer's type word says, with buffers that live for this
// call alone. A caller with many words saves those allocations by using
// apply_with_work_seg_analyzer.
uint32_t apply_seg_analyzer(d_strings* first, d_strings* second, const char* word, seg_analyzer* analyzer) {
  return apply_kind(first, second, word, analyzer, seg_search_kind::plain, nullptr);
}

// Forces the form with a slash around every morpheme, whatever the type word.
uint32_t apply_boundary_seg_analyzer(d_strings* first, d_strings* second, const char* word,
                                     seg_analyzer* analyzer) {
  return apply_kind(first, second, word, analyzer, seg_search_kind::boundary, nullptr);
}

// Forces the feature form, including the removal of repeated pairs, with a fresh key table for
// each call.
uint32_t apply_feature_seg_analyzer(d_strings* first, d_strings* second, const char* word,
                                    seg_analyzer* analyzer) {
  return apply_kind(first, second, word, analyzer, seg_search_kind::feature, nullptr);
}
