// Index loading at the mmap levels, builder indexes, sets, virtual servers,
// the global update and the index file.
#include "search/index/load/qix_load.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/native_path.h"
#include "search/index/core/qix.h"
#include "search/index/records/posting_record.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_fatal.h"
#include "search/index/core/qix_field_names.h"
#include "search/index/core/qix_loader.h"
#include "search/index/core/qix_lock.h"
#include "search/index/core/qix_mmap.h"
#include "search/index/core/qix_patch.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/builder/qix_builder.h"
#include "search/index/core/print_error_qix.h"
#include "search/index/wildcard_expander/qix_wildcard_expander.h"
#include "encoding/byte_string_table/byte_string_table.h"
#include "tokenizers/gram_tokenizer/gram_tokenizer.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "spelling/query_speller/query_speller.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/error/report_count.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

constexpr const char* BAD_FILE = "Incorrect file type";

// ---- file names

// out = prefix followed by ext; false when no memory.
bool file_name(d_string* out, const char* prefix, const char* ext) {
  set_d_string(out, prefix);
  append_d_string(out, ext);
  return out->buf && out->len == strlen(prefix) + strlen(ext);
}

bool exists(const char* path) { return access(path, F_OK) == 0; }

enum class mapped { missing, failed, done };

// Maps the whole file at path read-only into *map / *size; no mapping for an
// empty file. Only a descriptor is opened: the file is never read as a stream.
mapped map_whole(const char* path, void** map, uint64_t* size) {
  *map = nullptr;
  *size = 0;
  int fd = open_native(path, O_RDONLY);
  if (fd < 0) return mapped::missing;
  struct stat st;
  mapped r = mapped::done;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    r = mapped::failed;
  } else if (st.st_size > 0) {
    void* p = mmap_mem(nullptr, (uint64_t)st.st_size, MEM_PROT_READ, 0, fd, 0);
    if (p == (void*)-1) {
      r = mapped::failed;
    } else {
      *map = p;
      *size = (uint64_t)st.st_size;
    }
  }
  close(fd);
  return r;
}

// ---- reading the index file: each count checked against the bytes left
// before anything is allocated for it

struct in {
  FILE* f;
  bool ok;
  bool memory;  // an allocation failed (nothing to report)
};

uint32_t u32(in* r) {
  uint32_t v = 0;
  if (r->ok && !read_uint32_checked_stream(r->f, &v)) r->ok = false;
  return v;
}

uint64_t u64(in* r) {
  uint64_t v = 0;
  if (r->ok && !read_uint64_checked_stream(r->f, &v)) r->ok = false;
  return v;
}

template <class T>
T* table(in* r, uint64_t n) {
  if (!r->ok || n == 0) return nullptr;
  if (n > (1ull << 40) / sizeof(T) || !stream_may_hold(r->f, n * sizeof(T))) {
    r->ok = false;
    return nullptr;
  }
  uint8_t* b = (uint8_t*)read_alloc_stream(r->f, n * sizeof(T), n * sizeof(T));
  if (!b) {
    r->ok = false;
    // A regular file was known to hold the bytes: the allocation failed.
    r->memory = stream_bytes_left(r->f) != UINT64_MAX;
    return nullptr;
  }
  T* v = (T*)b;
  for (uint64_t i = 0; i < n; i++) {
    uint64_t x = 0;
    for (uint32_t k = 0; k < sizeof(T); k++) x |= (uint64_t)b[i * sizeof(T) + k] << (8 * k);
    v[i] = (T)x;
  }
  return v;
}

// ---- writing

void put_u32s(FILE* f, const uint32_t* v, uint64_t n) {
  for (uint64_t i = 0; i < n; i++) write_uint32_stream(f, v ? v[i] : 0);
}

void put_u64s(FILE* f, const uint64_t* v, uint64_t n) {
  for (uint64_t i = 0; i < n; i++) write_uint64_stream(f, v ? v[i] : 0);
}

// ---- pieces of a single load

void raise_tokenizer(tokenizer_o* t) {
  t->ref_count++;
  if (t->kind == GRAM_TOKENIZER_KIND && t->data) set_glue_dashes_gram_tokenizer((gram_tokenizer*)t->data);
}

// Buffer of the tokenizer file's stream: a tokenizer file is a few hundred
// bytes, and a buffer given before the first read spares the C library's
// query of the file's block size (one system call less at every open). The
// stream lives only while the index mutex is held, so one buffer serves
// every load, and no 4 KiB block is taken from and given back to the heap
// at each open.
char tokenizer_stream_buffer[4096];

// The index's tokenizer file, opened once and read under the index mutex;
// null without a report when it cannot be opened (the caller names the file),
// after the reader's report when it is not a tokenizer file or is damaged.
tokenizer_o* load_index_tokenizer(const char* path) {
  lock_index_mutex_qix();
  tokenizer_o* t = nullptr;
  if (FILE* f = open_stream(path, "rb")) {
    setvbuf(f, tokenizer_stream_buffer, _IOFBF, sizeof tokenizer_stream_buffer);
    uint32_t tag = 0;
    uint32_t found = read_header_stream(f, &tag);
    if (found == TOKENIZER_FILE_TYPE) {
      const char* subject = enter_report_subject_error(path);
      t = read_tokenizer_o(f);
      leave_report_subject_error(subject);
    } else {
      REPORT_ERROR(ERR_ERROR, "%s: unrecognized file type (%u)\n", path, found);
    }
    close_file_cookies(f);
  }
  unlock_index_mutex_qix();
  return t;
}

// Maps <prefix>.toc into the index; false after its message.
bool load_toc(qix* x, const char* prefix, d_string* path) {
  if (!file_name(path, prefix, ".toc")) return false;
  switch (map_whole(path->buf, &x->toc_map, &x->toc_size)) {
    case mapped::missing:
      print_error_qix("can't find toc file\n");
      return false;
    case mapped::failed:
      print_error_qix("can't mmap toc\n");
      return false;
    case mapped::done:
      return true;
  }
  return false;
}

// The patch, the context file and the expander: none of them is required.
void load_optional(qix* x, loader_qix* l, const char* prefix, d_string* path, uint32_t context_level) {
  if (file_name(path, prefix, ".pch") && exists(path->buf)) x->patch = read_qix_patch(path->buf);
  if (context_level >= 2 && file_name(path, prefix, ".ctx")) map_whole(path->buf, &x->ctx_map, &x->ctx_size);
  // A missing expander file is the usual case and is not looked for further.
  if (l->load_expander && file_name(path, prefix, ".expo") && exists(path->buf))
    x->expander = load_qix_wildcard_expander(path->buf);
}

// The speller, and the process byte table from the first index that has one.
void finish_load(qix* x, loader_qix* l, const char* prefix, d_string* path) {
  if (l->speller_config->len) x->speller = load_txt_query_speller(l->speller_config->buf);
  if (get_byte_string_table() || !file_name(path, prefix, ".cn") || !exists(path->buf)) return;
  byte_string_table* t = new_byte_string_table();
  if (!t) return;
  if (load_byte_string_table(t, path->buf) == 0) set_byte_string_table(t);
  else free_byte_string_table(t);
}

qix* fail(qix* x, d_string* path) {
  rm_qix(x, 0);
  free_d_string(path);
  return nullptr;
}

// Reports why the index at prefix is refused (code 0); false.
bool refuse(const char* prefix, const char* cause) {
  d_string* m = new_printf_d_string("%s: %s: the index is not loaded\n", prefix, cause);
  report_error_text(ERR_ERROR, m ? m->buf : cause);
  free_d_string(m);
  return false;
}

// The alphabet names every term the index has.
bool alphabet_agrees(const qix* x, const char* prefix) {
  if (!x->term_count) return true;
  if (!x->alph) return refuse(prefix, "its alphabet (.alph) is missing or cannot be read");
  if (id_span_qix_alph(x->alph) < x->term_count)
    return refuse(prefix, "its alphabet (.alph) holds fewer terms than the index file (.idx)");
  return true;
}

qix* load_read(loader_qix* l) {
  const char* prefix = l->prefix->buf;
  qix* x = new_qix();
  d_string* path = new_d_string(100);
  if (!x || !path || !file_name(x->prefix, prefix, "")) return fail(x, path);
  if (l->load_toc && !load_toc(x, prefix, path)) return fail(x, path);
  if (!file_name(path, prefix, ".idx")) return fail(x, path);
  FILE* f = open_stream(path->buf, "rb");
  if (!f) {
    print_error_qix("can't find idx file\n");
    return fail(x, path);
  }
  int32_t ok = read_index_file_qix(f, x);
  close_file_locked_qix(f);
  if (!ok) return fail(x, path);

  if (l->alph) {
    x->alph = l->alph;
    x->alph->refcount++;
  } else {
    if (file_name(path, prefix, ".alph") && exists(path->buf)) x->alph = load_qix_alph(path->buf);
    // An index whose own alphabet does not name its terms would answer every
    // query with nothing: it is refused, and the report says which file. (A
    // set's shared alphabet is held against its members by the set's load.)
    if (!alphabet_agrees(x, prefix)) return fail(x, path);
    if (x->alph) {
      l->alph = x->alph;
      l->alph->refcount++;
    }
  }
  load_optional(x, l, prefix, path, x->context_level);
  x->mmap_level = l->mmap_level;
  finish_load(x, l, prefix, path);
  free_d_string(path);
  return x;
}

qix* load_mapped(loader_qix* l, plmr* region) {
  const char* prefix = l->prefix->buf;
  d_string* path = new_d_string(100);
  if (!path || !file_name(path, prefix, ".sidx")) return fail(nullptr, path);
  qix* x = get_mmap_qix_with_plmr(path->buf, region);
  if (!x) return fail(nullptr, path);
  // From here the record releases as a mapped one.
  x->mmap_level = 2;
  x->region = region;

  if (!file_name(path, prefix, ".tkzo")) return fail(x, path);
  tokenizer_o* t = load_index_tokenizer(path->buf);
  if (!t) {
    print_error_qix("can't load tokenizer, check the prefix option, and the file prefix.tkzo\n");
    return fail(x, path);
  }
  x->tokenizer = t;
  raise_tokenizer(t);

  x->prefix = new_pool_d_string(strlen(prefix) + 1, region ? region : x->image_region);
  if (!x->prefix || !file_name(x->prefix, prefix, "")) return fail(x, path);

  if (l->alph) {
    x->alph = l->alph;
    x->alph->refcount++;
  } else {
    report_error_text(ERR_ERROR, "A serialized alphabet file (.salph) must be specified");
  }
  load_optional(x, l, prefix, path, x->context_level);
  if (l->load_toc && !load_toc(x, prefix, path)) return fail(x, path);
  finish_load(x, l, prefix, path);
  free_d_string(path);
  return x;
}

// A set record of n empty member slots; null when no memory.
qix* new_set(uint32_t n) {
  qix* s = new_qix();
  if (!s) return nullptr;
  s->kind = QIX_SET;
  s->members = (qix**)alloc_zeroed_mem((uint64_t)(n ? n : 1) * sizeof(qix*));
  if (!s->members) {
    rm_qix(s, 0);
    return nullptr;
  }
  s->member_count = n;
  return s;
}

void point_loader(loader_qix* l, uint32_t kind, const char* prefix) {
  // The prefix may be one of the loader's own strings: copy it first.
  if (prefix != l->prefix->buf) set_d_string(l->prefix, prefix);
  l->kind = kind;
}

qix* load_main_builder(loader_qix* l, plmr* region, plmr* alph_region) {
  d_string* main = new_d_string(l->main_prefix->len + 1);
  d_string* path = new_d_string(100);
  if (!main || !path || !file_name(main, l->main_prefix->buf, "") || !file_name(path, main->buf, ".salph")) {
    free_d_string(main);
    return fail(nullptr, path);
  }
  // A builder that continues the main index has term ids above the main
  // alphabet's: that alphabet is mapped first, so that the builder's one is
  // checked and chained over it; the builder's then serves both.
  set_d_string(l->alph_path, path->buf);
  bool preset = l->alph != nullptr;
  qix_alph* main_alph = preset ? nullptr : get_mmap_qix_alph_with_plmr(path->buf, alph_region);
  if (main_alph) {
    l->alph = main_alph;
    l->mapped_alph = 1;
  }
  point_loader(l, LOADER_BUILDER_PREFIX, l->second_prefix->buf);
  qix* builder = load_builder_from_loader_qix(l, region);
  if (main_alph && builder && builder->alph && builder->alph->older == main_alph) {
    l->alph = builder->alph;
    l->alph->refcount++;
    release_qix_alph(main_alph, 0);
  }

  if (preset) {
    if (qix_alph* m = get_mmap_qix_alph_with_plmr(path->buf, alph_region)) {
      if (!l->alph->older) l->alph->older = m;
      else release_qix_alph(m, 0);
    }
  }
  point_loader(l, LOADER_PREFIX, main->buf);
  free_d_string(main);
  qix* index = load_single_from_loader_qix(l, region, alph_region);
  free_d_string(path);
  if (!index && !builder) return nullptr;
  if (index && builder && index->tokenizer) {
    builder->tokenizer = index->tokenizer;
    builder->tokenizer->ref_count++;
  }
  qix* s = new_set(index && builder ? 2 : 1);
  if (!s) {
    rm_qix(index, 0);
    rm_qix(builder, 0);
    return nullptr;
  }
  s->members[0] = index ? index : builder;
  if (index && builder) {
    s->members[1] = builder;
    apply_global_update_qix(s, region);
  }
  return s;
}

}  // namespace

// ---- the index file

int32_t read_index_file_qix(FILE* f, qix* x) {
  in r{f, true, false};
  uint32_t terms = u32(&r);
  // The four per-term tables take 20 bytes a term.
  if (r.ok && !stream_may_hold(f, (uint64_t)terms * 20)) r.ok = false;
  x->term_last_vdoc = table<uint32_t>(&r, terms);
  x->term_doc_freq = table<uint32_t>(&r, terms);
  x->term_postings = table<uint64_t>(&r, terms);
  x->term_skip_start = table<uint32_t>(&r, terms);
  uint32_t skips = u32(&r);
  x->skips = table<uint64_t>(&r, skips);
  x->skip_interval = u32(&r);
  bool said = false;  // a part's own reader has reported why it failed
  if (r.ok && !(x->docs = read_qix_docs(f))) {
    r.ok = false;
    said = true;
  }
  uint32_t level = u32(&r);
  uint64_t contexts = 0;
  if (r.ok && level >= 2) {
    x->vdoc_contexts = table<uint64_t>(&r, x->docs->unit_count);
    contexts = u64(&r);
    x->contexts = table<uint64_t>(&r, contexts);
  }
  if (r.ok) {
    lock_index_mutex_qix();
    x->tokenizer = read_tokenizer_o(f);
    unlock_index_mutex_qix();
    if (x->tokenizer) {
      raise_tokenizer(x->tokenizer);
    } else {
      r.ok = false;
      said = true;
    }
  }
  if (r.ok && !(x->field_names = read_field_names_qix(f))) {
    r.ok = false;
    said = true;
  }
  uint32_t flag = u32(&r);
  // Every term's skip pairs start inside the skip table.
  for (uint32_t t = 0; r.ok && t < terms; t++)
    if (x->term_skip_start[t] > skips) r.ok = false;
  if (!r.ok) {
    if (!said && !r.memory) report_error_text(ERR_ERROR, BAD_FILE);
    return 0;
  }
  x->term_count = terms;
  x->skip_length = skips;
  x->context_level = level;
  x->context_length = contexts;
  x->index_flag = flag;
  return 1;
}

void write_index_file_stream_qix(FILE* f, qix* x) {
  uint32_t terms = x->term_count;
  write_uint32_stream(f, terms);
  put_u32s(f, x->term_last_vdoc, terms);
  put_u32s(f, x->term_doc_freq, terms);
  put_u64s(f, x->term_postings, terms);
  put_u32s(f, x->term_skip_start, terms);
  write_uint32_stream(f, x->skip_length);
  put_u64s(f, x->skips, x->skip_length);
  write_uint32_stream(f, x->skip_interval);
  qix_docs empty{};
  const qix_docs* docs = x->docs ? x->docs : &empty;
  write_qix_docs(docs, f);
  write_uint32_stream(f, x->context_level);
  if (x->context_level >= 2) {
    put_u64s(f, x->vdoc_contexts, docs->unit_count);
    write_uint64_stream(f, x->context_length);
    put_u64s(f, x->contexts, x->context_length);
  }
  write_index_tokenizer_locked_qix(x, f);
  if (x->field_names) {
    write_field_names_qix(f, x->field_names);
  } else if (qix_field_names* none = new_field_names_qix()) {
    write_field_names_qix(f, none);
    release_field_names_qix(none, 0);
  }
  write_uint32_stream(f, x->index_flag);
}

int32_t write_index_file_qix(const char* prefix, qix* x) {
  if (!prefix || !x) return 0;
  d_string* path = new_d_string(100);
  if (!path) return 0;
  int32_t done = 0;
  if (file_name(path, prefix, ".idx")) {
    if (FILE* f = open_stream(path->buf, "wb")) {
      write_index_file_stream_qix(f, x);
      done = ferror(f) ? 0 : 1;
      if (close_file_locked_qix(f) != 0) done = 0;
    }
  }
  byte_string_table* t = get_byte_string_table();
  if (t && file_name(path, prefix, ".cn")) save_byte_string_table(t, path->buf);
  free_d_string(path);
  return done;
}

// ---- loads

qix* load_single_from_loader_qix(loader_qix* l, plmr* region, plmr*) {
  if (!l) return nullptr;
  if (l->mmap_level < 2) return load_read(l);
  if (l->mmap_level == 2) return load_mapped(l, region);
  print_error_qix("unsupport mmap level\n");
  return nullptr;
}

qix* load_builder_from_loader_qix(loader_qix* l, plmr*) {
  if (!l) return nullptr;
  const char* prefix = l->prefix->buf;
  qix* x = new_qix();
  d_string* path = new_d_string(100);
  if (!x || !path || !file_name(x->prefix, prefix, "") || !file_name(path, prefix, ".bdr")) return fail(x, path);
  if (!(x->builder = load_qix_builder(path->buf))) return fail(x, path);
  // Requests name fields through the index's field table: a builder's is
  // made from its own configuration, as the index built from it would be.
  if (!(x->field_names = new_field_names_qix_builder(x->builder))) return fail(x, path);
  if (!file_name(path, prefix, ".alph")) return fail(x, path);
  // The builder's term ids are alphabet ids: without its alphabet, or with
  // one that does not reach them, the index cannot name its terms.
  qix_alph* a = load_qix_alph(path->buf);
  if (!a) return fail(x, path);
  uint64_t span = (uint64_t)a->term_count + (l->alph ? id_span_qix_alph(l->alph) : 0);
  if (span < get_term_count_qix_builder(x->builder)) {
    print_error_qix("alphabet mismatch with the index\n");
    release_qix_alph(a, 0);
    return fail(x, path);
  }
  if (l->alph) {
    a->older = l->alph;
    l->alph->refcount++;
  } else {
    l->alph = a;
    a->refcount++;
  }
  x->alph = a;
  load_optional(x, l, prefix, path, x->builder->context_level);
  finish_load(x, l, prefix, path);
  free_d_string(path);
  return x;
}

qix* load_main_aux_from_loader_qix(loader_qix* l, plmr* region, plmr* alph_region) {
  if (!l) return nullptr;
  qix* s = new_set(2);
  d_string* main = new_d_string(l->main_prefix->len + 1);
  qix* x = nullptr;
  if (s && main && file_name(main, l->main_prefix->buf, "")) {
    point_loader(l, LOADER_PREFIX, l->second_prefix->buf);
    if ((s->members[1] = load_single_from_loader_qix(l, region, alph_region))) {
      point_loader(l, LOADER_PREFIX, main->buf);
      if ((s->members[0] = load_single_from_loader_qix(l, region, alph_region))) x = s;
    }
  }
  free_d_string(main);
  l->kind = LOADER_MAIN_AUX;
  if (!x) {
    rm_qix(s, 0);
    return nullptr;
  }
  apply_global_update_qix(x, region);
  return x;
}

namespace {

// 1 when the alphabet the index at prefix was built with (its .alph, else its
// .salph; an index with neither cannot be checked) gives every one of its
// terms the same id as shared. Otherwise says which index differs.
bool member_alph_agrees(qix_alph* shared, qix* member, const char* prefix) {
  d_string* path = new_d_string(100);
  if (!path) return false;
  qix_alph* own = nullptr;
  bool mapped = false;
  if (file_name(path, prefix, ".alph") && exists(path->buf)) {
    own = load_qix_alph(path->buf);
  } else if (file_name(path, prefix, ".salph") && exists(path->buf)) {
    own = get_mmap_qix_alph(path->buf);
    mapped = true;
  }
  bool agrees = true;
  if (own || member->term_count) {
    uint32_t span = shared ? id_span_qix_alph(shared) : 0;
    uint32_t count = own ? id_span_qix_alph(own) : 0;
    agrees = shared && member->term_count <= span && count <= span;
    for (uint32_t id = 0; agrees && id < count; id++) {
      const char* a = get_term_qix_alph(shared, id);
      const char* b = get_term_qix_alph(own, id);
      agrees = a && b && strcmp(a, b) == 0;
    }
  }
  if (own) {
    if (mapped) free_mmap_qix_alph(own);
    else release_qix_alph(own, 0);
  }
  if (!agrees)
    print_error_qix("alphabet mismatch: %s gives its terms other ids than the alphabet the set is loaded with; "
                    "build every index of a -multi_prefix set over the alphabet of the one before it (-alph) and "
                    "load the set with -alph of the last one, or serve each index and join them with -vsvr\n",
                    prefix);
  free_d_string(path);
  return agrees;
}

}  // namespace

qix* load_multi_from_loader_qix(loader_qix* l, plmr* region, plmr* alph_region) {
  if (!l) return nullptr;
  uint32_t n = l->prefix_count;
  qix* s = new_set(n);
  if (!s) return nullptr;
  // The members share one alphabet (the one given, else the first member's)
  // and the set adds their statistics by term id: a member whose own
  // alphabet gives other ids would answer with wrong documents.
  bool given = l->alph != nullptr;
  for (uint32_t i = 0; i < n; i++) {
    point_loader(l, LOADER_PREFIX, get_d_strings(l->prefix, l->prefixes, i));
    if (!(s->members[i] = load_single_from_loader_qix(l, region, alph_region)) ||
        ((given || i > 0) && !member_alph_agrees(l->alph, s->members[i], l->prefix->buf))) {
      l->kind = LOADER_PREFIX;
      rm_qix(s, 0);
      return nullptr;
    }
  }
  l->kind = LOADER_PREFIX;
  apply_global_update_qix(s, region);
  return s;
}

qix* load_vsvr_from_loader_qix(loader_qix* l, plmr*) {
  if (!l) return nullptr;
  if (get_dynamic_vsvr_qix()) {
    qix* s = new_qix();
    if (!s) return nullptr;
    s->kind = QIX_SET;
    s->vsvr_numbers = new_int_array(10);
    s->vsvr_texts = new_d_strings(10);
    s->host = new_d_string(100);
    s->skip_interval = QB_ABSENT;
    if (!s->vsvr_numbers || !s->vsvr_texts || !s->host) {
      rm_qix(s, 0);
      return nullptr;
    }
    return s;
  }
  // One remote record per server.
  auto remote = [](loader_qix* from, uint32_t i) -> qix* {
    qix* r = new_qix();
    if (!r) return nullptr;
    r->kind = QIX_REMOTE;
    const char* host = i < from->server_count ? get_d_strings(r->prefix, from->server_names, i) : "";
    r->host = new_d_string(strlen(host) + 1);
    if (!r->host || !file_name(r->host, host, "")) {
      rm_qix(r, 0);
      return nullptr;
    }
    clear_d_string(r->prefix);
    r->port = i < from->server_count ? (uint32_t)get_int_array(from->server_ids, i) : 0;
    return r;
  };
  if (l->server_count == 0) return remote(l, 0);
  qix* s = new_set(l->server_count);
  if (!s) return nullptr;
  for (uint32_t i = 0; i < l->server_count; i++)
    if (!(s->members[i] = remote(l, i))) {
      rm_qix(s, 0);
      return nullptr;
    }
  if (l->conf_count) {
    s->vsvr_numbers = new_int_array(l->conf_count);
    s->vsvr_texts = new_d_strings(l->conf_count);
    s->vsvr_count = l->conf_count;
    bool ok = s->vsvr_numbers && s->vsvr_texts;
    d_string* word = ok ? new_d_string(100) : nullptr;
    ok = ok && word;
    for (uint32_t i = 0; ok && i < l->conf_count; i++) {
      ok = set_int_array(s->vsvr_numbers, i, get_int_array(l->conf_ids, i)) &&
           append_d_strings(s->vsvr_texts, get_d_strings(word, l->conf_names, i)) != QB_ABSENT;
    }
    free_d_string(word);
    if (!ok) {
      rm_qix(s, 0);
      return nullptr;
    }
  }
  return s;
}

qix* load_from_loader_qix(loader_qix* l, plmr* region, plmr* alph_region) {
  if (!l) return nullptr;
  switch (l->kind) {
    case LOADER_PREFIX:
      return load_single_from_loader_qix(l, region, alph_region);
    case LOADER_BUILDER_PREFIX:
      return load_builder_from_loader_qix(l, region);
    case LOADER_MAIN_AUX:
      return load_main_aux_from_loader_qix(l, region, alph_region);
    case LOADER_MAIN_BUILDER:
      return load_main_builder(l, region, alph_region);
    case LOADER_MULTI_PREFIX:
      return load_multi_from_loader_qix(l, region, alph_region);
    case LOADER_VSVR:
      return load_vsvr_from_loader_qix(l, region);
    default:
      return nullptr;
  }
}

// ---- the global update

int32_t apply_global_update_qix(qix* s, plmr*) {
  if (!s || s->kind != QIX_SET) {
    fatal_error_qix("I can only update a set of index\n");
    return 0;
  }
  uint32_t n = s->members ? s->member_count : 0;
  uint32_t most = 0;
  uint64_t units = 0;
  for (uint32_t i = 0; i < n; i++) {
    qix* m = s->members[i];
    if (!m || m->kind != QIX_LOCAL) {
      fatal_error_qix("can't apply global update on non-local index\n");
      return 0;
    }
    uint32_t terms = m->builder ? get_term_count_qix_builder(m->builder) : m->term_count;
    if (terms > most) most = terms;
    units += m->builder ? m->builder->unit_count : m->docs ? m->docs->unit_count : 0;
  }
  // Every new table first, so that no memory leaves every member unchanged.
  uint32_t** tables = (uint32_t**)alloc_zeroed_mem((uint64_t)(n ? n : 1) * sizeof(uint32_t*));
  bool ok = tables != nullptr;
  for (uint32_t i = 0; ok && i < n; i++)
    ok = (tables[i] = (uint32_t*)alloc_zeroed_mem((uint64_t)(most ? most : 1) * 4)) != nullptr;
  if (!ok) {
    for (uint32_t i = 0; tables && i < n; i++) free_mem(tables[i]);
    free_mem(tables);
    return 0;
  }
  auto add = [&](uint32_t id, uint32_t freq) {
    if (id >= most) return;
    for (uint32_t k = 0; k < n; k++) tables[k][id] += freq;
  };
  for (uint32_t i = 0; i < n; i++) {
    qix* m = s->members[i];
    if (qix_builder* b = m->builder) {
      // A builder counts per slot; each slot names its term's alphabet id.
      for (uint32_t slot = 0; slot < b->slot_count; slot++)
        add((uint32_t)get_int_array(b->term_of_slot, slot), (uint32_t)get_int_array(b->slot_doc_freq, slot));
    } else if (m->term_doc_freq) {
      for (uint32_t t = 0; t < m->term_count; t++) add(t, m->term_doc_freq[t]);
    }
  }
  for (uint32_t i = 0; i < n; i++) {
    qix* m = s->members[i];
    free_mem(m->global_freq);
    m->global_freq = tables[i];
    m->global_freq_length = most;
    if (!m->builder && m->docs) m->docs->reserved = (uint32_t)(units > UINT32_MAX ? UINT32_MAX : units);
  }
  free_mem(tables);
  return 1;
}

// The term tables against the postings file they point into: every term's
// postings lie in order inside it, a term with documents has postings and
// one without has none, and every skip entry points inside it. A postings
// file cut short or the tables of another build fail here, before a request
// reads past what the file holds.
int32_t check_postings_file_qix(const qix* x, const char* prefix) {
  if (x && x->kind == QIX_SET) {
    for (uint32_t i = 0; x->members && i < x->member_count; i++) {
      const qix* m = x->members[i];
      if (m && !check_postings_file_qix(m, m->prefix && m->prefix->buf ? m->prefix->buf : prefix)) return 0;
    }
    return 1;
  }
  if (!x || x->kind != QIX_LOCAL || x->builder || x->mmap_level >= 2) return 1;
  uint64_t size = x->toc_map ? x->toc_size : 0;
  uint64_t at = 0;
  for (uint32_t t = 0; t < x->term_count; t++) {
    uint64_t start = x->term_postings ? x->term_postings[t] : 0;
    uint64_t end = t + 1 < x->term_count && x->term_postings ? x->term_postings[t + 1] : size;
    uint32_t freq = x->term_doc_freq ? x->term_doc_freq[t] : 0;
    if (start < at || start > end || end > size || (freq > 0) != (end > start))
      return refuse(prefix, "the postings file (.toc) does not agree with the index file (.idx)");
    at = start;
  }
  for (uint32_t i = 0; x->skips && i + 1 < x->skip_length; i += 2)
    if (x->skips[i + 1] > size) return refuse(prefix, "the postings file (.toc) does not agree with the index file (.idx)");
  // The last term's records end the file: a file cut short or grown shows
  // there. (Walking every term's records is -check's job, not every load's.)
  for (uint32_t t = x->term_count; t-- > 0;) {
    uint32_t freq = x->term_doc_freq ? x->term_doc_freq[t] : 0;
    if (!freq) continue;
    uint64_t at = x->term_postings[t];
    uint32_t n = 0, gap = 0, rest = 0;
    while (at < size && n <= freq) {
      uint32_t length = read_posting_head_qix((const uint8_t*)x->toc_map + at, (size_t)(size - at), &gap, &rest);
      if (!length) break;
      at += length;
      n++;
    }
    if (at != size || n != freq)
      return refuse(prefix, "the postings file (.toc) is cut short or does not agree with the index file (.idx)");
    break;
  }
  return 1;
}

