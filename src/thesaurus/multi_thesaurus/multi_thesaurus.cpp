// Thesauri by language or by name, from list files.
#include "thesaurus/multi_thesaurus/multi_thesaurus.h"

#include <string.h>

#include "containers/hash/hash_string.h"
#include "base/language_codes/language_codes.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/load/refused_file.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "thesaurus/thesaurus/thesaurus.h"

namespace {

// Loads a set of thesauri from a list file and finds them again by language code or by name. Both
// loaders go line by line: they cut out a name and up to two paths, resolve the paths against the
// list's directory, load the pair and append it to two parallel arrays that share one index. The
// configuration loader also records name to index in a hash table, which the name lookup turns
// back into an array slot. One thesaurus that fails to load discards the whole set. Lookups hand
// out pointers that the set still owns.
constexpr uint32_t LIST_CAPACITY = 100;
constexpr uint32_t NAMES_HINT = 109;

// The record starts zeroed, so its owner key is 0 and its count is 0. That lets
// free_multi_thesaurus(m, 0) clean up a record with only one array made: null arrays are skipped
// and no thesaurus slot is read.
multi_thesaurus* new_multi_thesaurus(void) {
  multi_thesaurus* m = (multi_thesaurus*)alloc_zeroed_mem(sizeof(multi_thesaurus));
  if (!m) return nullptr;
  m->languages = new_int_array(LIST_CAPACITY);
  m->thesauri = new_ptr_array(LIST_CAPACITY);
  if (!m->languages || !m->thesauri) {
    free_multi_thesaurus(m, 0);
    return nullptr;
  }
  return m;
}

bool has_separator(const char* p) { return strchr(p, '/') || strchr(p, '\\'); }

// path itself, or dir + path for a bare file name when a directory is known.
void place(d_string* out, const char* dir, uint64_t dir_length, const char* path, uint64_t n) {
  reset_d_string(out);
  set_n_d_string(out, path, n);
  // An empty path stays empty, because the loaders read an empty result as "not given". With the
  // list at "lists/set.txt" the directory length is 6, so "en.txt" becomes "lists/en.txt", while
  // "other/en.txt" is kept as written.
  if (dir_length && n && !has_separator(out->buf)) {
    d_string* joined = new_d_string(dir_length + n + 1);
    if (!joined) return;
    set_n_d_string(joined, dir, dir_length);
    append_n_d_string(joined, path, n);
    set_n_d_string(out, joined->buf, joined->len);
    free_d_string(joined);
  }
}

// Both slots are written at index count before count moves. On failure the set therefore does not
// own t, and the caller must free it.
bool append_thesaurus(multi_thesaurus* m, thesaurus* t, int32_t language) {
  if (!set_ptr_array(m->thesauri, m->count, t)) return false;
  if (!set_int_array(m->languages, m->count, language)) return false;
  m->count++;
  return true;
}

// Turns an empty path into null, the form in which load_thesaurus takes a missing file.
thesaurus* load_pair(d_string* path, d_string* user) {
  return load_thesaurus(path->len ? path->buf : nullptr, user->len ? user->buf : nullptr);
}

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

static multi_thesaurus* load_txt_multi_thesaurus_unreported(const char* path) {
  FILE* f = open_stream(path, "rb");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", path);
    return nullptr;
  }
  // The directory (with its separator) that bare file names are taken from.
  uint64_t dir_length = 0;
  if (const char* slash = strrchr(path, '/')) {
    // A backslash counts only when the path has no '/' and has ':' as its second or '\' as its
    // third character. "C:\lists\a.txt" gives length 9, the text up to and including the last
    // backslash.
    dir_length = (uint64_t)(slash - path) + 1;
  } else if (const char* back = strrchr(path, '\\');
             back && strlen(path) >= 2 && (path[1] == ':' || (strlen(path) >= 3 && path[2] == '\\'))) {
    dir_length = (uint64_t)(back - path) + 1;
  }
  multi_thesaurus* m = new_multi_thesaurus();
  d_string* line = new_d_string(256);
  d_string* name = new_d_string(64);
  d_string* thesaurus_path = new_d_string(256);
  d_string* user_path = new_d_string(256);
  bool ok = m && line && name && thesaurus_path && user_path;
  while (ok && read_line_d_string(line, f)) {
    const char* s = line->buf;
    if (s[0] == '#') continue;
    const char* colon = strchr(s, ':');
    if (!colon) continue;
    // The stream is opened in binary mode, so '\r' is a stop character here and in the path scans
    // below; otherwise a CRLF line end would become part of a file name.
    uint64_t name_length = strcspn(s, ":\r");
    set_n_d_string(name, s, name_length);
    const char* p = colon + 1;
    // For "english:,en1.txt" the first path has length 0 and p stays on the comma, so only the
    // user path is filled.
    uint64_t n = *p == ',' ? 0 : strcspn(p, ",\r\n");
    place(thesaurus_path, path, dir_length, p, n);
    p += n;
    reset_d_string(user_path);
    if (*p == ',') {
      p++;
      place(user_path, path, dir_length, p, strcspn(p, ",\r\n"));
    }
    int32_t code = get_language_code_from_name(name->buf);
    // Code 0 stands for a language name that is not known. Such a line is skipped before its files
    // are opened, so it cannot make the list fail.
    if (code == 0 || (!thesaurus_path->len && !user_path->len)) continue;
    thesaurus* t = load_pair(thesaurus_path, user_path);
    if (!t) {
      ok = false;
      break;
    }
    if (!append_thesaurus(m, t, code)) {
      free_thesaurus(t);
      ok = false;
    }
  }
  close_file_cookies(f);
  free_d_string(line);
  free_d_string(name);
  free_d_string(thesaurus_path);
  free_d_string(user_path);
  // A list naming no thesaurus is no list: refused, not read as an empty set.
  if (!ok || m->count == 0) {
    if (m) free_multi_thesaurus(m, 0);
    return nullptr;
  }
  return m;
}

// Every refusal is reported once, naming the file.
multi_thesaurus* load_txt_multi_thesaurus(const char* path) {
  return load_naming_file(path, load_txt_multi_thesaurus_unreported);
}

static multi_thesaurus* load_config_multi_thesaurus_unreported(const char* path) {
  FILE* f = open_stream(path, "rb");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", path);
    return nullptr;
  }
  uint64_t dir_length = 0;
  const char* slash = strrchr(path, '/');
  const char* back = strrchr(path, '\\');
  // Unlike the text list, the later of the two separators wins here, whatever the path starts
  // with.
  if (back > slash) slash = back;
  if (slash) dir_length = (uint64_t)(slash - path) + 1;
  multi_thesaurus* m = new_multi_thesaurus();
  d_string* line = new_d_string(256);
  d_string* name = new_d_string(64);
  d_string* thesaurus_path = new_d_string(256);
  d_string* user_path = new_d_string(256);
  bool ok = m && line && name && thesaurus_path && user_path;
  while (ok && read_line_d_string(line, f)) {
    const char* p = line->buf;
    if (*p == '#') continue;
    while (blank(*p)) p++;
    uint64_t n = strcspn(p, ": \t");
    set_n_d_string(name, p, n);
    p += n;
    while (blank(*p)) p++;
    // Only blanks may stand between the name and its colon, so "two words : x" is skipped.
    if (*p != ':') continue;
    p++;
    // Both paths are cleared for each line; otherwise a line giving only one would inherit the
    // other from the line before.
    reset_d_string(thesaurus_path);
    reset_d_string(user_path);
    // Items end at a comma, a space or a tab, so a path here cannot contain blanks. A later item
    // of the same kind replaces the earlier one: "USER=a.txt, USER=b.txt" leaves b.txt.
    while (*p) {
      while (blank(*p)) p++;
      if (!*p) break;
      if (strncmp(p, "USER=", 5) == 0) {
        p += 5;
        n = strcspn(p, ", \t");
        place(user_path, path, dir_length, p, n);
      } else {
        n = strcspn(p, ", \t");
        place(thesaurus_path, path, dir_length, p, n);
      }
      p += n;
      while (blank(*p)) p++;
      if (*p == ',') p++;
    }
    if (!thesaurus_path->len && !user_path->len) continue;
    thesaurus* t = load_pair(thesaurus_path, user_path);
    if (!t) {
      ok = false;
      break;
    }
    // The table is made with the first loaded entry, so a text list keeps it null and the name
    // lookup answers null at once.
    if (!m->names && !(m->names = new_hash_string(NAMES_HINT, 0))) ok = false;
    // Must come before append_thesaurus, which raises count: the value stored is the index the
    // thesaurus is about to take.
    if (ok) set_hash_string(m->names, name->buf, m->count);
    if (!ok || !append_thesaurus(m, t, 0)) {
      free_thesaurus(t);
      ok = false;
      break;
    }
    m->named = 1;
  }
  close_file_cookies(f);
  free_d_string(line);
  free_d_string(name);
  free_d_string(thesaurus_path);
  free_d_string(user_path);
  // A list naming no thesaurus is no list: refused, not read as an empty set.
  if (!ok || m->count == 0) {
    if (m) free_multi_thesaurus(m, 0);
    return nullptr;
  }
  return m;
}

// Every refusal is reported once, naming the file.
multi_thesaurus* load_config_multi_thesaurus(const char* path) {
  return load_naming_file(path, load_config_multi_thesaurus_unreported);
}

thesaurus* lookup_language_multi_thesaurus(multi_thesaurus* m, int32_t code) {
  if (!m) return nullptr;
  // Scans in list order, so the first of several thesauri for one language wins.
  for (uint32_t i = 0; i < m->count; i++) {
    if (get_int_array(m->languages, i) == code) return (thesaurus*)get_ptr_array(m->thesauri, i);
  }
  return nullptr;
}

thesaurus* lookup_name_multi_thesaurus(multi_thesaurus* m, const char* name) {
  if (!m || !m->names || !name) return nullptr;
  uint32_t i = find_hash_string(name, m->names);
  if (i == QB_ABSENT || i >= m->count) return nullptr;
  return (thesaurus*)get_ptr_array(m->thesauri, i);
}

void free_multi_thesaurus(multi_thesaurus* m, uint32_t owner) {
  if (!m || owner != m->owner) return;
  // A newly loaded set has count 0, so counts 0 and 1 both lead to the full release.
  if (m->refcount > 1) {
    m->refcount--;
    return;
  }
  if (m->languages) free_array(m->languages);
  // The thesauri are reached through the array, so they must be released before it is.
  for (uint32_t i = 0; i < m->count; i++) free_thesaurus((thesaurus*)get_ptr_array(m->thesauri, i));
  if (m->thesauri) free_array(m->thesauri);
  if (m->names) release_hash_string(m->names, 0);
  free_mem(m);
}
