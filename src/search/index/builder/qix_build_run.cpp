// Build runs over the builder's intake, and the finishing that merges the
// term chunks into an index record and its postings file.
#include "search/index/builder/qix_build_run.h"

#include <string.h>
#include <sys/stat.h>

#include "search/index/fields/coll_context.h"
#include "search/index/collections/doc_collection.h"
#include "search/index/doc_values/qix_doc_access.h"
#include "search/index/records/qix_chunks.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_field_names.h"
#include "search/index/core/qix_lock.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/builder/qix_builder.h"
#include "search/index/wildcard_expander/wildcard_expander.h"
#include "containers/hash/hash_long.h"
#include "automata/at_l13/at_l13_list.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/array/u64_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/runtime/clock.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// A slot lookup that gives this value means the term has no slot in the builder; make_term_tables
// then leaves that term's entries at zero.
constexpr uint32_t ABSENT = 100000000;

// A copy of the first n items of a (0 past its end); null when no memory.
uint32_t* copy_ints(const int_array* a, uint64_t n) {
  // Room for one item is taken even when n is 0, so an empty table is a non-null pointer and null
  // can only mean that memory ran out. make_docs and make_term_tables rely on that.
  uint32_t* out = (uint32_t*)alloc_zeroed_mem(n ? n * sizeof(uint32_t) : sizeof(uint32_t));
  if (!out) return nullptr;
  for (uint64_t i = 0; i < n; i++) out[i] = (uint32_t)get_int_array(a, (uint32_t)i);
  return out;
}

// Keeps the same contract as copy_ints: a non-null result even for n of 0, null only when there is
// no memory.
uint64_t* copy_u64s(const u64_array* a, uint64_t n) {
  uint64_t* out = (uint64_t*)alloc_zeroed_mem(n ? n * sizeof(uint64_t) : sizeof(uint64_t));
  if (!out) return nullptr;
  for (uint64_t i = 0; i < n; i++) out[i] = get_u64_array(a, i);
  return out;
}

float* copy_floats(const float_array* a, uint32_t n) {
  float* out = (float*)alloc_zeroed_mem(n ? n * sizeof(float) : sizeof(float));
  if (!out) return nullptr;
  // A null array is accepted here and gives n zeros; a short one gives zeros past its size.
  for (uint32_t i = 0; i < n && a; i++) out[i] = i < a->size ? a->items[i] : 0.0f;
  return out;
}

char* copy_bytes(const d_string* s, uint64_t n) {
  // The extra byte of zeroed memory ends the text, and makes n of 0 an empty string instead of
  // null.
  char* out = (char*)alloc_zeroed_mem(n + 1);
  // Copies no more than s holds. With n of 10 and a length of 7, 7 bytes are copied and the other
  // 4 stay zero.
  if (out && n) memcpy(out, s->buf, n <= s->len ? n : s->len);
  return out;
}

// The builder's per-document and per-unit tables as an index's document table.
qix_docs* make_docs(qix_builder* b) {
  qix_docs* d = new_qix_docs();
  if (!d) return nullptr;
  coll_context* c = b->fields;
  uint32_t U = b->unit_count, D = b->document_count;
  d->unit_count = U;
  d->doc_count = D;
  d->unit_doc = copy_ints(b->unit_doc, U);
  d->unit_field = copy_ints(b->unit_field, U);
  d->doc_first_unit = copy_ints(b->doc_first_unit, D);
  d->url_offsets = copy_ints(b->url_offsets, D);
  d->url_bytes = b->url_bytes;
  d->url_text = copy_bytes(b->urls, b->url_bytes);
  d->info_offsets = copy_u64s(b->info_offsets, D);
  d->info_bytes = b->info_bytes;
  d->info_text = copy_bytes(b->infos, b->info_bytes);
  d->dates = copy_ints(b->doc_date, D);
  d->doc_first_bool = copy_ints(b->doc_first_bool, D);
  d->bool_count = b->bool_count;
  d->bool_ids = copy_ints(b->bool_terms, b->bool_count);
  // These tables are needed whatever the configuration, so one missing table fails the whole
  // record. The optional ones below are tried only while ok holds.
  bool ok = d->unit_doc && d->unit_field && d->doc_first_unit && d->url_offsets && d->url_text && d->info_offsets &&
            d->info_text && d->dates && d->doc_first_bool && d->bool_ids;
  // The comma expression first sets the flag, then yields the copied pointer, which is what gets
  // compared with null. The lines for the other optional tables work the same way.
  if (ok && c && c->to_date_flag) ok = (d->has_to_dates = 1, d->to_dates = copy_ints(b->doc_to_date, D)) != nullptr;
  if (ok && c && c->int_sorter_key->len)
    ok = (d->has_sort_values = 1, d->sort_values = copy_ints(b->doc_sort, D)) != nullptr;
  if (ok && b->keep_doc_terms && b->doc_terms)
    ok = (d->has_doc_terms = 1, d->doc_terms = copy_ints(b->doc_terms, D)) != nullptr;
  if (ok && c && c->x_field->len) ok = (d->has_x = 1, d->x = copy_floats(b->x, D)) != nullptr;
  if (ok && c && c->y_field->len) ok = (d->has_y = 1, d->y = copy_floats(b->y, D)) != nullptr;
  if (ok && c && c->z_field->len) ok = (d->has_z = 1, d->z = copy_floats(b->z, D)) != nullptr;
  if (ok && b->int_field_count) {
    d->int_field_count = b->int_field_count;
    // The table has one value for each pair of document and int field: 3 documents with 2 fields
    // give 6 values.
    ok = (d->int_values = copy_ints(b->int_values, (uint64_t)D * b->int_field_count)) != nullptr;
  }
  if (ok && b->auth_present) {
    d->has_auth = 1;
    d->auth_types = copy_ints(b->auth_types, D);
    d->auth_offsets = copy_u64s(b->auth_offsets, D);
    d->auth_bytes = b->auth_bytes;
    d->auth_text = copy_bytes(b->auth_texts, b->auth_bytes);
    ok = d->auth_types && d->auth_offsets && d->auth_text;
  }
  if (!ok) {
    free_qix_docs(d, 0);
    return nullptr;
  }
  return d;
}

// The per-term tables, sized for the record's term count.
bool make_term_tables(qix* x, qix_builder* b) {
  // At least one element, so that an index without terms still gets non-null tables. Only two of
  // them are filled here; write_postings fills term_postings and term_skip_start during the merge.
  uint64_t n = x->term_count ? x->term_count : 1;
  x->term_last_vdoc = (uint32_t*)alloc_zeroed_mem(n * sizeof(uint32_t));
  x->term_doc_freq = (uint32_t*)alloc_zeroed_mem(n * sizeof(uint32_t));
  x->term_postings = (uint64_t*)alloc_zeroed_mem(n * sizeof(uint64_t));
  x->term_skip_start = (uint32_t*)alloc_zeroed_mem(n * sizeof(uint32_t));
  if (!x->term_last_vdoc || !x->term_doc_freq || !x->term_postings || !x->term_skip_start) return false;
  for (uint32_t t = 0; t < x->term_count; t++) {
    uint32_t slot = find_hash_long(t, b->slot_of_term);
    // Term ids run up to the larger of the builder's bound and the alphabet's span, so some may
    // have no slot. Such a term keeps a document frequency of 0.
    if (slot == ABSENT) continue;
    x->term_last_vdoc[t] = (uint32_t)get_int_array(b->slot_last_unit, slot);
    x->term_doc_freq[t] = (uint32_t)get_int_array(b->slot_doc_freq, slot);
  }
  // The same test decides in make_index_from_builder_qix whether P.ctx is mapped, so the context
  // tables and the mapped bytes come together or not at all.
  if (x->context_level > 1) {
    x->vdoc_contexts = copy_u64s(b->unit_first_context, b->unit_count);
    x->context_length = b->context_count;
    x->contexts = copy_u64s(b->context_offsets, b->context_count);
    if (!x->vdoc_contexts || !x->contexts) return false;
  }
  return true;
}

// Null means either that logging is off or that the file did not open; only the second is
// reported. write_postings goes on without a log in both cases.
FILE* open_log(qix_builder* b, const char* mode) {
  if (!b->log_level) return nullptr;
  d_string* path = new_printf_d_string("%s.log", b->log_prefix->buf);
  FILE* f = path ? open_stream(path->buf, mode) : nullptr;
  free_d_string(path);
  if (!f) report_error_text(ERR_ERROR, "can't open log file");
  return f;
}

void term_line(FILE* log, uint32_t term) {
  fprintf(log, "TIME=%d ", (int)get_time_seconds());
  fprintf(log, "TERM: %u\n", term);
  // Flushed line by line so that the log can be followed while a long merge is still running.
  fflush(log);
}

// Merges every term's records from the chunks into P.toc; false when the
// file cannot be created or written or a chunk cannot be read.
bool write_postings(qix* x, qix_builder* b) {
  d_string* path = new_printf_d_string("%s.toc", b->prefix->buf);
  FILE* toc = path ? open_stream(path->buf, "wb") : nullptr;
  free_d_string(path);
  if (!toc) {
    report_error_text(ERR_ERROR, "can't open toc file\n");
    return false;
  }
  d_string* skips = new_d_string(1024);
  // A builder without chunks has no readers to open, and the result is an empty P.toc and not a
  // failure.
  bool ok = skips && (b->chunks->chunk_count == 0 || open_readers_qix_chunks(b->chunks, b));
  // Opened for appending, so the term lines follow those the reading phase left in the same log.
  FILE* log = ok ? open_log(b, "ab") : nullptr;
  const bool progress = !log && progress_on_builders();
  if (ok && progress) REPORT_ERROR(ERR_MESSAGE, "Processing %d terms: ", (int)x->term_count);
  uint64_t offset = 0;
  uint32_t pairs = 0;
  double last = 0;
  for (uint32_t t = 0; ok && t < x->term_count; t++) {
    if (log) {
      double now = get_time_seconds();
      if (t == 0 || now - last >= 10) {
        term_line(log, t);
        last = now;
      }
    } else if (progress && t % 65536 == 0) {
      REPORT_ERROR(ERR_MESSAGE, "%d...", (int)t);
    }
    // The offset before the merge is where the term's records begin. A term that adds no bytes
    // shares its offset with the next one, so the document frequency has to tell whether there is
    // anything to read.
    x->term_postings[t] = offset;
    // Skip entries are 8 bytes each, so the start is an entry index and not a byte offset: 48
    // bytes gathered so far give 6.
    x->term_skip_start[t] = (uint32_t)(skips->len / 8);
    if (b->chunks->chunk_count) merge_term_qix_chunks(toc, &pairs, skips, &offset, b->chunks, t, b);
  }
  // The closing line carries the term count, one past the last term id.
  if (ok && log) term_line(log, x->term_count);
  if (ok && progress) REPORT_ERROR(ERR_MESSAGE, "%d.", (int)x->term_count);
  if (log) close_file_locked_qix(log);
  // The readers go with the merge: a builder run again opens new ones.
  ptr_array* readers = b->chunks->readers;
  for (uint32_t i = 0; i < readers->size; i++) {
    free_qix_chunk_reader((qix_chunk_reader*)readers->items[i], 0);
    readers->items[i] = nullptr;
  }
  readers->size = 0;
  // The stream's error flag has to be read before the close. The close is checked too, since
  // buffered bytes may fail to reach the disk only then.
  if (ferror(toc)) ok = false;
  if (close_file_locked_qix(toc) != 0) ok = false;
  if (ok) {
    uint64_t words = skips->len / 8;
    // The record gets its own copy of the skip entries, because the string they were gathered in
    // is freed below. The minimum of 8 bytes keeps null for a lack of memory.
    x->skips = (uint64_t*)alloc_mem(words ? words * 8 : 8);
    if (x->skips) {
      if (words) memcpy(x->skips, skips->buf, words * 8);
      x->skip_length = (uint32_t)words;
    } else {
      ok = false;
    }
  }
  // The count of merged bytes; make_index_from_builder_qix replaces it with the size of the file
  // when it maps P.toc.
  x->toc_size = offset;
  free_d_string(skips);
  return ok;
}

// Maps the file prefix+suffix read-only into *map and *size (nothing for an
// empty file); false when it cannot be opened or mapped.
bool map_file(const qix_builder* b, const char* suffix, void** map, uint64_t* size) {
  *map = nullptr;
  *size = 0;
  d_string* path = new_printf_d_string("%s%s", b->prefix->buf, suffix);
  FILE* f = path ? open_stream(path->buf, "rb") : nullptr;
  free_d_string(path);
  if (!f) return false;
  struct stat st;
  // Opening for reading can succeed on a directory, so anything but a regular file is turned down
  // here.
  bool ok = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
  // A mapping of length 0 is an error, so an empty file is left as a null map of size 0 and still
  // counts as success. An index without postings depends on this.
  if (ok && st.st_size > 0) {
    void* p = mmap_mem(nullptr, (uint64_t)st.st_size, MEM_PROT_READ, 0, fileno(f), 0);
    if (p == (void*)-1) {
      ok = false;
    } else {
      *map = p;
      *size = (uint64_t)st.st_size;
    }
  }
  // A mapping stays valid after its file is closed, so the stream is not needed any longer.
  close_file_locked_qix(f);
  return ok;
}

// The wildcard expander of the expansion terms, saved as P.expo; nothing
// when the term list gives none.
void write_expander(qix_builder* b) {
  d_string* list = new_printf_d_string("%s.expt", b->prefix->buf);
  d_string* path = new_printf_d_string("%s.expo", b->prefix->buf);
  // The terms are read back from P.expt, so the reading phase must have finished writing it. A
  // null expander just leaves P.expo unwritten; the build does not fail for it.
  qix_wildcard_expander* e = list && path ? build_qix_wildcard_expander(list->buf) : nullptr;
  if (e) {
    save_qix_wildcard_expander(path->buf, e);
    free_qix_wildcard_expander(e, 0);
  }
  free_d_string(list);
  free_d_string(path);
}

}  // namespace

// The item size of 1 makes the result a count of bytes. A null stream, null bytes or a count of 0
// writes nothing and gives 0.
uint64_t write_context_bytes_qix(FILE* stream, const void* bytes, uint64_t count) {
  if (!stream || !bytes || !count) return 0;
  return write_block_stream(bytes, 1, count, stream);
}

void index_documents_builder_qix(qix_builder* b, void*) {
  doc_collection* k = open_collection_qix_builder(b);
  // The index keeps the tokenizer its documents were read with.
  if (k && !b->tokenizer && k->tokenizer) set_tokenizer_qix_builder(b, k->tokenizer(k));
  // Runs even when no collection opened; the build then goes through its start and end with no
  // documents.
  start_build_qix_builder(b);
  coll_context* c = b->fields;
  if (c && c->wildcard_count > 0) {
    d_string* path = new_printf_d_string("%s.expt", b->prefix->buf);
    // Created before any document is read, so P.expt exists, though empty, when there are no
    // documents.
    b->expansion_file = path ? open_stream(path->buf, "wb") : nullptr;
    free_d_string(path);
    if (b->expansion_file && b->tokenizer && b->tokenizer->new_state)
      b->expansion_state = b->tokenizer->new_state(b->tokenizer);
  }
  if (k) {
    // One document object serves the whole run: next_document refills it until it returns false,
    // and each filling is added as a unit before the next.
    doc_object* d = k->new_document(k);
    while (d && k->next_document(k, d)) add_unit_qix_builder(b, d);
    if (d) k->release_document(k, d);
    k->release(k, 0);
  }
  end_reading_qix_builder(b, 1);
}

// Expects the reading to be finished. The record shares the tokenizer and alphabet with the
// builder by counting itself as a holder, while the tables are copies, so the builder can be freed
// separately. Any failure removes the partly made record.
qix* make_index_from_builder_qix(qix_builder* b) {
  if (!b) return nullptr;
  qix* x = new_qix();
  if (!x) return nullptr;
  x->kind = QIX_LOCAL;
  bool ok = reserve_d_string(x->prefix, b->prefix->len + 1) != 0;
  if (ok) set_d_string(x->prefix, b->prefix->buf);
  // Builder and record both hold the tokenizer, so the count must end at 2 or more: 0 becomes 1
  // and is raised to 2, while 2 simply becomes 3.
  if (ok && b->tokenizer) {
    // A tokenizer goes at a count below 2: each holder must count.
    if (++b->tokenizer->ref_count == 1) b->tokenizer->ref_count = 2;
    x->tokenizer = b->tokenizer;
  }
  if (ok) ok = (x->field_names = new_field_names_qix_builder(b)) != nullptr;
  if (ok) ok = (x->docs = make_docs(b)) != nullptr;
  if (ok && b->alph) {
    x->alph = b->alph;
    b->alph->refcount++;
  }
  if (ok) {
    x->index_flag = b->ccd ? 1 : 0;
    uint32_t span = b->alph ? id_span_qix_alph(b->alph) : 0;
    // Takes the larger of the two bounds so the tables cover every id of both: a bound of 120 with
    // a span of 200 gives 200.
    x->term_count = b->term_bound > span ? b->term_bound : span;
    x->skip_interval = b->skip_interval;
    x->context_level = b->context_level;
    // The order matters: write_postings stores offsets into tables that make_term_tables
    // allocates.
    ok = make_term_tables(x, b) && write_postings(x, b);
  }
  // The record holds its postings and context records as a loaded index does.
  if (ok) ok = map_file(b, ".toc", &x->toc_map, &x->toc_size);
  if (ok && x->context_level > 1) ok = map_file(b, ".ctx", &x->ctx_map, &x->ctx_size);
  if (!ok) {
    rm_qix(x, 0);
    return nullptr;
  }
  if (b->fields && b->fields->wildcard_count > 0) write_expander(b);
  return x;
}

qix* build_index_from_builder_qix(qix_builder* b, void* state) {
  if (!b) return nullptr;
  // The log aside, the files of the build lie under the prefix, so its directories must exist
  // before the first one is opened.
  make_prefix_dirs_qix_builder(b);
  // A builder with no source of documents of any kind is rebuilt from the
  // chunk it already wrote.
  if (b->no_source && !b->host_callback && b->command && b->command->document_count == 0)
    b->chunks->chunk_count = 1;
  else
    index_documents_builder_qix(b, state);
  // Null here is the expected outcome and not a failure: the chunks are on disk and no P.toc has
  // been written.
  if (b->chunk_only) return nullptr;
  b->toc_mode = 0;
  qix* x = make_index_from_builder_qix(b);
  if (x) update_date_summary_qix(x);
  return x;
}
