// The segmentation lattice and its two fills.
#include "morphology/analyzers/seg_lattice.h"

#include <string.h>

#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "morphology/analyzers/seg_analyzer.h"
#include "morphology/analyzers/seg_search.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"

namespace {

// Collects the morpheme sequences that a segmentation search accepts for one word and groups them
// into distinct analyses. A fill clears the lattice, stores the word and runs the search, which
// hands accepted paths to a recorder. The recorder builds segments in the row just past the
// registered analyses; register_path keeps that row or, when its key is already known, leaves it
// to be overwritten by the next path. Paths keep their morphemes unmerged, together with the
// number of their analysis. The getters check indexes against the counts, and what they read
// belongs to the last word filled.
constexpr uint32_t INITIAL_ROWS = 10;
constexpr uint32_t KEY_TABLE_SIZE = 1000;

seg_lattice* new_kind(uint32_t kind) {
  seg_lattice* l = (seg_lattice*)alloc_zeroed_mem(sizeof(seg_lattice));
  if (!l) return nullptr;
  // The fills below take their search kind and recorder from the function called, not from this
  // field.
  l->kind = kind;
  l->word = new_d_string(32);
  l->segment_lemmas = new_array_2d(INITIAL_ROWS);
  l->segment_categories = new_array_2d(INITIAL_ROWS);
  l->segment_counts = new_int_array(INITIAL_ROWS);
  l->segment_starts = new_array_2d(INITIAL_ROWS);
  l->segment_ends = new_array_2d(INITIAL_ROWS);
  l->analysis_keys = new_hash_string(KEY_TABLE_SIZE, 0);
  l->path_lemmas = new_array_2d(INITIAL_ROWS);
  l->path_categories = new_array_2d(INITIAL_ROWS);
  l->morpheme_counts = new_int_array(INITIAL_ROWS);
  l->path_analyses = new_int_array(INITIAL_ROWS);
  // One test after all the allocations: if any of them failed, the whole record is released and
  // the caller gets null, so a lattice that is returned has every table.
  if (!l->word || !l->segment_lemmas || !l->segment_categories || !l->segment_counts || !l->segment_starts ||
      !l->segment_ends || !l->analysis_keys || !l->path_lemmas || !l->path_categories || !l->morpheme_counts ||
      !l->path_analyses) {
    free_seg_lattice(l);
    return nullptr;
  }
  return l;
}

// The analysis bound comes first because row nb_analyses may hold the segments of a path that was
// dropped or was a duplicate; its count must not make them readable.
bool has_segment(seg_lattice* l, uint32_t analysis, uint32_t segment) {
  return analysis < l->nb_analyses && segment < (uint32_t)get_int_array(l->segment_counts, analysis);
}

bool has_morpheme(seg_lattice* l, uint32_t path, uint32_t morpheme) {
  return path < l->nb_paths && morpheme < (uint32_t)get_int_array(l->morpheme_counts, path);
}

// The text, copied into out when given; null with out emptied when absent.
const char* give(d_string* out, const char* text) {
  if (out) {
    if (text)
      set_d_string(out, text);
    else
      reset_d_string(out);
  }
  // This is the pointer passed in, not out's copy, so a caller that needs the text after the next
  // fill has to pass out.
  return text;
}

// Appends the word bytes start .. end - 1 (nothing for a span outside the word or reversed).
void append_span(d_string* out, seg_lattice* l, uint32_t start, uint32_t end) {
  if (start < end && end <= l->word->len) append_bytes_d_string(out, l->word->buf + start, end - start);
}

// Stretches or shortens the last segment; an analysis without segments is left as it is.
void set_last_end(seg_lattice* l, uint32_t analysis, uint32_t end) {
  uint32_t k = (uint32_t)get_int_array(l->segment_counts, analysis);
  if (k) set_int_array_2d(l->segment_ends, analysis, k - 1, (int32_t)end);
}

// A stored text, or "" where none could be stored (no memory).
const char* text_or_empty(const char* text) { return text ? text : ""; }

// Joins the segments as "surface,lemma:category" with a space between them: "undo" cut into un/P
// and do/V gives "un,un:P do,do:V". Two paths whose segments give the same text count as one
// analysis, so whatever must tell analyses apart has to appear here.
void build_key(d_string* out, seg_lattice* l, uint32_t analysis) {
  reset_d_string(out);
  uint32_t k = (uint32_t)get_int_array(l->segment_counts, analysis);
  for (uint32_t s = 0; s < k; s++) {
    if (s) append_char_d_string(out, ' ');
    append_span(out, l, (uint32_t)get_int_array_2d(l->segment_starts, analysis, s),
                (uint32_t)get_int_array_2d(l->segment_ends, analysis, s));
    append_char_d_string(out, ',');
    append_fast_d_string(out, text_or_empty(get_d_strings_2d(l->segment_lemmas, analysis, s)));
    append_char_d_string(out, ':');
    append_fast_d_string(out, text_or_empty(get_d_strings_2d(l->segment_categories, analysis, s)));
  }
}

// ---- recording accepted paths

struct lattice_fill {
  seg_lattice* lattice;
  seg_analyzer* analyzer;
  d_string* lemma;  // the lemma of the morpheme at hand
  d_string* key;
};

const char* pool_text(const lattice_fill* fill, uint32_t offset) { return fill->analyzer->pool->buf + offset; }

// The morpheme's lemma: its pool text, or its surface bytes when that is empty.
const char* lemma_of(lattice_fill* fill, const seg_morpheme& m) {
  const char* text = pool_text(fill, m.lemma);
  if (*text) return text;
  reset_d_string(fill->lemma);
  append_span(fill->lemma, fill->lattice, m.start, m.end);
  return fill->lemma->buf;
}

// Writes to row nb_paths, which becomes a visible path only when register_path advances that
// count.
void store_morpheme(lattice_fill* fill, uint32_t j, const char* lemma, const char* category) {
  seg_lattice* l = fill->lattice;
  set_d_strings_2d(l->path_lemmas, l->nb_paths, j, lemma);
  set_d_strings_2d(l->path_categories, l->nb_paths, j, category);
}

// Gives the path the analysis of its key, registering a new analysis for a new key, and counts the path.
void register_path(lattice_fill* fill) {
  seg_lattice* l = fill->lattice;
  uint32_t n = l->nb_analyses;
  build_key(fill->key, l, n);
  // The terminating NUL is part of the key, so even an analysis without segments has a key of one
  // byte.
  uint32_t key_length = (uint32_t)fill->key->len + 1;
  uint32_t analysis = find_bytes_hash_string(fill->key->buf, key_length, l->analysis_keys);
  if (analysis == QB_ABSENT) {
    set_bytes_hash_string(l->analysis_keys, fill->key->buf, key_length, n);
    analysis = n;
    l->nb_analyses++;
  }
  set_int_array(l->path_analyses, l->nb_paths, (int32_t)analysis);
  l->nb_paths++;
}

// Makes one segment per morpheme, except that suffixes only lengthen the segment before them. With
// cat/NN at 0..3 and s/N_SUFF at 3..4, "cats" becomes one segment 0..4 with lemma "cat" and
// category "NN", while the path still lists two morphemes.
bool record_path(void* user, const seg_morpheme* m, uint32_t count) {
  lattice_fill* fill = (lattice_fill*)user;
  seg_lattice* l = fill->lattice;
  uint32_t n = l->nb_analyses;
  // The row may still hold the count of an earlier path that did not keep it.
  set_int_array(l->segment_counts, n, 0);
  for (uint32_t j = 0; j < count; j++) {
    const char* lemma = lemma_of(fill, m[j]);
    const char* category = pool_text(fill, m[j].category);
    store_morpheme(fill, j, lemma, category);
    // A noun suffix joins the segment before it.
    if (get_int_array(l->segment_counts, n) && !strcmp(category, "N_SUFF"))
      set_last_end(l, n, m[j].end);
    else
      add_segment_seg_lattice(l, n, lemma, category, m[j].start, m[j].end);
  }
  set_int_array(l->morpheme_counts, l->nb_paths, (int32_t)count);
  register_path(fill);
  return true;
}

// Offset of the first occurrence of needle in the word's first end bytes; absent when none.
uint32_t find_before(seg_lattice* l, uint32_t end, const char* needle) {
  uint64_t n = strlen(needle);
  if (n > end) return QB_ABSENT;
  for (uint32_t i = 0; i + n <= end; i++)
    if (!memcmp(l->word->buf + i, needle, n)) return i;
  return QB_ABSENT;
}

// True for categories beginning with 'G' other than the three named; the strcmp results are
// non-zero when the texts differ. "GA" passes, "GAX" and an empty category do not.
bool is_grammatical(const char* category) {
  return category[0] == 'G' && strcmp(category, "GAX") && strcmp(category, "GAC") && strcmp(category, "GAH.N");
}

bool is_noun(const char* category) { return !strcmp(category, "NN") || !strcmp(category, "NNP"); }

// Builds segments from surface spans, with two special cases: a grammatical morpheme after the
// first segment is absorbed into it, and a morpheme without surface bytes takes its span from the
// end of the segment before it. All morphemes are stored in the path, including those that get no
// segment.
bool record_merged_path(void* user, const seg_morpheme* m, uint32_t count) {
  lattice_fill* fill = (lattice_fill*)user;
  seg_lattice* l = fill->lattice;
  uint32_t n = l->nb_analyses;
  set_int_array(l->segment_counts, n, 0);
  const seg_morpheme* previous = nullptr;  // the morpheme that made the last segment
  for (uint32_t j = 0; j < count; j++) {
    const seg_morpheme& cur = m[j];
    const char* lemma = lemma_of(fill, cur);
    const char* category = pool_text(fill, cur.category);
    store_morpheme(fill, j, lemma, category);
    uint32_t k = (uint32_t)get_int_array(l->segment_counts, n);
    if (k && is_grammatical(category)) {
      // previous stays on the morpheme that opened the segment, so a later cut still compares
      // against that one's lemma and start.
      set_last_end(l, n, cur.end);
      continue;
    }
    if (cur.start != cur.end) {
      add_segment_seg_lattice(l, n, lemma, category, cur.start, cur.end);
      previous = &cur;
      continue;
    }
    // Without surface characters and without a segment before it, there is nothing to cut.
    if (!k) continue;
    // Cut a span for this morpheme out of the segment before it, where the lemmas show the seam.
    uint32_t end = cur.end;
    // a is where this lemma first occurs and b, below, is where the previous lemma's first
    // occurrence ends. Both use the pool text, not lemma_of: an empty lemma here gives a = 0,
    // which the test against previous->start rejects, and an empty previous lemma leaves b absent.
    uint32_t a = find_before(l, end, pool_text(fill, cur.lemma));
    const char* previous_lemma = pool_text(fill, previous->lemma);
    uint32_t b = QB_ABSENT;
    if (*previous_lemma) {
      b = find_before(l, end, previous_lemma);
      if (b != QB_ABSENT) b += (uint32_t)strlen(previous_lemma);
    }
    uint32_t cut = QB_ABSENT;
    // The seam is normally a, but b wins after a noun, so that the noun keeps its full lemma. Take
    // "abcd" with previous lemma "abc" at 0..4 and an empty morpheme "bcd" at 4: a = 1 and b = 3.
    // After "NN" the cut is 3, giving 0..3 and 3..4; after another category it is 1, giving 0..1
    // and 1..4.
    if (a != QB_ABSENT && previous->start < a && a < end)
      cut = b == QB_ABSENT || b >= end || !is_noun(pool_text(fill, previous->category)) ? a : b;
    else if (b != QB_ABSENT && b < end)
      cut = b;
    if (cut == QB_ABSENT) {
      // No seam was found, so the morpheme gets no segment and the one before it runs up to this
      // position.
      set_last_end(l, n, end);
      continue;
    }
    set_last_end(l, n, cut);
    add_segment_seg_lattice(l, n, lemma, category, cut, end);
    previous = &cur;
  }
  set_int_array(l->morpheme_counts, l->nb_paths, (int32_t)count);
  // A misordered analysis is dropped: its entries are rewritten by the next path.
  if (!is_misordered_seg_lattice(l, n)) register_path(fill);
  return true;
}

// Returns the number of distinct analyses, which can be smaller than the number of paths. It is 0
// when the scratch strings cannot be allocated, because the search is then not run.
uint32_t fill(seg_lattice* l, const char* word, seg_analyzer* analyzer, seg_search_kind kind,
              seg_accept_fn record) {
  clear_seg_lattice(l);
  // The word must be stored before the search, because the recorders cut surfaces and look for
  // lemmas in l->word.
  set_d_string(l->word, word);
  lattice_fill f = {l, analyzer, new_d_string(32), new_d_string(64)};
  if (f.lemma && f.key) run_seg_search(analyzer, word, kind, record, &f);
  free_d_string(f.lemma);
  free_d_string(f.key);
  return l->nb_analyses;
}

}  // namespace

seg_lattice* new_seg_lattice(void) { return new_kind(SEG_LATTICE_PLAIN); }

seg_lattice* new_merged_seg_lattice(void) { return new_kind(SEG_LATTICE_MERGED); }

void free_seg_lattice(seg_lattice* l) {
  if (!l) return;
  free_d_string(l->word);
  free_d_strings_2d(l->segment_lemmas);
  free_d_strings_2d(l->segment_categories);
  free_array(l->segment_counts);
  free_int_array_2d(l->segment_starts);
  free_int_array_2d(l->segment_ends);
  if (l->analysis_keys) free_hash_string(l->analysis_keys);
  free_d_strings_2d(l->path_lemmas);
  free_d_strings_2d(l->path_categories);
  free_array(l->morpheme_counts);
  free_array(l->path_analyses);
  free_mem(l);
}

// Empties the tables but keeps them for the next word. The key table has to be cleared together
// with the counts: a key left from an earlier word would give a new path the number of an analysis
// that no longer exists.
void clear_seg_lattice(seg_lattice* l) {
  reset_d_string(l->word);
  clear_d_strings_2d(l->segment_lemmas);
  clear_d_strings_2d(l->segment_categories);
  clear_int_array(l->segment_counts);
  clear_int_array_2d(l->segment_starts);
  clear_int_array_2d(l->segment_ends);
  clear_hash_string(l->analysis_keys);
  clear_d_strings_2d(l->path_lemmas);
  clear_d_strings_2d(l->path_categories);
  clear_int_array(l->morpheme_counts);
  clear_int_array(l->path_analyses);
  l->nb_analyses = 0;
  l->nb_paths = 0;
}

// Categories are stored as the pool spells them, so a marker such as "PF$def" stays a morpheme
// with its own segment.
uint32_t fill_seg_lattice(seg_lattice* l, const char* word, seg_analyzer* analyzer) {
  return fill(l, word, analyzer, seg_search_kind::feature, record_path);
}

uint32_t fill_merged_seg_lattice(seg_lattice* l, const char* word, seg_analyzer* analyzer) {
  return fill(l, word, analyzer, seg_search_kind::boundary, record_merged_path);
}

uint32_t get_nb_segments_seg_lattice(seg_lattice* l, uint32_t analysis) {
  return analysis < l->nb_analyses ? (uint32_t)get_int_array(l->segment_counts, analysis) : 0;
}

const char* get_lemma_seg_lattice(d_string* out, seg_lattice* l, uint32_t analysis, uint32_t segment) {
  return give(out, has_segment(l, analysis, segment) ? get_d_strings_2d(l->segment_lemmas, analysis, segment)
                                                      : nullptr);
}

const char* get_category_seg_lattice(d_string* out, seg_lattice* l, uint32_t analysis, uint32_t segment) {
  return give(out, has_segment(l, analysis, segment)
                       ? get_d_strings_2d(l->segment_categories, analysis, segment)
                       : nullptr);
}

// Unlike the lemma and category getters, this one needs out, since the surface is cut from the
// word on request. Null means no such segment; an empty span gives "".
const char* get_surface_seg_lattice(d_string* out, seg_lattice* l, uint32_t analysis, uint32_t segment) {
  reset_d_string(out);
  if (!has_segment(l, analysis, segment)) return nullptr;
  append_span(out, l, (uint32_t)get_int_array_2d(l->segment_starts, analysis, segment),
              (uint32_t)get_int_array_2d(l->segment_ends, analysis, segment));
  return out->buf;
}

uint32_t get_nb_paths_seg_lattice(seg_lattice* l) { return l->nb_paths; }

uint32_t get_nb_morphemes_seg_lattice(seg_lattice* l, uint32_t path) {
  return path < l->nb_paths ? (uint32_t)get_int_array(l->morpheme_counts, path) : 0;
}

const char* get_path_lemma_seg_lattice(d_string* out, seg_lattice* l, uint32_t path, uint32_t morpheme) {
  return give(out, has_morpheme(l, path, morpheme) ? get_d_strings_2d(l->path_lemmas, path, morpheme) : nullptr);
}

const char* get_path_category_seg_lattice(d_string* out, seg_lattice* l, uint32_t path, uint32_t morpheme) {
  return give(out,
              has_morpheme(l, path, morpheme) ? get_d_strings_2d(l->path_categories, path, morpheme) : nullptr);
}

// Several paths can give the same number, because paths with equal keys share one analysis.
uint32_t get_path_analysis_seg_lattice(seg_lattice* l, uint32_t path) {
  return path < l->nb_paths ? (uint32_t)get_int_array(l->path_analyses, path) : QB_ABSENT;
}

// The key is rebuilt from the segments, so a segment added after registration changes this text
// but not the entry in analysis_keys.
const char* get_analysis_key_seg_lattice(d_string* out, seg_lattice* l, uint32_t analysis) {
  reset_d_string(out);
  if (analysis >= l->nb_analyses) return nullptr;
  build_key(out, l, analysis);
  return out->buf;
}

// Writes all lemmas, then all categories: a path of un/P and do/V gives "/un/do/:/P/V/".
const char* get_path_string_seg_lattice(d_string* out, seg_lattice* l, uint32_t path) {
  reset_d_string(out);
  if (path >= l->nb_paths) return nullptr;
  uint32_t n = (uint32_t)get_int_array(l->morpheme_counts, path);
  for (uint32_t j = 0; j < n; j++) {
    append_char_d_string(out, '/');
    append_fast_d_string(out, text_or_empty(get_d_strings_2d(l->path_lemmas, path, j)));
  }
  append_fast_d_string(out, "/:");
  for (uint32_t j = 0; j < n; j++) {
    append_char_d_string(out, '/');
    append_fast_d_string(out, text_or_empty(get_d_strings_2d(l->path_categories, path, j)));
  }
  append_char_d_string(out, '/');
  return out->buf;
}

// Appends at the row's current count and leaves nb_analyses alone, so a row being built must have
// its count set to 0 first.
void add_segment_seg_lattice(seg_lattice* l, uint32_t analysis, const char* lemma, const char* category,
                             uint32_t start, uint32_t end) {
  uint32_t k = (uint32_t)get_int_array(l->segment_counts, analysis);
  set_d_strings_2d(l->segment_lemmas, analysis, k, lemma);
  set_d_strings_2d(l->segment_categories, analysis, k, category);
  set_int_array_2d(l->segment_starts, analysis, k, (int32_t)start);
  set_int_array_2d(l->segment_ends, analysis, k, (int32_t)end);
  set_int_array(l->segment_counts, analysis, (int32_t)(k + 1));
}

// Returns 1 when a segment after the first ends before its predecessor does or is empty. Segments
// 0..3 and 3..3 give 1, while 0..1 and 1..4 give 0. The first segment is not tested on its own, so
// a row with fewer than two segments gives 0.
uint32_t is_misordered_seg_lattice(seg_lattice* l, uint32_t analysis) {
  uint32_t k = (uint32_t)get_int_array(l->segment_counts, analysis);
  for (uint32_t s = 1; s < k; s++) {
    int32_t end = get_int_array_2d(l->segment_ends, analysis, s);
    if (end < get_int_array_2d(l->segment_ends, analysis, s - 1) ||
        end == get_int_array_2d(l->segment_starts, analysis, s))
      return 1;
  }
  return 0;
}
