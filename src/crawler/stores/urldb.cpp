#include "crawler/stores/urldb.h"

#include <string.h>

#include "crawler/stores/store_paths.h"
#include "containers/mmap_store/mapped_value_table.h"
#include "containers/mmap_store/mmap_hash.h"
#include "containers/mmap_store/mmap_record_array.h"
#include "containers/mmap_store/store_file.h"
#include "memory/mem/mem.h"
#include "base/array/u64_array.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "threads/sync/rw_lock.h"

namespace {

const char BANNER[] = "************ URLDB ************\n";

void lock_all(urldb* db) {
  write_lock_rw_lock(db->text_lock);
  write_lock_rw_lock(db->map_lock);
  write_lock_rw_lock(db->row_lock);
}

void unlock_all(urldb* db) {
  write_unlock_rw_lock(db->row_lock);
  write_unlock_rw_lock(db->map_lock);
  write_unlock_rw_lock(db->text_lock);
}

// The id stored for the URL, or -1 (locks held).
int64_t lookup(urldb* db, const char* url, uint64_t n) {
  uint64_t id = 0;
  if (get_mmap_hash(db->url_to_id, url, n, 0, &id) == 0) return URLDB_NONE;
  return (int64_t)id;
}

// One past the highest row with any non-zero cell: the ids already given out.
uint64_t recover_count(mapped_value_table* t) {
  uint64_t rows = (t->size - MAPPED_VALUE_TABLE_HEADER_BYTES) / (8 * URLDB_COLUMNS);
  for (uint64_t row = rows; row > 0; row--)
    for (uint64_t c = 0; c < URLDB_COLUMNS; c++)
      if (get_mapped_value_table(t, row - 1, c)) return row;
  return 0;
}

// Ids beyond this are no ids of a crawl: a damaged entry.
constexpr uint64_t ID_LIMIT = (uint64_t)1 << 40;

// The text of record id without its NUL, or null (locks held).
const char* text_at(urldb* db, uint64_t id, uint64_t* n) {
  uint64_t m = 0;
  const uint8_t* r = get_mmap_record_array(db->url_strs, id, &m);
  if (!r || m == 0) return nullptr;
  const void* nul = memchr(r, 0, m);
  *n = nul ? (uint64_t)((const uint8_t*)nul - r) : m;
  return (const char*)r;
}

struct hash_fixes {
  urldb* db;
  d_strings* keys;   // entries to mend
  u64_array* ids;    // the id of each, or ID_LIMIT for an entry to drop
  uint64_t count;
  bool ok;
};

// Checks one hash entry against the texts: an id without a text gets the key
// as its text back; an id whose text is another URL, or no id at all, loses
// the entry (the texts say which URL an id is).
int32_t check_entry(const uint8_t* key, uint64_t n, const uint8_t* values, uint64_t m, void* user) {
  hash_fixes* f = (hash_fixes*)user;
  const uint64_t id = m ? load_word(values, 0) : ID_LIMIT;
  uint64_t tn = 0;
  const char* text = id < ID_LIMIT ? text_at(f->db, id, &tn) : nullptr;
  if (text && tn == n && memcmp(text, key, n) == 0) return 1;
  d_string* k = new_d_string(n + 1);
  if (!k || !set_bytes_d_string(k, (const char*)key, n) || !set_d_strings(f->keys, (uint32_t)f->count, k->buf) ||
      strlen(k->buf) != n || !set_u64_array(f->ids, f->count, !text && id < ID_LIMIT ? id : ID_LIMIT)) {
    // A key holding a NUL cannot be a URL of the store: it is dropped too,
    // unless memory is short, when nothing is mended.
    if (k && strlen(k->buf) != n) {
      free_d_string(k);
      return 1;
    }
    f->ok = false;
    free_d_string(k);
    return 0;
  }
  free_d_string(k);
  f->count++;
  return 1;
}

// Makes the hash, the texts and the rows agree after an open that found them
// from different times (a damaged or partly restored directory): every entry
// of the hash names the id whose text is its URL, every text can be found,
// and the count lies past every id, so that no id is given twice and no
// added URL is lost. A text whose row was never written gets a row in work
// (status 0), which a resume queues again. The mended entries; the locks held.
uint64_t reconcile(urldb* db) {
  uint64_t mended = 0;
  hash_fixes f = {db, new_d_strings(8), new_u64_array(8), 0, true};
  if (f.keys && f.ids) walk_mmap_hash(db->url_to_id, check_entry, &f);
  if (f.keys && f.ids && f.ok) {
    for (uint64_t i = 0; i < f.count; i++) {
      const char* key = get_d_strings(nullptr, f.keys, (uint32_t)i);
      const uint64_t id = get_u64_array(f.ids, i), n = strlen(key);
      remove_mmap_hash(db->url_to_id, key, n);
      if (id < ID_LIMIT) {
        // An id the texts cannot take (far past the ids given out) is no id.
        set_mmap_record_array(db->url_strs, id, key, n + 1);
        uint64_t stored = 0;
        if (get_mmap_record_array(db->url_strs, id, &stored) && stored == n + 1)
          set_mmap_hash(db->url_to_id, key, n, id);
      }
      mended++;
    }
  }
  if (f.keys) free_d_strings(f.keys, f.keys->owner);
  free_u64_array(f.ids);
  // Texts the hash does not know, and the ids in use.
  uint64_t next = recover_count(db->rows);
  const uint64_t slots = db->url_strs->offsets_size / 8;
  for (uint64_t id = 0; id < slots; id++) {
    uint64_t n = 0;
    const char* text = text_at(db, id, &n);
    if (!text) continue;
    if (id + 1 > next) next = id + 1;
    uint64_t known = 0;
    if (get_mmap_hash(db->url_to_id, text, n, 0, &known) == 0) {
      // The text lies in the mapping that setting may move: copied first.
      d_string* copy = new_d_string(n + 1);
      if (copy && set_bytes_d_string(copy, text, n)) set_mmap_hash(db->url_to_id, copy->buf, n, id);
      free_d_string(copy);
      mended++;
    }
    bool written = false;
    for (uint64_t c = 0; c < URLDB_COLUMNS && !written; c++) written = get_mapped_value_table(db->rows, id, c) != 0;
    if (!written) {
      const uint64_t row[URLDB_COLUMNS] = {(uint64_t)-1, 0, 0, 1, (uint64_t)-1, (uint64_t)-1, 0};
      for (uint64_t c = 0; c < URLDB_COLUMNS; c++) set_mapped_value_table(db->rows, id, c, row[c]);
      mended++;
    }
  }
  db->count = next;
  return mended;
}

uint64_t get_cell(urldb* db, uint64_t id, uint64_t column) {
  if (!db) return 0;
  read_lock_rw_lock(db->row_lock);
  const uint64_t v = get_mapped_value_table(db->rows, id, column);
  read_unlock_rw_lock(db->row_lock);
  return v;
}

void set_cell(urldb* db, uint64_t id, uint64_t column, uint64_t value) {
  if (!db) return;
  write_lock_rw_lock(db->row_lock);
  set_mapped_value_table(db->rows, id, column, value);
  write_unlock_rw_lock(db->row_lock);
}

// The step of a revisit cycle of a seconds.
uint64_t cycle_step(uint64_t a) {
  if (a <= 86400) return 21600;
  if (a <= 604800) return 86400;
  if (a <= 2628000) return 604800;
  if (a <= 7884000) return 2628000;
  if (a <= 31536000) return 7884000;
  return 31536000;
}

}  // namespace

urldb* new_urldb(void) {
  urldb* db = (urldb*)alloc_zeroed_mem(sizeof(urldb));
  if (!db) return nullptr;
  db->buckets = URLDB_DEFAULT_BUCKETS;
  db->url_to_id = new_mmap_hash(db->buckets);
  db->url_strs = db->url_to_id ? new_mmap_record_array() : nullptr;
  db->rows = db->url_strs ? new_mapped_value_table(URLDB_COLUMNS) : nullptr;
  db->text_lock = db->rows ? new_rw_lock() : nullptr;
  db->map_lock = db->text_lock ? new_rw_lock() : nullptr;
  db->row_lock = db->map_lock ? new_rw_lock() : nullptr;
  if (!db->row_lock) {
    free_urldb(db);
    return nullptr;
  }
  return db;
}

void free_urldb(urldb* db) {
  if (!db) return;
  close_mmap_record_array(db->url_strs);
  close_mmap_hash(db->url_to_id);
  close_mapped_value_table(db->rows);
  free_mem(db->url_strs);
  free_mem(db->url_to_id);
  free_mem(db->rows);
  if (db->text_lock) free_rw_lock(db->text_lock);
  if (db->map_lock) free_rw_lock(db->map_lock);
  if (db->row_lock) free_rw_lock(db->row_lock);
  free_mem(db);
}

int32_t open_urldb(urldb* db, const char* dir, int32_t truncate) {
  if (!db || !dir) return -1;
  d_string* path = new_d_string(256);
  if (!path) return -1;
  lock_all(db);
  int32_t rc = -1;
  db->url_to_id->initial_buckets = db->buckets;
  if (crawl_store::store_path(path, dir, "urldb.url_to_id") && open_mmap_hash(db->url_to_id, path->buf, truncate) == 0) {
    if (crawl_store::store_path(path, dir, "urldb.url_strs") &&
        open_mmap_record_array(db->url_strs, path->buf, truncate) == 0) {
      if (crawl_store::store_path(path, dir, "urldb.data") &&
          open_mapped_value_table(db->rows, path->buf, truncate) == 0) {
        if (db->rows->columns == URLDB_COLUMNS) {
          rc = 0;
        } else {  // not a URL store's row file
          close_mapped_value_table(db->rows);
        }
      }
      if (rc != 0) close_mmap_record_array(db->url_strs);
    }
    if (rc != 0) close_mmap_hash(db->url_to_id);
  }
  uint64_t mended = 0;
  if (rc == 0 && truncate) {
    db->count = 0;
  } else if (rc == 0) {
    // A store mended only in part could give an id twice: a memory failure
    // fails the open (what was mended stays mended; the next open goes on).
    const uint64_t failed = failed_allocations_mem();
    mended = reconcile(db);
    if (failed_allocations_mem() != failed) {
      close_mmap_record_array(db->url_strs);
      close_mmap_hash(db->url_to_id);
      close_mapped_value_table(db->rows);
      rc = -1;
      mended = 0;
    }
  }
  unlock_all(db);
  if (mended)
    REPORT_ERROR(ERR_WARNING, "URL store %s did not hold together: %lu entries mended", dir, (unsigned long)mended);
  free_d_string(path);
  return rc;
}

void close_urldb(urldb* db) {
  if (!db) return;
  lock_all(db);
  close_mmap_record_array(db->url_strs);
  close_mmap_hash(db->url_to_id);
  close_mapped_value_table(db->rows);
  unlock_all(db);
}

void set_scale_urldb(urldb* db, int32_t scale) {
  if (!db || scale == 0) return;
  lock_all(db);
  db->buckets = scale == 1 ? 10485760 : 104857600;
  unlock_all(db);
}

int32_t contains_urldb(urldb* db, const char* url) { return find_urldb(db, url) >= 0 ? 1 : 0; }

int64_t find_urldb(urldb* db, const char* url) {
  if (!db || !url) return URLDB_NONE;
  lock_all(db);
  const int64_t id = lookup(db, url, strlen(url));
  unlock_all(db);
  return id;
}

int64_t add_urldb(urldb* db, const char* url, int64_t seed_id, int64_t site_id, uint64_t revisit_cycle,
                  uint64_t depth) {
  if (!db || !url) return URLDB_NONE;
  const uint64_t n = strlen(url);
  lock_all(db);
  int64_t id = lookup(db, url, n);
  if (id >= 0) {
    if (depth < get_mapped_value_table(db->rows, (uint64_t)id, URLDB_DEPTH))
      set_mapped_value_table(db->rows, (uint64_t)id, URLDB_DEPTH, depth);
    unlock_all(db);
    return id;
  }
  const uint64_t next = db->count;
  // The row, the text and the hash entry each must really be stored before
  // the id counts as given out; what was stored is taken back otherwise.
  bool ok = get_row_mapped_value_table(db->rows, next) != nullptr;
  uint64_t stored = 0;
  if (ok) {
    set_mmap_record_array(db->url_strs, next, url, n + 1);
    ok = get_mmap_record_array(db->url_strs, next, &stored) && stored == n + 1;
  }
  if (ok) {
    // The key is new: it is stored exactly when the table gained an entry.
    const uint64_t keys = count_mmap_hash(db->url_to_id);
    set_mmap_hash(db->url_to_id, url, n, next);
    ok = db->url_to_id->base && count_mmap_hash(db->url_to_id) == keys + 1;
    if (!ok) remove_mmap_record_array(db->url_strs, next);
  }
  if (ok) {
    const uint64_t row[URLDB_COLUMNS] = {(uint64_t)-1, revisit_cycle, 0, depth, (uint64_t)seed_id, (uint64_t)site_id,
                                         (uint64_t)-1};
    for (uint64_t c = 0; c < URLDB_COLUMNS; c++) set_mapped_value_table(db->rows, next, c, row[c]);
    db->count = next + 1;
    id = (int64_t)next;
  }
  unlock_all(db);
  return id;
}

void remove_text_urldb(urldb* db, uint64_t id) {
  if (!db) return;
  lock_all(db);
  uint64_t n = 0;
  const uint8_t* text = get_mmap_record_array(db->url_strs, id, &n);
  // The hash lives in its own file: the text stays mapped while its entry goes.
  if (text && n > 0) remove_mmap_hash(db->url_to_id, text, n - 1);
  remove_mmap_record_array(db->url_strs, id);
  unlock_all(db);
}

const char* get_text_urldb(urldb* db, d_string* out, uint64_t id) {
  if (!out) return nullptr;
  set_n_d_string(out, "", 0);
  if (!db) return out->buf;
  read_lock_rw_lock(db->text_lock);
  uint64_t n = 0;
  const uint8_t* text = get_mmap_record_array(db->url_strs, id, &n);
  if (text && n > 0) {
    // The record ends with the NUL written with it; a damaged one is cut at its first NUL.
    const void* nul = memchr(text, 0, n);
    set_n_d_string(out, (const char*)text, nul ? (uint64_t)((const uint8_t*)nul - text) : n);
  }
  read_unlock_rw_lock(db->text_lock);
  return out->buf;
}

int64_t get_last_modified_urldb(urldb* db, uint64_t id) { return (int64_t)get_cell(db, id, URLDB_LAST_MODIFIED); }
void set_last_modified_urldb(urldb* db, uint64_t id, int64_t value) {
  set_cell(db, id, URLDB_LAST_MODIFIED, (uint64_t)value);
}
uint64_t get_revisit_cycle_urldb(urldb* db, uint64_t id) { return get_cell(db, id, URLDB_REVISIT_CYCLE); }
uint64_t get_fetch_count_urldb(urldb* db, uint64_t id) { return get_cell(db, id, URLDB_FETCH_COUNT); }
uint64_t get_depth_urldb(urldb* db, uint64_t id) { return get_cell(db, id, URLDB_DEPTH); }
int64_t get_seed_id_urldb(urldb* db, uint64_t id) { return (int64_t)get_cell(db, id, URLDB_SEED_ID); }
int64_t get_site_id_urldb(urldb* db, uint64_t id) { return (int64_t)get_cell(db, id, URLDB_SITE_ID); }
int64_t get_status_urldb(urldb* db, uint64_t id) { return (int64_t)get_cell(db, id, URLDB_STATUS); }
void set_status_urldb(urldb* db, uint64_t id, int64_t status) { set_cell(db, id, URLDB_STATUS, (uint64_t)status); }

void count_fetch_urldb(urldb* db, uint64_t id, int64_t status) {
  if (!db) return;
  write_lock_rw_lock(db->row_lock);
  set_mapped_value_table(db->rows, id, URLDB_FETCH_COUNT, get_mapped_value_table(db->rows, id, URLDB_FETCH_COUNT) + 1);
  set_mapped_value_table(db->rows, id, URLDB_STATUS, (uint64_t)status);
  write_unlock_rw_lock(db->row_lock);
}

uint64_t adapt_cycle_urldb(urldb* db, uint64_t id, uint64_t minimum, int32_t changed) {
  if (!db) return minimum;
  write_lock_rw_lock(db->row_lock);
  uint64_t a = get_mapped_value_table(db->rows, id, URLDB_REVISIT_CYCLE);
  if (get_mapped_value_table(db->rows, id, URLDB_FETCH_COUNT) > 1) {
    const uint64_t step = cycle_step(a);
    if (!changed) {
      a += step;
    } else if (a > 21600) {  // up to a day the cycle does not go below 21600
      a -= step;
    }
    if (a == 0) a = 21600;
  }
  if (a < minimum) a = minimum;
  set_mapped_value_table(db->rows, id, URLDB_REVISIT_CYCLE, a);
  write_unlock_rw_lock(db->row_lock);
  return a;
}

uint64_t count_urldb(urldb* db) {
  if (!db) return 0;
  read_lock_rw_lock(db->row_lock);
  const uint64_t n = db->count;
  read_unlock_rw_lock(db->row_lock);
  return n;
}

int32_t save_count_urldb(urldb* db, FILE* f) {
  if (!db || !f) return 0;
  write_uint64_stream(f, count_urldb(db));
  return ferror(f) ? 0 : 1;
}

int32_t load_count_urldb(urldb* db, FILE* f) {
  uint64_t n;
  if (!db || !crawl_store::load_count(f, &n)) return 0;
  write_lock_rw_lock(db->row_lock);
  // A saved count beyond the ids in the files keeps those ids unused; never
  // below them, or ids would be given twice.
  if (n > db->count && n < ID_LIMIT) db->count = n;
  write_unlock_rw_lock(db->row_lock);
  return 1;
}

void dump_urldb(urldb* db, FILE* out) {
  if (!db || !out) return;
  fputs(BANNER, out);
  fprintf(out, "number of urls = %lu\n", (unsigned long)count_urldb(db));
  fputs(BANNER, out);
}
