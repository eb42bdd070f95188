// Character-variant dictionary: files, build and lookups.
#include "cjk/c_variant_dic/c_variant_dic.h"

#include <stdlib.h>
#include <string.h>

#include "termlookup/classifier/classifier.h"
#include "containers/pool/scratch_pool.h"
#include "memory/mem/mem.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "unicode/utf8/utf8.h"
#include "base/error/report_count.h"
#include "base/load/refused_file.h"

namespace {

// The position in this table is the variant number kept in options and results, and the value is
// the code callers pass and receive. Entry 0 doubles as the fallback in both directions.
constexpr uint32_t CODES[4] = {100, 223, 196, 201};

uint32_t number_of_code(uint32_t code) {
  // The search starts at 1 because code 100 and any unknown code both end as 0: 196 gives 2, while
  // 7 gives 0.
  for (uint32_t v = 1; v < 4; v++)
    if (CODES[v] == code) return v;
  return 0;
}

// Numbers beyond the table map to 100, the same as number 0, so the index never leaves CODES.
uint32_t code_of_number(uint32_t v) { return v < 4 ? CODES[v] : 100; }

uint32_t count_of(const c_variant_result* r, uint32_t v) { return (uint32_t)get_int_array(r->counts, v); }

void clear_result(c_variant_result* r) {
  clear_d_strings(r->forms);
  // The loop needs the old r->count to know how many entries to zero, so the count itself is reset
  // last.
  for (uint32_t i = 0; i < r->count; i++) set_int_array(r->variants, i, 0);
  for (uint32_t v = 0; v < C_VARIANT_ROOM; v++)
    if (get_int_array(r->counts, v)) set_int_array(r->counts, v, 0);
  clear_d_strings_2d(r->by_variant);
  r->count = 0;
}

// Adds the form when its variant is wanted.
void add_form(c_variant_result* r, const char* form, int64_t v, const c_variant_options* o) {
  // The range is tested while v still has 64 bits; narrowing first would turn a listed 4294967297
  // into variant 1.
  if (v < 0 || v >= C_VARIANT_ROOM || !get_int_array(o->wanted, (uint32_t)v)) return;
  // The number of forms this variant already has is also the next free column in its row of
  // by_variant.
  uint32_t n = count_of(r, (uint32_t)v);
  if (!set_d_strings(r->forms, r->count, form) || !set_int_array(r->variants, r->count, (int32_t)v) ||
      !set_d_strings_2d(r->by_variant, (uint32_t)v, n, form) || !set_int_array(r->counts, (uint32_t)v, (int32_t)n + 1))
    return;
  // Raised only after each store succeeded, so after a failure the next form reuses this index.
  r->count++;
}

// The forms listed in info; false (the result cleared) when a form lacks its ':'.
bool add_listed(c_variant_result* r, const char* info, const c_variant_options* o, d_string* form) {
  // The text is a run of form:number items parted by semicolons. "ab:2;cd:3" adds ab as variant 2
  // and cd as variant 3; a closing semicolon is harmless, and an empty text adds nothing yet still
  // counts as success.
  const char* p = info;
  while (*p) {
    const char* colon = strchr(p, ':');
    if (!colon) {
      // Forms already taken from this same text are dropped too, so the lookup can turn to the
      // base list without mixing in half a record.
      clear_result(r);
      return false;
    }
    set_n_d_string(form, p, (uint64_t)(colon - p));
    p = colon + 1;
    uint64_t n = strcspn(p, ";");
    // At most 23 characters are copied, which keeps the last byte zero as the terminator. A number
    // part without digits parses as 0.
    char number[24] = {};
    memcpy(number, p, n < sizeof number - 1 ? n : sizeof number - 1);
    int64_t v = strtoll(number, nullptr, 10);
    add_form(r, form->buf, v, o);
    p += n;
    if (*p == ';') p++;
  }
  return true;
}

bool all_ascii(const char* w) {
  for (; *w; w++)
    if ((uint8_t)*w >= 128) return false;
  return true;
}

bool info_of(d_string* out, const char* word, classifier* c) {
  return c && get_info_string_classifier(out, word, nullptr, c) == 1;
}

// The word converted by the override, else the base converter as a whole; else
// character by character through the base converter. False when neither exists.
bool convert(d_string* out, const char* word, classifier* over, classifier* base, d_string* info) {
  // Both converters are tried on the complete word first; the override takes no part in the
  // character loop below, which uses base alone.
  if (info_of(out, word, over) || info_of(out, word, base)) return true;
  if (!base) return false;
  reset_d_string(out);
  // A 16-bit unit takes at most three UTF-8 bytes, which leaves one for the terminator.
  char unit[4];
  for (const char* p = word; *p;) {
    uint32_t n = 0;
    uint16_t u = decode_char_utf8(&n, p);
    uint32_t k = encode_char_utf8(unit, u);
    unit[k] = 0;
    // A character without an entry is copied through, so the result can equal the input and still
    // be reported as converted.
    if (info_of(info, unit, base)) append_n_d_string(out, info->buf, info->len);
    else append_n_d_string(out, unit, k);
    p += n;
  }
  return true;
}

classifier* scan(const char* path) { return path ? scan_info_in_filename_for_string(path, '/', ',', 1) : nullptr; }

// The slot holds its own reference to c, given back when the slot is replaced or the dictionary is
// freed. A null c just empties the slot.
void replace_member(c_variant_dic* d, uint32_t i, classifier* c) {
  if (d->members[i]) release_classifier(d->members[i], 0);
  if (c) c->refcount++;
  d->members[i] = c;
}

}  // namespace

// Zeroed memory makes each slot null, which means "absent" throughout, so a partly filled
// dictionary can be saved or freed.
c_variant_dic* new_c_variant_dic(void) { return (c_variant_dic*)alloc_zeroed_mem(sizeof(c_variant_dic)); }

void free_c_variant_dic(c_variant_dic* dic, int32_t owner) {
  if (!dic) return;
  for (classifier* c : dic->members)
    if (c) release_classifier(c, owner);
  free_mem(dic);
}

// Layout: the number 1, then for each slot a 0 or 1 flag, followed by the classifier when the flag
// is 1. Slots are known only by their order, so reordering the members changes what existing files
// mean.
void write_c_variant_dic(FILE* stream, c_variant_dic* dic) {
  write_uint32_stream(stream, 1);
  for (classifier* c : dic->members) {
    write_uint32_stream(stream, c ? 1 : 0);
    if (c) write_classifier(stream, c);
  }
}

int32_t save_c_variant_dic(const char* path, c_variant_dic* dic) {
  FILE* f = open_stream(path, "wb");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", path);
    return -1;
  }
  write_c_variant_dic(f, dic);
  // A full disk shows only as a stream error or a failed close; either leaves a cut file.
  bool written = !ferror(f);
  // The close is made even after a stream error, so the stream is not left open on that path.
  if (close_file_cookies(f) != 0) written = false;
  if (!written) {
    REPORT_ERROR(ERR_ERROR, "Unable to write %s.", path);
    return -1;
  }
  return 0;
}

c_variant_dic* read_c_variant_dic(FILE* stream) {
  if (read_uint32_stream(stream) != 1) return nullptr;
  c_variant_dic* d = new_c_variant_dic();
  if (!d) return nullptr;
  for (uint32_t i = 0; i < C_VARIANT_MEMBERS; i++) {
    uint32_t present = 0;
    // The checked read tells a file that ends early from a stored 0, which would otherwise pass as
    // an absent slot.
    if (!read_uint32_checked_stream(stream, &present) || present > 1) {
      REPORT_ERROR(ERR_ERROR, "Incorrect file type");
      free_c_variant_dic(d, 0);
      return nullptr;
    }
    if (!present) continue;
    classifier* c = read_classifier(stream);
    if (!c) {
      // Frees the slots read so far along with the dictionary.
      free_c_variant_dic(d, 0);
      return nullptr;
    }
    c->refcount++;
    d->members[i] = c;
  }
  return d;
}

// Returns null both when the file can't be opened and when its content is refused; the build uses
// this form because it reports the failure itself.
static c_variant_dic* load_c_variant_dic_unreported(const char* path) {
  FILE* f = open_stream(path, "rb");
  if (!f) return nullptr;
  c_variant_dic* d = read_c_variant_dic(f);
  close_file_cookies(f);
  return d;
}

// Every refusal is reported once, naming the file (whatever part of the
// reader found the fault).
c_variant_dic* load_c_variant_dic(const char* path) { return load_naming_file(path, load_c_variant_dic_unreported); }

// Without base_path the three files fill the base slots of a new dictionary. With it, an existing
// dictionary is loaded, its base slots are kept and the files go into the override slots.
void build_c_variant_dic(const char* out_path, const char* base_path, const char* file1, const char* file2,
                         const char* file3) {
  c_variant_dic* d = nullptr;
  uint32_t first = C_VARIANT_BASE_LIST, to_23 = C_VARIANT_BASE_TO_23, to_1 = C_VARIANT_BASE_TO_1;
  if (base_path) {
    if (!(d = load_c_variant_dic_unreported(base_path))) {
      REPORT_ERROR(ERR_ERROR, "Unable to open %s.", base_path);
      return;
    }
    first = C_VARIANT_OVERRIDE_LIST;
    to_23 = C_VARIANT_OVERRIDE_TO_23;
    to_1 = C_VARIANT_OVERRIDE_TO_1;
  } else if (!(d = new_c_variant_dic())) {
    return;
  }
  const char* files[3] = {file1, file2, file3};
  uint32_t slots[3] = {first, to_23, to_1};
  for (int i = 0; i < 3; i++) {
    if (!files[i]) continue;
    classifier* c = scan(files[i]);
    // A file that is not given or yields no classifier leaves its slot as it was, so a loaded
    // override survives.
    if (c) replace_member(d, slots[i], c);
  }
  save_c_variant_dic(out_path, d);
  free_c_variant_dic(d, 0);
}

// Listed forms come first, from the override list or else the base list; conversion then fills in
// variants that the lists left without a form. The result is cleared on entry, so it holds one
// lookup at a time.
uint32_t lookup_c_variant_dic(c_variant_result* result, const char* word, c_variant_dic* dic,
                              c_variant_options* options) {
  clear_result(result);
  d_string* info = new_d_string(64);
  d_string* form = new_d_string(64);
  d_string* unit = new_d_string(16);
  if (!info || !form || !unit) {
    free_d_string(info);
    free_d_string(form);
    free_d_string(unit);
    return 0;
  }
  bool listed =
      info_of(info, word, dic->members[C_VARIANT_OVERRIDE_LIST]) && add_listed(result, info->buf, options, form);
  // The base list is consulted only when the override has no entry or a malformed one. An override
  // entry whose forms are all unwanted still counts as listed.
  if (!listed && info_of(info, word, dic->members[C_VARIANT_BASE_LIST])) add_listed(result, info->buf, options, form);
  uint32_t m = options->input;
  // Empty and pure ASCII words get listed forms only, without conversion.
  if (*word && !all_ascii(word)) {
    // The word itself stands as the form of its input variant when no list supplied one.
    if (m >= 1 && m <= 3 && count_of(result, m) == 0) add_form(result, word, m, options);
    if (m == 1 && (count_of(result, 2) == 0 || count_of(result, 3) == 0) &&
        convert(form, word, dic->members[C_VARIANT_OVERRIDE_TO_23], dic->members[C_VARIANT_BASE_TO_23], unit)) {
      // add_form ignores unwanted variants, which decides where the one converted form goes. With
      // 2 and 3 both wanted and neither listed, it is stored once, as 2; with only 3 wanted, the
      // count of 2 stays 0 and the next line stores it as 3.
      if (count_of(result, 2) == 0) add_form(result, form->buf, 2, options);
      if (count_of(result, 2) == 0 && count_of(result, 3) == 0) add_form(result, form->buf, 3, options);
    }
    if ((m == 2 || m == 3) && count_of(result, 1) == 0 &&
        convert(form, word, dic->members[C_VARIANT_OVERRIDE_TO_1], dic->members[C_VARIANT_BASE_TO_1], unit))
      add_form(result, form->buf, 1, options);
  }
  free_d_string(info);
  free_d_string(form);
  free_d_string(unit);
  return result->count;
}

c_variant_options* new_c_variant_options(void) {
  c_variant_options* o = (c_variant_options*)alloc_zeroed_mem(sizeof(c_variant_options));
  if (!o) return nullptr;
  o->wanted = new_int_array(C_VARIANT_ROOM);
  o->pool = new_scratch_pool();
  o->offsets = new_match_offsets_classifier();
  if (!o->wanted || !o->pool || !o->offsets) {
    // The members not yet created are still null from the zeroed allocation, and the free function
    // skips those.
    free_c_variant_options(o, 0);
    return nullptr;
  }
  return o;
}

void free_c_variant_options(c_variant_options* options, int32_t owner) {
  if (!options) return;
  if (options->wanted) free_array(options->wanted);
  if (options->pool) release_scratch_pool(options->pool, owner);
  if (options->offsets) free_match_offsets_classifier(options->offsets, 0);
  free_mem(options);
}

// Afterwards no variant is wanted, so a lookup returns nothing until codes are added.
void clear_c_variant_options(c_variant_options* options) {
  for (uint32_t v = 0; v < C_VARIANT_ROOM; v++) set_int_array(options->wanted, v, 0);
  options->input = 0;
}

void add_code_c_variant_options(c_variant_options* options, uint32_t code) {
  // Calls accumulate, and repeating a code changes nothing. An unknown code marks variant 0, as
  // code 100 does.
  set_int_array(options->wanted, number_of_code(code), 1);
}

void set_input_code_c_variant_options(c_variant_options* options, uint32_t code) {
  // Input 0, from code 100 or an unknown one, limits lookups to listed forms.
  options->input = number_of_code(code);
}

c_variant_result* new_c_variant_result(void) {
  c_variant_result* r = (c_variant_result*)alloc_zeroed_mem(sizeof(c_variant_result));
  if (!r) return nullptr;
  r->forms = new_d_strings(C_VARIANT_ROOM);
  r->variants = new_int_array(C_VARIANT_ROOM);
  r->by_variant = new_array_2d(C_VARIANT_ROOM);
  r->counts = new_int_array(C_VARIANT_ROOM);
  if (!r->forms || !r->variants || !r->by_variant || !r->counts) {
    free_c_variant_result(r, 0);
    return nullptr;
  }
  return r;
}

void free_c_variant_result(c_variant_result* result, int32_t owner) {
  if (!result) return;
  if (result->forms) free_d_strings(result->forms, owner);
  if (result->variants) free_array(result->variants);
  if (result->counts) free_array(result->counts);
  free_d_strings_2d(result->by_variant);
  free_mem(result);
}

uint32_t get_c_variant_result(d_string* out, c_variant_result* result, uint32_t i) {
  // An index past the end empties out and returns 0, which is also a valid variant number, so
  // callers should bound i by the count.
  if (i >= result->count) {
    reset_d_string(out);
    return 0;
  }
  get_d_strings(out, result->forms, i);
  return (uint32_t)get_int_array(result->variants, i);
}

uint32_t get_code_c_variant_result(d_string* out, c_variant_result* result, uint32_t i) {
  // An index past the end therefore yields code 100 with an empty form.
  return code_of_number(get_c_variant_result(out, result, i));
}

uint32_t get_forms_c_variant_result(d_strings* out, c_variant_result* result, uint32_t variant) {
  if (variant >= C_VARIANT_ROOM) return 0;
  uint32_t n = count_of(result, variant);
  // With no forms of this variant, out is left untouched; the returned count, not the content of
  // out, tells whether anything was copied.
  if (n) copy_row_d_strings_2d(out, result->by_variant, variant, n);
  return n;
}
