// Build runs: units of virtual document sets into the builder's tables and
// posting records, the build log, and chunk 0 read back in append mode.
#include <string.h>
#include <sys/mman.h>
#include <time.h>

#include "search/index/fields/coll_context.h"
#include "search/index/collections/doc_collection.h"
#include "search/index/records/posting_record.h"
#include "search/index/records/qix_chunks.h"
#include "search/index/records/qix_context.h"
#include "search/index/records/qix_vdoc.h"
#include "search/index/core/qix.h"
#include "search/index/doc_values/qix_doc_access.h"
#include "search/index/builder/qix_build_run.h"
#include "search/index/core/qix_lock.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/builder/qix_builder.h"
#include "containers/hash/hash_long.h"
#include "automata/at_l13/at_l13_list.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/array/u64_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/file/file_info.h"
#include "base/runtime/clock.h"
#include "base/runtime/wrappers.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "base/static_tables/int_lists_map.h"

namespace {

// Stands for "no value" in three places: a term without a slot in slot_of_term, the paragraph and
// c->hoc when context_level is 0, and the result of the chunk 0 lookup for a term that has no
// chunks there.
constexpr uint32_t ABSENT = 100000000;

// Builds the value byte by byte, lowest first, so neither alignment nor the host's byte order
// matters: 10 02 00 00 in hex gives 0x210, or 528.
uint32_t le32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void progress_line(qix_builder* b, uint32_t u) {
  fprintf(b->log, "TIME=%d ", (int)get_time_seconds());
  fprintf(b->log, "FIELDS=%u ", u);
  fprintf(b->log, "DOCS=%u ", b->document_count);
  fprintf(b->log, "TERMS=%u\n", b->alph ? id_span_qix_alph(b->alph) : 0);
}

// Progress before unit u: every 1000 units in the log file, else every 65,536
// to the report handler as a message when the host asked for progress.
void log_progress(qix_builder* b, uint32_t u) {
  // An open log takes all progress, and the host then gets no messages. Unit 0 meets both
  // intervals, so the first line comes before any unit is done.
  if (b->log) {
    if (u % 1000 == 0) progress_line(b, u);
  } else if (u % 65536 == 0 && progress_on_builders()) {
    REPORT_ERROR(ERR_MESSAGE, "%d...", (int)u);
  }
}

void end_log(qix_builder* b) {
  if (b->log) {
    fprintf(b->log, "%d.\n", (int)b->unit_count);
    progress_line(b, b->unit_count);
    close_file_locked_qix(b->log);
    // Cleared so that later calls do not write to the closed file.
    b->log = nullptr;
  } else if (progress_on_builders()) {
    REPORT_ERROR(ERR_MESSAGE, "%d.", (int)b->unit_count);
  }
}

// The terms of the unit's wildcard text longer than two bytes, ASCII
// lower-cased, one a line of P.expt.
void write_expansion_terms(qix_builder* b, doc_object* o) {
  tokenizer_o* t = b->tokenizer;
  tkzo_state* k = b->expansion_state;
  const char* text = o->wildcard_text ? o->wildcard_text(o) : nullptr;
  if (!t || !k || !text || !*text) return;
  for (tkzo_state* got = t->first_token(t, k, text); got; got = t->next_token(t, k, text)) {
    d_string* term = k->text;
    // The length is in bytes, not characters: a word of two letters that take two bytes each has 4
    // and is kept.
    if (!term || term->len <= 2) continue;
    for (uint64_t i = 0; i < term->len; i++) {
      // Only A to Z change; bytes of multibyte characters pass through as they are.
      char c = term->buf[i];
      fputc(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c, b->expansion_file);
    }
    fputc('\n', b->expansion_file);
  }
}

// Ends what start_build_qix_builder set up. With occurrences and context null,
// add_unit_qix_builder and add_vdoc_set_qix_builder return at once until a new run starts.
void release_run(qix_builder* b) {
  free_qix_term_occurrences(b->occurrences);
  b->occurrences = nullptr;
  free_qix_context_cursor(b->cursor);
  b->cursor = nullptr;
  free_qix_context(b->context);
  b->context = nullptr;
  if (b->vdoc_collection) b->vdoc_collection->release(b->vdoc_collection, 0);
  b->vdoc_collection = nullptr;
}

// The context records of the unit go to the context file; false on a write failure.
bool write_context(qix_builder* b) {
  uint32_t n = write_qix_context(b->work, b->context, b);
  if (!n || !b->context_file) return false;
  // The offset is the size before this record: records of 40 and 25 bytes get offsets 0 and 40 and
  // leave context_size at 65. Size and count move on only after the write succeeds, so the next
  // record reuses the entry of a failed one.
  if (!set_u64_array(b->context_offsets, b->context_count, b->context_size)) return false;
  if (write_stream(b->work->buf, 1, n, b->context_file) != n) return false;
  b->context_size += n;
  b->context_count++;
  return true;
}

// Walks the contexts of the current unit into the occurrence table and the
// boolean terms of document d.
void take_terms(qix_builder* b, doc_object* o, uint32_t d) {
  qix_context* c = b->context;
  uint32_t para = 0;
  // The returned pointer only tells whether there is another context; the terms themselves are
  // read from c. para numbers the contexts within the unit, starting at 0.
  for (void* got = o->first_tokens(o, c, b); got; got = o->next_tokens(o, c, b), para++) {
    for (uint32_t k = 0; k < c->term_count; k++) {
      uint32_t id = (uint32_t)c->term_ids->items[k];
      // term_bound stays one above the highest id seen, boolean terms included: id 7 makes it at
      // least 8. Loops over all terms run below it.
      if (id + 1 > b->term_bound) b->term_bound = id + 1;
      // Flagged terms go to bool_terms alone. They get no occurrence, hence no posting record, and
      // do not count in doc_terms.
      if (get_char_d_string(c->term_flags, k)) {
        set_int_array(b->bool_terms, b->bool_count++, (int32_t)id);
        continue;
      }
      uint32_t position = (uint32_t)get_int_array(c->positions, k);
      bool levels = b->context_level != 0;
      add_term_qix_term_occurrences(b->occurrences, id, position, levels ? para : ABSENT, levels ? c->hoc : ABSENT);
      // Adds to the document's entry, so a document of several units ends up with the sum over all
      // of them.
      if (b->doc_terms) set_int_array(b->doc_terms, d, get_int_array(b->doc_terms, d) + 1);
    }
    if (b->context_level > 1 && !write_context(b)) report_error_text(ERR_ERROR, "can't open context file");
  }
}

// One posting record per distinct term of unit u.
void write_postings(qix_builder* b, uint32_t u) {
  qix_term_occurrences* t = b->occurrences;
  for (uint32_t s = 0; s < t->slot_count; s++) {
    uint32_t term = (uint32_t)t->term_of_slot->items[s];
    uint32_t slot = find_hash_long(term, b->slot_of_term);
    // First time the builder meets this term. Both tables get their entry before the hash names
    // the slot, so a failed growth leaves no term pointing at a slot without data.
    if (slot == ABSENT) {
      slot = b->slot_count;
      if (!set_int_array(b->term_of_slot, slot, (int32_t)term) || !set_int_array(b->slot_last_unit, slot, 0)) return;
      set_hash_long(b->slot_of_term, term, slot);
      b->slot_count++;
    }
    // Units are stored as distances from the term's previous unit. A new slot starts from 0, so a
    // term first met in unit 12 gets gap 12, and its next record in unit 15 gets gap 3.
    uint32_t gap = u - (uint32_t)get_int_array(b->slot_last_unit, slot);
    set_int_array(b->slot_last_unit, slot, (int32_t)u);
    uint32_t n = write_posting_qix(b->record, t, s, gap, b, nullptr);
    if (!n) continue;
    if (n < 5) report_error_text(ERR_ERROR, "ERROR: size<5\n");
    add_posting_qix_chunks(b->chunks, b->record->buf, n, term, b);
  }
}

}  // namespace

// Must run before any unit is added, since the occurrence table and the context made here are what
// add_unit_qix_builder requires. Files that cannot be opened are reported, and the run goes on
// without them.
void start_build_qix_builder(qix_builder* b) {
  b->occurrences = new_qix_term_occurrences();
  b->cursor = new_qix_context_cursor();
  b->context = new_qix_context();
  if (b->context) b->context->level = b->context_level;
  if (b->context_level > 1 && !b->context_file) {
    d_string* path = new_printf_d_string("%s.ctx", b->prefix->buf);
    // A chunk_only builder that already holds terms continues its context file. context_size then
    // starts at the file's present size, so with 1000 bytes there the next record gets offset
    // 1000. Otherwise the file starts empty.
    bool append = b->chunk_only && b->term_bound > 0;
    b->context_file = path ? open_stream(path->buf, append ? "ab" : "wb") : nullptr;
    free_d_string(path);
    if (!b->context_file) report_error_text(ERR_ERROR, "can't open context file");
    else b->context_size = append ? qb_get_file_size_fp(b->context_file) : 0;
  }
  b->log_start = (uint32_t)time(nullptr);
  if (b->log_level && !b->log) {
    d_string* path = new_printf_d_string("%s.log", b->log_prefix->buf);
    b->log = path ? open_stream(path->buf, "wb") : nullptr;
    free_d_string(path);
    if (!b->log) report_error_text(ERR_ERROR, "can't open log file");
  }
  if (b->log) {
    fputs("Document ID: ", b->log);
    fflush(b->log);
  } else if (progress_on_builders()) {
    REPORT_ERROR(ERR_MESSAGE, "Document ID: ");
  }
}

// Takes one unit through all tables. The order matters: the document record gives d, take_terms
// fills the occurrence table for d, and write_postings turns that table into records. Both clears
// come first so that nothing of the previous unit leaks into this one.
void add_unit_qix_builder(qix_builder* b, doc_object* o) {
  if (!b->occurrences || !b->context) return;
  uint32_t u = b->unit_count;
  log_progress(b, u);
  clear_qix_term_occurrences(b->occurrences);
  clear_qix_context_cursor(b->cursor);
  // Taken before take_terms writes any context, so the count is the index of this unit's first
  // one.
  if (b->context_level > 1) set_u64_array(b->unit_first_context, u, b->context_count);
  // Kept to see whether add_doc_record_qix_builder opened a new document; a unit that continues
  // one leaves the count unchanged.
  uint32_t documents = b->document_count;
  add_doc_record_qix_builder(b, u, o);
  uint32_t d = (uint32_t)get_int_array(b->unit_doc, u);
  // The wildcard text covers the whole document: it is taken once, at its first unit.
  if (b->expansion_file && b->document_count != documents) write_expansion_terms(b, o);
  take_terms(b, o, d);
  write_postings(b, u);
  // Has to follow take_terms, which appends the unit's boolean terms.
  if (b->document_count != documents) unique_bool_terms_qix_builder(b, u, o);
}

// Adds each field that has tokens as a unit of its own: fields with 5, 0 and 3 tokens give two
// units. One collection serves the whole run and is pointed at whichever set comes in.
void add_vdoc_set_qix_builder(qix_builder* b, qix_vdoc_set* set, query_context*) {
  if (!b->occurrences || !b->context || !set) return;
  if (!b->vdoc_collection) {
    // The set shares the builder's alphabet, so term ids mean the same in both.
    set->alph = b->alph;
    b->vdoc_collection = new_qix_vdoc_collection_with_data(set);
    if (!b->vdoc_collection) return;
  } else if (b->vdoc_collection->impl != set) {
    free_qix_vdoc_set((qix_vdoc_set*)b->vdoc_collection->impl, 0);
    b->vdoc_collection->impl = set;
    // Counts the collection's own pointer to the set, in place of the hold on the former set given
    // up above.
    set->refcount++;
    set->alph = b->alph;
  }
  doc_collection* k = b->vdoc_collection;
  doc_object* o = k->new_document(k);
  if (!o) return;
  add_info_qix_vdoc_set(set);
  // Recorded boolean terms have gone into a buffer; they are not added twice.
  set->bool_count = 0;
  for (uint32_t i = 0; i < set->field_count; i++) {
    qix_vdoc_field* f = set->fields[i];
    if (!f->token_count) continue;
    sort_qix_vdoc_field(f);
    // Selects the field, and has to be set before the unit is added, as the same document object
    // serves every field.
    set->current = i;
    add_unit_qix_builder(b, o);
  }
  k->release_document(k, o);
}

namespace {

// Without build the run is only closed and the result is null. With it, the index is made after
// end_reading_qix_builder has flushed the chunks and closed the files.
qix* finish(qix_builder* b, bool build) {
  end_reading_qix_builder(b, build ? 1 : 0);
  if (!build) return nullptr;
  b->toc_mode = 0;
  qix* index = make_index_from_builder_qix(b);
  if (index) update_date_summary_qix(index);
  return index;
}

}  // namespace

// Closes the run's files, then flushes the chunks while the run's tables still exist, and releases
// those last. With flush 0 neither the chunks nor the alphabet file are written here.
void end_reading_qix_builder(qix_builder* b, uint32_t flush) {
  end_log(b);
  if (b->context_file) {
    close_file_locked_qix(b->context_file);
    b->context_file = nullptr;
  }
  if (b->expansion_file) {
    close_file_locked_qix(b->expansion_file);
    b->expansion_file = nullptr;
  }
  // The state goes back through the tokenizer it is used with, so this must happen while
  // b->tokenizer is still set.
  if (b->expansion_state && b->tokenizer) b->tokenizer->free_state(b->tokenizer, b->expansion_state, 0);
  b->expansion_state = nullptr;
  if (flush) flush_qix_chunks(b->chunks, b);
  release_run(b);
  if (!flush) return;
  d_string* path = new_printf_d_string("%s.alph", b->prefix->buf);
  if (path) write_qix_alph(b->alph, path->buf);
  free_d_string(path);
}

qix* finish_build_qix_builder(qix_builder* b, void*, void*, void*) { return finish(b, true); }

// A flag of 0 drops the run without an index and returns null; any other value acts like
// finish_build_qix_builder.
qix* end_build_qix_builder(qix_builder* b, uint32_t flag, void*, void*) { return finish(b, flag != 0); }

// Appends the term's chunk 0 data to out and returns the number of bytes added. ABSENT means that
// there is no builder or the term has no chunks listed; 0 means that nothing was copied, for
// instance because the file could not be opened or mapped.
uint64_t mmap_load_toc_from_builder_chunk_qix_builder(d_string* out, qix* index, uint32_t term, query_context*) {
  qix_builder* b = index ? index->builder : nullptr;
  if (!b) return ABSENT;
  int_array* offsets = new_int_array(16);
  if (!offsets) return 0;
  uint32_t n = get_values_int_lists_map(offsets, term, b->chunk_toc);
  if (!n) {
    free_array(offsets);
    return ABSENT;
  }
  const char* prefix = index->prefix ? index->prefix->buf : b->prefix->buf;
  d_string* path = new_printf_d_string("%s.0.cnk", prefix);
  FILE* f = path ? open_stream(path->buf, "rb") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path ? path->buf : prefix);
    free_d_string(path);
    free_array(offsets);
    return 0;
  }
  free_d_string(path);
  uint64_t size = qb_get_file_size_fp(f);
  // An empty file cannot be mapped, so it is treated like a failed mapping.
  void* map = size ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fileno(f), 0) : MAP_FAILED;
  // The mapping stays valid after the file is closed.
  close_file_locked_qix(f);
  if (map == MAP_FAILED) {
    free_array(offsets);
    return 0;
  }
  const uint8_t* bytes = (const uint8_t*)map;
  uint64_t copied = 0;
  for (uint32_t k = 0; k < n; k++) {
    uint64_t at = (uint32_t)offsets->items[k];
    // The header must lie inside the file before its fields are read. The sum is in 64 bits, so a
    // large offset cannot wrap past the test. An entry that fails is reported and skipped, and the
    // others are still copied.
    if (at + QIX_CHUNK_HEADER > size) {
      report_error_text(ERR_ERROR, "the chunk end prematually\n");
      continue;
    }
    uint32_t id = le32(bytes + at), length = le32(bytes + at + 8);
    if (id != term) {
      report_error_text(ERR_ERROR, "the term chunk offset is not correct\n");
      continue;
    }
    if (at + QIX_CHUNK_HEADER + length > size) {
      report_error_text(ERR_ERROR, "the chunk end prematually\n");
      continue;
    }
    // The one extra byte is for the closing zero. The request grows with what was copied, to keep
    // reallocations few: with out empty at first and chunks of 100 and 50, the requests are 101
    // and, if 151 do not fit, 351. On failure the bytes copied so far are still returned.
    if (out->len + length + 1 > out->capacity && !reserve_d_string(out, copied * 2 + length + 1 + out->len)) break;
    memcpy(out->buf + out->len, bytes + at + QIX_CHUNK_HEADER, length);
    out->len += length;
    // The zero is not counted in len, so the next chunk overwrites it.
    out->buf[out->len] = 0;
    copied += length;
  }
  munmap(map, size);
  free_array(offsets);
  return copied;
}
