// The union of two indexes: alphabet, document tables, postings with their
// skip pairs, wildcard expanders and context records.
#include "search/index/builder/qix_union.h"

#include <stdio.h>
#include <string.h>

#include "search/index/records/posting_record.h"
#include "search/index/records/qix_context.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_fatal.h"
#include "search/index/core/qix_field_names.h"
#include "search/index/core/qix_index_files.h"
#include "search/index/core/qix_lock.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/wildcard_expander/qix_wildcard_expander.h"
#include "search/index/vbyte/vbyte.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/path/path.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr uint32_t ABSENT = 100000000;
// Header words of a stored wildcard expander, before its own object words.
constexpr uint32_t EXPANDER_HEADER[2] = {1, 875987};

struct union_work {
  qix* first;
  qix* second;
  qix* out;
  const char* prefix;
  scratch_pool* pool;
  uint32_t shared;              // 1: the second index's alphabet is shared
  uint32_t shift;               // the first index's unit count
  FILE* alph_file;
  FILE* toc_file;
  FILE* ctx_file;
  FILE* expo_file;
  qix_wildcard_expander* expanders[2];
  qix_alph* alph;               // a new alphabet, until written
  int_array* map;               // second id -> new id (new alphabet)
  int_array* inverse;           // new id -> second id, or ABSENT
  d_string* text;
  d_string* record;
  qix_context* context;
};

FILE* create_output(const char* prefix, const char* suffix) {
  d_string* path = new_printf_d_string("%s%s", prefix, suffix);
  if (!path) return nullptr;
  FILE* f = open_stream(path->buf, "wb");
  if (!f) REPORT_ERROR(ERR_ERROR, "%s: cannot open file for writing\n", path->buf);
  free_d_string(path);
  return f;
}

void close_output(FILE** f) {
  if (*f) close_file_locked_qix(*f);
  *f = nullptr;
}

void release_work(union_work* w) {
  close_output(&w->alph_file);
  close_output(&w->toc_file);
  close_output(&w->ctx_file);
  close_output(&w->expo_file);
  for (qix_wildcard_expander*& e : w->expanders) {
    if (e) free_qix_wildcard_expander(e, 0);
    e = nullptr;
  }
  release_qix_alph(w->alph, 0);
  free_array(w->map);
  free_array(w->inverse);
  free_d_string(w->text);
  free_d_string(w->record);
  free_qix_context(w->context);
}

bool fail(union_work* w) {
  release_work(w);
  rm_qix(w->out, 0);
  w->out = nullptr;
  return false;
}

bool corrupt() {
  fatal_error_qix("corrupted index\n");
  return false;
}

// Per-term tables present for every term the index counts.
bool has_term_tables(const qix* x) {
  return x->term_count == 0 ||
         (x->term_last_vdoc && x->term_doc_freq && x->term_postings && x->term_skip_start);
}

// Context tables present for every unit and record the index counts.
bool has_context_tables(const qix* x) {
  if (x->context_level < 2) return false;
  if (x->docs->unit_count && !x->vdoc_contexts) return false;
  if (x->context_length && !x->contexts) return false;
  return x->ctx_size == 0 || x->ctx_map;
}

// ---- alphabet

// Adds text (copied: the lookup may lower-case in place) to the new alphabet;
// annotation labels of an index with contexts keep their case.
uint32_t add_term(union_work* w, const char* text) {
  if (!reserve_d_string(w->text, strlen(text) + 1)) return ABSENT;
  set_d_string(w->text, text);
  int32_t normalise = !(w->first->context_level > 1 && is_marker_term_qix(text));
  return lookup_term_qix_alph(w->alph, w->text->buf, 1, normalise, 1, w->pool);
}

// The new alphabet: the first index's terms keep their ids, the second's are
// mapped.
bool build_alphabet(union_work* w) {
  qix_alph* a1 = w->first->alph;
  qix_alph* a2 = w->second->alph;
  uint32_t span1 = id_span_qix_alph(a1), span2 = id_span_qix_alph(a2);
  if (CHECK_CONDITION(w->first->term_count <= span1 && w->second->term_count <= span2)) return false;
  w->alph = new_qix_alph();
  w->map = new_int_array(span2);
  if (!w->alph || !w->map) return false;
  for (uint32_t id = 0; id < span1; id++) {
    const char* t = get_term_qix_alph(a1, id);
    if ((t ? add_term(w, t) : ABSENT) != id) {
      fatal_error_qix("wrong mapping for main index alph\n");
      return false;
    }
  }
  for (uint32_t id = 0; id < span2; id++) {
    const char* t = get_term_qix_alph(a2, id);
    uint32_t got = t ? add_term(w, t) : ABSENT;
    if (t && got == ABSENT) return false;
    if (!set_int_array(w->map, id, (int32_t)got)) return false;
  }
  uint32_t n = w->alph->term_count;
  w->inverse = new_int_array(n);
  if (!w->inverse || !reserve_int_array(w->inverse, n)) return false;
  for (uint32_t k = 0; k < n; k++) set_int_array(w->inverse, k, (int32_t)ABSENT);
  // Two second-index terms that normalise alike: the first one's postings stay.
  for (uint32_t id = span2; id-- > 0;) {
    uint32_t k = (uint32_t)get_int_array(w->map, id);
    if (k != ABSENT) set_int_array(w->inverse, k, (int32_t)id);
  }
  return true;
}

// Writes the shared alphabet: a chained one's own terms join the alphabet it
// continues, which is written whole.
void write_shared_alphabet(union_work* w) {
  qix_alph* a = w->second->alph;
  if (a->older) {
    append_chained_qix_alph(a->older, a);
    a = a->older;
  }
  write_qix_alph_stream(a, w->alph_file);
}

// ---- postings

const uint8_t* toc_of(const qix* x) { return (const uint8_t*)x->toc_map; }

// Length of the posting record at `at` of x's table of contents, with its
// unit gap and R; 0 when it runs past the table.
uint32_t record_at(const qix* x, uint64_t at, uint32_t* gap, uint32_t* rest) {
  if (!x->toc_map || at >= x->toc_size) return 0;
  return read_posting_head_qix(toc_of(x) + at, x->toc_size - at, gap, rest);
}

uint32_t second_term_of(const union_work* w, uint32_t k) {
  uint32_t s = w->shared ? k : (uint32_t)get_int_array(w->inverse, k);
  return s < w->second->term_count && w->second->term_doc_freq[s] ? s : ABSENT;
}

uint32_t first_freq(const union_work* w, uint32_t k) {
  return k < w->first->term_count ? w->first->term_doc_freq[k] : 0;
}

uint32_t skip_pairs(uint64_t postings, uint32_t interval) {
  return postings ? (uint32_t)((postings - 1) / interval + 1) : 0;
}

bool write_bytes(union_work* w, const void* bytes, uint64_t n) {
  if (n && write_block_stream(bytes, 1, n, w->toc_file) != n) {
    report_error_text(ERR_ERROR, "can't write the table of contents\n");
    return false;
  }
  return true;
}

// The first posting of a term's second part under its new gap: the count and
// gap lists as they stand, R and the trailer recomputed for the new gap code.
bool write_reencoded(union_work* w, const uint8_t* p, uint32_t length, uint32_t rest, uint32_t gap) {
  uint32_t trailer_value;
  uint32_t trailer = decode_reverse_vbyte_uint_bounded(&trailer_value, p + length, rest);
  if (!trailer) return corrupt();
  uint32_t payload = rest - trailer;
  uint32_t n = frame_posting_qix(w->record, p + length - rest, payload, gap);
  return n && write_bytes(w, w->record->buf, n);
}

bool unite_postings(union_work* w, uint32_t terms) {
  qix* x1 = w->first;
  qix* x2 = w->second;
  qix* out = w->out;
  uint32_t interval = x1->skip_interval;
  uint64_t words = 0;
  // A record takes at least 4 bytes: counts beyond that are corrupt, found
  // before anything is allocated by them.
  for (uint32_t k = 0; k < terms; k++) {
    uint32_t s = second_term_of(w, k);
    uint64_t n1 = first_freq(w, k), n2 = s == ABSENT ? 0 : x2->term_doc_freq[s];
    if (n1 > x1->toc_size / 4 || n2 > x2->toc_size / 4) return corrupt();
    words += 2ull * skip_pairs(n1 + n2, interval);
  }
  if (words > UINT32_MAX) return corrupt();
  out->term_count = terms;
  uint64_t t = terms ? terms : 1;
  out->term_last_vdoc = (uint32_t*)alloc_zeroed_mem(t * 4);
  out->term_doc_freq = (uint32_t*)alloc_zeroed_mem(t * 4);
  out->term_postings = (uint64_t*)alloc_zeroed_mem(t * 8);
  out->term_skip_start = (uint32_t*)alloc_zeroed_mem(t * 4);
  out->skips = (uint64_t*)alloc_zeroed_mem((words ? words : 1) * 8);
  if (!out->term_last_vdoc || !out->term_doc_freq || !out->term_postings || !out->term_skip_start || !out->skips)
    return false;
  uint64_t o = 0;
  uint32_t used = 0;
  for (uint32_t k = 0; k < terms; k++) {
    out->term_postings[k] = o;
    out->term_skip_start[k] = used;
    uint32_t prev = 0, n = first_freq(w, k);
    if (k < x1->term_count) out->term_last_vdoc[k] = x1->term_last_vdoc[k];
    if (n) {
      uint64_t at = x1->term_postings[k], p = at;
      for (uint32_t i = 0; i < n; i++) {
        uint32_t gap, rest, length = record_at(x1, p, &gap, &rest);
        if (!length) return corrupt();
        p += length;
      }
      uint32_t pairs = skip_pairs(n, interval);
      uint64_t from = x1->term_skip_start[k];
      if (!x1->skips || from + 2ull * pairs > x1->skip_length) return corrupt();
      for (uint32_t e = 0; e < pairs; e++) {
        out->skips[used++] = x1->skips[from + 2 * e];
        out->skips[used++] = x1->skips[from + 2 * e + 1] - at + o;
      }
      if (!write_bytes(w, toc_of(x1) + at, p - at)) return false;
      o += p - at;
      prev = x1->term_last_vdoc[k];
    }
    uint32_t s = second_term_of(w, k);
    uint32_t n2 = s == ABSENT ? 0 : x2->term_doc_freq[s];
    if (n2) {
      uint64_t p = x2->term_postings[s], copied_from = 0;
      uint32_t unit = 0;
      for (uint32_t j = 0; j < n2; j++) {
        uint32_t gap, rest, length = record_at(x2, p, &gap, &rest);
        if (!length) return corrupt();
        if ((n + j) % interval == 0) {
          if (used + 2 > words) return corrupt();
          out->skips[used++] = prev;
          out->skips[used++] = o;
        }
        unit += gap;
        if (j == 0) {
          if (!write_reencoded(w, toc_of(x2) + p, length, rest, w->shift + unit - prev)) return false;
          o += w->record->len;
          copied_from = p + length;
        } else {
          o += length;
        }
        prev = w->shift + unit;
        p += length;
      }
      if (!write_bytes(w, toc_of(x2) + copied_from, p - copied_from)) return false;
      out->term_last_vdoc[k] = w->shift + x2->term_last_vdoc[s];
    }
    out->term_doc_freq[k] = n + n2;
  }
  out->skip_length = used;
  out->toc_size = o;
  return true;
}

// ---- wildcard expanders

bool load_expanders(union_work* w) {
  const qix* x[2] = {w->first, w->second};
  for (int i = 0; i < 2; i++) {
    d_string* path = new_printf_d_string("%s.expo", x[i]->prefix ? x[i]->prefix->buf : "");
    if (!path) return false;
    // An index without an expander file has no expander: nothing to load.
    if (file_exists(path->buf)) w->expanders[i] = load_qix_wildcard_expander(path->buf);
    free_d_string(path);
  }
  return true;
}

bool write_expanders(union_work* w) {
  qix_wildcard_expander* e = w->expanders[0] ? w->expanders[0] : w->expanders[1];
  qix_wildcard_expander* united = nullptr;
  if (w->expanders[0] && w->expanders[1]) {
    united = union_qix_wildcard_expander(w->expanders[0], w->expanders[1]);
    if (!united) return false;
    e = united;
  }
  for (uint32_t word : EXPANDER_HEADER) write_uint32_stream(w->expo_file, word);
  write_qix_wildcard_expander(w->expo_file, e);
  if (united) free_qix_wildcard_expander(united, 0);
  return true;
}

// ---- context records

uint32_t map_id(const union_work* w, uint32_t id) {
  return id < w->map->size ? (uint32_t)w->map->items[id] : ABSENT;
}

// The record of the second index at [start, end) with its ids in the new
// alphabet, into w->record.
bool remap_context(union_work* w, const uint8_t* bytes, uint64_t length) {
  qix_context* c = w->context;
  uint32_t level = w->out->context_level;
  if (level > 2) {
    if (!decode_qix_context(c, bytes, length)) return false;
    for (uint32_t i = 0; i < c->term_count; i++) {
      uint32_t id = map_id(w, (uint32_t)get_int_array(c->term_ids, i));
      if (id == ABSENT) return corrupt();
      set_int_array(c->term_ids, i, (int32_t)id);
    }
    for (uint32_t i = 0; i < c->annotation_count; i++) {
      uint32_t id = map_id(w, (uint32_t)get_int_array(c->symbols, i));
      if (id == ABSENT) return corrupt();
      set_int_array(c->symbols, i, (int32_t)id);
    }
  } else {
    // A record of level 2 is its term run alone.
    clear_qix_context(c);
    if (length < 4) return corrupt();
    uint64_t l = (uint64_t)bytes[0] | (uint64_t)bytes[1] << 8 | (uint64_t)bytes[2] << 16 | (uint64_t)bytes[3] << 24;
    if (l > length - 4) return corrupt();
    for (uint64_t p = 4; p < 4 + l;) {
      uint32_t id;
      uint32_t n = decode_vbyte_uint_bounded(&id, bytes + p, 4 + l - p);
      if (!n || (id = map_id(w, id)) == ABSENT) return corrupt();
      if (!add_term_qix_context(c, id, 0, nullptr)) return false;
      p += n;
    }
  }
  c->level = level;
  return write_qix_context(w->record, c, nullptr) != 0;
}

bool write_ctx_bytes(union_work* w, const void* bytes, uint64_t n) {
  if (n && write_block_stream(bytes, 1, n, w->ctx_file) != n) {
    report_error_text(ERR_ERROR, "can't write the context file\n");
    return false;
  }
  return true;
}

bool unite_contexts(union_work* w) {
  qix* x1 = w->first;
  qix* x2 = w->second;
  qix* out = w->out;
  uint64_t u1 = x1->docs->unit_count, u2 = x2->docs->unit_count;
  uint64_t c1 = x1->context_length, c2 = x2->context_length;
  out->vdoc_contexts = (uint64_t*)alloc_mem((u1 + u2 ? u1 + u2 : 1) * 8);
  out->contexts = (uint64_t*)alloc_mem((c1 + c2 ? c1 + c2 : 1) * 8);
  if (!out->vdoc_contexts || !out->contexts) return false;
  if (u1) memcpy(out->vdoc_contexts, x1->vdoc_contexts, u1 * 8);
  for (uint64_t u = 0; u < u2; u++) out->vdoc_contexts[u1 + u] = x2->vdoc_contexts[u] + c1;
  if (c1) memcpy(out->contexts, x1->contexts, c1 * 8);
  out->context_length = c1 + c2;
  if (!write_ctx_bytes(w, x1->ctx_map, x1->ctx_size)) return false;
  uint64_t size = x1->ctx_size;
  const uint8_t* bytes = (const uint8_t*)x2->ctx_map;
  for (uint64_t r = 0; r < c2; r++) {
    uint64_t start = x2->contexts[r];
    uint64_t end = r + 1 < c2 ? x2->contexts[r + 1] : x2->ctx_size;
    if (start > end || end > x2->ctx_size) return corrupt();
    if (w->shared) {
      out->contexts[c1 + r] = start + x1->ctx_size;
      continue;
    }
    out->contexts[c1 + r] = size;
    if (!remap_context(w, bytes + start, end - start)) return false;
    if (!write_ctx_bytes(w, w->record->buf, w->record->len)) return false;
    size += w->record->len;
  }
  if (w->shared) {
    if (!write_ctx_bytes(w, bytes, x2->ctx_size)) return false;
    size += x2->ctx_size;
  }
  out->ctx_size = size;
  return true;
}

// ---- the new record

void share_parts(union_work* w) {
  qix* out = w->out;
  qix_field_names* names = w->second->field_names ? w->second->field_names : w->first->field_names;
  if (names) {
    names->refcount++;
    out->field_names = names;
  }
  if (tokenizer_o* t = w->first->tokenizer) {
    // A tokenizer goes at a count below 2: each holder must count.
    if (++t->ref_count == 1) t->ref_count = 2;
    out->tokenizer = t;
  }
}

bool open_outputs(union_work* w) {
  w->alph_file = create_output(w->prefix, ".alph");
  if (!w->alph_file) return false;
  w->toc_file = create_output(w->prefix, ".toc");
  if (!w->toc_file) return false;
  if (w->first->context_level > 1 && !(w->ctx_file = create_output(w->prefix, ".ctx"))) return false;
  if ((w->expanders[0] || w->expanders[1]) && !(w->expo_file = create_output(w->prefix, ".expo"))) return false;
  return true;
}

// True when the second index's alphabet continues the first's: every id of
// the first alphabet names the same term in both (the same alphabet, one
// chained over the other, or a copy grown further). Indexes built apart give
// their terms ids of their own, and sharing the second's alphabet would file
// the first's postings under other words.
bool continues_first(const qix* x1, const qix* x2) {
  const qix_alph* a = x1->alph;
  const qix_alph* b = x2->alph;
  if (a == b || b->older == a) return true;
  uint32_t n = id_span_qix_alph((qix_alph*)a);
  if (id_span_qix_alph((qix_alph*)b) < n) return false;
  for (uint32_t id = 0; id < n; id++) {
    const char* s = get_term_qix_alph((qix_alph*)a, id);
    const char* t = get_term_qix_alph((qix_alph*)b, id);
    if ((s == nullptr) != (t == nullptr) || (s && strcmp(s, t) != 0)) return false;
  }
  return true;
}

bool unite(union_work* w, int32_t force_new_alph) {
  qix* x1 = w->first;
  qix* x2 = w->second;
  w->shared = !force_new_alph && !x2->alph->mapping && continues_first(x1, x2);
  w->shift = x1->docs->unit_count;
  w->text = new_d_string(64);
  w->record = new_d_string(256);
  w->context = new_qix_context();
  w->out = new_qix();
  if (!w->text || !w->record || !w->context || !w->out) return false;
  qix* out = w->out;
  if (!reserve_d_string(out->prefix, strlen(w->prefix) + 1)) return false;
  set_d_string(out->prefix, w->prefix);
  out->kind = QIX_LOCAL;
  out->context_level = x1->context_level;
  out->skip_interval = x1->skip_interval;
  out->index_flag = x1->index_flag;

  if (!load_expanders(w) || !open_outputs(w)) return false;
  if (!w->shared && !build_alphabet(w)) return false;
  out->docs = w->shared ? merge_qix_docs(x1->docs, x2->docs) : merge_mapped_qix_docs(x1->docs, x2->docs, w->map);
  if (!out->docs) return false;

  uint32_t terms;
  if (w->shared) {
    out->alph = x2->alph;
    out->alph->refcount++;
    terms = x1->term_count > x2->term_count ? x1->term_count : x2->term_count;
  } else {
    write_qix_alph_stream(w->alph, w->alph_file);
    close_output(&w->alph_file);
    terms = w->alph->term_count;
    release_qix_alph(w->alph, 0);
    w->alph = nullptr;
  }
  share_parts(w);

  if (!unite_postings(w, terms)) return false;
  close_output(&w->toc_file);
  if (w->expo_file) {
    if (!write_expanders(w)) return false;
    close_output(&w->expo_file);
  }
  if (w->ctx_file) {
    if (!unite_contexts(w)) return false;
    close_output(&w->ctx_file);
  }
  // The shared alphabet grows the one it continues: only once nothing else
  // can fail, so that a failed union leaves both indexes as they were.
  if (w->shared) {
    write_shared_alphabet(w);
    close_output(&w->alph_file);
  }
  update_date_summary_qix(out);
  return true;
}

}  // namespace

qix* union_qix(qix* first, qix* second, const char* new_prefix, int32_t force_new_alph, scratch_pool* pool) {
  if (CHECK_CONDITION(first && second && new_prefix)) return nullptr;
  if (CHECK_CONDITION(first->kind == QIX_LOCAL && second->kind == QIX_LOCAL)) return nullptr;
  if (CHECK_CONDITION(first->alph && second->alph && first->docs && second->docs)) return nullptr;
  if (CHECK_CONDITION(first->skip_interval > 0 && first->skip_interval != ABSENT)) return nullptr;
  if (CHECK_CONDITION(has_term_tables(first) && has_term_tables(second))) return nullptr;
  if (first->context_level > 1 && CHECK_CONDITION(has_context_tables(first) && has_context_tables(second)))
    return nullptr;
  union_work w;
  memset(&w, 0, sizeof w);
  w.first = first;
  w.second = second;
  w.prefix = new_prefix;
  w.pool = pool;
  if (!unite(&w, force_new_alph)) {
    fail(&w);
    return nullptr;
  }
  release_work(&w);
  return w.out;
}
