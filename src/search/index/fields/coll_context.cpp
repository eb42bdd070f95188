/*
 * Keeps the field configuration of a collection together with its document types and the readers,
 * converters and plugins tied to them. Configuration text passes line by line through parse_line,
 * and finish_config then fills the name sets that the add functions for discovered fields consult.
 * The subfields of a std field are a run of entries in two parallel offset tables, which point
 * into two stores of NUL-separated texts; the field keeps the start and length of its run. A
 * context can be written back as configuration text, or as a binary record of its std and int
 * names. Releasing it lowers a holder count first and frees the members and plugins once that
 * count is 0.
 */
#include "search/index/fields/coll_context.h"

#include <string.h>

#include "search/index/collections/doc_reader.h"
#include "search/index/collections/preprocessor_plugin.h"
#include "search/index/core/qix_fatal.h"
#include "platform/native_path.h"
#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/stream/stream.h"

namespace {

constexpr const char* DEFAULT_MARKER = "DEFAULT=\"";
// Must match the marker's length: seven letters, '=' and the opening quote make 9. The parsers add
// it to reach the first byte of the default.
constexpr size_t DEFAULT_MARKER_LEN = 9;

// The d_string members, for creation and release in one walk.
d_string** string_member(coll_context* c, uint32_t k) {
  // A d_string member has to be listed here to be created by new_coll_context and freed by
  // release_members. An index past the end gives null, which stops those loops.
  d_string** all[] = {&c->list_path,      &c->flat_path,   &c->doc_start,      &c->doc_end,  &c->url_start,
                      &c->url_end,        &c->type_start,  &c->type_end,       &c->default_type,
                      &c->date_field,     &c->to_date_field, &c->qqx_marks,    &c->subfield_names,
                      &c->defaults,       &c->int_sorter_key, &c->x_field,     &c->y_field,  &c->z_field,
                      &c->url_field,      &c->authtype_field, &c->auth_field, &c->listen_address};
  return k < sizeof(all) / sizeof(all[0]) ? all[k] : nullptr;
}

d_strings** strings_member(coll_context* c, uint32_t k) {
  d_strings** all[] = {&c->extra_names, &c->type_keys,  &c->type_formats, &c->info_names, &c->info_defaults,
                       &c->int_names,   &c->std_names,  &c->bol_names,    &c->bol_defaults};
  return k < sizeof(all) / sizeof(all[0]) ? all[k] : nullptr;
}

int_array** ints_member(coll_context* c, uint32_t k) {
  int_array** all[] = {&c->info_has_default, &c->wildcard_flags,  &c->subfield_counts, &c->first_subfield,
                       &c->subfield_offsets, &c->first_default,   &c->default_offsets, &c->bol_has_default};
  return k < sizeof(all) / sizeof(all[0]) ? all[k] : nullptr;
}

ptr_array** ptrs_member(coll_context* c, uint32_t k) {
  ptr_array** all[] = {&c->readers, &c->reader_data, &c->converters, &c->converter_data, &c->key_plugins,
                       &c->plugins};
  return k < sizeof(all) / sizeof(all[0]) ? all[k] : nullptr;
}

hash_string** sets_member(coll_context* c, uint32_t k) {
  hash_string** all[] = {&c->std_set, &c->info_set, &c->bol_set};
  return k < sizeof(all) / sizeof(all[0]) ? all[k] : nullptr;
}

// Also cleans up after new_coll_context when some allocations failed, so lists and arrays may be
// null. Plugins must be closed before this, as the array that holds them is freed here.
void release_members(coll_context* c, int32_t owner) {
  for (uint32_t k = 0; d_string** s = string_member(c, k); k++) free_d_string(*s);
  for (uint32_t k = 0; d_strings** l = strings_member(c, k); k++)
    if (*l) free_d_strings(*l, owner);
  for (uint32_t k = 0; int_array** a = ints_member(c, k); k++)
    if (*a) free_array(*a);
  for (uint32_t k = 0; ptr_array** a = ptrs_member(c, k); k++)
    if (*a) free_array(*a);
  for (uint32_t k = 0; hash_string** t = sets_member(c, k); k++) free_hash_string(*t);
}

// Sets s to the n bytes at text; false when s could not grow.
bool set_text(d_string* s, const char* text, size_t n) {
  // Reserving the text and its terminator first is what turns a lack of memory into a false
  // result.
  if (!reserve_d_string(s, n + 1)) return false;
  set_bytes_d_string(s, text, n);
  return true;
}

bool set_name(d_string* s, const char* text) { return set_text(s, text, strlen(text)); }

// Appends the n bytes at text to the NUL-separated store; its offset, or -1 when no memory.
int32_t store_item(d_string* store, const char* text, size_t n) {
  // The item begins where the store ends now. Storing "a" and then "bc" in an empty store gives
  // offsets 0 and 2 and a length of 5.
  uint64_t at = store->len;
  if (!reserve_slack_d_string(store, at + n + 2)) return -1;
  append_bytes_d_string(store, text, n);
  append_char_d_string(store, 0);
  return (int32_t)at;
}

// Index of text in the first count entries of l, or -1.
int32_t find_in(const d_strings* l, uint32_t count, const char* text) {
  for (uint32_t i = 0; i < count; i++)
    if (strcmp(get_d_strings(nullptr, l, i), text) == 0) return (int32_t)i;
  return -1;
}

bool set_entry(d_strings* l, uint32_t i, const char* text, size_t n) {
  // When n covers the whole text it can be passed on as it stands; otherwise a terminated copy of
  // the first n bytes is needed.
  if (n == strlen(text)) return set_d_strings(l, i, text) != 0;
  char* copy = (char*)alloc_mem(n + 1);
  if (!copy) return false;
  memcpy(copy, text, n);
  copy[n] = 0;
  bool ok = set_d_strings(l, i, copy) != 0;
  // Freed at once, which relies on set_d_strings keeping its own copy of the text.
  free_mem(copy);
  return ok;
}

// Total subfields of the std fields so far (every subfield has one default).
uint32_t subfield_total(coll_context* c) {
  uint32_t total = 0;
  for (uint32_t i = 0; i < c->std_count; i++) total += (uint32_t)get_int_array(c->subfield_counts, i);
  return total;
}

// Appends subfield (name, default) as the next entry of the subfield and default tables.
bool add_subfield(coll_context* c, uint32_t index, const char* name, size_t name_len, const char* def,
                  size_t def_len) {
  int32_t name_at = store_item(c->subfield_names, name, name_len);
  if (name_at < 0) return false;
  // The default store begins with an empty item: every empty default shares its offset 0.
  if (c->defaults->len == 0 && store_item(c->defaults, "", 0) < 0) return false;
  // The leading empty item takes one byte, so the first non-empty default gets offset 1, and 0
  // keeps meaning "no default".
  int32_t def_at = def_len ? store_item(c->defaults, def, def_len) : 0;
  if (def_at < 0) return false;
  // Both tables are written at the same index, which is why a field's first subfield and first
  // default are the same number.
  return set_int_array(c->subfield_offsets, index, name_at) && set_int_array(c->default_offsets, index, def_at);
}

// Starts std field number c->std_count; name null records no name.
bool begin_std_field(coll_context* c, const char* name, size_t n, uint32_t first) {
  uint32_t i = c->std_count;
  if (name && !set_entry(c->std_names, i, name, n)) return false;
  if (!set_int_array(c->first_subfield, i, (int32_t)first) || !set_int_array(c->first_default, i, (int32_t)first) ||
      !set_int_array(c->subfield_counts, i, 0))
    return false;
  // Raised last, so a field whose tables could not be written is not counted and its slot is used
  // again.
  c->std_count = i + 1;
  return true;
}

// State carried from line to line of one parse. total is the next free index in the offset tables
// and has to start at the number of subfields already stored, 0 for a new context. Once failed is
// set, the reading loops stop and finish_config drops the context.
struct line_parser {
  coll_context* c;
  uint32_t total;  // subfields stored so far
  bool failed;
};

// "name:item,item;DEFAULT=\"d\",..." (std) or "name:a;b,c" (qqx).
void parse_std(line_parser& p, const char* text, bool qqx) {
  coll_context* c = p.c;
  // The name ends at the first ':'. Without one, a field is still counted, but with no name and no
  // subfields.
  const char* colon = strchr(text, ':');
  // Taken before begin_std_field raises std_count, so it stays the index of this field.
  uint32_t field = c->std_count;
  if (!begin_std_field(c, colon ? text : nullptr, colon ? (size_t)(colon - text) : 0, p.total)) {
    p.failed = true;
    return;
  }
  if (qqx) {
    put_char_d_string(c->qqx_marks, field, '1');
    // Reading the mark back shows whether it was stored, as the result of the call above is not
    // used.
    if (get_char_d_string(c->qqx_marks, field) != '1') p.failed = true;
  }
  if (!colon) return;
  uint32_t count = 0;
  const char* q = colon + 1;
  while (*q) {
    // An item ends at ';' or ','. The text a,,b gives three subfields, the middle one empty, while
    // a, gives just one because nothing follows the separator.
    const char* e = q + strcspn(q, ";,");
    const char* def = "";
    size_t def_len = 0;
    const char* next = e;
    // In a qqx list ';' separates items just as ',' does, so a;b,c gives three subfields and no
    // default is looked for.
    if (*e == ';' && !qqx) {
      if (strncmp(e + 1, DEFAULT_MARKER, DEFAULT_MARKER_LEN) == 0) {
        def = e + 1 + DEFAULT_MARKER_LEN;
        // The default runs to the closing quote, so it may contain ',' or ';'. Without a closing
        // quote it takes the rest of the line.
        def_len = strcspn(def, "\"");
        next = def + def_len;
        if (*next == '"') next++;
      } else {
        // Not a default: the rest of the item up to the next ',' is dropped.
        next = e + strcspn(e, ",");
      }
    }
    if (!add_subfield(c, p.total, q, (size_t)(e - q), def, def_len)) {
      p.failed = true;
      return;
    }
    p.total++;
    count++;
    // Updated after each subfield, so the stored count matches the entries written even if a later
    // one fails.
    set_int_array(c->subfield_counts, field, (int32_t)count);
    // Steps over one separator. At the end of the text q stays on the terminator, which ends the
    // loop.
    q = *next ? next + 1 : next;
  }
}

// "name" or "name;DEFAULT=\"d\"" into (names, flags, defaults) entry i.
bool parse_valued(const char* text, d_strings* names, int_array* flags, d_strings* defaults, uint32_t i) {
  size_t n = strcspn(text, ";");
  const char* rest = text + n;
  int32_t has = 0;
  const char* def = "";
  size_t def_len = 0;
  if (*rest == ';' && strncmp(rest + 1, DEFAULT_MARKER, DEFAULT_MARKER_LEN) == 0) {
    has = 1;
    def = rest + 1 + DEFAULT_MARKER_LEN;
    def_len = strcspn(def, "\"");
  }
  // An entry goes into each of the three tables, even for an empty default, so that index i names
  // the same field in them. The text lang;DEFAULT="en" stores "lang", 1 and "en".
  return set_entry(names, i, text, n) && set_int_array(flags, i, has) && set_entry(defaults, i, def, def_len);
}

bool starts(const char* line, const char* key, const char** rest) {
  size_t n = strlen(key);
  if (strncmp(line, key, n) != 0) return false;
  *rest = line + n;
  return true;
}

void parse_line(line_parser& p, const char* line) {
  coll_context* c = p.c;
  const char* r;
  bool ok = true;
  // The keys include their ':', so "auth:" does not match an "authtype:" line and the order of
  // these tests does not matter. A line with an unknown key is ignored without failing the parse.
  if (starts(line, "std:", &r)) {
    parse_std(p, r, false);
  } else if (starts(line, "qqx:", &r)) {
    parse_std(p, r, true);
  } else if (starts(line, "bol:", &r)) {
    ok = parse_valued(r, c->bol_names, c->bol_has_default, c->bol_defaults, c->bol_count);
    // The count goes up just when the entry is complete; the same holds for info and int fields
    // below.
    if (ok) c->bol_count++;
  } else if (starts(line, "info:", &r)) {
    ok = parse_valued(r, c->info_names, c->info_has_default, c->info_defaults, c->info_count);
    if (ok) c->info_count++;
  } else if (starts(line, "int:", &r)) {
    ok = set_entry(c->int_names, c->int_count, r, strcspn(r, ";"));
    if (ok) c->int_count++;
  } else if (starts(line, "url:", &r)) {
    ok = set_name(c->url_field, r);
  } else if (starts(line, "wildcard:", &r)) {
    // The name is looked up among the std fields read so far, so a wildcard line has to come after
    // the std line it refers to. An unknown name is passed over and is not a failure.
    int32_t i = find_in(c->std_names, c->std_count, r);
    if (i >= 0) {
      ok = set_int_array(c->wildcard_flags, (uint32_t)i, 1) != nullptr;
      c->wildcard_count++;
    }
  } else if (starts(line, "authtype:", &r)) {
    ok = set_name(c->authtype_field, r);
  } else if (starts(line, "auth:", &r)) {
    ok = set_name(c->auth_field, r);
  } else if (starts(line, "date:", &r)) {
    ok = set_name(c->date_field, r);
  } else if (starts(line, "todate:", &r)) {
    ok = set_name(c->to_date_field, r);
  }
  if (!ok) p.failed = true;
}

// Fills a name set from the first count names; false when no memory.
bool fill_set(hash_string* set, const d_strings* names, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) {
    const char* name = get_d_strings(nullptr, names, i);
    // Any result other than 100000000 is taken to mean the name is already in the set. Unnamed
    // fields and repeated names are skipped here.
    if (!*name || find_hash_string(name, set) != 100000000) continue;
    uint32_t before = set->count;
    // Repeated names were skipped above, so a successful insert must change the count; a result
    // equal to the old count is taken as a lack of memory.
    if (set_hash_string(set, name, 1) == before) return false;
  }
  return true;
}

coll_context* finish_config(line_parser& p) {
  coll_context* c = p.c;
  // The sets are built once, after the last line, when the name lists are complete. Any failure
  // gives up the whole context, so callers get either a full configuration or null.
  if (!p.failed && fill_set(c->std_set, c->std_names, c->std_count) &&
      fill_set(c->bol_set, c->bol_names, c->bol_count) && fill_set(c->info_set, c->info_names, c->info_count))
    return c;
  free_coll_context(c, 0);
  return nullptr;
}

// Appends name unless one of the first *count names equals it.
void add_unique(d_strings* names, uint32_t* count, const char* name) {
  // Searches the list itself. The name sets are neither read nor updated here, unlike in
  // add_valued_field.
  if (find_in(names, *count, name) >= 0) return;
  if (set_d_strings(names, *count, name)) (*count)++;
}

// Appends a bol or info field found in a document.
void add_valued_field(hash_string* set, d_strings* names, int_array* flags, d_strings* defaults, uint32_t* count,
                      const char* name) {
  if (find_hash_string(name, set) != 100000000) return;
  uint32_t i = *count;
  // The three entries are written before the set and the count change. If one fails, the field
  // stays unknown and the next new field overwrites slot i.
  if (!set_d_strings(names, i, name) || !set_int_array(flags, i, 0) || !set_d_strings(defaults, i, "")) return;
  set_hash_string(set, name, 1);
  *count = i + 1;
}

void empty_d_strings(d_strings* l) { clear_d_strings(l); }

}  // namespace

coll_context* new_coll_context(void) {
  // Zeroed memory gives the counts, holders and pointers their start values, so a member that is
  // not made stays null for release_members.
  coll_context* c = (coll_context*)alloc_zeroed_mem(sizeof(coll_context));
  if (!c) return nullptr;
  bool ok = true;
  // The allocation stands to the left of && so that it runs even after an earlier one has failed;
  // ok remembers the failure.
  for (uint32_t k = 0; d_string** s = string_member(c, k); k++) ok = (*s = new_d_string(16)) && ok;
  for (uint32_t k = 0; d_strings** l = strings_member(c, k); k++) ok = (*l = new_d_strings(16)) && ok;
  for (uint32_t k = 0; int_array** a = ints_member(c, k); k++) ok = (*a = new_int_array(16)) && ok;
  for (uint32_t k = 0; ptr_array** a = ptrs_member(c, k); k++) ok = (*a = new_ptr_array(8)) && ok;
  for (uint32_t k = 0; hash_string** t = sets_member(c, k); k++) ok = (*t = new_hash_string(1000, 0)) && ok;
  if (!ok || !set_name(c->date_field, "pdate")) {
    release_members(c, 0);
    free_mem(c);
    return nullptr;
  }
  c->connect_timeout = 30000;
  c->reconnect_timeout = 300000;
  c->max_info = 200;
  c->date_fn = (void*)&date_from_date_field;
  return c;
}

coll_context* parse_config_coll_context(const char* text) {
  coll_context* c = new_coll_context();
  if (!c) return nullptr;
  line_parser p{c, 0, false};
  d_string* line = new_d_string(256);
  // Skips the loop and lets finish_config free the context and return null.
  if (!line) p.failed = true;
  while (!p.failed && *text) {
    size_t n = strcspn(text, "\n");
    // Carriage returns at the end of a line are dropped, so text with CR LF line ends parses like
    // text with LF.
    size_t keep = n;
    while (keep && text[keep - 1] == '\r') keep--;
    if (!set_text(line, text, keep)) p.failed = true;
    else parse_line(p, line->buf);
    // Steps over the line feed when there is one; a last line without it leaves text on the
    // terminator.
    text += n + (text[n] == '\n');
  }
  free_d_string(line);
  return finish_config(p);
}

coll_context* load_config_coll_context(const char* path) {
  FILE* f = fopen_native(path, "r");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", path);
    return nullptr;
  }
  coll_context* c = new_coll_context();
  d_string* line = new_d_string(256);
  // Both are tested together, so whichever one was made is released before giving up.
  if (!c || !line) {
    free_d_string(line);
    if (c) free_coll_context(c, 0);
    close_file_cookies(f);
    return nullptr;
  }
  line_parser p{c, 0, false};
  while (!p.failed && read_line_d_string(line, f)) parse_line(p, line->buf);
  free_d_string(line);
  close_file_cookies(f);
  return finish_config(p);
}

void free_coll_context(coll_context* c, int32_t owner) {
  if (!c) return;
  // holders counts the extra holders beyond the first. With 2, two calls just lower the count and
  // the third one frees the context.
  if (c->holders > 0) {
    c->holders--;
    return;
  }
  // Closes plugins through this list and not through key_plugins, where one plugin can stand under
  // several keys and would be closed more than once.
  for (uint32_t i = 0; i < c->plugin_count; i++)
    close_preprocessor_plugin((preprocessor_plugin*)get_ptr_array(c->plugins, i));
  release_members(c, owner);
  free_mem(c);
}

void clear_coll_context(coll_context* c) {
  empty_d_strings(c->extra_names);
  empty_d_strings(c->type_keys);
  empty_d_strings(c->type_formats);
  empty_d_strings(c->info_names);
  empty_d_strings(c->int_names);
  c->type_count = 0;
  c->reader_count = 0;
  d_string* emptied[] = {c->list_path, c->flat_path,  c->doc_start,      c->doc_end,     c->url_start,
                         c->url_end,   c->type_start, c->type_end,       c->default_type, c->to_date_field,
                         c->qqx_marks, c->int_sorter_key, c->x_field,   c->y_field,     c->z_field,
                         c->url_field, c->authtype_field, c->auth_field};
  for (d_string* s : emptied) clear_d_string(s);
  clear_hash_string(c->std_set);
  clear_hash_string(c->info_set);
  clear_hash_string(c->bol_set);
  c->wildcard_count = 0;
  c->extra_count = 0;
  c->schemaless = 0;
  // Goes back to the name a new context starts with, which is why date_field is not in the list of
  // emptied strings.
  set_name(c->date_field, "pdate");
}

// Appends to out without clearing it. Lines are produced for std, bol and info fields and for the
// url, authtype and auth names, in the form parse_line reads.
void append_config_coll_context(d_string* out, coll_context* c) {
  for (uint32_t i = 0; i < c->std_count; i++) {
    // The second ':' is written even for a field without subfields, because parse_std takes a line
    // without it as having no name.
    append_printf_d_string(out, "std:%s:", get_d_strings(nullptr, c->std_names, i));
    uint32_t first = (uint32_t)get_int_array(c->first_subfield, i);
    uint32_t first_def = (uint32_t)get_int_array(c->first_default, i);
    uint32_t n = (uint32_t)get_int_array(c->subfield_counts, i);
    for (uint32_t j = 0; j < n; j++) {
      // Separators stand before each subfield but the first. The subfields a and empty thus give
      // "a,", which would read back as one; with the extra ',' added below, "a,," reads back as
      // two.
      if (j) append_char_d_string(out, ',');
      append_printf_d_string(out, "%s", c->subfield_names->buf + get_int_array(c->subfield_offsets, first + j));
      const char* def = c->defaults->buf + get_int_array(c->default_offsets, first_def + j);
      if (*def) append_printf_d_string(out, ";DEFAULT=\"%s\"", def);
      // A list ending in an empty subfield without default would end at the
      // separator before it and read back one subfield short: one more
      // separator keeps it.
      if (j + 1 == n && !*def && !c->subfield_names->buf[get_int_array(c->subfield_offsets, first + j)])
        append_char_d_string(out, ',');
    }
    append_char_d_string(out, '\n');
  }
  for (uint32_t i = 0; i < c->bol_count; i++) {
    append_printf_d_string(out, "bol:%s", get_d_strings(nullptr, c->bol_names, i));
    const char* def = get_d_strings(nullptr, c->bol_defaults, i);
    if (get_int_array(c->bol_has_default, i) && *def) append_printf_d_string(out, ";DEFAULT=\"%s\"", def);
    append_char_d_string(out, '\n');
  }
  for (uint32_t i = 0; i < c->info_count; i++) {
    append_printf_d_string(out, "info:%s", get_d_strings(nullptr, c->info_names, i));
    const char* def = get_d_strings(nullptr, c->info_defaults, i);
    if (*def) append_printf_d_string(out, ";DEFAULT=\"%s\"", def);
    append_char_d_string(out, '\n');
  }
  // A name that was not set has length 0 and gets no line.
  if (c->url_field->len) append_printf_d_string(out, "url:%s\n", c->url_field->buf);
  if (c->authtype_field->len) append_printf_d_string(out, "authtype:%s\n", c->authtype_field->buf);
  if (c->auth_field->len) append_printf_d_string(out, "auth:%s\n", c->auth_field->buf);
}

void write_config_coll_context(FILE* f, coll_context* c) {
  d_string* text = new_d_string(1024);
  if (!text) return;
  append_config_coll_context(text, c);
  fwrite(text->buf, 1, text->len, f);
  free_d_string(text);
}

void print_config_coll_context(coll_context* c) {
  write_config_coll_context(stdout, c);
  fflush(stdout);
}

void write_coll_context(FILE* f, coll_context* c) {
  // Count, names, count, names: read_coll_context takes them in exactly this order, so the two
  // functions must change together.
  write_uint32_stream(f, c->std_count);
  write_le_d_strings(c->std_names, f);
  write_uint32_stream(f, c->int_count);
  write_le_d_strings(c->int_names, f);
}

// Gives a new context holding just the stored names and counts, or null. The other tables and the
// name sets stay as new_coll_context made them.
coll_context* read_coll_context(FILE* f) {
  coll_context* c = new_coll_context();
  if (!c) return nullptr;
  uint32_t std_count = 0, int_count = 0;
  d_strings* std_names = nullptr;
  d_strings* int_names = nullptr;
  bool ok = read_uint32_checked_stream(f, &std_count);
  if (ok) {
    std_names = read_le_d_strings(f);
    ok = std_names != nullptr;
  } else {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  }
  if (ok) {
    ok = read_uint32_checked_stream(f, &int_count);
    if (ok) int_names = read_le_d_strings(f);
    else REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    ok = ok && int_names != nullptr;
  }
  // int_names is the last thing read, so a failure leaves it null and std_names alone may need
  // freeing.
  if (!ok) {
    if (std_names) free_d_strings(std_names, 0);
    free_coll_context(c, 0);
    return nullptr;
  }
  // The empty lists of the new context are freed first; then c takes over the lists read from the
  // file and frees them with its other members.
  free_d_strings(c->std_names, 0);
  free_d_strings(c->int_names, 0);
  c->std_names = std_names;
  c->int_names = int_names;
  c->std_count = std_count;
  c->int_count = int_count;
  return c;
}

uint32_t get_nb_std_fields_coll_context(coll_context* c) { return c->std_count; }

const char* get_std_field_name_coll_context(coll_context* c, uint32_t i) {
  return get_d_strings(nullptr, c->std_names, i);
}

uint32_t get_nb_subfields_coll_context(coll_context* c, uint32_t i) {
  return (uint32_t)get_int_array(c->subfield_counts, i);
}

int32_t get_subfield_coll_context(d_string* out, coll_context* c, uint32_t i, uint32_t j) {
  if (j >= get_nb_subfields_coll_context(c, i)) {
    reset_d_string(out);
    return 0;
  }
  // The field's run starts at first_subfield and j counts within it: a run starting at 5 has its
  // subfield 2 at entry 7.
  uint32_t k = (uint32_t)get_int_array(c->first_subfield, i) + j;
  set_d_string(out, c->subfield_names->buf + get_int_array(c->subfield_offsets, k));
  return 1;
}

int32_t get_subfield_default_coll_context(d_string* out, coll_context* c, uint32_t i, uint32_t j) {
  reset_d_string(out);
  if (j >= get_nb_subfields_coll_context(c, i)) return 0;
  uint32_t k = (uint32_t)get_int_array(c->first_default, i) + j;
  // Without any stored item there is no text for an offset to point into.
  if (c->defaults->len == 0) return 0;
  set_d_string(out, c->defaults->buf + get_int_array(c->default_offsets, k));
  // A default written as an empty text gives 0 as well, the same as no default.
  return out->len ? 1 : 0;
}

int32_t is_wildcard_field_coll_context(coll_context* c, uint32_t i) {
  // An index past the last std field counts as not a wildcard, without reading the flags.
  return i < c->std_count ? get_int_array(c->wildcard_flags, i) : 0;
}

uint32_t get_nb_bool_fields_coll_context(coll_context* c) { return c->bol_count; }

const char* get_bool_field_name_coll_context(coll_context* c, uint32_t i) {
  return get_d_strings(nullptr, c->bol_names, i);
}

void get_bool_field_coll_context(d_string* out, coll_context* c, uint32_t i) { get_d_strings(out, c->bol_names, i); }

int32_t get_bool_default_coll_context(d_string* out, coll_context* c, uint32_t i) {
  reset_d_string(out);
  if (!get_int_array(c->bol_has_default, i)) return 0;
  set_d_string(out, get_d_strings(nullptr, c->bol_defaults, i));
  return out->len ? 1 : 0;
}

uint32_t get_nb_info_fields_coll_context(coll_context* c) { return c->info_count; }

const char* get_info_field_name_coll_context(coll_context* c, uint32_t i) {
  return get_d_strings(nullptr, c->info_names, i);
}

int32_t get_info_default_coll_context(d_string* out, coll_context* c, uint32_t i) {
  set_d_string(out, get_d_strings(nullptr, c->info_defaults, i));
  return out->len ? 1 : 0;
}

// Both names are needed; with just one of them set the result is 0.
int32_t has_auth_fields_coll_context(coll_context* c) { return c->auth_field->len && c->authtype_field->len; }

// Adds the bare name. The field gets no subfield run and does not enter std_set, unlike with
// add_std_field_coll_context.
void add_std_name_coll_context(coll_context* c, const char* name) { add_unique(c->std_names, &c->std_count, name); }
void add_bool_name_coll_context(coll_context* c, const char* name) { add_unique(c->bol_names, &c->bol_count, name); }
void add_info_name_coll_context(coll_context* c, const char* name) { add_unique(c->info_names, &c->info_count, name); }
void add_int_name_coll_context(coll_context* c, const char* name) { add_unique(c->int_names, &c->int_count, name); }
void add_extra_name_coll_context(coll_context* c, const char* name) {
  add_unique(c->extra_names, &c->extra_count, name);
}

void add_std_field_coll_context(coll_context* c, const char* name) {
  if (find_hash_string(name, c->std_set) != 100000000) return;
  // Indexes from the running totals, so contexts mixing loaded and discovered fields stay consistent.
  uint32_t total = subfield_total(c);
  // The index the new field will have once begin_std_field has raised std_count.
  uint32_t before = c->std_count;
  size_t n = strlen(name);
  // Stored before the field itself, so a failure here leaves the field count alone. The one
  // subfield carries the field's own name: after fields with 2 and 3 subfields it goes to entry 5,
  // and the new field starts there with a count of 1.
  if (!add_subfield(c, total, name, n, "", 0)) return;
  if (!begin_std_field(c, name, n, total)) return;
  // The name enters std_set last, after the field's tables are in place. From then on, calls with
  // the same name return at the top.
  if (!set_int_array(c->subfield_counts, before, 1) || set_hash_string(c->std_set, name, 1) == 0) return;
}

void add_bool_field_coll_context(coll_context* c, const char* name) {
  add_valued_field(c->bol_set, c->bol_names, c->bol_has_default, c->bol_defaults, &c->bol_count, name);
}

void add_info_field_coll_context(coll_context* c, const char* name) {
  add_valued_field(c->info_set, c->info_names, c->info_has_default, c->info_defaults, &c->info_count, name);
}

void add_int_field_coll_context(coll_context* c, const char* name) {
  // Appends without looking for an equal name, so a repeated call adds a second entry, unlike
  // add_int_name_coll_context.
  if (set_d_strings(c->int_names, c->int_count, name)) c->int_count++;
}

void set_max_info_coll_context(coll_context* c, uint32_t n) { c->max_info = n; }
void set_url_field_coll_context(coll_context* c, const char* name) { set_name(c->url_field, name); }
void set_authtype_field_coll_context(coll_context* c, const char* name) { set_name(c->authtype_field, name); }
void set_auth_field_coll_context(coll_context* c, const char* name) { set_name(c->auth_field, name); }
void set_x_coord_field_coll_context(coll_context* c, const char* name) { set_name(c->x_field, name); }
void set_y_coord_field_coll_context(coll_context* c, const char* name) { set_name(c->y_field, name); }
void set_z_coord_field_coll_context(coll_context* c, const char* name) { set_name(c->z_field, name); }

void add_doc_type_coll_context(coll_context* c, const char* key, const char* format) {
  if (strcmp(key, "all") == 0) {
    // Takes entry 0 and sets the count to 1, which drops types added earlier.
    // find_doc_type_coll_context looks for "all" in exactly that place.
    if (set_d_strings(c->type_keys, 0, "all") && set_d_strings(c->type_formats, 0, format)) c->type_count = 1;
    return;
  }
  // The first format given for a key stays; a later call with the same key changes nothing.
  if (find_in(c->type_keys, c->type_count, key) >= 0) return;
  if (set_d_strings(c->type_keys, c->type_count, key) && set_d_strings(c->type_formats, c->type_count, format))
    c->type_count++;
}

void set_reader_coll_context(coll_context* c, const char* format, doc_type_reader reader, void* data) {
  for (uint32_t i = 0; i < c->type_count; i++) {
    // Several keys may share a format, so the loop goes on after a match and gives each of them
    // the reader. Types added after this call are not reached, so they must be added first.
    if (strcmp(get_d_strings(nullptr, c->type_formats, i), format) != 0) continue;
    if (!set_ptr_array(c->readers, i, (void*)reader) || !set_ptr_array(c->reader_data, i, data)) continue;
    c->reader_count++;
  }
}

void set_converter_coll_context(coll_context* c, const char* key, doc_type_converter converter, void* data) {
  for (uint32_t i = 0; i < c->type_count; i++) {
    // Chosen by key here, not by format as for readers.
    if (strcmp(get_d_strings(nullptr, c->type_keys, i), key) != 0) continue;
    if (!set_ptr_array(c->converters, i, (void*)converter) || !set_ptr_array(c->converter_data, i, data)) continue;
    c->converter_count++;
  }
}

void add_preprocessor_plugin_coll_context(coll_context* c, d_strings* keys, const char* command) {
  preprocessor_plugin* plugin = start_preprocessor_plugin(command);
  if (!plugin) {
    fatal_error_qix("Cannot launch document preprocessor plugin \"%s\".\n", command);
    return;
  }
  // With no keys the plugin still runs and is recorded below, so it is closed with the context.
  for (uint32_t k = 0; keys && k < keys->count; k++) {
    const char* key = get_d_strings(nullptr, keys, k);
    int32_t i = find_in(c->type_keys, c->type_count, key);
    if (i < 0) {
      // A key not known yet becomes a new document type with an empty format. The count rises
      // after both entries are stored, so a failed key is skipped and its slot used again.
      if (!set_d_strings(c->type_keys, c->type_count, key) || !set_d_strings(c->type_formats, c->type_count, ""))
        continue;
      i = (int32_t)c->type_count++;
      c->plugin_key_count++;
    }
    // One plugin per key: a later plugin for the same key replaces the earlier one here, while
    // both stay in plugins for closing.
    set_ptr_array(c->key_plugins, (uint32_t)i, plugin);
  }
  if (set_ptr_array(c->plugins, c->plugin_count, plugin)) c->plugin_count++;
}

int32_t find_doc_type_coll_context(uint32_t* index, d_string* format, const char* name, coll_context* c) {
  int32_t i;
  // With "all" as entry 0, any name matches it and its extension is not looked at.
  if (c->type_count && strcmp(get_d_strings(nullptr, c->type_keys, 0), "all") == 0) {
    i = 0;
  } else {
    const char* dot = strrchr(name, '.');
    // The key is what follows the last '.', so "a.tar.gz" looks for "gz"; a name without '.' is
    // looked up whole. Case matters: "GZ" does not match "gz".
    i = find_in(c->type_keys, c->type_count, dot ? dot + 1 : name);
    if (i < 0) return 0;
  }
  // Either output may be null, and both are left as they were when no type matches.
  if (index) *index = (uint32_t)i;
  if (format) get_d_strings(format, c->type_formats, (uint32_t)i);
  return 1;
}
