// sitedb: what the crawler keeps per host: its queue slot, its politeness
// reservation, its quotas and counters, and its robots rules.
//
// Files in the sitedb directory:
//   "sitedb.site_to_id"  mmap_hash (1,024 buckets at first, a level of twice as
//                        many added each time the last fills) from the host name
//                        (without NUL) to its site id
//   "sitedb.data"        mmap_record_array (".data", ".offsets"): record id,
//                        little-endian signed 64-bit fields:
//     0 next_slot        next queue slot, seconds since the crawl epoch; -1 none
//     8 next_fetch_time  no fetch of the site before this time; -1 none
//    16 files_quota      most documents to write; 0 or -1 no quota
//    24 mbytes_quota     most megabytes (2^20 bytes) of pages; 0 or -1 no quota
//    32 files            documents written; -1 none yet
//    40 bytes            bytes of the pages written; -1 none yet
//    48 robots_rule_count  -1 no robots.txt read yet, else the entries that follow
//    56 the robots entries (below), each with its NUL (one 0 byte when there are none)
// A site without a record reads as 56 bytes of 0xFF: every field -1. Every
// change reads the record, changes it and writes it whole in one locked step.
//
// Site ids are dense from 0. The count is saved in backups; opening without
// truncation recovers it (the largest id in the name table + 1), and a count
// loaded later never lowers that.
//
// Two rw locks: the name lock for the name table (lookups write), the record
// lock for the records (changes write, tests read); open, close, save, load
// and dump take the name lock, then the record lock.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct d_strings;
struct mmap_hash;
struct mmap_record_array;
struct rw_lock;

struct sitedb {
  mmap_hash* names;
  mmap_record_array* records;
  uint64_t count;  // sites; read and written atomically
  d_string* work;  // the record being changed (record lock held for writing)
  rw_lock* name_lock;
  rw_lock* record_lock;
};

constexpr uint64_t SITEDB_RECORD_BYTES = 56;
// Buckets of a new name table: the table grows by levels as sites come, so a
// crawl of a few sites keeps a small file (an existing file keeps its own).
constexpr uint64_t SITEDB_BUCKETS = 1024;

// Empty closed store; null when memory is short.
sitedb* new_sitedb(void);
// Closes and frees everything. Nothing for null.
void free_sitedb(sitedb* db);
// Opens (creating when absent, emptying when truncate is set) the records,
// then the name table (the records are closed again when that fails). 0 or -1.
int32_t open_sitedb(sitedb* db, const char* dir, int32_t truncate);
void close_sitedb(sitedb* db);

uint64_t count_sitedb(sitedb* db);
// The count as one u64; 1, or 0 when the stream refused it.
int32_t save_count_sitedb(sitedb* db, FILE* f);
// Reads a saved count and keeps the larger of it and the current one; 1, or
// 0 after "Incorrect file type" when cut off.
int32_t load_count_sitedb(sitedb* db, FILE* f);

// The host's site id, adding the host when new; -1 when the table cannot grow.
int64_t find_or_add_sitedb(sitedb* db, const char* host);
// The host's site id, or -1.
int64_t find_sitedb(sitedb* db, const char* host);

// The stored next_slot, and next_slot = that + step.
int64_t advance_slot_sitedb(sitedb* db, uint64_t site, int64_t step);
void set_slot_sitedb(sitedb* db, uint64_t site, int64_t value);
void set_next_fetch_time_sitedb(sitedb* db, uint64_t site, int64_t value);
// The politeness reservation: returns the stored next_fetch_time T and stores
// now + interval when T is -1 or past, else T + interval.
int64_t reserve_fetch_sitedb(sitedb* db, uint64_t site, int64_t interval);
void set_quotas_sitedb(sitedb* db, uint64_t site, int64_t files_quota, int64_t mbytes_quota);
void set_files_quota_sitedb(sitedb* db, uint64_t site, int64_t files_quota);
void set_mbytes_quota_sitedb(sitedb* db, uint64_t site, int64_t mbytes_quota);
// Adds to files and bytes (both start from 0 while files is -1).
void add_counts_sitedb(sitedb* db, uint64_t site, int64_t documents, int64_t bytes);
// 1 when the site has written its files quota or fetched its megabytes quota
// (unsigned comparisons); 0 without a record.
int32_t quota_filled_sitedb(sitedb* db, uint64_t site);

// Robots rules belong to an origin ("http://host:port", the port always
// written): a site holds, for each origin of its host whose robots.txt was
// read, the entry "@" and the origin, then that file's rules as parse_robots
// makes them ("-" or "+" and a path pattern). An entry of any other form is a
// whole-URL prefix stored by an earlier version, refusing every URL it starts.

// Stores the first count texts of the list as the site's robots entries.
void set_robots_sitedb(sitedb* db, uint64_t site, const d_strings* rules, uint64_t count);
// Adds the origin's marker and its first count rules after the site's other
// entries; nothing when the origin's rules are already there.
void add_robots_sitedb(sitedb* db, uint64_t site, const char* origin, const d_strings* rules, uint64_t count);
// 1 when the record holds robots entries, and (origin not null) the origin's
// marker among them.
int32_t robots_known_sitedb(sitedb* db, uint64_t site, const char* origin);
// 0 when the origin's rules refuse target (the normalized path and query) or
// an earlier version's prefix starts url; else 1.
int32_t robots_allow_sitedb(sitedb* db, uint64_t site, const char* origin, const char* target, const char* url);

// The count between two banners.
void dump_sitedb(sitedb* db, FILE* out);
