// Tables of language packages, from list files and configuration files.
#include <string.h>

#include "platform/native_path.h"
#include "containers/hash/hash_string.h"
#include "base/language_codes/language_codes.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/load/refused_file.h"
#include "base/path/path.h"
#include "base/shared/shared_bodies.h"
#include "base/stream/stream.h"
#include "extract/language_pkg/language_pkg.h"

namespace {

// Builds tables of language packages from list or configuration files, then finds a package by
// language code or by name. Both loaders go through append_entry, which gives the table its
// reference, so freeing the table releases the packages. This value is what the name lookup treats
// as "no such name".
constexpr uint32_t ABSENT = 100000000;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Adds p as the next entry, and on success gives the table a reference to it. On failure the count
// and p's references are unchanged, so the caller must still free p. Code 0 stores no code; named
// entries are added that way.
bool append_entry(language_pkg_table* t, int32_t code, language_pkg* p) {
  if (!set_ptr_array(t->packages, t->count, p)) return false;
  if (code && !set_int_array(t->codes, t->count, code)) {
    // Clears the slot already filled, so the table keeps no pointer to a package the caller is
    // about to free.
    set_ptr_array(t->packages, t->count, nullptr);
    return false;
  }
  add_ref_object(p);
  t->count++;
  return true;
}

bool enter_named(language_pkg_table* t, const char* name, language_pkg* p) {
  if (!t->names && !(t->names = new_hash_string(251, 0))) return false;
  // Taken before append_entry raises the count, so the name maps to the slot p goes into. A
  // repeated name then points to the later entry, while the earlier package stays owned by the
  // table.
  uint32_t entry = t->count;
  if (!append_entry(t, 0, p)) return false;
  t->named = 1;
  set_hash_string(t->names, name, entry);
  return true;
}

// The value of one configuration item: the bytes up to a comma, a blank or the end.
const char* item_end(const char* c) {
  while (*c && *c != ',' && !is_blank(*c)) c++;
  return c;
}

// out = directory + item when the item is a bare file name, else the item.
void resolve(d_string* out, const char* directory, uint64_t dir_len, const char* item, uint64_t n) {
  clear_d_string(out);
  // Either separator makes the item a path, which is then kept as written. With a directory of
  // "conf/", "en.pkg" becomes "conf/en.pkg", but "sub/en.pkg" stays as it is.
  bool bare = !memchr(item, '/', n) && !memchr(item, '\\', n);
  if (bare && dir_len) append_bytes_d_string(out, directory, dir_len);
  append_bytes_d_string(out, item, n);
}

}  // namespace

language_pkg_table* new_language_pkg_table(void) {
  language_pkg_table* t = (language_pkg_table*)alloc_zeroed_mem(sizeof(language_pkg_table));
  if (!t) return nullptr;
  t->codes = new_int_array(100);
  t->packages = new_ptr_array(100);
  if (!t->codes || !t->packages) {
    // Works on a half-built table: the record starts zeroed, so its owner matches key 0 and
    // missing arrays are skipped.
    free_language_pkg_table(t, 0);
    return nullptr;
  }
  return t;
}

void free_language_pkg_table(language_pkg_table* t, int32_t owner) {
  if (!t || t->owner != owner) return;
  // Counts 0 and 1 both mean the last hold, so a new table that nobody referenced is freed by one
  // call.
  if (t->refcount >= 2) {
    t->refcount--;
    return;
  }
  if (t->codes) free_array(t->codes);
  if (t->packages) {
    for (uint32_t i = 0; i < t->count; i++) free_language_pkg((language_pkg*)get_ptr_array(t->packages, i), owner);
    free_array(t->packages);
  }
  if (t->names) free_hash_string(t->names);
  free_mem(t);
}

static language_pkg_table* load_language_pkg_table_unreported(const char* path) {
  FILE* f = path ? fopen_native(path, "r") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", path ? path : "");
    return nullptr;
  }
  language_pkg_table* t = new_language_pkg_table();
  d_string* line = new_d_string(256);
  d_string* name = new_d_string(64);
  d_string* file = new_d_string(256);
  bool failed = !t || !line || !name || !file;
  // Every line is tried, so a bad line does not hide the reports of the later ones.
  while (t && line && name && file && read_line_d_string(line, f)) {
    if (line->buf[0] == '#') continue;
    // A line that does not split into a name and a file is skipped and does not count as a
    // failure.
    if (!split_name_file_path(name, file, line->buf, path)) continue;
    int32_t code = get_language_code_from_name(name->buf);
    // Code 0 stands for an unknown language name, so no load is tried and the whole list is
    // refused at the end.
    language_pkg* p = code ? load_language_pkg(file->buf) : nullptr;
    if (!p) {
      failed = true;
      continue;
    }
    if (!append_entry(t, code, p)) {
      free_language_pkg(p, 0);
      failed = true;
    }
  }
  close_file_cookies(f);
  if (line) free_d_string(line);
  if (name) free_d_string(name);
  if (file) free_d_string(file);
  // A list naming no package is no list: refused, not read as an empty table.
  if (failed || t->count == 0) {
    // t may be null here: failed is then already true, which keeps the test above from reading its
    // count, and the release accepts null.
    free_language_pkg_table(t, 0);
    return nullptr;
  }
  return t;
}

// Every refusal is reported once, naming the file.
language_pkg_table* load_language_pkg_table(const char* path) {
  return load_naming_file(path, load_language_pkg_table_unreported);
}

static language_pkg_table* load_config_language_pkg_table_unreported(const char* path) {
  FILE* f = path ? fopen_native(path, "r") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", path ? path : "");
    return nullptr;
  }
  // Bare file names are looked for beside the configuration file.
  const char* slash = strrchr(path, '/');
  const char* back = strrchr(path, '\\');
  const char* last = slash > back ? slash : back;
  // Counts the separator too: "conf/langs.txt" gives 5, the length of "conf/". Zero means the path
  // has no directory part, and resolve then adds nothing.
  uint64_t dir_len = last ? (uint64_t)(last - path) + 1 : 0;

  language_pkg_table* t = new_language_pkg_table();
  d_string* line = new_d_string(256);
  d_string* name = new_d_string(64);
  d_string* package = new_d_string(256);
  d_string* user = new_d_string(256);
  d_string* tags = new_d_string(64);
  bool ok = t && line && name && package && user && tags;
  while (ok && read_line_d_string(line, f)) {
    const char* c = line->buf;
    // Tested before blanks are skipped, so only a # in the first column marks a comment line.
    if (*c == '#') continue;
    while (is_blank(*c)) c++;
    const char* name_start = c;
    while (*c && *c != ':' && !is_blank(*c)) c++;
    if (c == name_start) continue;
    set_n_d_string(name, name_start, (uint64_t)(c - name_start));
    while (is_blank(*c)) c++;
    // The name ends at the first blank, so a line such as "my lang: x" is skipped here, since "l"
    // and not a colon follows.
    if (*c != ':') continue;
    c++;
    // Reset for each line because the strings keep the text of earlier lines; the flags tell which
    // of them belong to this one.
    bool has_package = false, has_user = false, has_tags = false;
    while (*c) {
      while (*c == ',' || is_blank(*c)) c++;
      if (!*c) break;
      const char* end = item_end(c);
      uint64_t n = (uint64_t)(end - c);
      if (n >= 5 && !memcmp(c, "USER=", 5)) {
        resolve(user, path, dir_len, c + 5, n - 5);
        has_user = true;
      } else if (n >= 5 && !memcmp(c, "TAGS=", 5)) {
        set_n_d_string(tags, c + 5, n - 5);
        // Commas already separate items, so classes are written with colons: "TAGS=N:V" becomes
        // the list "N,V".
        replace_char_d_string(tags, ':', ',');
        has_tags = true;
      } else {
        resolve(package, path, dir_len, c, n);
        has_package = true;
      }
      c = end;
    }
    language_pkg* p = nullptr;
    if (has_package) {
      // Unlike the list loader, this one stops at the first package that fails.
      if (!(p = load_language_pkg(package->buf))) {
        ok = false;
        break;
      }
      if (has_user && !add_user_language_pkg(p, user->buf)) {
        free_language_pkg(p, 0);
        ok = false;
        break;
      }
      set_tag_classes_language_pkg(p, has_tags ? tags->buf : "Nouns,Verbs,Adjectives");
    } else if (has_user) {
      // An entry may have a user list without a package file; it gets an empty package, and any
      // TAGS item is ignored.
      if (!(p = new_language_pkg()) || !add_user_language_pkg(p, user->buf)) {
        free_language_pkg(p, 0);
        ok = false;
        break;
      }
    } else {
      continue;
    }
    // p has no table reference after a failure, so it is freed here, and clearing ok ends the
    // loop.
    if (!enter_named(t, name->buf, p)) {
      free_language_pkg(p, 0);
      ok = false;
    }
  }
  close_file_cookies(f);
  if (line) free_d_string(line);
  if (name) free_d_string(name);
  if (package) free_d_string(package);
  if (user) free_d_string(user);
  if (tags) free_d_string(tags);
  if (!ok || t->count == 0) {
    free_language_pkg_table(t, 0);
    return nullptr;
  }
  return t;
}

// Every refusal is reported once, naming the file.
language_pkg_table* load_config_language_pkg_table(const char* path) {
  return load_naming_file(path, load_config_language_pkg_table_unreported);
}

language_pkg* get_by_code_language_pkg_table(language_pkg_table* t, uint32_t code) {
  if (!t) return nullptr;
  for (uint32_t i = 0; i < t->count; i++) {
    language_pkg* p = (language_pkg*)get_ptr_array(t->packages, i);
    if (p && (uint32_t)get_int_array(t->codes, i) == code) return p;
  }
  return nullptr;
}

language_pkg* get_by_name_language_pkg_table(language_pkg_table* t, const char* name) {
  if (!t || !t->named || !t->names || !name) return nullptr;
  uint32_t entry = find_hash_string(name, t->names);
  if (entry == ABSENT || entry >= t->count) return nullptr;
  return (language_pkg*)get_ptr_array(t->packages, entry);
}
