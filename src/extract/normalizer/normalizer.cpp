// Normalizer: stored form, release, image rebuilds and the rewrite of a span.
#include "extract/normalizer/normalizer.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_band_match.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/sentence/token_list.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr const char* SOURCE = "qbtcat/normalizer/normalizer";
constexpr const char* CUT_SHORT = "Incorrect file type";

// Frees what a failed read or rebuild gathered.
void free_parts(normalizer* n) {
  release_fso_for_owner(n->patterns, 0);
  release_fso_for_owner(n->transducer, 0);
  free_tokenizer_o(n->tokenizer, n->owner);
}

normalizer* failed(normalizer* n) {
  REPORT_ERROR(ERR_ERROR, "%s", CUT_SHORT);
  free_parts(n);
  free_mem(n);
  return nullptr;
}

}  // namespace

// Takes the parts in the order write_normalizer puts them: header, patterns, transducer,
// tokenizer, setting, year flag. Nothing at this level names or measures the parts, so a change to
// one function has to be matched in the other.
normalizer* read_normalizer(FILE* f) {
  read_uint32_stream(f);  // the type word, not compared
  uint32_t version = read_uint32_stream(f);
  if (version != NORMALIZER_VERSION) {
    REPORT_PREFIXED_ERROR(ERR_ERROR, SOURCE, "read_normalizer", "Unknown file type.\n");
    return nullptr;
  }
  // Zeroing leaves owner and ref_count at 0 and the unread members null, so failed can run after
  // any later step, and free_normalizer has to be called with owner 0.
  normalizer* n = (normalizer*)alloc_zeroed_mem(sizeof(normalizer));
  if (!n) return nullptr;
  n->patterns = read_internal_fsobject(f);
  if (!n->patterns) return failed(n);
  n->patterns->refcount++;
  n->transducer = read_internal_fsobject(f);
  if (!n->transducer) return failed(n);
  n->transducer->refcount++;
  n->tokenizer = read_tokenizer_o(f);
  if (!n->tokenizer) return failed(n);
  n->tokenizer->ref_count++;
  if (!read_uint32_checked_stream(f, &n->setting) || !read_uint32_checked_stream(f, &n->year_flag))
    return failed(n);
  return n;
}

normalizer* load_normalizer(const char* path) {
  return load_typed_file_stream(path, NORMALIZER_TAG, read_normalizer, "%s: cannot open file\n", "%s: unknown file type (%u)\n");
}

void write_normalizer(FILE* f, normalizer* n) {
  write_header_stream(f, NORMALIZER_TAG, NORMALIZER_VERSION);
  FSO_write(n->patterns, f);
  FSO_write(n->transducer, f);
  write_body_tokenizer_o(n->tokenizer, f);
  write_uint32_stream(f, n->setting);
  write_uint32_stream(f, n->year_flag);
}

void free_normalizer(normalizer* n, uint32_t owner) {
  if (!n || n->owner != owner) return;
  // Counts 0 and 1 both mean the last holder: a normalizer just read has 0 and goes at the first
  // call, one with a count of 2 needs two calls.
  if (n->ref_count >= 2) {
    n->ref_count--;
    return;
  }
  free_parts(n);
  // A record rebuilt over an image stays where the rebuild put it.
  if (n->owner != (uint32_t)-1) free_mem(n);
}

namespace {

// The work objects of one rewrite, all taken from the caller's pools.
struct rewrite_work {
  token_list_pool* lists;
  fso_scratch_pool* scratch;
  token_list* tokens;
  fsobject* path;
  fsobject* matched;
  fsobject* pruned;
  fso_iter* it;
  int_array* marks;
  hash_lpair* pairs;
  plmr* region;
  d_string* text;
  d_string* symbol;
};

void give_back(rewrite_work& w) {
  if (w.it) recycle_iter_fso_scratch_pool(w.scratch, w.it);
  if (w.path) recycle_fso_fso_scratch_pool(w.scratch, w.path);
  if (w.matched) recycle_fso_fso_scratch_pool(w.scratch, w.matched);
  if (w.pruned) recycle_fso_fso_scratch_pool(w.scratch, w.pruned);
  if (w.marks) recycle_int_array_fso_scratch_pool(w.scratch, w.marks);
  if (w.pairs) recycle_hash_lpair_fso_scratch_pool(w.scratch, w.pairs);
  if (w.region) recycle_plmr_fso_scratch_pool(w.scratch, w.region);
  if (w.text) recycle_d_string_fso_scratch_pool(w.scratch, w.text);
  if (w.symbol) recycle_d_string_fso_scratch_pool(w.scratch, w.symbol);
  if (w.tokens) recycle_item_pool(&w.lists->lists, w.tokens);
}

// The token path over an alphabet that cannot grow (a normalizer rebuilt over
// an image): a token whose text the alphabet lacks can match no arc, so it
// keeps only its "_YEAR" arc, and a token left without any arc means nothing
// can be rewritten. Returns the number of states, 0 then.
uint32_t token_path_known_labels(fsobject* path, token_list* tokens, alph_o* alphabet) {
  if (!alphabet->find) return 0;
  // Token i lies on the arcs from state i to state i + 1, so n tokens need n + 1 states: three
  // tokens use states 0 to 3.
  const uint32_t n = tokens->count;
  while (path->nb_states < n + 1) path->addState(path);
  const uint32_t year = alphabet->find(alphabet, "_YEAR", nullptr);
  for (uint32_t i = 0; i < n; i++) {
    tkzo_state* s = get_token_token_list(tokens, i);
    uint32_t label = alphabet->find(alphabet, s->text->buf, nullptr);
    // A digit token of two or four bytes counts as a year, so "99" and "1999" qualify and "199"
    // does not. Without a "_YEAR" label in the alphabet no token qualifies, which keeps QB_ABSENT
    // from being added as a label.
    bool is_year = s->case_class == CASE_DIGIT && (s->text->len == 4 || s->text->len == 2) && year != QB_ABSENT;
    if (label == QB_ABSENT && !is_year) return 0;
    // A year that the alphabet also knows by its own text gets two parallel arcs, so the
    // transducer can match it either way.
    if (label != QB_ABSENT) path->addTrans(path, i, &label, i + 1);
    if (is_year) path->addTrans(path, i, &year, i + 1);
  }
  path->setStateType(path, n, 5);
  return n + 1;
}

// Walks first arcs from state 0 of w.pruned, writing each output symbol's text
// into w.text; true when a final state is reached.
bool walk_first_arcs(rewrite_work& w, normalizer* n, alph_o* names, uint32_t empty) {
  // The type test follows the arc, so state 0 is not accepted at the outset and at least one arc
  // is taken; the walk ends at the first final state it reaches, even if arcs leave it. On false,
  // w.text can hold a partial rewrite that the caller must not use.
  fsobject* a = w.pruned;
  uint32_t state = 0;
  // A walk longer than the states has looped: the rewrite has no path to follow.
  for (uint32_t step = 0; step <= a->nb_states; step++) {
    fso_iter* t = a->firstTransX(a, w.it, state);
    if (!t) return false;
    uint32_t label = a->labelX(a, t, 0);
    state = a->arrStateX(a, t);
    // Arcs with the empty label write nothing but still advance step, which keeps step in line
    // with the token index used for years.
    if (label != empty) {
      if (names->str(names, w.symbol, label) == QB_ABSENT) w.symbol->len = 0;
      const char* sym = w.symbol->len ? w.symbol->buf : "";
      // With year_flag 1 the symbol is replaced by the input token, so token "1999" gives
      // "[Y:1999]"; with another value "_YEAR" itself is written.
      if (n->year_flag == 1 && strcmp(sym, "_YEAR") == 0) {
        // The label at step k is the rewrite of input token k.
        const char* year = step < w.tokens->count ? get_text_token_list(w.tokens, step) : "";
        append_printf_d_string(w.text, "[Y:%s]", year ? year : "");
      } else {
        append_d_string(w.text, sym);
      }
    }
    if (a->stateType(a, state)) return true;
  }
  return false;
}

}  // namespace

// Turns text into a token path, matches it against the transducer, prunes the result and walks it.
// out is written only when 1 is returned; after a failure it keeps its content.
uint32_t apply_normalizer(d_string* out, const char* text, normalizer* n, token_list_pool* lists,
                          fso_scratch_pool* scratch) {
  if (!out || !text || !n || !lists || !scratch || !n->transducer || !n->tokenizer) return 0;
  fsobject* tr = n->transducer;
  if (tr->spaceDim(tr) < 2) return 0;
  alph_o* input = tr->getAlph(tr, 0);
  alph_o* output = tr->getAlph(tr, 1);
  rewrite_work w{};
  w.lists = lists;
  w.scratch = scratch;
  uint32_t result = 0;
  // From here on nothing returns early: a failed step falls through to give_back, so what was
  // taken goes back to the pools.
  w.tokens = take_token_list_pool(lists, n->tokenizer);
  if (w.tokens && fill_token_list(w.tokens, text, n->tokenizer) > 0) {
    w.path = take_fso_fso_scratch_pool(scratch, 1, &input);
    w.matched = take_fso_fso_scratch_pool(scratch, 1, &output);
    w.pruned = take_fso_fso_scratch_pool(scratch, 1, &output);
    w.marks = take_int_array_fso_scratch_pool(scratch);
    w.pairs = take_hash_lpair_fso_scratch_pool(scratch);
    w.region = take_plmr_fso_scratch_pool(scratch);
    w.text = take_d_string_fso_scratch_pool(scratch);
    w.symbol = take_d_string_fso_scratch_pool(scratch);
    bool ready = w.path && w.matched && w.pruned && w.marks && w.pairs && w.region && w.text && w.symbol;
    if (ready) w.it = take_iter_fso_scratch_pool(scratch, w.pruned);
    const fso_projection onto_output{1, 1};
    // An input alphabet with an add operation goes through the token list's own path builder; one
    // without it needs the variant that only looks labels up.
    const bool laid = ready && (input->add ? token_path_token_list(w.path, w.tokens)
                                           : token_path_known_labels(w.path, w.tokens, input));
    // The order matters: the match fills w.matched, the prune reads it into w.pruned, and the
    // state count is tested last so that the walk has a state 0 to start from.
    if (ready && w.it && laid &&
        trace_inter_match_1_fso(w.matched, w.path, tr, 0, 0, &onto_output, w.pairs, w.region) != QB_ABSENT &&
        prune_fso_buff(w.pruned, w.matched, w.marks, 0) && w.pruned->nb_states) {
      fso_props* props = tr->props ? tr->props(tr) : nullptr;
      // When the properties give no epsilon for the output side, empty is QB_ABSENT, and the walk
      // then skips no ordinary label.
      uint32_t empty = props && props->dimension > 1 && props->epsilon ? props->epsilon[1] : QB_ABSENT;
      // A pooled string may still hold an earlier text, and the walk only appends.
      w.text->len = 0;
      if (w.text->buf) w.text->buf[0] = 0;
      if (walk_first_arcs(w, n, output, empty)) {
        set_n_d_string(out, w.text->buf ? w.text->buf : "", w.text->len);
        result = 1;
      }
    }
  }
  give_back(w);
  return result;
}

namespace {

normalizer* rebuild(const normalizer* image, image_move move, plmr* region, image_range range, bool checked) {
  // Range and alignment are tested before a field of image is read, since the copy and the pointer
  // moves below both depend on the whole record being there.
  if (checked && (!image_range_holds(range, image, sizeof *image) || !image_aligned(image, 8))) {
    REPORT_ERROR(ERR_ERROR, "%s", CUT_SHORT);
    return nullptr;
  }
  normalizer* n = (normalizer*)(region ? plmr_alloc(region, sizeof *n) : alloc_mem(sizeof *n));
  if (!n) return nullptr;
  memcpy(n, image, sizeof *n);
  // This owner value makes free_normalizer leave the record itself alone, and a caller has to pass
  // the same value there to release the parts.
  n->owner = (uint32_t)-1;
  fsobject* patterns = (fsobject*)offset_pointer(image->patterns, move.magnitude, move.direction);
  fsobject* transducer = (fsobject*)offset_pointer(image->transducer, move.magnitude, move.direction);
  tokenizer_o* tokenizer = (tokenizer_o*)offset_pointer(image->tokenizer, move.magnitude, move.direction);
  // The copied record still holds the image's own addresses; clearing them means a member is
  // either null or a rebuilt object.
  n->patterns = n->transducer = nullptr;
  n->tokenizer = nullptr;
  bool ok = true;
  // Null is tested on the stored pointer, not the moved one, because a null address shifted by
  // some distance may no longer be null.
  if (image->patterns) {
    n->patterns = checked ? offset_pointers_in_range_fsobject(patterns, move, region, range)
                          : offset_pointers_fsobject_with_plmr(patterns, move.magnitude, move.direction, region);
    ok = n->patterns != nullptr;
  }
  if (ok && image->transducer) {
    n->transducer = checked
                        ? offset_pointers_in_range_fsobject(transducer, move, region, range)
                        : offset_pointers_fsobject_with_plmr(transducer, move.magnitude, move.direction, region);
    ok = n->transducer != nullptr;
  }
  if (ok && image->tokenizer) {
    n->tokenizer = checked ? offset_pointers_in_range_tokenizer_o(tokenizer, move, region, range)
                           : offset_pointers_tokenizer_o_with_plmr(tokenizer, move.magnitude, move.direction, region);
    ok = n->tokenizer != nullptr;
  }
  if (!ok) {
    // A record taken from a region stays there, as that memory belongs to the region; only one
    // from alloc_mem is freed.
    if (!region) free_mem(n);
    return nullptr;
  }
  return n;
}

}  // namespace

normalizer* offset_pointers_normalizer_with_plmr(normalizer* image, uint64_t delta, int32_t direction,
                                                 plmr* region) {
  if (!image) return nullptr;
  // The empty range is not consulted, because checked is false: the caller answers for the image
  // lying where its pointers say.
  return rebuild(image, {delta, direction}, region, {nullptr, nullptr}, false);
}

normalizer* offset_pointers_in_range_normalizer(const normalizer* image, image_move move, plmr* region,
                                                image_range range) {
  if (!image) return nullptr;
  return rebuild(image, move, region, range, true);
}
