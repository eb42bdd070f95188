// clmatcher: records, stored form, matching and replacing.
#include "termlookup/clmatcher/clmatcher.h"

#include <string.h>

#include "termlookup/classifier/classifier.h"
#include "termlookup/huf_hash_string/image_parts.h"
#include "containers/hash/hash_long.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "tokenizers/case/accentuated_char.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

// The record starts zeroed, so refcount and owner are both 0 and the first free_clmatcher with
// owner 0 releases it. Each part that is present gains one reference. When the allocation fails no
// count has been touched, so the caller still has to release the parts itself, as read_clmatcher
// does.
clmatcher* new_clmatcher(tokenizer_o* tokenizer, classifier* terms, case_semantic* cases) {
  clmatcher* m = (clmatcher*)alloc_zeroed_mem(sizeof(clmatcher));
  if (!m) return nullptr;
  m->terms = terms;
  m->tokenizer = tokenizer;
  m->cases = cases;
  if (terms) terms->refcount++;
  if (tokenizer) tokenizer->ref_count++;
  if (cases) cases->ref_count++;
  return m;
}

// The owner passed in selects the path: -1 is meant for matchers rebuilt from an image, other
// values for counted ones made by new_clmatcher. A null matcher is accepted and ignored, so error
// paths can call this without a test.
void free_clmatcher(clmatcher* m, int32_t owner) {
  if (!m) return;
  // A rebuilt matcher is not counted: a release by owner -1 frees it at once, unless it lies in a
  // region, whose memory goes with the region. Its tokenizer is given back through its free_image
  // operation, not through free_tokenizer_o as in the counted case below.
  if (m->owner == -1) {
    if (owner != -1 || m->in_region) return;
    release_classifier(m->terms, -1);
    if (m->tokenizer && m->tokenizer->free_image) m->tokenizer->free_image(m->tokenizer);
    free_case_semantic(m->cases, (uint32_t)-1);
    free_mem(m);
    return;
  }
  if (owner != m->owner) return;
  // A count of 0 (as created) and a count of 1 both mean the last holder. At 2 the first call
  // leaves 1 and the second releases the parts and the record.
  if (m->refcount > 1) {
    m->refcount--;
    return;
  }
  release_classifier(m->terms, owner);
  free_tokenizer_o(m->tokenizer, (uint32_t)owner);
  free_case_semantic(m->cases, (uint32_t)owner);
  free_mem(m);
}

// ---- stored form

namespace {

// The compatibility date decides first: in the old layout the tokenizer follows the classifier
// with no mark before it, and with_tokenizer is not consulted. In version 3 one word fills this
// place whether or not a tokenizer follows, and read_clmatcher depends on finding it.
void write_form(FILE* stream, clmatcher* m, bool with_tokenizer) {
  bool old = wants_layout_before(20081001);
  write_header_stream(stream, CLMATCHER_TAG, old ? 2 : 3);
  write_classifier(stream, m->terms);
  if (old) {
    write_body_tokenizer_o(m->tokenizer, stream);
  } else if (with_tokenizer && m->tokenizer) {
    write_uint32_stream(stream, CLMATCHER_TOKENIZER_MARK);
    write_body_tokenizer_o(m->tokenizer, stream);
  } else {
    write_uint32_stream(stream, QB_ABSENT);
  }
  // The last word is written in both layouts, so a reader of version 2 or 3 can take one word here
  // and learn from it whether case semantics follow.
  if (m->cases) {
    write_uint32_stream(stream, CASE_SEMANTIC_TAG);
    write_case_semantic(stream, m->cases);
  } else {
    write_uint32_stream(stream, QB_ABSENT);
  }
}

}  // namespace

void write_clmatcher(FILE* stream, clmatcher* m) { write_form(stream, m, true); }
void write_clmatcher_without_tokenizer(FILE* stream, clmatcher* m) { write_form(stream, m, false); }

// Parts are read in the order write_form lays them down, because nothing in the form gives their
// lengths. A new part or version has to be added to both functions together.
clmatcher* read_clmatcher(FILE* stream) {
  uint32_t tag;
  uint32_t version = read_header_stream(stream, &tag);
  if (tag != CLMATCHER_TAG) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type.");
    return nullptr;
  }
  if (version < 1 || version > 3) {
    REPORT_ERROR(ERR_ERROR, "Unknown version.");
    return nullptr;
  }
  classifier* terms = read_classifier(stream);
  if (!terms) return nullptr;
  tokenizer_o* tokenizer = nullptr;
  case_semantic* cases = nullptr;
  bool ok = true;
  // The short circuit matters: versions 1 and 2 carry no mark, so reading a word there would
  // swallow the start of the tokenizer. In version 3 the word is consumed either way, and any
  // value but the mark means no tokenizer.
  if (version < 3 || read_uint32_stream(stream) == CLMATCHER_TOKENIZER_MARK) ok = (tokenizer = read_tokenizer_o(stream)) != nullptr;
  // Version 1 ends before this word, so none is read for it. A failed tokenizer read also skips
  // this step, since the stream is then no longer at a known place.
  if (ok && version >= 2 && read_uint32_stream(stream) == CASE_SEMANTIC_TAG) ok = (cases = read_case_semantic(stream)) != nullptr;
  clmatcher* m = ok ? new_clmatcher(tokenizer, terms, cases) : nullptr;
  // Reached when a part could not be read or the record could not be allocated. No matcher holds
  // the parts at this point, so they are released here, each under the owner it carries.
  if (!m) {
    release_classifier(terms, terms->owner);
    if (tokenizer) free_tokenizer_o(tokenizer, tokenizer->owner);
    if (cases) free_case_semantic(cases, cases->owner);
  }
  return m;
}

clmatcher* load_clmatcher(const char* path) {
  return load_typed_file_stream(path, CLMATCHER_TAG, read_clmatcher, "Unable to open %s.", "Unknwon file type n %s.");
}

// ---- matching

namespace {

// A text folded and tokenized: token n spans bytes [2n, 2n+1] of positions,
// and joined holds the token texts joined with '/'.
struct tokenized {
  int_array* positions;
  d_string* joined;
  uint32_t tokens;
};

// Folds text through the case semantics (byte for byte, offsets kept) and
// tokenizes it. whole: token texts kept whole and '/' added only before a
// token that does not begin with one; otherwise '/' bytes of a token are left out.
bool tokenize_text(tokenized* out, const char* text, clmatcher* m, bool whole) {
  // The result is false when an allocation failed or the matcher has no tokenizer. Both pointers
  // of out are set before that is known, so the callers run free_tokenized whatever the result.
  size_t n = strlen(text);
  out->tokens = 0;
  out->positions = new_int_array(10000);
  out->joined = new_d_string(n + 1000);
  char* copy = (char*)alloc_mem(n + 10);
  tokenizer_o* t = m->tokenizer;
  tkzo_state* state = t ? new_state_tokenizer_o(t) : nullptr;
  bool ok = out->positions && out->joined && copy && state;
  if (ok) {
    if (m->cases && m->cases->letters)
      map_str_accentuated_char(copy, text, m->cases->letters);
    else
      memcpy(copy, text, n + 1);
    for (tkzo_state* s = first_token_tokenizer_o(t, state, copy); s; s = next_token_tokenizer_o(t, state, copy)) {
      const d_string* word = state->text;
      // Without whole, every token after the first brings exactly one '/' and loses its own, so
      // the token numbers the classifier counts are also indexes into positions. Tokens "a/b" and
      // "c" join as "ab/c" here, but as "a/b/c" with whole, where the text only has to equal a
      // stored term.
      if (out->tokens > 0 && (!whole || word->len == 0 || word->buf[0] != '/')) append_char_d_string(out->joined, '/');
      if (whole) {
        append_bytes_d_string(out->joined, word->buf, word->len);
      } else {
        for (uint64_t i = 0; i < word->len; i++)
          if (word->buf[i] != '/') append_char_d_string(out->joined, word->buf[i]);
      }
      set_int_array(out->positions, 2 * out->tokens, (int32_t)state->start);
      set_int_array(out->positions, 2 * out->tokens + 1, (int32_t)state->end);
      out->tokens++;
    }
  }
  if (state) t->free_state(t, state, state->owner);
  free_mem(copy);
  return ok;
}

void free_tokenized(tokenized* t) {
  if (t->positions) free_array(t->positions);
  free_d_string(t->joined);
}

}  // namespace

uint32_t match_clmatcher(int_array* token_pairs, int_array* offsets, d_string* out, const char* text, uint32_t mode,
                         clmatcher* m) {
  if (!m || !text) return 0;
  if (out) clear_d_string(out);
  tokenized tk;
  uint32_t n = 0;
  if (tokenize_text(&tk, text, m, false) && tk.tokens > 0) {
    // The offsets filled in here refer to the joined text, not to the input, and the loop below
    // overwrites them. In "the big Apple pie" the pair (1, 2) takes positions 2 and 5, the start
    // of "big" and the end of "Apple", giving bytes 4 to 12.
    n = match_info_strings_n_classifier(token_pairs, offsets, out, tk.joined->buf, (uint32_t)tk.joined->len, '/',
                                        m->terms, mode, 1, nullptr);
    for (uint32_t k = 0; k < n; k++) {
      uint32_t first = (uint32_t)get_int_array(token_pairs, 2 * k), last = (uint32_t)get_int_array(token_pairs, 2 * k + 1);
      set_int_array(offsets, 2 * k, get_int_array(tk.positions, 2 * first));
      set_int_array(offsets, 2 * k + 1, get_int_array(tk.positions, 2 * last + 1));
    }
  }
  free_tokenized(&tk);
  return n;
}

uint32_t get_info_strings_clmatcher(d_string* out, const char* text, clmatcher* m, char separator) {
  if (!m || !text || !out) return 0;
  tokenized tk;
  uint32_t pieces = 0;
  if (tokenize_text(&tk, text, m, true) && tk.tokens > 0 &&
      get_info_string_n_classifier(out, tk.joined->buf, (uint32_t)tk.joined->len, m->terms)) {
    pieces = 1;
    // Separators become the terminators in place, so out keeps its length. A separator in the last
    // byte ends its piece without opening another: "a;b;" gives 2 pieces, while ";p;;q" gives 4,
    // two of them empty.
    for (uint64_t i = 0; i < out->len; i++) {
      if (out->buf[i] != separator) continue;
      out->buf[i] = '\0';
      if (i + 1 < out->len) pieces++;
    }
  }
  free_tokenized(&tk);
  return pieces;
}

uint32_t replace_matches_clmatcher(clmatcher* m, const char* text, d_string* out, int_array* new_offsets, void*,
                                   hash_long* start_map, d_strings* matched) {
  if (!m || !text || !out) return 0;
  int_array* pairs = new_int_array(10000);
  int_array* offsets = new_int_array(10000);
  d_string* infos = new_d_string(1000);
  d_string* piece = matched ? new_d_string(64) : nullptr;
  uint32_t n = 0;
  // The information strings go to a buffer of their own, not to out, which is why a text without
  // matches leaves out as it was. A failed allocation leaves n at 0 and ends the same way.
  if (pairs && offsets && infos && (!matched || piece)) n = match_clmatcher(pairs, offsets, infos, text, 1, m);
  size_t length = strlen(text);
  int64_t shift = 0;
  const char* info = infos ? infos->buf : nullptr;
  for (uint32_t k = 0; k < n; k++) {
    uint32_t s = (uint32_t)get_int_array(offsets, 2 * k), e = (uint32_t)get_int_array(offsets, 2 * k + 1);
    // Keeps the end on the last byte of the text; otherwise length - e - 1 below would wrap round
    // to a huge count.
    if (e >= length) e = (uint32_t)length - 1;
    if (k == 0) set_n_d_string(out, text, s);
    // Each round cuts out at the match's shifted start, then appends the replacement and the whole
    // remaining input. This relies on matches coming in text order without overlap. For "the big
    // Apple pie" with NYC and tart, round 0 gives "the NYC pie", and round 1 cuts at 14 - 6 = 8
    // and gives "the NYC tart".
    set_len_d_string(out, (uint64_t)((int64_t)s + shift));
    size_t info_len = strlen(info);
    append_bytes_d_string(out, info, info_len);
    append_bytes_d_string(out, text + e + 1, length - e - 1);
    if (new_offsets) {
      // Both values use the shift before this match's own replacement is counted, so the end marks
      // the length of the matched text, not of the string that replaced it.
      set_int_array(new_offsets, 2 * k, (int32_t)((int64_t)s + shift));
      set_int_array(new_offsets, 2 * k + 1, (int32_t)((int64_t)e + shift));
    }
    // The map and the list are filled only as a pair; with one of them missing, neither is
    // written. The list gets the bytes of the caller's text, not of the folded copy.
    if (start_map && matched) {
      set_hash_long(start_map, (uint32_t)((int64_t)s + shift), k);
      set_n_d_string(piece, text + s, e - s + 1);
      set_d_strings(matched, k, piece->buf);
    }
    // Replacing the 9 bytes of "big Apple" by the 3 of "NYC" moves everything after it by 3 - 9 =
    // -6.
    shift += (int64_t)info_len - (int64_t)(e - s + 1);
    info += info_len + 1;
  }
  if (pairs) free_array(pairs);
  if (offsets) free_array(offsets);
  free_d_string(infos);
  free_d_string(piece);
  return n;
}

// ---- image

uint64_t get_serialized_size_clmatcher(clmatcher* m) {
  // The order of parts and the rounding to 8 must mirror serialize_clmatcher, as the caller sizes
  // the image buffer from this result.
  uint64_t size = sizeof(clmatcher);
  if (m->terms) advance_align8_offset(&size, get_serialized_size_classifier(m->terms));
  if (m->tokenizer && m->tokenizer->image_size) advance_align8_offset(&size, m->tokenizer->image_size(m->tokenizer));
  if (m->cases) advance_align8_offset(&size, image_size_case_semantic(m->cases));
  return size;
}

uint64_t serialize_clmatcher(void* image, clmatcher* m) {
  char* base = (char*)image;
  // The pointers are changed in a local copy, so the live matcher stays as it is. Clearing the
  // tokenizer first means that one without a write_image operation is stored as absent, not as an
  // address outside the image.
  clmatcher rec = *m;
  rec.in_region = 0;
  rec.tokenizer = nullptr;
  uint64_t pos = sizeof rec;
  if (m->terms) {
    // The address is taken before pos moves on, so it names the place where the part is about to
    // be written. These are addresses in this buffer, and a rebuild elsewhere has to shift them.
    rec.terms = (classifier*)(base + pos);
    advance_align8_offset(&pos, serialize_classifier(base + pos, m->terms));
  }
  if (m->tokenizer && m->tokenizer->write_image) {
    rec.tokenizer = (tokenizer_o*)(base + pos);
    advance_align8_offset(&pos, m->tokenizer->write_image(m->tokenizer, base + pos));
  }
  if (m->cases) {
    rec.cases = (case_semantic*)(base + pos);
    advance_align8_offset(&pos, write_image_case_semantic(base + pos, m->cases));
  }
  memcpy(base, &rec, sizeof rec);
  return pos;
}

namespace {

// The record copied over image and its parts rebuilt by the three rebuilds, each
// given the part's moved address; null when one fails (the copy dropped).
template <class Terms, class Tokenizer, class Cases>
clmatcher* rebuild_parts(const clmatcher* image, image_move move, plmr* region, Terms terms, Tokenizer tokenizer,
                         Cases cases) {
  clmatcher* m = (clmatcher*)term_image::copy_record(region, image, sizeof(clmatcher));
  if (!m) return nullptr;
  m->refcount = 0;
  m->owner = -1;
  m->in_region = region != nullptr;
  // The copied pointers still hold addresses from where the image was written. They are cleared
  // before any rebuild so that, after a failure, the release below meets only parts that were
  // really rebuilt.
  m->terms = nullptr;
  m->tokenizer = nullptr;
  m->cases = nullptr;
  auto moved = [&](auto* p) { return (decltype(p))offset_pointer(p, move.magnitude, move.direction); };
  bool ok = true;
  if (image->terms) ok = (m->terms = terms(moved(image->terms))) != nullptr;
  if (ok && image->tokenizer) ok = (m->tokenizer = tokenizer(moved(image->tokenizer))) != nullptr;
  if (ok && image->cases) ok = (m->cases = cases(moved(image->cases))) != nullptr;
  if (!ok) {
    // In a region nothing is freed one by one: the record and the parts made so far stay there
    // until the region itself is released.
    if (!region) {
      m->in_region = 0;
      free_clmatcher(m, -1);
    }
    return nullptr;
  }
  return m;
}

}  // namespace

// Follows the image's pointers with no range check, so it needs an image known to be whole and a
// delta and direction that match its present place.
clmatcher* offset_pointers_clmatcher_with_plmr(clmatcher* image, uint64_t delta, int32_t direction, plmr* region) {
  if (!image) return nullptr;
  return rebuild_parts(
      image, image_move{delta, direction}, region,
      [&](classifier* c) { return offset_pointers_classifier_with_plmr(c, delta, direction, region); },
      [&](tokenizer_o* t) { return offset_pointers_tokenizer_o_with_plmr(t, delta, direction, region); },
      [&](case_semantic* cs) { return offset_pointers_case_semantic_with_plmr(cs, delta, direction, region); });
}

// The range test stands before the read of image->terms, because that field may itself lie outside
// the mapping.
clmatcher* offset_pointers_in_range_clmatcher(const clmatcher* image, image_move move, plmr* region,
                                              image_range range) {
  // Every matcher has its term classifier (the stored form cannot go without
  // one): an image without it is corrupt.
  if (!image || !image_range_holds_items(range, image, 1) || !image->terms) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type.");
    return nullptr;
  }
  // Each part's rebuild checks its own record and what it points to, and reports.
  return rebuild_parts(
      image, move, region,
      [&](const classifier* c) { return offset_pointers_in_range_classifier(c, move, region, range); },
      [&](const tokenizer_o* t) { return offset_pointers_in_range_tokenizer_o(t, move, region, range); },
      [&](const case_semantic* cs) { return offset_pointers_in_range_case_semantic(cs, move, region, range); });
}
