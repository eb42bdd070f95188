// Thesaurus loading, user entries, lookup, release and image rebuild.
#include "thesaurus/thesaurus/thesaurus.h"

#include <string.h>

#include "termlookup/classifier/classifier.h"
#include "termlookup/huf_hash_string/image_parts.h"
#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "thesaurus/itext_o/itext_o.h"
#include "tokenizers/case/accentuated_char.h"
#include "tokenizers/case/case_semantic.h"

namespace {

// Loads thesauri, merges user synonym files into them, answers word lookups and rebuilds a
// thesaurus from a memory image. The main data is either an indexed text or a classifier, and user
// entries sit beside it in a hash table from head word to comma-separated list. A lookup asks the
// user entries first, then the classifier or the indexed text, and filters the list through the
// excluded and allowed words. Memory ownership follows the record's owner key and region flag,
// which decide what a release frees.
constexpr uint32_t USER_ENTRIES_HINT = 6247;

// Counts commas plus one, so "auto,van,bus" gives 3; the empty list is tested first because it
// would otherwise count as 1.
uint32_t items_in(const char* list) {
  if (!*list) return 0;
  uint32_t n = 1;
  for (const char* p = list; *p; p++) n += *p == ',';
  return n;
}

// Whether key's stored list now reads expected (a store without memory changes nothing).
bool stored_as(thesaurus* t, const char* key, const char* expected, d_string* check) {
  return get_svalue_hash_string(check, key, t->user_entries) != QB_ABSENT && check->buf &&
         strcmp(check->buf, expected) == 0;
}

// head gets list, or list's items not yet in head's list are appended to it;
// false when memory ran out.
bool merge_entry(thesaurus* t, const char* head, const char* list, d_string* value, d_string* check) {
  if (!*head) return true;  // an empty key is never found
  // The table is created on the first real entry, so a thesaurus without user entries keeps it
  // null, which the lookup tests for.
  if (!t->user_entries && !(t->user_entries = new_hash_string(USER_ENTRIES_HINT, 1))) return false;
  if (find_hash_string(head, t->user_entries) == QB_ABSENT) {
    set_svalue_hash_string(t->user_entries, head, list);
    return stored_as(t, head, list, check);
  }
  if (get_svalue_hash_string(value, head, t->user_entries) == QB_ABSENT) return false;
  // value only grows in the loop, so an unchanged length at the end means nothing was added and
  // the store can be skipped.
  uint64_t before = value->len;
  const char* p = list;
  for (;;) {
    const char* end = strchr(p, ',');
    uint64_t n = end ? (uint64_t)(end - p) : strlen(p);
    // An item already inside the list, even as part of a longer one, is not added again.
    if (n > 0 && !memmem(value->buf, value->len, p, n)) {
      // The appends give no result here, so the expected length is worked out first: one comma
      // plus the item. Adding "van" to "car,wagon" must take the length from 9 to 13; any other
      // length means memory ran out.
      uint64_t want = value->len + 1 + n;
      append_char_d_string(value, ',');
      append_n_d_string(value, p, n);
      if (value->len != want) return false;
    }
    if (!end) break;
    p = end + 1;
  }
  if (value->len == before) return true;
  set_svalue_hash_string(t->user_entries, head, value->buf);
  return stored_as(t, head, value->buf, check);
}

// A "head,list" text: cut at its first ',' (a ':' first makes no entry of it).
bool merge_head_line(thesaurus* t, char* line, d_string* value, d_string* check) {
  char* cut = strpbrk(line, ",:");
  if (!cut || *cut != ',') return true;
  *cut = 0;
  // The cut is made in the caller's buffer: "car,auto,van" becomes head "car" and list "auto,van"
  // without a copy.
  return merge_entry(t, line, cut + 1, value, check);
}

// The separator that comes first decides the form. "car,auto:van" is a head with the list
// "auto:van", while "car:auto:van" is a group that yields "car,auto,van", "auto,car,van" and
// "van,car,auto". A line with neither separator is ignored.
bool merge_line(thesaurus* t, char* line, d_string* scratch, d_string* value, d_string* check) {
  char* first = strpbrk(line, ",:");
  if (!first) return true;
  if (*first == ',') return merge_head_line(t, line, value, check);
  // A group: each member gets the others, in line order.
  const char* end = line + strlen(line);
  // The test is <= so that an empty last member, which starts at end, still gets its turn. Once
  // the member that stops at end is done, member becomes end + 1 and the loop finishes.
  for (const char* member = line; member <= end;) {
    const char* member_end = strchr(member, ':');
    if (!member_end) member_end = end;
    // want tracks the length scratch should have, starting with the member and its comma.
    uint64_t want = (uint64_t)(member_end - member) + 1;
    set_n_d_string(scratch, member, (uint64_t)(member_end - member));
    append_char_d_string(scratch, ',');
    uint64_t list_start = want;
    for (const char* other = line; other <= end;) {
      const char* other_end = strchr(other, ':');
      if (!other_end) other_end = end;
      if (other != member) {
        // True once a first other member has been added, so commas stand between the others and
        // none doubles the one after the head.
        if (want > list_start) {
          append_char_d_string(scratch, ',');
          want++;
        }
        append_n_d_string(scratch, other, (uint64_t)(other_end - other));
        want += (uint64_t)(other_end - other);
      }
      other = other_end + 1;
    }
    // A length short of want means an append was lost for lack of memory. merge_head_line then
    // cuts scratch in place, which is fine because scratch is rebuilt for each member.
    if (scratch->len != want || !merge_head_line(t, scratch->buf, value, check)) return false;
    member = member_end + 1;
  }
  return true;
}

// Every line of the user file merged; false when memory ran out.
bool merge_user_file(thesaurus* t, FILE* user_file) {
  d_string* line = new_d_string(256);
  d_string* scratch = new_d_string(256);
  d_string* value = new_d_string(256);
  d_string* check = new_d_string(256);
  bool ok = line && scratch && value && check;
  // Stops at the first line that fails. Entries merged before it stay in t, so a caller that needs
  // all or nothing must drop the thesaurus.
  while (ok && read_line_d_string(line, user_file))
    ok = merge_line(t, line->buf ? line->buf : (char*)"", scratch, value, check);
  free_d_string(line);
  free_d_string(scratch);
  free_d_string(value);
  free_d_string(check);
  return ok;
}

// Kept items of out: none in the excluded words, all in the allowed words when given.
uint32_t filter_list(d_string* out, thesaurus* t) {
  d_string* kept = new_d_string(out->len + 1);
  d_string* item = new_d_string(64);
  uint32_t n = 0;
  if (kept && item) {
    const char* p = out->buf;
    for (;;) {
      const char* end = strchr(p, ',');
      set_n_d_string(item, p, end ? (uint64_t)(end - p) : strlen(p));
      // The two tables are independent and an item must pass both. From "auto,van,bus", with "van"
      // excluded and "auto" and "van" allowed, only "auto" is left.
      bool keep = !(t->excluded_words && find_hash_string(item->buf, t->excluded_words) != QB_ABSENT) &&
                  !(t->allowed_words && find_hash_string(item->buf, t->allowed_words) == QB_ABSENT);
      if (keep) {
        if (n) append_char_d_string(kept, ',');
        append_n_d_string(kept, item->buf, item->len);
        n++;
      }
      if (!end) break;
      p = end + 1;
    }
    // The result is built apart because the loop still reads from out; out is replaced only after
    // the last item.
    set_n_d_string(out, kept->buf, kept->len);
  }
  free_d_string(kept);
  free_d_string(item);
  return n;
}

// The list of an indexed-text entry into out; its item count, 0 without one.
uint32_t lookup_itext(d_string* out, const char* word, thesaurus* t) {
  uint32_t n = 0;
  int_array* at = new_int_array(10);
  // The stored window is only an upper bound: the text grows the buffer to
  // what it really gives, so a corrupt window asks for no more than that.
  uint64_t room = t->entry_window < 4096 ? t->entry_window : 4096;
  d_string* window = at ? new_d_string(room + 100) : nullptr;
  // Only the first position found for the word is used.
  if (window && t->itext->positions(t->itext, at, word) > 0) {
    uint32_t got = t->itext->get_text(t->itext, window, (uint32_t)get_int_array(at, 0), t->entry_window);
    // Decoding may give fewer bytes than asked for, so both marker scans are bounded by the
    // smaller number.
    uint32_t limit = got < t->entry_window ? got : t->entry_window;
    const char* marker = limit ? (const char*)memchr(window->buf, t->list_start_marker, limit) : nullptr;
    if (marker) {
      // The list runs from just after the start marker to the end marker, or to limit when there
      // is none. With '>' and '<' as markers, "car>auto,van<" gives from 4 and to 12, so 8 bytes,
      // "auto,van", and a count of 2.
      uint64_t from = (uint64_t)(marker - window->buf) + 1, to = from;
      while (to < limit && (uint8_t)window->buf[to] != (uint8_t)t->list_end_marker) to++;
      set_n_d_string(out, window->buf + from, to - from);
      n = 1;
      for (uint64_t i = 0; i < out->len; i++) n += out->buf[i] == ',';
    }
  }
  free_d_string(window);
  if (at) free_array(at);
  return n;
}

// Zeroed, so all parts are null and owner is 0, which sends a later release down the ordinary
// path.
thesaurus* new_thesaurus(void) { return (thesaurus*)alloc_zeroed_mem(sizeof(thesaurus)); }

// Shared by the ordinary release and by a rebuild that fails halfway, so parts may still be
// missing when it runs.
void release_members(thesaurus* t) {
  if (t->itext) t->itext->free(t->itext);
  free_hash_string(t->user_entries);
  free_hash_string(t->excluded_words);
  free_hash_string(t->allowed_words);
  if (t->cs) free_case_semantic(t->cs, 0);
  // A classifier rebuilt over an image is given back by its own owner key.
  if (t->cl) release_classifier(t->cl, t->cl->owner == -1 ? -1 : 0);
}

}  // namespace

thesaurus* read_thesaurus(FILE* stream) {
  uint32_t type = 0, version = 0;
  bool whole = read_uint32_checked_stream(stream, &type) && read_uint32_checked_stream(stream, &version);
  // The version is judged only when both words were read, so a stream that ends early is reported
  // as a wrong file type instead.
  if (whole && version != 1 && version != 2) {
    REPORT_ERROR(ERR_ERROR, "Unknown version.");
    return nullptr;
  }
  if (!whole) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  itext_o* itext = read_internal_itext_o(stream);
  if (!itext) return nullptr;
  itext->refcount++;
  thesaurus* t = new_thesaurus();
  if (!t) {
    // No record holds the indexed text yet, so it is released directly; from the next assignment
    // on, free_thesaurus(t) covers it.
    itext->free(itext);
    return nullptr;
  }
  t->itext = itext;
  uint32_t d1 = 0, start = 0, d2 = 0, end = 0, window = 0, mark = 0;
  whole = read_uint32_checked_stream(stream, &d1) && read_uint32_checked_stream(stream, &start) &&
          read_uint32_checked_stream(stream, &d2) && read_uint32_checked_stream(stream, &end) &&
          read_uint32_checked_stream(stream, &window);
  // The markers are stored as 32-bit words but used as single bytes. They are copied before whole
  // is tested, which does no harm because a short read discards the record below.
  t->extra_delimiter_1 = (uint8_t)d1;
  t->list_start_marker = (uint8_t)start;
  t->extra_delimiter_2 = (uint8_t)d2;
  t->list_end_marker = (uint8_t)end;
  t->entry_window = window;
  // Version 2 adds one more word. A case table follows only if that word is its tag; any other
  // value leaves cs null, and lookups then keep the word's case.
  if (whole && version == 2) {
    whole = read_uint32_checked_stream(stream, &mark);
    if (whole && mark == CASE_SEMANTIC_TAG) {
      t->cs = read_case_semantic(stream);
      if (!t->cs) {
        free_thesaurus(t);
        return nullptr;
      }
      t->cs->ref_count++;
    }
  }
  if (!whole) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    free_thesaurus(t);
    return nullptr;
  }
  return t;
}

// On 0 the entries merged before memory ran out remain in t.
int32_t add_user_file_thesaurus(thesaurus* t, FILE* user_file) { return merge_user_file(t, user_file) ? 1 : 0; }

thesaurus* load_thesaurus(const char* path, const char* user_path) {
  // The user file is opened before anything is loaded, so a missing one fails early with nothing
  // to undo.
  FILE* user = nullptr;
  if (user_path) {
    user = open_stream(user_path, "rb");
    if (!user) {
      report_located_error(ERR_ERROR, __FILE__, __LINE__, "load_extended_thesaurus",
                           new_printf_d_string("Unable to open %s.", user_path));
      return nullptr;
    }
  }
  // Without a main file the thesaurus holds user entries alone. With neither path the result is
  // null and nothing is reported.
  if (!path) {
    thesaurus* t = user ? new_thesaurus() : nullptr;
    if (t && !merge_user_file(t, user)) {
      free_thesaurus(t);
      t = nullptr;
    }
    if (user) close_file_cookies(user);
    return t;
  }
  FILE* f = open_stream(path, "rb");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "I can't open %s.", path);
    if (user) close_file_cookies(user);
    return nullptr;
  }
  thesaurus* t = nullptr;
  uint32_t first = 0, kind = 0;
  read_uint32_checked_stream(f, &first);
  read_uint32_checked_stream(f, &kind);
  if (kind == THESAURUS_PLAIN) {
    t = read_thesaurus(f);
  } else if (kind == THESAURUS_CLASSIFIER) {
    classifier* c = read_classifier(f);
    // When the record cannot be made the classifier has no holder, so it is released here; t stays
    // null and the block below is skipped.
    if (c && !(t = new_thesaurus())) release_classifier(c, 0);
    if (t) {
      c->refcount++;
      t->cl = c;
    }
  } else {
    REPORT_ERROR(ERR_ERROR, "Unknown file type.");
  }
  close_file_cookies(f);
  // A failed merge drops the main data as well, so the caller never gets a thesaurus with only
  // part of its user entries.
  if (t && user && !merge_user_file(t, user)) {
    free_thesaurus(t);
    t = nullptr;
  }
  if (user) close_file_cookies(user);
  return t;
}

uint32_t lookup_word_thesaurus(d_string* out, const char* word, thesaurus* t) {
  if (!t || !word) return 0;
  uint64_t length = strlen(word);
  // The word is copied because lowercasing changes it in place and the caller's text must stay as
  // it is.
  d_string* key = new_d_string(length + 10);
  if (!key) return 0;
  set_n_d_string(key, word, length);
  char** lower = t->cs && t->cs->letters ? t->cs->letters->to_lower : nullptr;
  if (lower) {
    for (uint64_t i = 0; i < length; i++) {
      // The byte is cast to unsigned so that values above 127 do not index before the table. Only
      // the first byte of a mapping is taken, which keeps the key's length the same.
      const char* m = lower[(uint8_t)key->buf[i]];
      if (m && *m) key->buf[i] = *m;
    }
  }
  uint32_t n = 0;
  // A word found here is answered from the user's list alone; the classifier and the indexed text
  // are not consulted or merged in.
  if (t->user_entries && find_hash_string(key->buf, t->user_entries) != QB_ABSENT) {
    get_svalue_hash_string(out, key->buf, t->user_entries);
    n = items_in(out->buf);
  } else if (t->cl) {
    d_string* info = new_d_string(64);
    if (info && get_info_string_classifier(info, key->buf, nullptr, t->cl)) {
      set_n_d_string(out, info->buf, info->len);
      n = items_in(out->buf);
    }
    free_d_string(info);
  } else if (t->itext) {
    n = lookup_itext(out, key->buf, t);
  }
  // Applies whichever source answered, and the count returned is then the number of items kept,
  // possibly 0.
  if (n && (t->excluded_words || t->allowed_words)) n = filter_list(out, t);
  free_d_string(key);
  return n;
}

void free_thesaurus(thesaurus* t) {
  if (!t) return;
  // Counts 0 and 1 both go on to the release, so a record nobody has counted yet can be freed
  // directly.
  if (t->refcount > 1) {
    t->refcount--;
    return;
  }
  if (t->owner != -1) {
    release_members(t);
    free_mem(t);
    return;
  }
  // A rebuilt thesaurus: the image's parts stay; what the rebuilds made on the
  // heap goes with the record, and a region keeps what was made in it.
  if (t->in_region) return;
  release_members(t);
  free_mem(t);
}

thesaurus* offset_pointers_in_range_thesaurus(const thesaurus* image, image_move move, plmr* region,
                                              image_range range) {
  // Position and alignment are checked before any field of the image is read.
  if (!image || !image_range_holds(range, image, sizeof(thesaurus)) || !image_aligned(image, 8)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  // Works on a copy, so the image itself is not changed by the assignments below.
  thesaurus* t = (thesaurus*)term_image::copy_record(region, image, sizeof(thesaurus));
  if (!t) return nullptr;
  // Owner -1 marks the record as rebuilt for free_thesaurus, and the count saved in the image is
  // dropped because its holders do not exist here.
  t->owner = -1;
  t->refcount = 0;
  t->in_region = region ? 1 : 0;
  // The indexed text has no relocation: a rebuilt thesaurus answers from its
  // user entries and classifier.
  t->itext = nullptr;
  // The copy still carries the addresses recorded in the image. They are cleared first so that a
  // failure partway never passes them to release_members.
  t->user_entries = t->excluded_words = t->allowed_words = nullptr;
  t->cs = nullptr;
  t->cl = nullptr;
  term_image::mover m{move, range, region, true};
  bool ok = true;
  // The recorded addresses are read from the image, since those in t are now null; both arrays
  // must keep the same order.
  hash_string* const* recorded[] = {&image->user_entries, &image->excluded_words, &image->allowed_words};
  hash_string** rebuilt[] = {&t->user_entries, &t->excluded_words, &t->allowed_words};
  for (int i = 0; i < 3 && ok; i++) {
    // A null result with m.ok still true means the image has no such part, which is no error.
    const void* p = term_image::moved(m, *recorded[i], sizeof(hash_string), 8);
    ok = m.ok;
    if (p && ok) ok = (*rebuilt[i] = offset_pointers_in_range_hash_string((const hash_string*)p, move, region, range));
  }
  if (ok) {
    const void* p = term_image::moved(m, image->cs, sizeof(case_semantic), 8);
    ok = m.ok;
    if (p && ok) ok = (t->cs = offset_pointers_in_range_case_semantic((const case_semantic*)p, move, region, range));
  }
  if (ok) {
    const void* p = term_image::moved(m, image->cl, sizeof(classifier), 8);
    ok = m.ok;
    if (p && ok) ok = (t->cl = offset_pointers_in_range_classifier((const classifier*)p, move, region, range));
  }
  if (!ok) {
    // Only an address that could not be moved is reported here; when a part's own rebuild returns
    // null, no second message is added.
    if (!m.ok) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    // With a region, the record and whatever was made in it stay there; without one they are on
    // the heap and must be freed.
    if (!region) {
      release_members(t);
      free_mem(t);
    }
    return nullptr;
  }
  return t;
}

// Takes the same path as the ranged rebuild, with delta and direction packed into one move and
// both range bounds null.
thesaurus* offset_pointers_thesaurus_with_plmr(thesaurus* image, uint64_t delta, int32_t direction, plmr* region) {
  return offset_pointers_in_range_thesaurus(image, image_move{delta, direction}, region, image_range{nullptr, nullptr});
}
