/*
 * Builds, converts, serialises and queries a table of predicates whose arguments are drawn from
 * declared concepts. Text input fills growable hashes and arrays; convert_ssem_db swaps these for
 * static tables in place, and the stream reader produces the static kind directly. The name lists
 * and counts serve both forms, while the stored field tells the lookups which other members are
 * valid. Builders and the reader share one failure pattern: keep going under an ok flag, then pass
 * whatever exists to destroy. Writer and reader must keep the same field order and version limits.
 */
#include "facts/relations/ssem_db.h"

#include <string.h>

#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/static_tables/static_int_lists.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t kNameBuckets = 1237;
constexpr int32_t kPriorityDate = 20050614;
constexpr int32_t kFlagDate = 20070225;

// The earlier cutoff is tested first because a date before it also lies before the later one. Date
// 20050613 gives 1, 20070224 gives 2 and 20070225 gives 3.
uint32_t written_version() {
  if (wants_layout_before(kPriorityDate)) return 1;
  if (wants_layout_before(kFlagDate)) return 2;
  return 3;
}

// Leaves out the two name lists, which the stored form goes on using after a conversion. The
// pointers are cleared at the end because the database lives on after convert_ssem_db, and destroy
// later runs this again on the same struct.
void free_text_members(ssem_db* db) {
  if (db->concept_index) release_hash_string(db->concept_index, db->concept_index->owner);
  if (db->predicate_index) release_hash_string(db->predicate_index, db->predicate_index->owner);
  if (db->argument_counts) free_array(db->argument_counts);
  if (db->argument_lists) free_int_array_2d(db->argument_lists);
  if (db->priorities) free_array(db->priorities);
  if (db->flags) free_array(db->flags);
  db->concept_index = db->predicate_index = nullptr;
  db->argument_counts = db->priorities = db->flags = nullptr;
  db->argument_lists = nullptr;
}

// Also runs on the half-filled local struct of convert_ssem_db, so any table may be missing. The
// tables are released with their own owner key, whatever key they were made with.
void free_stored_members(ssem_db* db) {
  if (db->concept_table) release_static_hash_string(db->concept_table, db->concept_table->owner);
  if (db->predicate_table) release_static_hash_string(db->predicate_table, db->predicate_table->owner);
  if (db->stored_argument_lists) free_static_int_lists(db->stored_argument_lists, db->stored_argument_lists->owner);
  free_mem(db->stored_argument_counts);
  free_mem(db->stored_priorities);
  free_mem(db->stored_flags);
  db->concept_table = db->predicate_table = nullptr;
  db->stored_argument_lists = nullptr;
  db->stored_argument_counts = db->stored_priorities = db->stored_flags = nullptr;
}

// Works on either form and on a partly built database, since members of the unused form are null.
// It ignores the reference count; free_ssem_db decides whether this point is reached.
void destroy(ssem_db* db) {
  free_text_members(db);
  free_stored_members(db);
  if (db->concept_names) free_d_strings(db->concept_names, db->concept_names->owner);
  if (db->predicate_names) free_d_strings(db->predicate_names, db->predicate_names->owner);
  free_mem(db);
}

ssem_db* new_text_form() {
  // Zeroed memory gives stored 0, owner 0 and reference count 0, and makes every member null so
  // that destroy can run after a partial failure below.
  ssem_db* db = (ssem_db*)alloc_zeroed_mem(sizeof(ssem_db));
  if (!db) return nullptr;
  db->concept_names = new_d_strings(16);
  db->predicate_names = new_d_strings(16);
  db->concept_index = new_hash_string(kNameBuckets, 0);
  db->predicate_index = new_hash_string(kNameBuckets, 0);
  db->argument_counts = new_int_array(16);
  db->argument_lists = new_array_2d(16);
  db->priorities = new_int_array(16);
  db->flags = new_int_array(16);
  if (!db->concept_names || !db->predicate_names || !db->concept_index || !db->predicate_index ||
      !db->argument_counts || !db->argument_lists || !db->priorities || !db->flags) {
    destroy(db);
    return nullptr;
  }
  return db;
}

// 1 when the concept is there (new or not), 0 when no memory.
int32_t add_concept(ssem_db* db, const char* name) {
  // An empty name could never be looked up: it declares nothing.
  if (!*name || find_hash_string(name, db->concept_index) != QB_ABSENT) return 1;
  // The next index equals the current count, so the position in the name list and the value in the
  // hash stay the same number.
  uint32_t index = db->concept_count;
  if (append_d_strings(db->concept_names, name) == QB_ABSENT) return 0;
  set_hash_string(db->concept_index, name, index);
  // The lookup is how a failed insertion is noticed. The count rises only after it succeeds; on
  // failure the name list is already one longer, so the callers discard the whole database.
  if (find_hash_string(name, db->concept_index) != index) return 0;
  db->concept_count++;
  return 1;
}

// A new predicate with its argument concepts and flag 1; its index, or
// 100000000 when no memory.
uint32_t add_predicate(ssem_db* db, const char* name, const int32_t* args, uint32_t n) {
  uint32_t index = db->predicate_count;
  if (append_d_strings(db->predicate_names, name) == QB_ABSENT) return QB_ABSENT;
  set_hash_string(db->predicate_index, name, index);
  // An empty name is exempt because it cannot be looked up. The text "(PERSON)" gives such a
  // predicate, reachable by its index only.
  if (*name && find_hash_string(name, db->predicate_index) != index) return QB_ABSENT;
  // Row index holds the concepts followed by the end mark. WORKS_FOR with PERSON 0 and COMPANY 1
  // becomes 0, 1, 100000001.
  for (uint32_t j = 0; j < n; j++)
    if (!set_int_array_2d(db->argument_lists, index, j, args[j])) return QB_ABSENT;
  if (!set_int_array_2d(db->argument_lists, index, n, (int32_t)QB_LIST_END)) return QB_ABSENT;
  if (!set_int_array(db->argument_counts, index, (int32_t)n) || !set_int_array(db->flags, index, 1) ||
      !set_int_array(db->priorities, index, 0))
    return QB_ABSENT;
  // Raised last, so a predicate that failed halfway stays outside the range the lookups accept.
  db->predicate_count++;
  return index;
}

// The decimal number at the start of text (0 when none), read without the locale.
int32_t parse_priority(const char* text) {
  while (*text == ' ' || *text == '\t') text++;
  int32_t sign = 1;
  if (*text == '-' || *text == '+') sign = *text++ == '-' ? -1 : 1;
  // Wider than the result, so one more digit on a value already held at INT32_MAX cannot overflow
  // before it is cut back. "99999999999" gives 2147483647, and with a minus sign -2147483647.
  int64_t v = 0;
  while (*text >= '0' && *text <= '9') {
    v = v * 10 + (*text++ - '0');
    if (v > INT32_MAX) v = INT32_MAX;
  }
  return (int32_t)(sign * v);
}

// Only kept lets build_ssem_db go on. Both other results end the build and discard the database,
// so dropped means more than skipping one line.
enum class line_result { kept, dropped, no_memory };

// Takes the text after "RELTYPE:", such as WORKS_FOR:PERSON:COMPANY. Arguments are resolved first,
// the predicate name is cut out last. args and part are scratch buffers reused from line to line,
// so only the first n entries of args belong to this line.
line_result read_reltype(ssem_db* db, const char* rest, const char* priority, int_array* args, d_string* part) {
  const char* colon = strchr(rest, ':');
  if (!colon) return line_result::dropped;
  const char* p = colon + 1;
  if (!*p) return line_result::kept;  // no argument name: nothing declared
  uint32_t n = 0;
  for (;;) {
    const char* end = strchr(p, ':');
    // The last argument has no colon after it and runs to the end of the line. A trailing colon,
    // as in KNOWS:PERSON:, therefore yields an empty last name, which fails the lookup below.
    uint64_t len = end ? (uint64_t)(end - p) : strlen(p);
    if (!set_n_d_string(part, p, len)) return line_result::no_memory;
    // Only concepts declared on earlier lines are found, so the order of lines in the text
    // matters.
    uint32_t c = find_hash_string(part->buf, db->concept_index);
    if (c == QB_ABSENT) {
      REPORT_ERROR(ERR_ERROR, "Unexisting concept: %s.", part->buf);
      return line_result::dropped;
    }
    if (!set_int_array(args, n++, (int32_t)c)) return line_result::no_memory;
    if (!end) break;
    p = end + 1;
  }
  if (!set_n_d_string(part, rest, (uint64_t)(colon - rest))) return line_result::no_memory;
  uint32_t index = find_hash_string(part->buf, db->predicate_index);
  // A repeated relation is reported but does not end the build. It keeps its first argument list,
  // and its priority is still replaced below: 5 followed by a second declaration under 7 ends as
  // 7.
  if (index != QB_ABSENT) {
    REPORT_ERROR(ERR_ERROR, "Relation %s already exists.", part->buf);
  } else {
    index = add_predicate(db, part->buf, args->items, n);
    if (index == QB_ABSENT) return line_result::no_memory;
  }
  set_int_array(db->priorities, index, parse_priority(priority));
  return line_result::kept;
}

bool starts_with(const char* text, const char* prefix, const char** rest) {
  size_t n = strlen(prefix);
  if (strncmp(text, prefix, n) != 0) return false;
  *rest = text + n;
  return true;
}

// Reads n u32 values into a new array (null for n = 0); false when the stream
// cannot hold them or no memory.
bool read_words(FILE* f, uint32_t n, uint32_t** out) {
  *out = nullptr;
  // Null with a true result is the normal outcome for no entries, so callers must test the result
  // and not the pointer.
  if (n == 0) return true;
  // The size is computed in 64 bits; a large n from the stream would wrap in 32.
  uint32_t* a = (uint32_t*)read_alloc_stream(f, (uint64_t)n * 4, (uint64_t)n * 4);
  if (!a) return false;
  for (uint32_t k = 0; k < n; k++) {
    const uint8_t* b = (const uint8_t*)&a[k];
    // Converts in place from little-endian on any host: b points into a[k], and all four bytes are
    // read before the word is overwritten. Bytes 39 30 00 00 (hex) become 12345.
    a[k] = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
  }
  *out = a;
  return true;
}

// Null means either n = 0 or no memory, so the caller asks only when n is not 0.
uint32_t* ones(uint32_t n) {
  if (n == 0) return nullptr;
  uint32_t* a = (uint32_t*)alloc_mem((uint64_t)n * 4);
  if (a)
    for (uint32_t k = 0; k < n; k++) a[k] = 1;
  return a;
}

bool readable(FILE* f, uint32_t* v) { return read_uint32_checked_stream(f, v); }

}  // namespace

// ---- building

ssem_db* build_ssem_db(const char* path) {
  FILE* f = path ? open_stream(path, "r") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", path ? path : "");
    return nullptr;
  }
  ssem_db* db = new_text_form();
  d_string* line = new_d_string(256);
  // Starts empty, which parses as 0: relations declared before the first RELPRIORITY line get
  // priority 0.
  d_string* priority = new_copy_d_string("");
  d_string* part = new_d_string(64);
  int_array* args = new_int_array(16);
  // A failed allocation skips the loop instead of returning, so the file and the buffers that do
  // exist are released in one place below.
  bool ok = db && line && priority && part && args;
  while (ok) {
    set_d_string(line, "");
    if (!read_line_d_string(line, f)) break;
    const char* rest;
    // The rest of the line is the name, colons included. Lines matching none of the three prefixes
    // are ignored.
    if (starts_with(line->buf, "CONCEPT:", &rest)) {
      ok = add_concept(db, rest) != 0;
    } else if (starts_with(line->buf, "RELPRIORITY:", &rest)) {
      // Kept as text and parsed at each RELTYPE; it applies to all following relations until the
      // next RELPRIORITY line.
      set_d_string(priority, rest);
    } else if (starts_with(line->buf, "RELTYPE:", &rest)) {
      ok = read_reltype(db, rest, priority->buf, args, part) == line_result::kept;
    }
  }
  close_stream(f);
  if (line) free_d_string(line);
  if (priority) free_d_string(priority);
  if (part) free_d_string(part);
  if (args) free_array(args);
  if (!ok && db) {
    destroy(db);
    db = nullptr;
  }
  return db;
}

// For HIRED(PERSON,COMPANY) the loop declares PERSON as 0 and COMPANY as 1, collects 0, 1 in args,
// and then adds HIRED as predicate 0 with priority 0.
ssem_db* build_predicate_ssem_db(d_string* name, const char* text) {
  const char* open = text ? strchr(text, '(') : nullptr;
  if (!open) return nullptr;
  ssem_db* db = new_text_form();
  d_string* part = new_d_string(64);
  int_array* args = new_int_array(16);
  bool ok = db && part && args;
  uint32_t n = 0;
  const char* p = open + 1;
  while (ok) {
    // Stops at a comma, a closing parenthesis or the end of the text, so F(A,B without its
    // parenthesis gives the same result as F(A,B).
    size_t len = strcspn(p, ",)");
    ok = set_n_d_string(part, p, len) && add_concept(db, part->buf);
    // Empty names take no position: F() has no arguments and F(A,,B) has two. A repeated name
    // reuses its concept, so KNOWS(PERSON,PERSON) collects 0, 0.
    if (ok && len) ok = set_int_array(args, n++, (int32_t)find_hash_string(part->buf, db->concept_index));
    if (p[len] != ',') break;
    p += len + 1;
  }
  // part held the argument names until now, so the predicate name can be cut out only after the
  // loop. It then stays in part for the copy into name.
  if (ok) ok = set_n_d_string(part, text, (uint64_t)(open - text)) && add_predicate(db, part->buf, args->items, n) != QB_ABSENT;
  if (ok && name) set_d_string(name, part->buf);
  if (part) free_d_string(part);
  if (args) free_array(args);
  if (!ok && db) {
    destroy(db);
    db = nullptr;
  }
  return db;
}

int32_t convert_ssem_db(ssem_db* db) {
  if (!db) return 0;
  if (db->stored) return 1;
  uint32_t n = db->predicate_count;
  // Everything is built in this local struct first, so a failure can free it and leave the
  // database in its text form.
  ssem_db next = {};
  next.concept_table = new_static_hash_string(db->concept_index);
  next.predicate_table = new_static_hash_string(db->predicate_index);
  next.stored_argument_lists = new_static_int_lists(db->argument_lists, n);
  bool ok = next.concept_table && next.predicate_table && next.stored_argument_lists;
  // With no predicates the three arrays stay null and that is not a failure.
  if (ok && n) {
    next.stored_argument_counts = (uint32_t*)alloc_mem((uint64_t)n * 4);
    next.stored_priorities = (uint32_t*)alloc_mem((uint64_t)n * 4);
    next.stored_flags = (uint32_t*)alloc_mem((uint64_t)n * 4);
    ok = next.stored_argument_counts && next.stored_priorities && next.stored_flags;
  }
  if (!ok) {
    free_stored_members(&next);
    return 0;
  }
  for (uint32_t i = 0; i < n; i++) {
    next.stored_argument_counts[i] = (uint32_t)get_int_array(db->argument_counts, i);
    next.stored_priorities[i] = (uint32_t)get_int_array(db->priorities, i);
    next.stored_flags[i] = (uint32_t)get_int_array(db->flags, i);
  }
  // From here nothing can fail. The text members go only now because the tables and arrays above
  // were filled from them.
  free_text_members(db);
  db->concept_table = next.concept_table;
  db->predicate_table = next.predicate_table;
  db->stored_argument_lists = next.stored_argument_lists;
  db->stored_argument_counts = next.stored_argument_counts;
  db->stored_priorities = next.stored_priorities;
  db->stored_flags = next.stored_flags;
  db->stored = 1;
  return 1;
}

// ---- files and streams

int32_t write_ssem_db(FILE* f, ssem_db* db) {
  // Conversion comes before the first byte is written, so when it fails the stream is untouched.
  if (!db || !convert_ssem_db(db)) return 0;
  uint32_t v = written_version(), n = db->predicate_count;
  write_header_stream(f, SSEM_DB_TYPE, v);
  write_uint32_stream(f, db->concept_count);
  write_static_hash_string(f, db->concept_table);
  write_le_d_strings(db->concept_names, f);
  write_uint32_stream(f, n);
  write_static_hash_string(f, db->predicate_table);
  write_le_d_strings(db->predicate_names, f);
  for (uint32_t i = 0; i < n; i++) write_uint32_stream(f, db->stored_argument_counts[i]);
  write_static_int_lists(f, db->stored_argument_lists);
  // Version 1 drops the priorities from the output, though the database in memory keeps them.
  if (v >= 2)
    for (uint32_t i = 0; i < n; i++) write_uint32_stream(f, db->stored_priorities[i]);
  if (v >= 3)
    for (uint32_t i = 0; i < n; i++) write_uint32_stream(f, db->stored_flags[i]);
  return 1;
}

ssem_db* read_ssem_db(FILE* f) {
  uint32_t tag = 0;
  uint32_t v = read_header_stream(f, &tag);
  // An empty stream ends here too.
  if (tag != SSEM_DB_TYPE) {
    REPORT_ERROR(ERR_ERROR, "Incorrect type");
    return nullptr;
  }
  if (v < 1 || v > SSEM_DB_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version");
    return nullptr;
  }
  ssem_db* db = (ssem_db*)alloc_zeroed_mem(sizeof(ssem_db));
  if (!db) return nullptr;
  db->stored = 1;
  // Member readers report their own failures; the counts and arrays read
  // here report "Incorrect type".
  bool ok = true, own = false;
  // own marks failures that this function must report itself. Once ok is false, later reads are
  // skipped, so the first failure is the one reported.
  auto word = [&](uint32_t* v) {
    if (ok && !readable(f, v)) ok = false, own = true;
  };
  auto member = [&](bool read) {
    if (!read) ok = false;
  };
  word(&db->concept_count);
  // The && is evaluated before the call, so no table is read after an earlier failure.
  member(ok && (db->concept_table = read_static_hash_string(f)) != nullptr);
  member(ok && (db->concept_names = read_le_d_strings(f)) != nullptr);
  word(&db->predicate_count);
  member(ok && (db->predicate_table = read_static_hash_string(f)) != nullptr);
  member(ok && (db->predicate_names = read_le_d_strings(f)) != nullptr);
  uint32_t n = db->predicate_count;
  if (ok && !read_words(f, n, &db->stored_argument_counts)) ok = false, own = true;
  if (ok && !(db->stored_argument_lists = read_static_int_lists(f))) ok = false, own = true;
  if (ok && v >= 2 && !read_words(f, n, &db->stored_priorities)) ok = false, own = true;
  if (ok && v >= 3 && !read_words(f, n, &db->stored_flags)) ok = false, own = true;
  // Older versions lack these values: priorities become 0, and flags become 1 as in add_predicate.
  // Running out of memory here leaves own false and returns null without a report.
  if (ok && v < 2 && n) ok = (db->stored_priorities = (uint32_t*)alloc_zeroed_mem((uint64_t)n * 4)) != nullptr;
  if (ok && v < 3 && n) ok = (db->stored_flags = ones(n)) != nullptr;
  // Every predicate needs its list, long enough for its argument count.
  bool consistent = !ok || db->stored_argument_lists->list_count == n;
  // get_argument_concept_ssem_db limits j by the count alone, so a count of 3 over a list of 2 has
  // to be refused here.
  for (uint32_t i = 0; ok && consistent && i < n; i++)
    consistent = db->stored_argument_counts[i] <= get_length_static_int_lists(db->stored_argument_lists, i);
  if (!consistent) ok = false, own = true;
  if (!ok) {
    if (own) REPORT_ERROR(ERR_ERROR, "Incorrect type");
    destroy(db);
    return nullptr;
  }
  return db;
}

ssem_db* load_ssem_db(const char* path) {
  FILE* f = path ? open_stream(path, "rb") : nullptr;
  if (!f) return nullptr;
  read_uint32_stream(f);
  ssem_db* db = nullptr;
  // The type is compared here before read_ssem_db sees the stream, which keeps files of another
  // type silent. The same number follows again as the tag of the binary form.
  if (read_uint32_stream(f) == SSEM_DB_TYPE) db = read_ssem_db(f);
  close_stream(f);
  return db;
}

int32_t save_ssem_db(const char* path, ssem_db* db) {
  FILE* f = path ? open_stream(path, "wb") : nullptr;
  if (!f) return 0;
  write_uint32_stream(f, 1);
  write_uint32_stream(f, SSEM_DB_TYPE);
  int32_t ok = write_ssem_db(f, db);
  // write_ssem_db does not look at its individual writes, so errors are collected from the stream.
  // This must happen before closing, and closing can itself fail while flushing buffered data.
  bool failed = ferror(f) != 0;
  if (close_stream(f) != 0) failed = true;
  return ok && !failed ? 1 : 0;
}

void free_ssem_db(ssem_db* db, int32_t owner) {
  if (!db || db->owner != owner) return;
  // Counts 0 and 1 both mean the last holder. New databases start at 0, so one call frees them; a
  // count of 3 takes three calls.
  if (db->refcount > 1) {
    db->refcount--;
    return;
  }
  destroy(db);
}

// ---- lookups

uint32_t find_predicate_ssem_db(const char* name, ssem_db* db) {
  if (!db || !name) return QB_ABSENT;
  return db->stored ? find_static_hash_string(name, db->predicate_table) : find_hash_string(name, db->predicate_index);
}

uint32_t find_concept_ssem_db(const char* name, ssem_db* db) {
  if (!db || !name) return QB_ABSENT;
  return db->stored ? find_static_hash_string(name, db->concept_table) : find_hash_string(name, db->concept_index);
}

int32_t get_predicate_name_ssem_db(d_string* out, uint32_t i, ssem_db* db) {
  if (!db || i >= db->predicate_count) return 0;
  get_d_strings(out, db->predicate_names, i);
  return 1;
}

int32_t get_concept_name_ssem_db(d_string* out, uint32_t i, ssem_db* db) {
  if (!db || i >= db->concept_count) return 0;
  get_d_strings(out, db->concept_names, i);
  return 1;
}

uint32_t get_nb_arguments_ssem_db(uint32_t i, ssem_db* db) {
  if (!db || i >= db->predicate_count) return 0;
  return db->stored ? db->stored_argument_counts[i] : (uint32_t)get_int_array(db->argument_counts, i);
}

uint32_t get_argument_concept_ssem_db(uint32_t i, uint32_t j, ssem_db* db) {
  // One test covers a null database, a predicate out of range and a position out of range, because
  // the count is 0 in the first two cases. It also keeps the end mark of a text-form row from
  // being returned.
  if (j >= get_nb_arguments_ssem_db(i, db)) return QB_ABSENT;
  if (db->stored) return get_static_int_lists(db->stored_argument_lists, i, j);
  return (uint32_t)get_int_array_2d(db->argument_lists, i, j);
}

uint32_t get_priority_ssem_db(ssem_db* db, uint32_t i) {
  if (!db || i >= db->predicate_count) return 0;
  // A negative priority comes back as its unsigned pattern: -1 reads as 4294967295.
  return db->stored ? db->stored_priorities[i] : (uint32_t)get_int_array(db->priorities, i);
}
