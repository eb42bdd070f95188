// urldb: every URL the crawl ever admitted, with a dense id and a history row.
//
// Files in the urldb directory:
//   "urldb.url_to_id"  mmap_hash from the URL text (without NUL) to its id
//   "urldb.url_strs"   mmap_record_array (".data", ".offsets"): record id is
//                      the URL text and its NUL
//   "urldb.data"       mapped_value_table of 7 columns, row id:
//                      0 last_modified (-1 at first), 1 revisit_cycle (seconds),
//                      2 fetch_count, 3 depth, 4 seed_id (-1 none), 5 site_id,
//                      6 status (-1 queued and never fetched, 0 being fetched,
//                      else the HTTP status)
//
// The first URL gets id 0, each new one the current count. The count is saved
// in backups; opening without truncation recovers it from the files, and a
// count loaded later never lowers that, so ids are never given twice.
//
// Opening without truncation also makes the three files agree when they come
// from different times (a damaged or partly restored directory): a hash entry
// whose id has no text gives the id its text back; one whose id holds another
// URL goes; a text the hash lacks is entered; a text whose row was never
// written gets a row in work (status 0, depth 1, seed and site -1) that a
// resume queues again; the count lies past every id of any of the files. The
// open then reports "URL store %s did not hold together: %lu entries mended"
// as a warning.
//
// Three rw locks, always taken in the order text, map, row and released in
// reverse: lookups and changes of the hash or the texts take all three for
// writing; get_text_urldb takes the text lock for reading; the row accessors
// and count_urldb only the row lock. Whatever a call returns is copied out of
// the mappings before its locks go.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct mapped_value_table;
struct mmap_hash;
struct mmap_record_array;
struct rw_lock;

struct urldb {
  mmap_hash* url_to_id;
  mmap_record_array* url_strs;
  mapped_value_table* rows;
  uint64_t count;    // ids given out
  uint64_t buckets;  // buckets of a newly created hash file
  rw_lock* text_lock;
  rw_lock* map_lock;
  rw_lock* row_lock;
};

enum : uint64_t {
  URLDB_LAST_MODIFIED = 0,
  URLDB_REVISIT_CYCLE = 1,
  URLDB_FETCH_COUNT = 2,
  URLDB_DEPTH = 3,
  URLDB_SEED_ID = 4,
  URLDB_SITE_ID = 5,
  URLDB_STATUS = 6,
  URLDB_COLUMNS = 7,
};

constexpr uint64_t URLDB_DEFAULT_BUCKETS = 1048576;
constexpr int64_t URLDB_NONE = -1;

// Empty closed store; null when memory is short.
urldb* new_urldb(void);
// Closes and frees everything. Nothing for null.
void free_urldb(urldb* db);
// Opens (creating when absent, emptying when truncate is set) the hash, the
// texts and the rows under dir, in that order; when one fails the others are
// closed again. 0 or -1.
int32_t open_urldb(urldb* db, const char* dir, int32_t truncate);
// Closes the texts, the hash and the rows.
void close_urldb(urldb* db);
// Buckets of the hash file the next truncating open creates: scale 0 keeps
// them, 1 gives 10,485,760, any other 104,857,600.
void set_scale_urldb(urldb* db, int32_t scale);

// 1 when the URL has an id, else 0.
int32_t contains_urldb(urldb* db, const char* url);
// The URL's id, or -1.
int64_t find_urldb(urldb* db, const char* url);
// The URL's id. A new URL gets the next id, its text and a fresh row; a known
// one keeps its row, except that a smaller depth replaces the stored one.
// -1 when the files cannot grow (nothing is then given out).
int64_t add_urldb(urldb* db, const char* url, int64_t seed_id, int64_t site_id, uint64_t revisit_cycle,
                  uint64_t depth);
// Forgets the id's text (and its hash entry); the row stays.
void remove_text_urldb(urldb* db, uint64_t id);
// Copies the id's URL text into out (empty when removed or never given out); out's buffer.
const char* get_text_urldb(urldb* db, d_string* out, uint64_t id);

// Row accessors: a row never given out reads 0.
int64_t get_last_modified_urldb(urldb* db, uint64_t id);
void set_last_modified_urldb(urldb* db, uint64_t id, int64_t value);
uint64_t get_revisit_cycle_urldb(urldb* db, uint64_t id);
uint64_t get_fetch_count_urldb(urldb* db, uint64_t id);
// fetch_count + 1 and the status, in one locked step.
void count_fetch_urldb(urldb* db, uint64_t id, int64_t status);
uint64_t get_depth_urldb(urldb* db, uint64_t id);
int64_t get_seed_id_urldb(urldb* db, uint64_t id);
int64_t get_site_id_urldb(urldb* db, uint64_t id);
int64_t get_status_urldb(urldb* db, uint64_t id);
void set_status_urldb(urldb* db, uint64_t id, int64_t status);

// The URL's next revisit cycle: after its second fetch the stored cycle moves
// one step down when the page changed, else one step up (steps 21600 up to a
// day, 86400 up to a week, 604800 up to a month, 2628000 up to 3 months,
// 7884000 up to a year, then 31536000; not below 21600 downwards from a day
// or less; 0 becomes 21600); then at least minimum. Stored and returned.
uint64_t adapt_cycle_urldb(urldb* db, uint64_t id, uint64_t minimum, int32_t changed);

uint64_t count_urldb(urldb* db);
// The count as one u64; 1, or 0 when the stream refused it.
int32_t save_count_urldb(urldb* db, FILE* f);
// Reads a saved count and keeps the larger of it and the current one; 1, or
// 0 after "Incorrect file type" when cut off.
int32_t load_count_urldb(urldb* db, FILE* f);
// The count between two banners.
void dump_urldb(urldb* db, FILE* out);
