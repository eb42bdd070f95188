/*
 * Builds highlighted context lines for the query phrases found in one document, and also lists a
 * document's boolean terms. The entry function fills a ccd_work from the query context, then a
 * mode function supplies texts one at a time: field values of the info text, or decoded units.
 * Each text is tokenized and matched, which overwrites the token and match arrays, so its lines
 * must be written before the next text is taken. Running out of memory sets one failed flag that
 * turns later writes into no-ops and empties the result at the end.
 */
#include "search/rank/concordance/concordance.h"

#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "search/index/doc_values/qix_doc_access.h"
#include "search/index/core/field_terms.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_ccd.h"
#include "search/index/core/qix_fatal.h"
#include "search/index/core/qix_patch.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/context/query_context.h"
#include "search/query/search_query/search_query.h"
#include "containers/frozen_hash/ml_hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "containers/trie/byte_count_table.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/pool/pool.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "bitcodes/bit_vector/bit_vector.h"
#include "bitcodes/code/hf_ascii.h"

namespace {

pthread_mutex_t concordance_lock;
pthread_once_t concordance_once = PTHREAD_ONCE_INIT;
// Set only once the mutex exists. pthread_once tells only that the init routine ran, not that it
// succeeded, so readers test this flag as well.
bool concordance_lock_ready = false;

// A unit larger than this is cut: its bit positions must fit 32 bits.
constexpr uint64_t MAX_UNIT_BYTES = 0x1fffffffu;

// The work state of one call: the context's arrays and strings.
struct ccd_work {
  tokenizer_o* tokenizer;
  qix_alph* alph;
  scratch_pool* pool;
  // ids, starts and ends are parallel, with one entry per kept token. Starts and ends are byte
  // offsets into the text, and an end is the token's last byte, so a span up to it needs end + 1.
  int_array* ids;
  int_array* starts;
  int_array* ends;
  int_array* first;  // first token of each match
  int_array* last;   // last token of each match
  int_array* phrase; // phrase number of each match (mode 2)
  d_string* folded;
  uint32_t tokens;
  uint32_t matches;
  bool failed;       // memory ran out: the call gives nothing
};

uint32_t token_start(const ccd_work& w, uint32_t k) { return (uint32_t)get_int_array(w.starts, k); }
uint32_t token_end(const ccd_work& w, uint32_t k) { return (uint32_t)get_int_array(w.ends, k); }
uint32_t match_first(const ccd_work& w, uint32_t m) { return (uint32_t)get_int_array(w.first, m); }
uint32_t match_last(const ccd_work& w, uint32_t m) { return (uint32_t)get_int_array(w.last, m); }

// Tokenizes a lower-cased copy of text[0, n) (with one space added in mode 1)
// and matches its term ids against the query phrases. false when no memory
// or no tokenizer.
bool tokenize_and_match(ccd_work& w, const char* text, uint64_t n, bool add_space, byte_count_table* phrases) {
  w.tokens = w.matches = 0;
  if (!w.tokenizer || !phrases || w.failed) return false;
  // The expression !(w.failed = true) marks the call failed and yields false in one step.
  if (!set_n_d_string(w.folded, text, n) || w.folded->len != n) return !(w.failed = true);
  // Token offsets are found in this copy but used to cut the original text, so lower-casing has to
  // leave every byte offset where it was.
  lowercase_except_field_terms(w.folded);
  if (add_space && append_char_d_string(w.folded, ' ') != n + 1) return !(w.failed = true);
  tkzo_state* st = w.tokenizer->new_state(w.tokenizer);
  if (!st) return !(w.failed = true);
  bool ok = true;
  for (tkzo_state* s = w.tokenizer->first_token(w.tokenizer, st, w.folded->buf); s;
       s = w.tokenizer->next_token(w.tokenizer, st, w.folded->buf)) {
    // A token past the text (the added space) or reversed is not a word of it.
    if (s->end < s->start || s->end >= n) continue;
    // A token that can't be looked up keeps this id and still takes a slot, so token positions,
    // and with them the word counts for context, stay true to the text.
    uint32_t id = 100000000;
    if (w.alph && s->text) id = lookup_term_qix_alph(w.alph, s->text->buf, 0, 0, 0, w.pool);
    if (!set_int_array(w.ids, w.tokens, (int32_t)id) || !set_int_array(w.starts, w.tokens, (int32_t)s->start) ||
        !set_int_array(w.ends, w.tokens, (int32_t)s->end)) {
      ok = false;
      break;
    }
    // Counted only after all three arrays took the token, so they agree on every index below
    // w.tokens.
    w.tokens++;
  }
  // Reached after a failed store too, since the loop breaks instead of returning; the tokenizer
  // state is freed either way.
  w.tokenizer->free_state(w.tokenizer, st, 0);
  // The matches never outnumber the tokens: with room for them, segmenting
  // stores every match.
  if (ok && w.tokens &&
      (!reserve_exact_int_array(w.first, w.tokens + 1) || !reserve_exact_int_array(w.last, w.tokens + 1) ||
       (w.phrase && !reserve_exact_int_array(w.phrase, w.tokens + 1))))
    ok = false;
  if (!ok) return !(w.failed = true);
  if (!w.tokens) return true;
  const uint32_t* units = (const uint32_t*)w.ids->items;
  // Mode 2 sets w.phrase and so gets the phrase number of each match; in mode 1 it stays null and
  // only the token ranges are stored.
  if (w.phrase)
    w.matches = segment_units_ids_byte_count_table(w.first, w.last, w.phrase, phrases, units, w.tokens);
  else
    w.matches = segment_units_byte_count_table(w.first, w.last, phrases, units, w.tokens);
  return true;
}

// Appends n bytes; a string that could not grow marks the call failed.
void put(d_string* out, ccd_work& w, const char* bytes, uint64_t n) {
  if (!n || w.failed) return;
  uint64_t before = out->len;
  append_n_d_string(out, bytes, n);
  if (out->len != before + n) w.failed = true;
}

void put_text(d_string* out, ccd_work& w, const char* text) { put(out, w, text, strlen(text)); }

// An empty or reversed range writes nothing, which keeps the unsigned subtraction from wrapping.
void append_span(d_string* out, ccd_work& w, const char* text, uint64_t from, uint64_t to_excluded) {
  if (to_excluded > from) put(out, w, text + from, to_excluded - from);
}

void append_match(d_string* out, ccd_work& w, const char* text, uint32_t m) {
  put_text(out, w, "<b>");
  append_span(out, w, text, token_start(w, match_first(w, m)), (uint64_t)token_end(w, match_last(w, m)) + 1);
  put_text(out, w, "</b>");
}

// Writes the lines of one field text in mode 1; false once the line limit is reached.
bool field_lines(d_string* out, ccd_work& w, const char* text, uint64_t n, const qix_search_query* q,
                 uint32_t* lines) {
  // True here means "go on with the next field"; mode_1 tests w.failed itself.
  if (!tokenize_and_match(w, text, n, true, q->display_counts)) return true;
  uint32_t m = 0;
  while (m < w.matches) {
    uint32_t s = match_first(w, m), e = match_last(w, m);
    put_text(out, w, " ... ");
    // With ccd_prev_words 2, a match at token 5 starts its line at token 3. A match at token 1 has
    // too few words before it, so the line starts at byte 0 and keeps whatever precedes the first
    // token.
    uint32_t p = s < q->ccd_prev_words ? 0 : token_start(w, s - q->ccd_prev_words);
    append_span(out, w, text, p, token_start(w, s));
    append_match(out, w, text, m);
    uint32_t j = m + 1, prev = m;
    // Later matches join this line while they begin within ccd_next_words of the first match's
    // last token. With e = 4 and a limit of 3, a match at token 7 joins and one at token 8 opens a
    // new line. As e doesn't move, joined matches don't lengthen the window.
    while (j < w.matches && match_first(w, j) - e <= q->ccd_next_words) {
      uint32_t prev_end = token_end(w, match_last(w, prev));
      if (prev_end < token_start(w, match_first(w, j))) append_span(out, w, text, (uint64_t)prev_end + 1, token_start(w, match_first(w, j)));
      append_match(out, w, text, j);
      prev = j++;
    }
    // Trailing context fills the rest of the same window. With e = 4 and 3 next words it runs
    // through token 7, or through the last token if the text ends sooner; a joined match that
    // already reaches token 7 gets none.
    uint64_t right = (uint64_t)e + q->ccd_next_words;
    uint32_t last_end_token = match_last(w, prev);
    if (last_end_token < right) {
      uint32_t through = right < w.tokens ? (uint32_t)right : w.tokens - 1;
      append_span(out, w, text, (uint64_t)token_end(w, last_end_token) + 1, (uint64_t)token_end(w, through) + 1);
    }
    (*lines)++;
    // A limit of 0 means no limit. The count is shared by all fields of the document, and false
    // makes mode_1 stop.
    if (q->ccd_nb_shown && *lines >= q->ccd_nb_shown) return false;
    m = j;
  }
  return true;
}

// Skips the info text up to the first line starting with '.', then reads name=value lines to the
// end. In ".title=red fox\n" the name is "title" and the value "red fox".
uint32_t mode_1(d_string* out, uint32_t doc, qix* index, qix_search_query* q, ccd_work& w) {
  const char* info = get_doc_text_qix(index, doc);
  if (!info) return 0;
  const char* line = info;
  while (*line && *line != '.') {
    const char* nl = strchr(line, '\n');
    if (!nl) {
      line = nl;
      break;
    }
    line = nl + 1;
  }
  // The line is null when the last info line had no newline, and at the terminator when the text
  // ended after one; both mean there are no fields.
  if (!line || *line != '.') return 0;
  d_string* name = get_tmp_d_string(w.pool);
  uint32_t lines = 0;
  if (!name) w.failed = true;
  bool go_on = name != nullptr;
  while (go_on && *line) {
    if (*line == '.') line++;
    const char* eq = strchr(line, '=');
    // With no '=' in the rest of the text, the name takes all of it, the value is empty and the
    // loop ends after this round.
    const char* name_end = eq ? eq : line + strlen(line);
    const char* value = eq ? eq + 1 : name_end;
    const char* nl = strchr(value, '\n');
    const char* value_end = nl ? nl : value + strlen(value);
    if (!set_n_d_string(name, line, (uint64_t)(name_end - line)) || name->len != (uint64_t)(name_end - line)) {
      w.failed = true;
      break;
    }
    // Moved on before the filter below, so its continue goes to the next field and doesn't loop on
    // this one.
    line = nl ? nl + 1 : value_end;
    if (q->kind == SEARCH_QUERY_FSEARCH && find_ml_hash_string(q->type_names, name->buf) != 1) continue;
    go_on = field_lines(out, w, value, (uint64_t)(value_end - value), q, &lines) && !w.failed;
  }
  if (name) release_tmp_d_string(w.pool, name);
  if (out->len) put_text(out, w, " ... ");
  return (uint32_t)out->len;
}

void init_lock_once(void) { init_qix_concordance_lock(); }

// The concordance file's size: the mapping's, else the open file's.
uint64_t ccd_file_size(const qix_ccd* ccd) {
  if (ccd->text) return ccd->text_size;
  // A size recorded without a mapping is used before asking the file system. A result of 0 makes
  // every unit decode as empty.
  if (ccd->text_size) return ccd->text_size;
  struct stat st;
  if (ccd->file && fstat(fileno(ccd->file), &st) == 0 && st.st_size > 0) return (uint64_t)st.st_size;
  return 0;
}

// Walks the document's units, from its first unit up to the next document's. The line count per
// phrase and the total both run across all of these units.
uint32_t mode_2(d_string* out, uint32_t doc, qix* index, qix_search_query* q, qix_query_context* c, ccd_work& w) {
  reserve_d_string(out, 1000);
  qix_ccd* ccd = index->coded_store;
  if (!ccd || !ccd->code || !q->display_counts) return 0;
  if (doc >= get_doc_count_qix(index)) return 0;
  const uint32_t* first_units = get_doc_first_vdocs_qix(index);
  const uint32_t* fields = get_vdoc_table_b_qix(index);
  if (!first_units || !fields) return 0;
  int_array* counters = take_int_array_scratch_pool(w.pool);
  // Having this array is what makes tokenize_and_match record phrase numbers. It is borrowed from
  // the pool, so each exit after this point hands it back and clears the pointer.
  w.phrase = take_int_array_scratch_pool(w.pool);
  if (!counters || !w.phrase || !reserve_exact_int_array(counters, q->display_group_count + 1)) {
    if (counters) recycle_int_array_scratch_pool(w.pool, counters);
    if (w.phrase) recycle_int_array_scratch_pool(w.pool, w.phrase);
    w.phrase = nullptr;
    w.failed = true;
    return 0;
  }
  // One slot more than there are groups, because the phrase number is used directly as index:
  // phrases 1 to 3 need slots 0 to 3.
  for (uint32_t i = 0; i <= q->display_group_count; i++) set_int_array(counters, i, 0);
  uint32_t unit_count = get_vdoc_count_qix(index);
  uint32_t begin = first_units[doc];
  // The last document has no following entry, so its units run to the end of the table.
  uint32_t end = doc + 1 < get_doc_count_qix(index) ? first_units[doc + 1] : unit_count;
  if (end > unit_count) end = unit_count;
  uint32_t lines = 0;
  bool stop = false;
  for (uint32_t u = begin; u < end && !stop && !w.failed; u++) {
    if (q->kind == SEARCH_QUERY_FSEARCH) {
      uint32_t field = fields[u];
      // type_marks holds one character per field id: with "001" only field 2 passes. An id beyond
      // its length is left out.
      if (!q->type_marks || field >= q->type_marks->len || q->type_marks->buf[field] != '1') continue;
    }
    int32_t no_memory = 0;
    uint32_t n = decode_unit_qix_ccd(c->unit_text, c->read_buffer, ccd, u, &no_memory);
    if (no_memory) w.failed = true;
    if (!n) continue;
    const char* text = c->unit_text->buf;
    if (!tokenize_and_match(w, text, n, false, q->display_counts)) continue;
    uint32_t m = 0;
    while (m < w.matches) {
      uint32_t phrase = (uint32_t)get_int_array(w.phrase, m);
      uint32_t shown = (uint32_t)get_int_array(counters, phrase);
      // Only the match that opens a line counts against its phrase's limit. A phrase that has used
      // up its lines opens no more, but can still appear as a joined match in another phrase's
      // line.
      if (shown >= q->ccd_max_lines_per_word) {
        m++;
        continue;
      }
      set_int_array(counters, phrase, (int32_t)(shown + 1));
      put_text(out, w, "ccdline=");
      uint32_t s = match_first(w, m);
      uint32_t v = s < q->ccd_prev_words ? 0 : token_start(w, s - q->ccd_prev_words);
      append_span(out, w, text, v, token_start(w, s));
      append_match(out, w, text, m);
      uint32_t j = m + 1, prev = m;
      // The width is measured in bytes from the line's start v to the start of the next match.
      // With v = 100 and a width of 80, a match starting at byte 180 joins and one at 181 doesn't;
      // a joined match may itself run past the width.
      while (j < w.matches && token_start(w, match_first(w, j)) - v <= q->ccd_line_width) {
        uint32_t prev_end = token_end(w, match_last(w, prev));
        if (prev_end < token_start(w, match_first(w, j)))
          append_span(out, w, text, (uint64_t)prev_end + 1, token_start(w, match_first(w, j)));
        append_match(out, w, text, j);
        prev = j++;
      }
      uint64_t limit = (uint64_t)v + q->ccd_line_width;
      // Fills up with whole tokens, each with the gap before it, while the token's last byte is
      // within the limit, so no word is cut.
      for (uint32_t k = match_last(w, prev) + 1; k < w.tokens && token_end(w, k) <= limit; k++)
        append_span(out, w, text, (uint64_t)token_end(w, k - 1) + 1, (uint64_t)token_end(w, k) + 1);
      put_text(out, w, "\n");
      lines++;
      if (q->ccd_max_lines && lines >= q->ccd_max_lines) {
        // The flag ends the unit loop too, while still passing through the clean-up that returns
        // the arrays to the pool.
        stop = true;
        break;
      }
      m = j;
    }
  }
  recycle_int_array_scratch_pool(w.pool, counters);
  recycle_int_array_scratch_pool(w.pool, w.phrase);
  w.phrase = nullptr;
  if (out->len) put_text(out, w, " ... ");
  return (uint32_t)out->len;
}

}  // namespace

void init_qix_concordance_lock(void) {
  if (pthread_mutex_init(&concordance_lock, nullptr) != 0) {
    report_error_text(ERR_ERROR, "failed to initialize qix_concordance_lock\n");
    return;
  }
  concordance_lock_ready = true;
}

uint32_t decode_unit_qix_ccd(d_string* out, d_string* read_buffer, const qix_ccd* ccd, uint32_t u,
                             int32_t* no_memory) {
  reset_d_string(out);
  if (!ccd->code || !ccd->unit_offsets || u >= ccd->unit_count) return 0;
  uint64_t size = ccd_file_size(ccd);
  uint64_t from = ccd->unit_offsets[u];
  // A unit ends where the next begins, and the last one at the file's end. With offsets 0 and 40
  // and a size of 100, unit 1 is bytes 40 to 99. An offset beyond the file is clipped, and an
  // empty range gives 0.
  uint64_t to = u + 1 < ccd->unit_count ? ccd->unit_offsets[u + 1] : size;
  if (to > size) to = size;
  if (from >= to) return 0;
  uint64_t n = to - from;
  if (n > MAX_UNIT_BYTES) n = MAX_UNIT_BYTES;
  const uint8_t* bytes;
  // Text in memory is read in place, with no lock and no use of read_buffer.
  if (ccd->text) {
    bytes = (const uint8_t*)ccd->text + from;
  } else {
    if (!ccd->file) return 0;
    if (pthread_once(&concordance_once, init_lock_once) != 0) {
      report_error_text(ERR_ERROR, "can't init the lock for concordance\n");
      return 0;
    }
    if (!concordance_lock_ready) return 0;
    if (!reserve_d_string(read_buffer, n + 1)) {
      if (no_memory) *no_memory = 1;
      return 0;
    }
    // 64-bit offsets: units past the 2 GiB mark read right.
    pthread_mutex_lock(&concordance_lock);
    uint64_t got = 0;
    // pread may return fewer bytes than asked, so it is repeated until the unit is complete. On an
    // error or end of file, the bytes read so far are still decoded.
    while (got < n) {
      ssize_t r = pread(fileno(ccd->file), read_buffer->buf + got, n - got, (off_t)(from + got));
      if (r <= 0) break;
      got += (uint64_t)r;
    }
    pthread_mutex_unlock(&concordance_lock);
    n = got;
    bytes = (const uint8_t*)read_buffer->buf;
  }
  // Wraps the coded bytes without copying them. The bit count fits because n is capped: 0x1fffffff
  // * 8 is 0xfffffff8.
  bit_vector view = {(uint32_t)(n * 8), (uint8_t*)bytes, (uint32_t)n};
  uint64_t bits = n * 8, pos = 0, out_len = 0;
  while (pos < bits) {
    uint32_t length = 0;
    uint32_t byte = decode_bv_hf_ascii(ccd->code, &view, (uint32_t)pos, &length);
    // A zero length would never advance pos, and a code reaching past the last bit isn't whole.
    // Stopping at byte 0 also keeps the padding bits after it from being decoded as text.
    if (!length || pos + length > bits || byte == 0) break;
    if (append_char_d_string(out, (char)byte) != out_len + 1) {
      reset_d_string(out);
      if (no_memory) *no_memory = 1;
      return 0;
    }
    out_len++;
    pos += length;
  }
  return (uint32_t)out->len;
}

uint32_t get_concordance_qix_concordance_2(d_string* out, uint32_t doc, qix* index, qix_search_query* q,
                                           qix_query_context* c) {
  reset_d_string(out);
  if (!index || !q || !c || (q->ccd_disp != 1 && q->ccd_disp != 2)) return 0;
  ccd_work w;
  // Zeroing leaves w.phrase null, as mode 1 needs, and w.failed false.
  memset(&w, 0, sizeof w);
  w.tokenizer = get_tokenizer_qix(index);
  w.alph = index->alph;
  w.pool = c->scratch;
  // These arrays belong to the query context and are overwritten by each call, so two calls must
  // not share a context at the same time.
  w.ids = c->term_ids;
  w.starts = c->token_starts;
  w.ends = c->token_ends;
  w.first = c->match_first;
  w.last = c->match_last;
  w.folded = c->folded;
  if (!w.pool || !w.ids || !w.starts || !w.ends || !w.first || !w.last || !w.folded) return 0;
  if (q->ccd_disp == 1) {
    // Mode 1 has its document number checked here; mode_2 checks its own.
    if (doc < get_doc_count_qix(index)) mode_1(out, doc, index, q, w);
  } else if (c->unit_text && c->read_buffer) {
    mode_2(out, doc, index, q, c, w);
  }
  // Lines cut short by a failed allocation are not given out.
  if (w.failed) reset_d_string(out);
  return (uint32_t)out->len;
}

uint32_t get_doc_bool_terms_text_qix(d_string* out, qix* index, uint32_t doc) {
  reset_d_string(out);
  if (!index || doc >= get_doc_count_qix(index)) return 0;
  const uint32_t* ids = nullptr;
  uint32_t count = 0;
  int_array* patched = nullptr;
  // With a patch the ids are collected in an array owned here and freed at the end; otherwise ids
  // is pointed at the list by the index call and is not freed.
  if (index->patch) {
    patched = new_int_array(16);
    if (!patched) return 0;
    count = get_doc_bool_terms_patched_qix(patched, index, doc);
    ids = (const uint32_t*)patched->items;
  } else {
    count = get_doc_bool_terms_qix(index, doc, &ids);
  }
  d_string* field = new_d_string(64);
  // A document without boolean terms returns 1 with out empty, which sets it apart from a failure.
  uint32_t ok = field ? 1 : 0;
  for (uint32_t i = 0; ok && i < count; i++) {
    const char* term = get_term_qix_alph(index->alph, ids[i]);
    if (!term) {
      fatal_error_qix("index is corrupt\n");
      reset_d_string(out);
      ok = 0;
      break;
    }
    decode_field_term(field, term);
    uint64_t before = out->len;
    append_n_d_string(out, field->buf, field->len);
    append_d_string(out, "; ");
    // The 2 is the length of "; ": a 10-byte term added at length 20 must give 32. One check
    // covers both appends.
    if (out->len != before + field->len + 2) {
      reset_d_string(out);
      ok = 0;
    }
  }
  if (field) free_d_string(field);
  if (patched) free_array(patched);
  return ok;
}
