/*
 * Gives host names rising numeric ids and keeps one record per id: fetch slot and time, quotas,
 * totals and robots entries. The name table and the records are two mapped stores that are opened
 * and closed together. A change copies the record into the shared buffer db->work, edits it there
 * and stores it back, all under the record lock held for writing. The name lock guards the name
 * table and the handing out of ids. Where both locks are needed, the name lock is taken first; the
 * opposite order could deadlock.
 */
#include "crawler/stores/sitedb.h"

#include <string.h>
#include <time.h>

#include "crawler/stores/robots_rules.h"
#include "crawler/stores/store_paths.h"
#include "containers/mmap_store/mmap_hash.h"
#include "containers/mmap_store/mmap_record_array.h"
#include "containers/mmap_store/store_file.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "threads/sync/rw_lock.h"

namespace {

const char BANNER[] = "************ SITEDB ************\n";

// Field offsets of a site record.
constexpr uint64_t NEXT_SLOT = 0, NEXT_FETCH_TIME = 8, FILES_QUOTA = 16, MBYTES_QUOTA = 24, FILES = 32, BYTES = 40,
                   ROBOTS_COUNT = 48;
// All bits set, which is -1 when read as signed: the value of a field not yet set, since a default
// record is filled with 0xFF bytes.
constexpr uint64_t NONE = ~(uint64_t)0;

inline uint64_t field(const uint8_t* record, uint64_t at) { return load_word(record, at); }
inline void put_field(uint8_t* record, uint64_t at, uint64_t v) { store_word(record, at, v); }

// The acquire load pairs with the release stores of the count, so it can also be read by code that
// holds just one of the two locks.
uint64_t load_count_atomic(const sitedb* db) { return __atomic_load_n(&db->count, __ATOMIC_ACQUIRE); }

// The stored record of site when it is whole, else null (record lock held).
const uint8_t* stored(sitedb* db, uint64_t site, uint64_t* n) {
  const uint8_t* r = get_mmap_record_array(db->records, site, n);
  // The fixed fields are read without further length checks, so a record shorter than them counts
  // as absent.
  return r && *n >= SITEDB_RECORD_BYTES ? r : nullptr;
}

// Copies the site's record, or the default of all -1, into db->work (record
// lock held for writing); its bytes, or null when memory is short.
uint8_t* load_record(sitedb* db, uint64_t site) {
  uint64_t n = 0;
  const uint8_t* r = stored(db, site, &n);
  if (!r) {
    if (!reserve_d_string(db->work, SITEDB_RECORD_BYTES + 1)) return nullptr;
    memset(db->work->buf, 0xFF, SITEDB_RECORD_BYTES);
    set_len_d_string(db->work, SITEDB_RECORD_BYTES);
    return (uint8_t*)db->work->buf;
  }
  if (!reserve_d_string(db->work, n + 1)) return nullptr;  // the heap: the mapping stays where it is
  memcpy(db->work->buf, r, n);
  set_len_d_string(db->work, n);
  return (uint8_t*)db->work->buf;
}

// Stores as many bytes as db->work holds. load_record copies the robots entries along with the
// fixed fields, so changing one field keeps them.
void save_record(sitedb* db, uint64_t site) { set_mmap_record_array(db->records, site, db->work->buf, db->work->len); }

// Reads, changes and writes back one field in one locked step; the old value.
template <class Change>
uint64_t change_record(sitedb* db, uint64_t site, Change change) {
  if (!db) return NONE;
  write_lock_rw_lock(db->record_lock);
  uint64_t old = NONE;
  // When memory is short nothing is written and the result stays NONE, which the signed callers
  // return as -1.
  if (uint8_t* r = load_record(db, site)) {
    old = change(r);
    save_record(db, site);
  }
  write_unlock_rw_lock(db->record_lock);
  return old;
}

// Leaves *next one past the largest id seen: ids 0, 4 and 2 give 5. Ids of 2^48 and more are
// passed over, so one such value cannot push the count up.
int32_t largest_id(const uint8_t*, uint64_t, const uint8_t* values, uint64_t m, void* user) {
  uint64_t* next = (uint64_t*)user;
  if (m) {
    const uint64_t id = load_word(values, 0);
    if (id + 1 > *next && id < ((uint64_t)1 << 48)) *next = id + 1;
  }
  return 1;
}

}  // namespace

sitedb* new_sitedb(void) {
  // Each part is made only if the one before it was, so a null record_lock at the end stands for a
  // failure at any step. The zeroed struct leaves the parts not reached null for free_sitedb.
  sitedb* db = (sitedb*)alloc_zeroed_mem(sizeof(sitedb));
  if (!db) return nullptr;
  db->names = new_mmap_hash(SITEDB_BUCKETS);
  db->records = db->names ? new_mmap_record_array() : nullptr;
  db->work = db->records ? new_d_string(SITEDB_RECORD_BYTES + 64) : nullptr;
  db->name_lock = db->work ? new_rw_lock() : nullptr;
  db->record_lock = db->name_lock ? new_rw_lock() : nullptr;
  if (!db->record_lock) {
    free_sitedb(db);
    return nullptr;
  }
  return db;
}

void free_sitedb(sitedb* db) {
  if (!db) return;
  // Closing comes before freeing: it works on the structs that the free_mem calls then release.
  close_mmap_record_array(db->records);
  close_mmap_hash(db->names);
  free_mem(db->records);
  free_mem(db->names);
  free_d_string(db->work);
  if (db->name_lock) free_rw_lock(db->name_lock);
  if (db->record_lock) free_rw_lock(db->record_lock);
  free_mem(db);
}

// Opens both stores or neither: 0 on success, -1 otherwise. The count is set only on success; with
// truncate it starts again at 0.
int32_t open_sitedb(sitedb* db, const char* dir, int32_t truncate) {
  if (!db || !dir) return -1;
  d_string* path = new_d_string(256);
  if (!path) return -1;
  write_lock_rw_lock(db->name_lock);
  write_lock_rw_lock(db->record_lock);
  int32_t rc = -1;
  if (crawl_store::store_path(path, dir, "sitedb.data") && open_mmap_record_array(db->records, path->buf, truncate) == 0) {
    if (crawl_store::store_path(path, dir, "sitedb.site_to_id") && open_mmap_hash(db->names, path->buf, truncate) == 0) {
      rc = 0;
    } else {
      // Without its name table the record store is of no use, so it is closed again and the failed
      // open leaves neither half behind.
      close_mmap_record_array(db->records);
    }
  }
  if (rc == 0) {
    // The name table holds every id given out: a reopened store goes on after the largest.
    uint64_t next = 0;
    if (!truncate) walk_mmap_hash(db->names, largest_id, &next);
    __atomic_store_n(&db->count, next, __ATOMIC_RELEASE);
  }
  write_unlock_rw_lock(db->record_lock);
  write_unlock_rw_lock(db->name_lock);
  free_d_string(path);
  return rc;
}

// Closes the stores but keeps the struct, its locks and the count; free_sitedb is still needed
// afterwards.
void close_sitedb(sitedb* db) {
  if (!db) return;
  write_lock_rw_lock(db->name_lock);
  write_lock_rw_lock(db->record_lock);
  close_mmap_record_array(db->records);
  close_mmap_hash(db->names);
  write_unlock_rw_lock(db->record_lock);
  write_unlock_rw_lock(db->name_lock);
}

uint64_t count_sitedb(sitedb* db) {
  if (!db) return 0;
  read_lock_rw_lock(db->record_lock);
  const uint64_t n = load_count_atomic(db);
  read_unlock_rw_lock(db->record_lock);
  return n;
}

int32_t save_count_sitedb(sitedb* db, FILE* f) {
  if (!db || !f) return 0;
  write_lock_rw_lock(db->name_lock);
  write_lock_rw_lock(db->record_lock);
  write_uint64_stream(f, load_count_atomic(db));
  write_unlock_rw_lock(db->record_lock);
  write_unlock_rw_lock(db->name_lock);
  return ferror(f) ? 0 : 1;
}

// Returns 0 when no count can be read, else 1, even if the count stays as it was.
int32_t load_count_sitedb(sitedb* db, FILE* f) {
  uint64_t n;
  if (!db || !crawl_store::load_count(f, &n)) return 0;
  write_lock_rw_lock(db->name_lock);
  write_lock_rw_lock(db->record_lock);
  // The count only goes up here. If the name table led to 12 and the saved count is 10, going back
  // to 10 would give ids 10 and 11 to a second host.
  if (n > load_count_atomic(db)) __atomic_store_n(&db->count, n, __ATOMIC_RELEASE);
  write_unlock_rw_lock(db->record_lock);
  write_unlock_rw_lock(db->name_lock);
  return 1;
}

// Returns the id of host, adding it when new, or -1 when it could not be stored. The name lock is
// held from the lookup to the new count, so two threads asking for the same new host get one id.
// The bytes of host are the key as they stand; case is not folded here.
int64_t find_or_add_sitedb(sitedb* db, const char* host) {
  if (!db || !host) return -1;
  const uint64_t n = strlen(host);
  write_lock_rw_lock(db->name_lock);
  uint64_t id = 0;
  int64_t site = -1;
  if (get_mmap_hash(db->names, host, n, 0, &id)) {
    site = (int64_t)id;
  } else {
    // The new id is the count itself. The number of keys is taken before the insert, to tell
    // afterwards whether it took effect.
    const uint64_t next = load_count_atomic(db), keys = count_mmap_hash(db->names);
    set_mmap_hash(db->names, host, n, next);
    // Only a name really stored takes an id: the table then gained an entry.
    if (db->names->base && count_mmap_hash(db->names) == keys + 1) {
      __atomic_store_n(&db->count, next + 1, __ATOMIC_RELEASE);
      site = (int64_t)next;
    }
  }
  write_unlock_rw_lock(db->name_lock);
  return site;
}

int64_t find_sitedb(sitedb* db, const char* host) {
  if (!db || !host) return -1;
  write_lock_rw_lock(db->name_lock);
  uint64_t id = 0;
  const int64_t site = get_mmap_hash(db->names, host, strlen(host), 0, &id) ? (int64_t)id : -1;
  write_unlock_rw_lock(db->name_lock);
  return site;
}

// Returns the slot before the step. A site without a record starts at -1, so a first step of 1
// returns -1 and stores 0.
int64_t advance_slot_sitedb(sitedb* db, uint64_t site, int64_t step) {
  return (int64_t)change_record(db, site, [step](uint8_t* r) {
    const uint64_t old = field(r, NEXT_SLOT);
    put_field(r, NEXT_SLOT, old + (uint64_t)step);
    return old;
  });
}

void set_slot_sitedb(sitedb* db, uint64_t site, int64_t value) {
  change_record(db, site, [value](uint8_t* r) {
    put_field(r, NEXT_SLOT, (uint64_t)value);
    return (uint64_t)0;
  });
}

void set_next_fetch_time_sitedb(sitedb* db, uint64_t site, int64_t value) {
  change_record(db, site, [value](uint8_t* r) {
    put_field(r, NEXT_FETCH_TIME, (uint64_t)value);
    return (uint64_t)0;
  });
}

// Reserves the next fetch and returns the time stored before, -1 if there was none. The new time
// is interval seconds after the later of now and the old time. With interval 5 at time 100, a
// first call returns -1 and stores 105, a second returns 105 and stores 110; a call at time 200
// then returns 110 and stores 205. Reading and storing share one locked step, so two callers never
// get the same turn.
int64_t reserve_fetch_sitedb(sitedb* db, uint64_t site, int64_t interval) {
  return (int64_t)change_record(db, site, [interval](uint8_t* r) {
    const int64_t t = (int64_t)field(r, NEXT_FETCH_TIME);
    const int64_t now = (int64_t)time(nullptr);
    put_field(r, NEXT_FETCH_TIME, (uint64_t)((t == -1 || now >= t ? now : t) + interval));
    return (uint64_t)t;
  });
}

// A quota of 0 or -1 sets no limit; quota_filled_sitedb skips both values.
void set_quotas_sitedb(sitedb* db, uint64_t site, int64_t files_quota, int64_t mbytes_quota) {
  change_record(db, site, [files_quota, mbytes_quota](uint8_t* r) {
    put_field(r, FILES_QUOTA, (uint64_t)files_quota);
    put_field(r, MBYTES_QUOTA, (uint64_t)mbytes_quota);
    return (uint64_t)0;
  });
}

void set_files_quota_sitedb(sitedb* db, uint64_t site, int64_t files_quota) {
  change_record(db, site, [files_quota](uint8_t* r) {
    put_field(r, FILES_QUOTA, (uint64_t)files_quota);
    return (uint64_t)0;
  });
}

void set_mbytes_quota_sitedb(sitedb* db, uint64_t site, int64_t mbytes_quota) {
  change_record(db, site, [mbytes_quota](uint8_t* r) {
    put_field(r, MBYTES_QUOTA, (uint64_t)mbytes_quota);
    return (uint64_t)0;
  });
}

void add_counts_sitedb(sitedb* db, uint64_t site, int64_t documents, int64_t bytes) {
  change_record(db, site, [documents, bytes](uint8_t* r) {
    uint64_t files = field(r, FILES), total = field(r, BYTES);
    // Both totals start unset, as -1. Without this reset a first call with 2 documents and 500
    // bytes would store 1 and 499.
    if (files == NONE) files = total = 0;
    put_field(r, FILES, files + (uint64_t)documents);
    put_field(r, BYTES, total + (uint64_t)bytes);
    return (uint64_t)0;
  });
}

// Returns 1 when either quota is reached; reaching it exactly is enough. A site without a whole
// record is not filled.
int32_t quota_filled_sitedb(sitedb* db, uint64_t site) {
  if (!db) return 0;
  read_lock_rw_lock(db->record_lock);
  uint64_t n = 0;
  int32_t filled = 0;
  if (const uint8_t* r = stored(db, site, &n)) {
    const uint64_t files_quota = field(r, FILES_QUOTA), mbytes_quota = field(r, MBYTES_QUOTA);
    const uint64_t files = field(r, FILES), bytes = field(r, BYTES);
    // The unset values are tested by name because they compare as the largest unsigned number: an
    // unset file total would otherwise fill any quota.
    if (files_quota != 0 && files_quota != NONE && files != NONE && files >= files_quota) {
      filled = 1;
    } else if (mbytes_quota != 0 && mbytes_quota != NONE) {
      // The quota counts units of 2^20 bytes: a quota of 3 is filled from 3145728 bytes on.
      filled = bytes != NONE && bytes >= (mbytes_quota << 20) ? 1 : 0;
    }
  }
  read_unlock_rw_lock(db->record_lock);
  return filled;
}

namespace {

// Appends the count texts of list to db->work after the record it holds;
// false when memory ran short.
bool append_texts(sitedb* db, const d_strings* list, uint64_t count) {
  for (uint64_t i = 0; i < count; i++) {
    const char* text = get_d_strings(nullptr, list, (uint32_t)i);
    // The 0 byte goes in with the text, since it is what separates one entry from the next.
    if (!append_bytes_d_string(db->work, text, strlen(text) + 1)) return false;
  }
  return true;
}

// Visits the stored robots entries of a whole record r of n bytes in order:
// visit(text, length) returns false to stop. Every entry must end inside the
// record; a damaged tail ends the list.
template <class Visit>
void each_robots_entry(const uint8_t* r, uint64_t n, Visit visit) {
  const uint64_t count = field(r, ROBOTS_COUNT);
  if (count == NONE) return;
  uint64_t at = SITEDB_RECORD_BYTES;
  // Both limits are needed: the count leaves out the lone 0 byte of a record without rules, and n
  // stops a count larger than the entries present.
  for (uint64_t i = 0; i < count && at < n; i++) {
    const uint8_t* nul = (const uint8_t*)memchr(r + at, 0, n - at);
    if (!nul) break;
    const uint64_t length = (uint64_t)(nul - (r + at));
    if (!visit((const char*)r + at, length)) break;
    at += length + 1;
  }
}

// An entry that is "@" and then exactly origin: for origin "ab" the entry must be "@ab", 3 bytes
// long. The length is compared first, so memcmp stays inside both texts.
bool is_marker_of(const char* entry, uint64_t length, const char* origin) {
  return entry[0] == '@' && length == strlen(origin) + 1 && memcmp(entry + 1, origin, length - 1) == 0;
}

}  // namespace

// Replaces all robots entries of the site. Null rules count as an empty list, which still marks
// the site as known. No origin marker is added, so "+" and "-" rules take part in
// robots_allow_sitedb only if the list brings its own "@" entry before them.
void set_robots_sitedb(sitedb* db, uint64_t site, const d_strings* rules, uint64_t count) {
  if (!db) return;
  if (!rules || count > rules->count) count = rules ? rules->count : 0;
  write_lock_rw_lock(db->record_lock);
  if (uint8_t* r = load_record(db, site)) {
    // Written before the texts are appended, because appending may move the buffer that r points
    // into.
    put_field(r, ROBOTS_COUNT, count);
    // Cuts the old entries off the copy and keeps the fixed fields in front of them.
    set_len_d_string(db->work, SITEDB_RECORD_BYTES);
    bool ok = append_texts(db, rules, count);
    // With no rules one 0 byte follows, which carries nothing.
    if (ok && count == 0) ok = append_bytes_d_string(db->work, "", 1) != nullptr;
    // If an append failed, the stored record is left untouched, as the changes were made to the
    // copy alone.
    if (ok) save_record(db, site);
  }
  write_unlock_rw_lock(db->record_lock);
}

// Adds a section for one origin, its "@" marker followed by its rules, behind the sections already
// there. An origin that has a marker is left as it is, so a second call does not replace its
// rules.
void add_robots_sitedb(sitedb* db, uint64_t site, const char* origin, const d_strings* rules, uint64_t count) {
  if (!db || !origin) return;
  if (!rules || count > rules->count) count = rules ? rules->count : 0;
  write_lock_rw_lock(db->record_lock);
  if (uint8_t* r = load_record(db, site)) {
    bool known = false;
    uint64_t entries = field(r, ROBOTS_COUNT), end = SITEDB_RECORD_BYTES;
    each_robots_entry(r, db->work->len, [&](const char* e, uint64_t length) {
      known = known || is_marker_of(e, length, origin);
      // Moves end past each entry visited. With a count of 0 nothing is visited and end stays
      // right after the fixed fields, which drops the lone 0 byte.
      end = (uint64_t)(e - (const char*)r) + length + 1;
      return !known;
    });
    if (!known) {
      // The entries stored so far stay; the one carrying nothing goes.
      if (entries == NONE) entries = 0;
      set_len_d_string(db->work, end);
      bool ok = append_bytes_d_string(db->work, "@", 1) && append_bytes_d_string(db->work, origin, strlen(origin) + 1) &&
                append_texts(db, rules, count);
      if (ok) {
        // The buffer is fetched again because the appends may have moved it and left r stale. The
        // marker counts as an entry: two rules added to an empty list give a count of 3.
        put_field((uint8_t*)db->work->buf, ROBOTS_COUNT, entries + 1 + count);
        save_record(db, site);
      }
    }
  }
  write_unlock_rw_lock(db->record_lock);
}

// With a null origin, asks whether robots entries were ever stored for the site, even an empty
// list; otherwise the origin's own marker must be present.
int32_t robots_known_sitedb(sitedb* db, uint64_t site, const char* origin) {
  if (!db) return 0;
  read_lock_rw_lock(db->record_lock);
  uint64_t n = 0;
  const uint8_t* r = stored(db, site, &n);
  bool known = r && field(r, ROBOTS_COUNT) != NONE;
  if (known && origin) {
    known = false;
    each_robots_entry(r, n, [&](const char* e, uint64_t length) {
      known = is_marker_of(e, length, origin);
      return !known;
    });
  }
  read_unlock_rw_lock(db->record_lock);
  return known ? 1 : 0;
}

// Returns 0 when url may not be fetched, else 1; without a database or a record everything is
// allowed. target is matched against the rules of origin, url against the older whole-URL
// prefixes. For target "/a/b/c", the rule "+/a/b" with length 4 beats "-/a" with length 2, so the
// answer is 1.
int32_t robots_allow_sitedb(sitedb* db, uint64_t site, const char* origin, const char* target, const char* url) {
  if (!db) return 1;
  if (!url) url = "";
  if (!target) target = "";
  read_lock_rw_lock(db->record_lock);
  uint64_t n = 0;
  const uint8_t* r = stored(db, site, &n);
  bool legacy_refused = false, ours = false;
  // Starts below the length of any pattern, so the first rule that matches sets the verdict; with
  // no match allowed stays 1.
  int64_t best = -1;
  int32_t allowed = 1;
  if (r) {
    const uint64_t url_length = strlen(url), target_length = strlen(target);
    each_robots_entry(r, n, [&](const char* e, uint64_t length) {
      if (e[0] == '@') {
        // A marker switches the rules that follow on or off until the next marker, so the rules of
        // another origin of the same site are not weighed.
        ours = origin && is_marker_of(e, length, origin);
      } else if (e[0] == '+' || e[0] == '-') {
        if (ours) weigh_robots_rule(e, length, target, target_length, &best, &allowed);
      } else if (length <= url_length && memcmp(url, e, length) == 0) {
        legacy_refused = true;  // a whole-URL prefix stored by an earlier version
      }
      // A matching prefix settles the answer, whatever allow rules exist, so the walk can stop;
      // the other rules must all be seen to find the longest.
      return !legacy_refused;
    });
  }
  read_unlock_rw_lock(db->record_lock);
  return legacy_refused || !allowed ? 0 : 1;
}

void dump_sitedb(sitedb* db, FILE* out) {
  if (!db || !out) return;
  write_lock_rw_lock(db->name_lock);
  read_lock_rw_lock(db->record_lock);
  fputs(BANNER, out);
  fprintf(out, "number of sites = %lu\n", (unsigned long)load_count_atomic(db));
  fputs(BANNER, out);
  read_unlock_rw_lock(db->record_lock);
  write_unlock_rw_lock(db->name_lock);
}
