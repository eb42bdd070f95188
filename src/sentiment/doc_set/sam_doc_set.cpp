/*
 * Builds, stores and reads sets of document names, kept as seven name lists with a count beside
 * each. Names come from list files, from directories or one at a time, and reach their list
 * through add_name, which writes at the count and then advances it. Code that treats the lists
 * alike (making, freeing, clearing, storing) walks the seven pairs by index and so depends on
 * their layout in the struct. A list and its count must agree at all times; reading a stored set
 * checks this and gives up the set when they differ.
 */
#include "sentiment/doc_set/sam_doc_set.h"

#include <stdlib.h>
#include <string.h>

#include "platform/native_path.h"
#include "containers/sort/callback_sort.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/file/dirs.h"
#include "base/load/load.h"
#include "base/stream/stream.h"

namespace {

// Must equal the number of (list, count) pairs in the struct: 16 bytes of accuracies and 7 x 16
// bytes of pairs make the 128-byte record, so an eighth step would run past its end.
constexpr uint32_t LIST_COUNT = 7;

// The seven (list, count) pairs in member order.
d_strings** list_at(sam_doc_set* s, uint32_t k) { return &s->neg_train + 2 * k; }
// A pair takes 16 bytes, two pointer steps, with the count 8 bytes after the list. For k = 2 the
// list is at 16 + 32 = 48 and the count at 56, the positive training pair.
uint32_t* count_at(sam_doc_set* s, uint32_t k) { return (uint32_t*)(list_at(s, k) + 1); }

// The count moves on only when the list took the name, so after a failed append the next name is
// written at the same index.
void add_name(d_strings* list, uint32_t* count, const char* name) {
  if (!list || !name) return;
  if (set_d_strings(list, *count, name)) (*count)++;
}

// Reads the list pointer stored at offset inside the record. The count beside it is not consulted;
// the limit on i comes from the list itself.
const char* name_at(const void* record, size_t offset, uint32_t i) {
  const d_strings* l = *(d_strings* const*)((const char*)record + offset);
  return get_d_strings(nullptr, l, i);
}

// Every accepted line of a list file: not empty, not starting with '#' or white space.
// True for a null path (no list); false after "Unable to open %s." when the file will not
// open, so that a set missing a whole list is never taken for a complete one.
template <typename F>
bool each_listed_name(const char* path, F take) {
  if (!path) return true;
  FILE* f = fopen_native(path, "r");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", path);
    return false;
  }
  d_string* line = new_d_string(256);
  if (line) {
    // One buffer serves all lines, so take must copy a name it wants to keep.
    while (read_line_d_string(line, f)) {
      unsigned char c = (unsigned char)line->buf[0];
      // Only the first byte decides: "a b.txt" is taken whole, " a.txt" is dropped. The range from
      // tab to carriage return is 9 to 13, which also covers a line feed.
      if (c == 0 || c == '#' || c == ' ' || (c >= '\t' && c <= '\r')) continue;
      take(line->buf);
    }
    free_d_string(line);
  }
  fclose(f);
  return true;
}

// strcmp gives plain byte order whatever the locale, so "B" (66) sorts before "a" (97).
int32_t compare_names(uint32_t i, uint32_t j, void* data) {
  return strcmp(get_d_strings(nullptr, (d_strings*)data, i), get_d_strings(nullptr, (d_strings*)data, j));
}
void swap_names(uint32_t i, uint32_t j, void* data) { swap_d_strings((d_strings*)data, i, j); }

}  // namespace

sam_doc_set* new_sam_doc_set(void) {
  sam_doc_set* s = (sam_doc_set*)alloc_zeroed_mem(sizeof(sam_doc_set));
  if (!s) return nullptr;
  for (uint32_t k = 0; k < LIST_COUNT; k++) {
    *list_at(s, k) = new_d_strings(100);
    // The zeroed allocation leaves the lists not yet made null, which lets free_sam_doc_set clean
    // up a half-built set.
    if (!*list_at(s, k)) {
      free_sam_doc_set(s);
      return nullptr;
    }
  }
  return s;
}

void free_sam_doc_set(sam_doc_set* set) {
  if (!set) return;
  // A list can be null here when making or reading the set stopped early.
  for (uint32_t k = 0; k < LIST_COUNT; k++)
    if (*list_at(set, k)) free_d_strings(*list_at(set, k), 0);
  free_mem(set);
}

void clear_sam_doc_set(sam_doc_set* set) {
  // List and count must be emptied together: a count left at 3 would send the next name to index 3
  // of an empty list.
  for (uint32_t k = 0; k < LIST_COUNT; k++) {
    clear_d_strings(*list_at(set, k));
    *count_at(set, k) = 0;
  }
}

sam_doc_set* read_sam_doc_set(FILE* f) {
  // Starts from zeroed memory and not from new_sam_doc_set, because the read below makes each list
  // itself.
  sam_doc_set* s = (sam_doc_set*)alloc_zeroed_mem(sizeof(sam_doc_set));
  if (!s) return nullptr;
  for (uint32_t k = 0; k < LIST_COUNT; k++) {
    // The list goes into the set before it is checked, so the failure path frees it along with
    // those read earlier.
    d_strings* l = read_into_d_strings(nullptr, f);
    uint32_t count = 0;
    *list_at(s, k) = l;
    // A count that disagrees with its list would let the adders write past the names.
    if (!l || !read_uint32_checked_stream(f, &count) || count != l->count) {
      free_sam_doc_set(s);
      return nullptr;
    }
    *count_at(s, k) = count;
  }
  return s;
}

void write_sam_doc_set(FILE* f, const sam_doc_set* set) {
  // The cast is there because list_at and count_at take a mutable set; nothing is changed through
  // it.
  sam_doc_set* s = (sam_doc_set*)set;
  for (uint32_t k = 0; k < LIST_COUNT; k++) {
    write_d_strings(f, *list_at(s, k));
    write_uint32_stream(f, *count_at(s, k));
  }
}

sam_doc_set* split_lists_sam_doc_set(const char* positive, const char* negative, const char* neutral,
                                     float share) {
  sam_doc_set* s = new_sam_doc_set();
  if (!s) return nullptr;
  // Makes the callback for one class. It captures the list and count pointers by value, and the
  // counts live in the set, so they advance there and not in a copy.
  auto split = [share](d_strings* train, uint32_t* train_count, d_strings* test, uint32_t* test_count) {
    return [=](const char* name) {
      // r runs from 0.00 to 0.99 in steps of 0.01, so share 0 sends every name to test and share 1
      // every name to training. With share 0.5 a draw of 49 trains and a draw of 50 tests.
      float r = (float)(rand() % 100) / 100.0f;
      if (r < share)
        add_name(train, train_count, name);
      else
        add_name(test, test_count, name);
    };
  };
  // The first file that cannot be opened ends the chain, and the names already taken are dropped
  // with the set. The order of the files also fixes which random draw each name gets.
  if (!each_listed_name(positive, split(s->pos_train, &s->pos_train_count, s->pos_test, &s->pos_test_count)) ||
      !each_listed_name(negative, split(s->neg_train, &s->neg_train_count, s->neg_test, &s->neg_test_count)) ||
      !each_listed_name(neutral, split(s->neu_train, &s->neu_train_count, s->neu_test, &s->neu_test_count))) {
    free_sam_doc_set(s);
    return nullptr;
  }
  return s;
}

sam_doc_set* build_from_lists_sam_doc_set(const char* pos_train, const char* neg_train, const char* neu_train,
                                          const char* pos_test, const char* neg_test, const char* neu_test) {
  sam_doc_set* s = new_sam_doc_set();
  if (!s) return nullptr;
  auto into = [](d_strings* list, uint32_t* count) {
    return [=](const char* name) { add_name(list, count, name); };
  };
  // As in the split, one file that cannot be opened gives up the whole set, while a null path just
  // leaves its list empty.
  if (!each_listed_name(pos_train, into(s->pos_train, &s->pos_train_count)) ||
      !each_listed_name(neg_train, into(s->neg_train, &s->neg_train_count)) ||
      !each_listed_name(neu_train, into(s->neu_train, &s->neu_train_count)) ||
      !each_listed_name(pos_test, into(s->pos_test, &s->pos_test_count)) ||
      !each_listed_name(neg_test, into(s->neg_test, &s->neg_test_count)) ||
      !each_listed_name(neu_test, into(s->neu_test, &s->neu_test_count))) {
    free_sam_doc_set(s);
    return nullptr;
  }
  return s;
}

sam_doc_set* build_from_dirs_sam_doc_set(const char* positive, const char* negative, const char* neutral,
                                         float share) {
  sam_doc_set* s = new_sam_doc_set();
  if (!s) return nullptr;
  // The results are not looked at: a null or unreadable directory leaves its class empty and the
  // set is still returned, unlike a list file that will not open.
  add_dir_sam_doc_set(s, positive, share, 1);
  add_dir_sam_doc_set(s, negative, share, -1);
  add_dir_sam_doc_set(s, neutral, share, 0);
  return s;
}

int32_t add_dir_sam_doc_set(sam_doc_set* set, const char* dir, float share, int32_t doc_class) {
  if (!dir) return 0;
  d_strings* names = new_d_strings(100);
  // The path is made only when the name list exists, so the single test on path below covers both
  // allocations.
  d_string* path = names ? new_d_string(256) : nullptr;
  // Subdirectories and other entries alike; listing order differs between file
  // systems, so the split follows the byte order of the names.
  if (!path || list_dir(dir, names, names) != 0) {
    free_d_string(path);
    if (names) free_d_strings(names, 0);
    return 0;
  }
  uint32_t n = names->count;
  sort_with_callbacks(n, compare_names, swap_names, names);
  // The product is truncated: 0.75 of 11 entries is 8.25, so 8 go to training and 3 to test.
  uint32_t m = (uint32_t)(share * (float)n);
  // Neutral is the starting choice, so a class other than 1 and -1 ends up there.
  d_strings *train = set->neu_train, *test = set->neu_test;
  uint32_t *train_count = &set->neu_train_count, *test_count = &set->neu_test_count;
  if (doc_class == 1) {
    train = set->pos_train, test = set->pos_test;
    train_count = &set->pos_train_count, test_count = &set->pos_test_count;
  } else if (doc_class == -1) {
    train = set->neg_train, test = set->neg_test;
    train_count = &set->neg_train_count, test_count = &set->neg_test_count;
  }
  size_t dir_len = strlen(dir);
  // Either kind of slash counts, so "pos/" and "pos" both give "pos/B" and not "pos//B".
  bool ends_with_separator = dir_len > 0 && (dir[dir_len - 1] == '/' || dir[dir_len - 1] == '\\');
  for (uint32_t i = 0; i < n; i++) {
    set_d_string(path, dir);
    if (!ends_with_separator) append_d_string(path, "/");
    append_d_string(path, get_d_strings(nullptr, names, i));
    if (i < m)
      add_name(train, train_count, path->buf);
    else
      add_name(test, test_count, path->buf);
  }
  free_d_string(path);
  free_d_strings(names, 0);
  return 1;
}

void add_pos_train_sam_doc_set(sam_doc_set* set, const char* name) {
  add_name(set->pos_train, &set->pos_train_count, name);
}
void add_neg_train_sam_doc_set(sam_doc_set* set, const char* name) {
  add_name(set->neg_train, &set->neg_train_count, name);
}
void add_neu_train_sam_doc_set(sam_doc_set* set, const char* name) {
  add_name(set->neu_train, &set->neu_train_count, name);
}
void add_pos_test_sam_doc_set(sam_doc_set* set, const char* name) { add_name(set->pos_test, &set->pos_test_count, name); }
void add_neg_test_sam_doc_set(sam_doc_set* set, const char* name) { add_name(set->neg_test, &set->neg_test_count, name); }
void add_neu_test_sam_doc_set(sam_doc_set* set, const char* name) { add_name(set->neu_test, &set->neu_test_count, name); }

// The offsets in these accessors must match the ones the header asserts, since a void record gives
// the compiler nothing to check. Offset 32, the negative test list, has no accessor here.
const char* get_neg_train_name_sam_doc_set(const void* record, uint32_t i) { return name_at(record, 16, i); }
const char* get_pos_train_name_sam_doc_set(const void* record, uint32_t i) { return name_at(record, 48, i); }
const char* get_pos_test_name_sam_doc_set(const void* record, uint32_t i) { return name_at(record, 64, i); }
const char* get_neu_train_name_sam_doc_set(const void* record, uint32_t i) { return name_at(record, 80, i); }
const char* get_neu_test_name_sam_doc_set(const void* record, uint32_t i) { return name_at(record, 96, i); }

// These return the count field beside the list, which add_name, clearing and reading keep equal to
// the list's own count.
uint32_t get_pos_train_count_sam_doc_set(const sam_doc_set* set) { return set->pos_train_count; }
uint32_t get_pos_test_count_sam_doc_set(const sam_doc_set* set) { return set->pos_test_count; }
uint32_t get_neg_train_count_sam_doc_set(const sam_doc_set* set) { return set->neg_train_count; }
uint32_t get_neg_test_count_sam_doc_set(const sam_doc_set* set) { return set->neg_test_count; }
uint32_t get_neu_train_count_sam_doc_set(const sam_doc_set* set) { return set->neu_train_count; }
uint32_t get_neu_test_count_sam_doc_set(const sam_doc_set* set) { return set->neu_test_count; }
float get_accuracy_sam_doc_set(const sam_doc_set* set) { return set->accuracy; }
float get_pos_accuracy_sam_doc_set(const sam_doc_set* set) { return set->positive_accuracy; }
float get_neg_accuracy_sam_doc_set(const sam_doc_set* set) { return set->negative_accuracy; }
