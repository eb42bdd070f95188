// The extraction results table, the run's work object and the categorizer bundle.
#include "extract/extraction_data/qx_results.h"

#include <string.h>

#include "cjk/universal_tagger/uhtagger.h"
#include "automata/alp_int/alp_num.h"
#include "termlookup/classifier/classifier.h"
#include "tokenizers/sentence/light_scratch_pool.h"
#include "tokenizers/sentence/token_list.h"
#include "memory/mem/mem.h"
#include "containers/pool/scratch_pool.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "tagging/hntagger/hntagger_results.h"
#include "tagging/hntagger/hntagger_tag.h"
#include "tagging/htagger/htagger.h"
#include "tagging/wtagger/wtagger.h"
#include "categorize/categorizer/mcatobj.h"
#include "categorize/categorizer/mcatobj_record.h"
#include "categorize/categorizer/mcatobj_result.h"
#include "extract/extraction_data/qx_context.h"
#include "extract/extraction_data/qx_data.h"
#include "extract/extraction_data/qx_run_internal.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// Marks a match without a concept list, and is what the number accessors and add_match_qx_results
// return when they have no valid value.
constexpr uint32_t ABSENT = 100000000;
// Closes each concept list inside the shared concept_ids array.
constexpr uint32_t LIST_END = 100000001;

// Reads an item back as unsigned, so that it compares directly with ABSENT and LIST_END.
uint32_t word_of(const int_array* a, uint32_t i) { return (uint32_t)get_int_array(a, i); }

// Appends text and its NUL at the block's used length; returns the new used length,
// 0 when the block could not grow.
uint32_t append_block(d_string* block, uint32_t used, const char* text, uint64_t n) {
  // The extra byte is for the NUL. Success returns at least 1 even for an empty text, which leaves
  // 0 free to mean failure. With used = 0 and "dog", bytes 0 to 3 are written, len becomes 3 and 4
  // is returned, which is where the next text starts.
  if (!reserve_factor_d_string(block, used + n + 1, 2.0f)) return 0;
  memcpy(block->buf + used, text, n);
  block->buf[used + n] = 0;
  block->len = used + n;
  return (uint32_t)(used + n + 1);
}

// Returns a pointer into the block itself, so it must not be kept across an append, which may move
// the buffer. An offset outside the buffer reads as an empty text.
const char* block_text(const d_string* block, const int_array* offsets, uint32_t i) {
  uint32_t off = word_of(offsets, i);
  if (off >= block->capacity) return "";
  return block->buf + off;
}

// Walks match i's list in concept_ids and joins the names of its concepts in out. The range check
// comes before the reset, so a bad index leaves out untouched, while a match without a concept, or
// a null data, empties it. Both cases return 0.
uint32_t collect_types(d_string* out, uint32_t i, qx_results* r, qx_data* data, uint32_t full) {
  if (!r || !out || i >= r->nb_matches) return 0;
  reset_d_string(out);
  uint32_t start = word_of(r->concept_index, i);
  if (start == ABSENT || !data) return 0;
  uint32_t count = 0;
  uint64_t len = 0;
  // LIST_END normally stops the walk, and concept_ids_used bounds it as well.
  for (uint32_t k = start; k < r->concept_ids_used; k++) {
    uint32_t id = word_of(r->concept_ids, k);
    if (id == LIST_END) break;
    // A missing full name falls back to the leaf name. A concept with neither is skipped and not
    // counted.
    const char* name = full ? get_full_name_qx_data(id, data) : nullptr;
    if (!name) name = get_name_qx_data(id, data);
    if (!name) continue;
    uint64_t n = strlen(name);
    // Reserves the name, its NUL and the closing NUL written after the loop. If memory runs out,
    // the names gathered so far are kept and counted.
    if (!reserve_factor_d_string(out, len + n + 2, 2.0f)) break;
    memcpy(out->buf + len, name, n);
    out->buf[len + n] = 0;
    len += n + 1;
    count++;
  }
  // The names are NUL-separated; the length covers them all but the last NUL.
  out->len = len ? len - 1 : 0;
  if (len < out->capacity) out->buf[len] = 0;
  return count;
}

// Checks the index against the match count before touching out, which gives the three text
// accessors their rule for bad indexes.
uint32_t copy_block(d_string* out, const d_string* block, const int_array* offsets, uint32_t i, uint32_t count) {
  if (!out || i >= count) return 0;
  set_d_string(out, block_text(block, offsets, i));
  return 1;
}

}  // namespace

// ---- results table

qx_results* new_qx_results(void) {
  // Zeroed memory matters for the failure path below: members not yet created are null, and the
  // owner key 0 and count 0 let free_qx_results release a half-built table.
  qx_results* r = (qx_results*)alloc_zeroed_mem(sizeof(qx_results));
  if (!r) return nullptr;
  r->text = new_d_string(10000);
  r->tokens = new_token_list();
  r->word_spans = new_int_array(1000);
  r->byte_spans = new_int_array(1000);
  r->text_offsets = new_int_array(1000);
  r->texts = new_d_string(1000);
  r->concept_ids = new_int_array(1000);
  r->concept_index = new_int_array(100);
  r->analysis_offsets = new_int_array(1000);
  r->analyses = new_d_string(1000);
  r->info_offsets = new_int_array(1000);
  r->infos = new_d_string(1000);
  r->token_analyses = new_d_strings(1000);
  if (!r->text || !r->tokens || !r->word_spans || !r->byte_spans || !r->text_offsets || !r->texts ||
      !r->concept_ids || !r->concept_index || !r->analysis_offsets || !r->analyses || !r->info_offsets ||
      !r->infos || !r->token_analyses) {
    free_qx_results(r, 0);
    return nullptr;
  }
  return r;
}

void free_qx_results(qx_results* r, uint32_t owner) {
  if (!r || r->owner_key != owner) return;
  // Counts 0 and 1 both mean that this is the last holder.
  if (r->ref_count >= 2) {
    r->ref_count--;
    return;
  }
  free_d_string(r->text);
  // The tokens must go before the tokenizer, because their states are released through it. The
  // null checks are needed since the owner key is read from the object itself.
  if (r->tokens) free_token_list(r->tokens, r->tokenizer, r->tokens->owner);
  if (r->holds_tokenizer) free_tokenizer_o(r->tokenizer, r->tokenizer->owner);
  free_array(r->word_spans);
  free_array(r->byte_spans);
  free_array(r->text_offsets);
  free_d_string(r->texts);
  free_array(r->concept_ids);
  free_array(r->concept_index);
  free_array(r->analysis_offsets);
  free_d_string(r->analyses);
  free_array(r->info_offsets);
  free_d_string(r->infos);
  if (r->token_analyses) free_d_strings(r->token_analyses, r->token_analyses->owner);
  free_mem(r);
}

// Resets the used lengths and counts, so the next match is written over the old data from offset
// 0. The input text, the token list and the tokenizer are not touched here.
void clear_qx_results(qx_results* r) {
  if (!r) return;
  r->nb_matches = 0;
  r->texts_used = 0;
  r->concept_ids_used = 0;
  r->analyses_used = 0;
  r->infos_used = 0;
  r->nb_token_analyses = 0;
  r->tagged = 0;
  r->nb_tokens = 0;
  r->condition_seen = 0;
  clear_d_strings(r->token_analyses);
}

// Switches the table to another tokenizer. The order is fixed: tokens made by the old one are
// released through it, then the table's reference on it is dropped, and only then is the new one
// stored. Returns 0 only when no token list could be created.
uint32_t set_tokenizer_qx_results(qx_results* r, tokenizer_o* t) {
  if (!r || r->tokenizer == t) return 1;
  // A list that never held any states does not depend on a tokenizer and is kept.
  if (r->tokens && (r->tokens->allocated || r->tokens->work)) {
    // States made by another tokenizer go back through it.
    free_token_list(r->tokens, r->tokenizer, r->tokens->owner);
    r->tokens = nullptr;
  }
  if (r->holds_tokenizer) free_tokenizer_o(r->tokenizer, r->tokenizer->owner);
  r->holds_tokenizer = 0;
  r->tokenizer = t;
  // A tokenizer whose owner is (uint32_t)-1 is used without being counted. For others,
  // holds_tokenizer records the reference, so that the next switch or free_qx_results gives back
  // exactly what was taken.
  if (t && t->owner != (uint32_t)-1) {
    t->ref_count++;
    r->holds_tokenizer = 1;
  }
  if (!r->tokens) r->tokens = new_token_list();
  return r->tokens != nullptr;
}

uint32_t add_match_qx_results(qx_results* r, uint32_t first_word, uint32_t last_word, uint32_t start_byte,
                              uint32_t end_byte, uint32_t concept_id, const char* text, const char* analysis,
                              const char* info) {
  if (!r) return ABSENT;
  // The match is built in slot n, and nb_matches is raised only at the very end. After a failure
  // on the way the accessors do not see the partial match, and the next call writes over the same
  // slot.
  uint32_t n = r->nb_matches;
  // The higher index of each pair is set first, with a check. That makes the array large enough
  // for 2 * n too, so the two writes after this block need no check.
  if (!set_int_array(r->word_spans, 2 * n + 1, (int32_t)last_word) ||
      !set_int_array(r->byte_spans, 2 * n + 1, (int32_t)end_byte) ||
      !set_int_array(r->text_offsets, n, (int32_t)r->texts_used) ||
      !set_int_array(r->concept_index, n, (int32_t)ABSENT) ||
      !set_int_array(r->analysis_offsets, n, (int32_t)r->analyses_used) ||
      !set_int_array(r->info_offsets, n, (int32_t)r->infos_used))
    return ABSENT;
  // These complete the pairs: match 3 has its first word at index 6 and its last word at index 7.
  set_int_array(r->word_spans, 2 * n, (int32_t)first_word);
  set_int_array(r->byte_spans, 2 * n, (int32_t)start_byte);

  if (!text) text = "";
  uint32_t used = append_block(r->texts, r->texts_used, text, strlen(text));
  if (!used) return ABSENT;
  r->texts_used = used;

  if (concept_id != ABSENT) {
    // The end mark is written first for the same reason as with the spans: it makes room for the
    // id before it. If the first two matches have concepts 7 and 9, concept_ids holds 7, LIST_END,
    // 9, LIST_END and their concept_index entries are 0 and 2. Without a concept the index keeps
    // the ABSENT set above.
    if (!set_int_array(r->concept_ids, r->concept_ids_used + 1, (int32_t)LIST_END)) return ABSENT;
    set_int_array(r->concept_ids, r->concept_ids_used, (int32_t)concept_id);
    set_int_array(r->concept_index, n, (int32_t)r->concept_ids_used);
    r->concept_ids_used += 2;
  }

  if (!analysis) analysis = "";
  used = append_block(r->analyses, r->analyses_used, analysis, strlen(analysis));
  if (!used) return ABSENT;
  r->analyses_used = used;

  // The info text may carry "\c" for a comma (commas separate the items it came from).
  if (!info) info = "";
  uint64_t info_len = strlen(info);
  // Replacing "\c" by a comma can only shorten the text, so the input length plus a NUL is enough.
  if (!reserve_factor_d_string(r->infos, r->infos_used + info_len + 1, 2.0f)) return ABSENT;
  char* out = r->infos->buf + r->infos_used;
  uint64_t k = 0;
  for (uint64_t j = 0; j < info_len; j++) {
    // Looking one byte ahead is in range, since the last character is followed by the NUL. The
    // four bytes a\cb are stored as "a,b", with k = 3, and infos_used grows by 4. A backslash
    // before any other character is copied unchanged.
    if (info[j] == '\\' && info[j + 1] == 'c') {
      out[k++] = ',';
      j++;
    } else {
      out[k++] = info[j];
    }
  }
  out[k] = 0;
  r->infos->len = r->infos_used + k;
  // Advances by the shortened length and its NUL, so the next info text follows without a gap.
  r->infos_used += (uint32_t)k + 1;

  r->nb_matches = n + 1;
  return n;
}

// Uses two neighbouring entries per token: token 3 has its canonical form in entry 6 and its tag
// in entry 7. The number of analyses is raised only after both are stored, so a failure never
// exposes half a pair. Null strings are stored as "".
uint32_t add_token_analysis_qx_results(qx_results* r, const char* canonical, const char* tag) {
  if (!r) return 0;
  uint32_t k = r->nb_token_analyses;
  if (!set_d_strings(r->token_analyses, 2 * k, canonical ? canonical : "")) return 0;
  if (!set_d_strings(r->token_analyses, 2 * k + 1, tag ? tag : "")) return 0;
  // Makes the list's count cover the whole pair, and never lowers it.
  if (r->token_analyses->count < 2 * k + 2) r->token_analyses->count = 2 * k + 2;
  r->nb_token_analyses = k + 1;
  return 1;
}

// Either output may be null when the caller wants only one of the two strings.
uint32_t get_token_analysis_qx_results(d_string* canonical, d_string* tag, qx_results* r, uint32_t k) {
  if (!r || k >= r->nb_token_analyses) return 0;
  if (canonical) get_d_strings(canonical, r->token_analyses, 2 * k);
  if (tag) get_d_strings(tag, r->token_analyses, 2 * k + 1);
  return 1;
}

uint32_t get_count_qx_results(qx_results* r) { return r ? r->nb_matches : 0; }

// Spans are stored in pairs, the start at 2 * i and the end at 2 * i + 1. The index is checked
// against nb_matches because the arrays may still hold entries of an earlier run beyond it.
uint32_t get_word_start_qx_results(uint32_t i, qx_results* r) {
  return r && i < r->nb_matches ? word_of(r->word_spans, 2 * i) : ABSENT;
}
uint32_t get_word_end_qx_results(uint32_t i, qx_results* r) {
  return r && i < r->nb_matches ? word_of(r->word_spans, 2 * i + 1) : ABSENT;
}
uint32_t get_start_qx_results(uint32_t i, qx_results* r) {
  return r && i < r->nb_matches ? word_of(r->byte_spans, 2 * i) : ABSENT;
}
uint32_t get_end_qx_results(uint32_t i, qx_results* r) {
  return r && i < r->nb_matches ? word_of(r->byte_spans, 2 * i + 1) : ABSENT;
}

uint32_t get_text_qx_results(d_string* out, uint32_t i, qx_results* r) {
  return r ? copy_block(out, r->texts, r->text_offsets, i, r->nb_matches) : 0;
}
uint32_t get_analysis_qx_results(d_string* out, uint32_t i, qx_results* r) {
  return r ? copy_block(out, r->analyses, r->analysis_offsets, i, r->nb_matches) : 0;
}
uint32_t get_info_qx_results(d_string* out, uint32_t i, qx_results* r) {
  return r ? copy_block(out, r->infos, r->info_offsets, i, r->nb_matches) : 0;
}

// A result of 0 does not tell a bad index from a match without a concept. Only in the second case
// is out emptied.
uint32_t get_types_qx_results(d_string* out, uint32_t i, qx_results* r, qx_data* data) {
  return collect_types(out, i, r, data, 0);
}
uint32_t get_full_types_qx_results(d_string* out, uint32_t i, qx_results* r, qx_data* data) {
  return collect_types(out, i, r, data, 1);
}

// Writes the input text, then one line per match. Each part depends on a flag of the context
// except INFO, which is printed for every match, also with a null context.
void print_qx_results(FILE* out, qx_results* r, qx_context* c, qx_data* data) {
  if (!out || !r) return;
  fprintf(out, "%s\n", r->text->buf);
  if (c && c->print_count) fprintf(out, "RESULT: %d matches.\n", (int)r->nb_matches);
  // Stays null when concepts are not wanted or memory runs out, and the name column is then left
  // out.
  d_string* names = (c && c->print_concepts) ? new_d_string(100) : nullptr;
  for (uint32_t i = 0; i < r->nb_matches; i++) {
    if (names) {
      // The result can be ignored: a match without a concept leaves names empty and prints as
      // "<>". The print below stops at the first NUL, so it shows the first name, and
      // add_match_qx_results stores at most one concept per match.
      collect_types(names, i, r, data, 0);
      fprintf(out, "<%s>", names->buf);
    }
    // Each end is printed as word(byte), so words 2 to 3 over bytes 8 to 14 give "[2(8)-3(14)] ".
    if (c && c->print_positions)
      fprintf(out, "[%d(%d)-%d(%d)] ", (int)word_of(r->word_spans, 2 * i), (int)word_of(r->byte_spans, 2 * i),
              (int)word_of(r->word_spans, 2 * i + 1), (int)word_of(r->byte_spans, 2 * i + 1));
    if (c && c->print_match_text) fprintf(out, "/%s/ ", block_text(r->texts, r->text_offsets, i));
    if (c && c->compute_analyses) fprintf(out, "ANALYSIS={%s}", block_text(r->analyses, r->analysis_offsets, i));
    fprintf(out, " INFO={%s}\n", block_text(r->infos, r->info_offsets, i));
  }
  free_d_string(names);
}

// ---- work object

qx_work* new_qx_work(void) {
  // Members not created here stay null from the zeroed memory until a run needs them. Owner key 0
  // and count 0 also let the failure path below release what was already made.
  qx_work* w = (qx_work*)alloc_zeroed_mem(sizeof(qx_work));
  if (!w) return nullptr;
  w->wtagger_work = new_wtagger_workspace();
  w->match_holder = new_match_offsets_classifier();
  w->cache = new_scratch_pool();
  w->light = new_light_scratch_pool();
  w->htagger_work = new_htagger_workspace();
  w->hntagger_work = new_tag_lattice_hntagger();
  if (!w->wtagger_work || !w->match_holder || !w->cache || !w->light || !w->htagger_work || !w->hntagger_work) {
    free_qx_work(w, 0);
    return nullptr;
  }
  return w;
}

void free_qx_work(qx_work* w, uint32_t owner) {
  if (!w || w->owner_key != owner) return;
  if (w->ref_count >= 2) {
    w->ref_count--;
    return;
  }
  // The cache goes first: what it keeps may refer to a lattice of the workspace's pools.
  release_scratch_pool(w->cache, 0);
  free_wtagger_workspace(w->wtagger_work, 0);
  free_match_offsets_classifier(w->match_holder, 0);
  if (w->int_alph) release_alp_num_alph_o(w->int_alph, 0);
  free_light_scratch_pool(w->light, 0);
  free_htagger_workspace(w->htagger_work, 0);
  free_htagger_results(w->htagger_res, 0);
  free_tag_lattice_hntagger(w->hntagger_work, 0);
  free_hntagger_results(w->hntagger_res, 0);
  // The two uhtagger members are held as void pointers in the record, hence the casts. Like the
  // other members made on demand, they may still be null here.
  free_uhtagger_result((uhtagger_result*)w->uhtagger_res, 0);
  free_uhtagger_context((uhtagger_context*)w->uhtagger_context, 0);
  free_mem(w);
}

// ---- categorizer bundle

qx_categorizer_bundle* new_qx_categorizer_bundle(void) {
  // Zeroing also gives the starting state: text not prepared and not to be tried as XML.
  qx_categorizer_bundle* b = (qx_categorizer_bundle*)alloc_zeroed_mem(sizeof(qx_categorizer_bundle));
  if (!b) return nullptr;
  b->text = new_d_string(1000);
  b->document = new_mcatobj_input();
  b->context = new_mcatobj_context();
  b->engine = new_mcatobj_engine();
  b->result = new_mcatobj_result();
  if (!b->text || !b->document || !b->context || !b->engine || !b->result) {
    free_qx_categorizer_bundle(b, 0);
    return nullptr;
  }
  return b;
}

void free_qx_categorizer_bundle(qx_categorizer_bundle* b, uint32_t owner) {
  if (!b || b->owner_key != owner) return;
  // As with the table and the work object, a shared bundle only loses one reference, and its
  // members stay alive for the remaining holders.
  if (b->ref_count >= 2) {
    b->ref_count--;
    return;
  }
  free_d_string(b->text);
  free_mcatobj_input(b->document, 0);
  free_mcatobj_context(b->context, 0);
  free_mcatobj_engine(b->engine, 0);
  free_mcatobj_result(b->result, 0);
  free_mem(b);
}

void set_text_qx_categorizer_bundle(qx_categorizer_bundle* b, const char* text) {
  if (!b) return;
  // The bundle keeps its own copy, and a null text counts as empty. Clearing prepared marks any
  // earlier preparation as belonging to the old text.
  set_d_string(b->text, text ? text : "");
  b->prepared = 0;
}

void set_format_qx_categorizer_bundle(qx_categorizer_bundle* b, const char* format) {
  if (!b) return;
  // Only these two spellings match, so "Xml", a null format or any other name selects 0. The
  // prepared flag is left as it is.
  b->xml = format && (strcmp(format, "xml") == 0 || strcmp(format, "XML") == 0) ? 1 : 0;
}
