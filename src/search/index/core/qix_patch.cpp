/*
 * Creates, reads, writes and applies a set of pending index changes: URLs of documents to delete,
 * and terms added or removed. Writer and reader share one stream layout, the deleted set, its
 * count and list, the status bytes and four counted lists, so they must change together. A patch
 * is loaded from the prefix's ".pch" file or started empty, then extended with more URLs. Applying
 * it writes the changes as text lists, deletes the documents into a temporary index, and then
 * moves or updates that index to the prefix. A failed build or read frees the partial patch and
 * returns null.
 */
#include "search/index/core/qix_patch.h"

#include <string.h>

#include "search/index/core/field_terms.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_index_files.h"
#include "search/index/core/qix_loader.h"
#include "search/index/core/qix_lock.h"
#include "search/index/alphabet/qix_alph.h"
#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/file/file_info.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"

namespace {

constexpr int32_t LIST_END = 100000000;

// The list arrays of a patch without entries hold the end value alone.
bool start_list(int_array* a) { return set_int_array(a, 0, LIST_END) != nullptr; }

// The reader relies on count, so a null or shorter array is filled up with zeros: count 5 with 3
// items writes 5, the items and two zeros. Without that the lists behind it would be read from the
// wrong place.
void write_list(FILE* f, const int_array* a, uint32_t count) {
  write_uint32_stream(f, count);
  uint32_t have = a ? (a->size < count ? a->size : count) : 0;
  if (have) write_uint32_block_stream(f, (const uint32_t*)a->items, have);
  for (uint32_t i = have; i < count; i++) write_uint32_stream(f, 0);
}

// Widening each byte before the shift matters for p[3], which from 128 up would overflow a signed
// int. Bytes 1, 2, 0, 0 give 513.
inline uint32_t le32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Reads count and values into a; 0 when cut short, -1 when memory ran out.
int32_t read_list(FILE* f, int_array* a, uint32_t* count, bool end_marked) {
  if (!read_uint32_checked_stream(f, count) || !stream_may_hold(f, 4ull * *count)) return 0;
  // An empty list that needs an end value gets it at index 0 while count stays 0, the same state
  // new_qix_patch makes.
  if (*count == 0) return (!end_marked || start_list(a)) ? 1 : -1;
  uint8_t* b = (uint8_t*)read_alloc_stream(f, 4ull * *count, 4ull * *count);
  // UINT64_MAX stands for a stream of unknown length, where a null result is taken as missing
  // bytes. With a known length the check above has already shown that the bytes are there, so
  // memory ran out.
  if (!b) return stream_bytes_left(f) == UINT64_MAX ? 0 : -1;
  int32_t ok = reserve_exact_int_array(a, *count) ? 1 : -1;
  if (ok == 1) {
    for (uint32_t i = 0; i < *count; i++) a->items[i] = (int32_t)le32(b + 4ull * i);
    a->size = *count;
  }
  free_mem(b);
  return ok;
}

void add_deleted(qix_patch* p, const char* url) {
  // 100000000 means not found. A URL already in the set is skipped, which keeps set, list and
  // deleted_count in step; the reader refuses a patch whose list and count differ.
  if (!url || find_hash_string(url, p->deleted_set) != 100000000) return;
  set_hash_string(p->deleted_set, url, 1);
  append_d_strings(p->deleted_list, url);
  p->deleted_count++;
}

// Writes the lines the boolean update takes: "field:value" for a removed
// fielded text term, "URL <== field:value" per unit of an added one.
void write_bool_updates(FILE* f, const qix_patch* p, const qix* index, qix_alph* alph) {
  d_string* decoded = new_d_string(64);
  if (!decoded) return;
  const qix_docs* docs = index->docs;
  for (uint32_t id = 0; id < p->status_length && id < p->status->len; id++) {
    char s = p->status->buf[id];
    if (s != '1' && s != '2') continue;
    const char* text = get_term_qix_alph(alph, id);
    if (!text || decode_field_term(decoded, text) != 2) continue;
    if (s == '1') {
      fprintf(f, "%s\n", decoded->buf);
      continue;
    }
    if (!p->first_unit || id >= p->first_unit->size) continue;
    // first_unit tells where the run of this term starts in units. With start 3 and the values 5,
    // 8, LIST_END from there on, the lines for units 5 and 8 are written. A unit outside the
    // document table ends the run too.
    for (uint32_t k = (uint32_t)p->first_unit->items[id]; k < p->units->size; k++) {
      uint32_t unit = (uint32_t)p->units->items[k];
      if (unit == (uint32_t)LIST_END || !docs || unit >= docs->unit_count) break;
      const char* url = get_doc_url_qix_docs(docs, docs->unit_doc[unit]);
      if (url) fprintf(f, "%s <== %s\n", url, decoded->buf);
    }
  }
  free_d_string(decoded);
}

// Suffixes of the two text lists and of the index files written under the same names; a further
// kind of index file would need its entry here to be removed.
const char* const TEMP_FILES[] = {".update_bool.tmp",     ".update_bool.tmp.idx", ".update_bool.tmp.alph",
                                  ".update_bool.tmp.toc", ".update_bool.tmp.ccd", ".update_bool.tmp.ctx",
                                  ".del_doc.tmp",         ".del_doc.tmp.idx",     ".del_doc.tmp.alph",
                                  ".del_doc.tmp.toc",     ".del_doc.tmp.ccd",     ".del_doc.tmp.ctx"};

}  // namespace

qix_patch* new_qix_patch(void) {
  qix_patch* p = (qix_patch*)alloc_zeroed_mem(sizeof(qix_patch));
  if (!p) return nullptr;
  p->deleted_set = new_hash_string(100, 0);
  p->deleted_list = new_d_strings(100);
  p->status = new_d_string(100);
  p->first_unit = new_int_array(1);
  p->units = new_int_array(1);
  p->first_added = new_int_array(1);
  p->added = new_int_array(1);
  // The zeroed record lets free_qix_patch run on a half-built patch. The end values are set last,
  // after the tests that units and added exist.
  if (!p->deleted_set || !p->deleted_list || !p->status || !p->first_unit || !p->units || !p->first_added ||
      !p->added || !start_list(p->units) || !start_list(p->added)) {
    free_qix_patch(p, 0);
    return nullptr;
  }
  return p;
}

void free_qix_patch(qix_patch* p, int32_t owner) {
  if (!p) return;
  free_hash_string(p->deleted_set);
  free_d_strings(p->deleted_list, owner);
  free_d_string(p->status);
  free_array(p->first_unit);
  free_array(p->units);
  free_array(p->first_added);
  free_array(p->added);
  free_mem(p);
}

void write_qix_patch_stream(const qix_patch* p, FILE* f) {
  write_hash_string(f, p->deleted_set);
  write_uint32_stream(f, p->deleted_count);
  write_le_d_strings(p->deleted_list, f);
  // status_length bytes are written even if the string is null or shorter. The filling zeros are
  // neither '1' nor '2', so write_bool_updates passes over those terms.
  uint32_t n = p->status_length;
  write_uint32_stream(f, n);
  uint32_t have = p->status ? (p->status->len < n ? (uint32_t)p->status->len : n) : 0;
  if (have) write_block_stream(p->status->buf, 1, have, f);
  for (uint32_t i = have; i < n; i++) write_uint8_stream(f, 0);
  write_list(f, p->first_unit, p->first_unit_count);
  write_list(f, p->units, p->unit_count);
  write_list(f, p->first_added, p->first_added_count);
  write_list(f, p->added, p->added_count);
}

void write_qix_patch(const qix_patch* p, const char* path) {
  FILE* f = path ? open_stream(path, "wb") : nullptr;
  if (!f) return;
  write_qix_patch_stream(p, f);
  close_file_locked_qix(f);
}

qix_patch* read_qix_patch_stream(FILE* f) {
  qix_patch* p = (qix_patch*)alloc_zeroed_mem(sizeof(qix_patch));
  if (!p) return nullptr;
  // Two kinds of failure are kept apart: corrupt reports a wrong file type at the end, memory
  // gives null without that message.
  bool corrupt = false;
  p->deleted_set = read_hash_string(f);
  if (!p->deleted_set) {  // its reader has said why
    free_qix_patch(p, 0);
    return nullptr;
  }
  uint32_t n = 0;
  p->deleted_list = nullptr;
  if (!read_uint32_checked_stream(f, &p->deleted_count)) corrupt = true;
  else if (!(p->deleted_list = read_le_d_strings(f))) {
    free_qix_patch(p, 0);
    return nullptr;
  } else if (p->deleted_list->count != p->deleted_count) {
    corrupt = true;
  }
  if (!corrupt && (!read_uint32_checked_stream(f, &n) || !stream_may_hold(f, n))) corrupt = true;
  bool memory = false;
  if (!corrupt) {
    p->status_length = n;
    // The status string is made only once its bytes have arrived: a stream of
    // unknown length may announce far more than it holds.
    char* s = (char*)read_alloc_stream(f, n, (uint64_t)n + 1);
    if (!s) {
      if (stream_bytes_left(f) == UINT64_MAX) corrupt = true;
      else memory = true;
    } else if (!(p->status = new_d_string(n + 1ull))) {
      memory = true;
    } else {
      set_bytes_d_string(p->status, s, n);
    }
    free_mem(s);
  }
  // The order is that of write_qix_patch_stream. end_marked is set for the two lists that hold
  // LIST_END even when empty.
  struct {
    int_array** a;
    uint32_t* count;
    bool end_marked;
  } lists[] = {{&p->first_unit, &p->first_unit_count, false},
               {&p->units, &p->unit_count, true},
               {&p->first_added, &p->first_added_count, false},
               {&p->added, &p->added_count, true}};
  for (auto& l : lists) {
    if (corrupt || memory) break;
    *l.a = new_int_array(1);
    if (!*l.a) {
      memory = true;
      break;
    }
    int32_t r = read_list(f, *l.a, l.count, l.end_marked);
    if (r == 0) corrupt = true;
    if (r < 0) memory = true;
  }
  if (corrupt || memory) {
    if (corrupt) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    free_qix_patch(p, 0);
    return nullptr;
  }
  return p;
}

// Null covers both a file that does not open and one that does not read;
// load_add_deleted_qix_patch opens the file itself and so can tell these apart.
qix_patch* read_qix_patch(const char* path) {
  FILE* f = path ? open_stream(path, "rb") : nullptr;
  if (!f) return nullptr;
  qix_patch* p = read_qix_patch_stream(f);
  close_file_locked_qix(f);
  return p;
}

qix_patch* load_add_deleted_qix_patch(const d_strings* urls, uint32_t count, const char* prefix, qix*) {
  d_string* path = new_printf_d_string("%s.pch", prefix ? prefix : "");
  if (!path) return nullptr;
  qix_patch* p = nullptr;
  FILE* f = open_stream(path->buf, "rb");
  free_d_string(path);
  if (f) {
    p = read_qix_patch_stream(f);
    close_file_locked_qix(f);
    // A patch file that opens but cannot be read gives null, not a new patch that would lack its
    // changes.
    if (!p) return nullptr;
  } else {
    p = new_qix_patch();
    if (!p) return nullptr;
  }
  if (urls && count > urls->count) count = urls->count;
  d_string* url = new_d_string(100);
  if (!url) {
    free_qix_patch(p, 0);
    return nullptr;
  }
  for (uint32_t i = 0; urls && i < count; i++) add_deleted(p, get_d_strings(url, urls, i));
  free_d_string(url);
  return p;
}

void apply_qix_patch(qix* index, const char* prefix, qix_alph* alph) {
  if (!index || !index->patch) {
    report_error_text(ERR_ERROR, "No patch available");
    return;
  }
  qix_patch* p = index->patch;
  d_string* del_name = new_printf_d_string("%s.del_doc.tmp", prefix);
  d_string* bool_name = new_printf_d_string("%s.update_bool.tmp", prefix);
  d_string* url = new_d_string(100);
  if (!del_name || !bool_name || !url) {
    free_d_string(del_name);
    free_d_string(bool_name);
    free_d_string(url);
    return;
  }
  // Both lists are written before documents are deleted, because the unit numbers in the patch
  // refer to the document table as it stands now.
  FILE* f = open_stream(del_name->buf, "w");
  if (f) {
    for (uint32_t i = 0; i < p->deleted_list->count; i++) fprintf(f, "%s\n", get_d_strings(url, p->deleted_list, i));
    fclose(f);
  }
  f = open_stream(bool_name->buf, "w");
  if (f) {
    write_bool_updates(f, p, index, alph ? alph : index->alph);
    fclose(f);
  }

  // The rewritten index carries no patch: the changes are in it.
  index->patch = nullptr;
  bool done = delete_docs_qix(index, del_name->buf, prefix) != 0;
  if (done) {
    update_date_summary_qix(index);
    // From here on del_name also serves as the prefix of the temporary index, which the steps
    // below load or move.
    done = write_index_file_qix(del_name->buf, index) != 0;
  }
  index->patch = p;
  if (done) {
    // A result of 0 means there are boolean changes: the temporary index is loaded, updated and
    // written to prefix. With an empty list its files are just moved there.
    if (is_empty_file(bool_name->buf) == 0) {
      loader_qix* loader = new_loader_qix();
      qix* rewritten = nullptr;
      if (loader) {
        set_prefix_loader_qix(loader, del_name->buf);
        rewritten = load_single_from_loader_qix(loader, nullptr, nullptr);
      }
      if (rewritten && update_bool_terms_qix(rewritten, bool_name->buf, prefix, nullptr)) {
        update_date_summary_qix(rewritten);
        write_index_file_qix(prefix, rewritten);
      }
      if (rewritten) rm_qix(rewritten, 0);
      free_loader_qix(loader, 0);
    } else {
      move_index_files_qix(del_name->buf, prefix, alph, 0);
    }
  }
  d_string* name = new_d_string(100);
  for (const char* suffix : TEMP_FILES) {
    if (!name) break;
    set_d_string(name, prefix);
    append_d_string(name, suffix);
    remove_file(name->buf);
  }
  free_d_string(name);
  free_d_string(del_name);
  free_d_string(bool_name);
  free_d_string(url);
}
