// The builder's text work: NOT expansion, field definition files, templates
// and their instances, stemming entries and the language package objects.
#include <errno.h>
#include <stddef.h>
#include <stdio.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "platform/native_path.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "rules/rule_build/li_builder.h"
#include "rules/rule_build/li_builder_internal.h"
#include "rules/rule_build/li_levels.h"
#include "rules/rule_build/li_top.h"
#include "rules/rule_classifier/li_classifier.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// Label value that closes a sequence in the builder's flat label array; the copy loop of
// instantiate_entry stops at it.
constexpr uint32_t END_MARK = 100000001;

// The shared-object header every counted record starts with.
struct counted_head {
  // The casts below read these two fields straight from package and context pointers, so they must
  // match the first two fields of those objects, in this order.
  uint32_t ref_count;
  int32_t owner;
};

// The leading fields of a language package context, up to its tag filter
// (the letter mode and the letter accepted for a listed language).
struct language_context_head {
  // Mirrors the context's memory layout so that update_stemming_entry_li_builder can reach the
  // last two fields through a cast. A field added, dropped or resized here would shift them.
  uint32_t ref_count;
  int32_t owner;
  uint32_t language_count;
  void* languages;
  void* language_index;
  void* class_counts;
  void* first_classes;
  void* class_offsets;
  void* class_texts;
  int32_t letter_mode;
  char filter_letter;
};
// With 8-byte pointers, three 4-byte fields and 4 bytes of padding fill the first 16 bytes, six
// pointers run up to 64, where letter_mode lands, and filter_letter follows at 68. The asserts
// guard this mirror only; a change to the context type itself does not trip them.
static_assert(offsetof(language_context_head, letter_mode) == 64);
static_assert(offsetof(language_context_head, filter_letter) == 68);

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// The workspace goes first because freeing it still takes the package as an argument. Clearing the
// pointers allows a second call and lets the stemming code create a context and workspace again
// later.
void release_language_objects_li_builder(li_builder* b) {
  if (b->language_workspace) free_language_pkg_workspace(b->language_workspace, b->language_package);
  if (b->language_context)
    free_language_pkg_context(b->language_context, ((counted_head*)b->language_context)->owner);
  if (b->language_package) free_language_pkg(b->language_package, ((counted_head*)b->language_package)->owner);
  b->language_workspace = nullptr;
  b->language_context = nullptr;
  b->language_package = nullptr;
}

int32_t set_language_pkg_li_builder(li_builder* b, language_pkg* package) {
  if (!b) return 1;
  // The new reference is taken before the old one is given up, so setting the package already held
  // does not drop its last count in between. A null package just releases the old one.
  if (package) ((counted_head*)package)->ref_count++;
  if (b->language_package) free_language_pkg(b->language_package, ((counted_head*)b->language_package)->owner);
  b->language_package = package;
  return 1;
}

// ---- NOT expansion

int32_t expand_not_li_builder(li_builder* b, d_string* out, const char* line, li_builder_engine* e) {
  (void)e;
  if (!out) return 1;
  if (!line) line = "";
  // A line without NOT is copied as written, blank runs included; only lines that go through the
  // expansion are normalized.
  if (!strstr(line, "NOT")) {
    set_d_string(out, line);
    return 1;
  }
  // Blanks reduced to one, except in the name segment (between the first two ':').
  d_string* norm = new_d_string(strlen(line) + 1);
  d_string* name = new_d_string(32);
  if (!norm || !name) {
    free_d_string(norm);
    free_d_string(name);
    return 1;
  }
  // The name segment is kept exactly as written because it is the key for the case-folding lookup
  // below. With fewer than two colons there is no name, and the whole line is normalized.
  const char* first = strchr(line, ':');
  const char* second = first ? strchr(first + 1, ':') : nullptr;
  if (first && second) set_n_d_string(name, first + 1, (uint64_t)(second - first - 1));
  bool previous_blank = false;
  for (const char* p = line; *p; p++) {
    bool in_name = first && second && p > first && p < second;
    // The first blank of a run is kept as it stands, so a tab stays a tab. A non-blank, or any
    // character of the name, starts a new run.
    if (!in_name && is_blank(*p)) {
      if (previous_blank) continue;
      previous_blank = true;
    } else {
      previous_blank = false;
    }
    append_char_d_string(norm, *p);
  }
  // Generated concepts take over the case folding of the concept whose rule holds the NOT, so it
  // is looked up once, before any are made.
  bool folded_name = name->len > 0 && is_case_insensitive_li_builder(b, name->buf);
  clear_d_string(out);
  // Blank runs are already down to one character, so these four spellings cover a space before
  // NOT, before the comma, both or neither.
  static const char* const OPENERS[4] = {"(NOT,", "( NOT,", "(NOT ,", "( NOT ,"};
  // Set from an opener until the next quoted text, which is the one replaced. With not_count at 0,
  // (AND,(NOT,"x y"),"z") becomes (AND,(NOT, "notjpr0"),"z"): "x y" is stored as a NOT text, while
  // "z" is copied because the flag is off again.
  bool in_not = false;
  const char* p = norm->buf;
  while (*p) {
    bool opened = false;
    for (const char* opener : OPENERS) {
      size_t n = strlen(opener);
      if (strncmp(p, opener, n) == 0) {
        append_d_string(out, "(NOT, ");
        p += n;
        in_not = opened = true;
        break;
      }
    }
    if (opened) continue;
    if (in_not && *p == '"') {
      const char* start = p + 1;
      // Without a closing quote the rest of the line is the text, and the scan then ends at the
      // terminator.
      const char* end = strchr(start, '"');
      size_t n = end ? (size_t)(end - start) : strlen(start);
      d_string* generated = new_printf_d_string("notjpr%u", b->not_count);
      if (generated) {
        // Text and name are both stored before the counter moves, so the two collections stay in
        // step. The counter is also the number that keeps the generated names apart.
        append_n_tmp(b->not_texts, start, (uint32_t)n);
        set_d_strings(b->not_names, b->not_count, generated->buf);
        b->not_count++;
        register_concept_li_builder(b, generated->buf, LI_CONCEPT_KIND_GENERATED);
        if (folded_name) set_case_insensitive_li_builder(b, generated->buf);
        append_char_d_string(out, '"');
        append_d_string(out, generated->buf);
        append_char_d_string(out, '"');
        free_d_string(generated);
      }
      in_not = false;
      p = end ? end + 1 : start + n;
      continue;
    }
    append_char_d_string(out, *p++);
  }
  free_d_string(norm);
  free_d_string(name);
  return 1;
}

// ---- field-based classifiers

int32_t parse_field_classifier_line_li_builder(d_string* field, d_string* out, const char* line) {
  // Splits a field-bound definition into the field and the same line without it:
  // CLASSIFIER:city:_title:paris gives field "title" and out "CLASSIFIER:city:paris". Returning 0
  // means the line is not of this form, and then neither output has been touched.
  if (!field || !out || !line) return 0;
  const char* p;
  if (strncmp(line, "CLASSIFIER:", 11) == 0) p = line + 11;
  else if (strncmp(line, "REGEX:", 6) == 0) p = line + 6;
  else return 0;
  const char* colon = strchr(p, ':');
  if (!colon) return 0;
  p = colon + 1;
  // One bracketed option may stand between the concept name and the field. It lies before p, so it
  // stays in the rewritten line.
  if (strncmp(p, "[export=", 8) == 0 || strncmp(p, "[coref=", 7) == 0) {
    const char* close = strchr(p, ']');
    if (!close || close[1] != ':') return 0;
    p = close + 2;
  }
  if (*p != '_') return 0;
  const char* name = p + 1;
  const char* end = strchr(name, ':');
  if (!end || end == name) return 0;
  // A blank before the next colon means ordinary text that happens to start with an underscore,
  // not a field name.
  for (const char* q = name; q < end; q++)
    if (is_blank(*q)) return 0;
  // The line is still read after out has been written, so out and field must not own the buffer
  // that line points into.
  set_n_d_string(out, line, (uint64_t)(p - line));
  append_d_string(out, end + 1);
  set_n_d_string(field, name, (uint64_t)(end - name));
  return 1;
}

int32_t add_field_based_classfiers_li_builder(li_builder* b, const char* path, const char* field, const char* line,
                                              li_builder_engine* e) {
  (void)e;
  if (!b || !field || !line) return 0;
  uint32_t id;
  add_field_li_builder(b, field, &id);
  FILE* f = (FILE*)get_ptr_array(b->field_files, id);
  // The first definition for a field opens its file; later ones find the stream here and append to
  // it. O_TRUNC therefore discards old content only at that first open.
  if (!f) {
    d_string* name = new_printf_d_string("%s.%d.conf.tmp", path ? path : "", (int32_t)id);
    // The name is predictable and sits beside the rule file: a link planted
    // under it must not be followed, and the definitions stay private.
    int fd = name ? open_native(name->buf, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600) : -1;
    f = fd >= 0 ? fdopen_native(fd, "w") : nullptr;
    // No stream took over the descriptor, so it has to be closed by hand.
    if (!f && fd >= 0) close(fd);
    if (!f) {
      free_d_string(name);
      REPORT_ERROR(ERR_ERROR, "classifier parse error:%s for field: %s\n", line, field);
      return 0;
    }
    // Name and stream are kept under the same field id. The stream stays open on return, and
    // buffered lines may not have reached the file yet.
    set_d_strings(b->field_file_names, id, name->buf);
    set_ptr_array(b->field_files, id, f);
    free_d_string(name);
  }
  fprintf(f, "%s\n", line);
  return 1;
}

// ---- templates

int32_t add_concept_template_li_builder(li_builder* b, const char* text) {
  if (!b || !text) return 1;
  // Expects a name, a colon and at least one more character; anything else is ignored, still with
  // result 1.
  const char* colon = strchr(text, ':');
  if (!colon || !colon[1]) return 1;
  d_string* name = new_d_string((uint64_t)(colon - text) + 1);
  if (!name) return 1;
  set_n_d_string(name, text, (uint64_t)(colon - text));
  // The first definition of a template wins; a repeated name changes nothing.
  if (find_hash_string(name->buf, b->template_map) != QB_ABSENT) {
    free_d_string(name);
    return 1;
  }
  uint32_t t = b->template_count++;
  set_hash_string(b->template_map, name->buf, t);
  free_d_string(name);
  // Parameter names are packed one after another, each zero-terminated, in one buffer shared by
  // the templates. If T:{a,bc} comes first, it gets offset 0 and count 2 and uses 2 + 3 = 5 bytes,
  // so the next template starts at offset 5.
  set_int_array(b->template_param_offsets, t, (int32_t)b->template_param_bytes);
  uint32_t count = 0;
  if (colon[1] == '{') {
    const char* p = colon + 2;
    while (*p && *p != '}') {
      const char* end = p;
      while (*end && *end != ',' && *end != '}') end++;
      append_bytes_d_string(b->template_params, p, (uint64_t)(end - p));
      append_char_d_string(b->template_params, 0);
      b->template_param_bytes += (uint32_t)(end - p) + 1;
      count++;
      // A comma is stepped over; on a brace or the end of the text p stays put, which ends the
      // loop.
      p = *end == ',' ? end + 1 : end;
    }
  }
  set_int_array(b->template_param_counts, t, (int32_t)count);
  return 1;
}

int32_t activate_template_li_builder(li_builder* b, const char* text, li_builder_engine* e) {
  (void)e;
  if (!b || !text) return 1;
  // Turns "label:template{values}" into the entry "label:values;" filed under the template's name.
  // After x:T{a,b} and y:T{c,d}, the text stored for T is "x:a,b;y:c,d;", which
  // instantiate_template_triggers later cuts at the semicolons.
  const char* colon = strchr(text, ':');
  if (!colon || !colon[1]) return 1;
  d_string* name = new_d_string(32);
  d_string* entry = new_d_string(64);
  if (!name || !entry) {
    free_d_string(name);
    free_d_string(entry);
    return 1;
  }
  const char* rest = colon + 1;
  const char* brace = strchr(rest, '{');
  set_n_d_string(entry, text, (uint64_t)(colon - text));
  append_char_d_string(entry, ':');
  if (brace) {
    set_n_d_string(name, rest, (uint64_t)(brace - rest));
    const char* close = strchr(brace + 1, '}');
    size_t n = close ? (size_t)(close - brace - 1) : strlen(brace + 1);
    // The values are kept as written.
    append_n_d_string(entry, brace + 1, n);
  } else {
    // Without braces the label doubles as the single value: x:T is stored as "x:x;".
    set_d_string(name, rest);
    append_n_d_string(entry, text, (uint64_t)(colon - text));
  }
  append_char_d_string(entry, ';');
  if (!name->buf || !entry->buf) {
    free_d_string(name);
    free_d_string(entry);
    return 1;
  }
  uint32_t index = find_hash_string(name->buf, b->activation_map);
  if (index == QB_ABSENT) {
    index = b->activation_count++;
    set_hash_string(b->activation_map, name->buf, index);
    set_d_strings(b->activations, index, entry->buf);
  } else {
    // The stored text is copied before it is extended, because the result is written back to the
    // same slot.
    d_string* all = new_copy_d_string(get_d_strings(nullptr, b->activations, index));
    if (all) {
      append_d_string(all, entry->buf);
      set_d_strings(b->activations, index, all->buf);
      free_d_string(all);
    }
  }
  free_d_string(name);
  free_d_string(entry);
  return 1;
}

namespace {

// Whether the code's operand (the label after it) is a number, not a symbol.
bool has_numeric_operand(uint32_t code) {
  // The numbers after these codes share the label array with symbol ids, so a copy that replaces
  // symbols has to know which labels to leave alone.
  return code == LI_TOP_START_DIST || code == LI_TOP_START_ORDDIST || code == LI_TOP_START_ORD ||
         code == LI_TOP_START_SENTN || code == LI_TOP_START_SENTSTART || code == LI_START_FIELD;
}

// Scratch shared by the entries of one run, so nothing is allocated per entry. It is filled by
// position in instantiate_template_triggers, so the field order matters.
struct instantiation {
  li_builder* b;
  li_builder_engine* e;
  d_string* template_name;
  d_string* label;
  d_string* values;
  d_string* item;
  d_string* instance;
  d_string* symbol_text;
  int_array* copy;
};

// Makes the instance of sequence s for one activation entry; false after a
// parameter count mismatch (the whole instantiation stops).
bool instantiate_entry(instantiation& w, uint32_t s, uint32_t template_index, const char* entry, size_t entry_len) {
  li_builder* b = w.b;
  const char* colon = (const char*)memchr(entry, ':', entry_len);
  // An entry without a colon is all label and has an empty value text.
  if (!colon) colon = entry + entry_len;
  set_n_d_string(w.label, entry, (uint64_t)(colon - entry));
  const char* values = colon < entry + entry_len ? colon + 1 : entry + entry_len;
  set_n_d_string(w.values, values, (uint64_t)(entry + entry_len - values));
  // The substitutions live in the engine, so those of the previous entry must go first or its
  // values would leak into this instance.
  clear_hash_long(w.e->substitutions);
  w.e->substitution_count = 0;
  b->instance_counter++;
  // The running counter keeps instances with the same template and label apart: T with label x at
  // counter 1 is named "T_x1".
  set_printf_d_string(w.instance, "%s_%s%u", w.template_name->buf, w.label->buf, b->instance_counter);
  uint32_t instance_symbol = get_symbol_id_li_builder(b, w.instance->buf);
  set_hash_long(b->instance_map, instance_symbol, get_symbol_id_li_builder(b, w.label->buf));
  b->instance_count++;
  uint32_t instance_index = register_concept_li_builder(b, w.instance->buf, LI_CONCEPT_KIND_GENERATED);
  // The template's own name is replaced too, so references to it inside the sequence point to the
  // new instance.
  set_hash_long(w.e->substitutions, get_symbol_id_li_builder(b, w.template_name->buf), instance_symbol);
  w.e->substitution_count++;
  uint32_t param_count = template_index == QB_ABSENT ? 0 : (uint32_t)get_int_array(b->template_param_counts, template_index);
  uint32_t param_offset = template_index == QB_ABSENT ? 0 : (uint32_t)get_int_array(b->template_param_offsets, template_index);
  const char* param = b->template_params->buf ? b->template_params->buf + param_offset : "";
  uint32_t given = 0;
  for (const char* p = w.values->buf; p;) {
    const char* comma = strchr(p, ',');
    size_t n = comma ? (size_t)(comma - p) : strlen(p);
    set_n_d_string(w.item, p, n);
    // Values are paired with parameter names by position. Surplus values are only counted, so
    // param does not move on past the template's last name; the comparison after the loop reports
    // them.
    if (given < param_count) {
      set_hash_long(w.e->substitutions, get_symbol_id_li_builder(b, param), get_symbol_id_li_builder(b, w.item->buf));
      w.e->substitution_count++;
      param += strlen(param) + 1;
    }
    given++;
    p = comma ? comma + 1 : nullptr;
  }
  if (given != param_count) {
    REPORT_ERROR(ERR_ERROR, "Incorrect number of parameters required: (%u) specified:(%u)\n", param_count, given);
    return false;
  }
  // The copy of the sequence with the parameters replaced.
  clear_int_array(w.copy);
  uint32_t n = 0;
  uint32_t offset = (uint32_t)get_int_array(b->label_offsets, s);
  bool operand = false;
  for (uint32_t i = offset; i < b->label_count; i++) {
    uint32_t label = (uint32_t)get_int_array(b->labels, i);
    if (label == END_MARK) break;
    // Only symbols are looked up: labels below LI_TOP_COUNT are codes, and a numeric operand could
    // equal a symbol id by chance. Each symbol kept, replaced or not, is recorded as a dependency
    // of the instance.
    if (!operand && label >= LI_TOP_COUNT) {
      uint32_t mapped = find_hash_long(label, w.e->substitutions);
      if (mapped != QB_ABSENT) label = mapped;
      if (str_alph_o(b->alphabet, w.symbol_text, label) != QB_ABSENT)
        add_dependency_li_builder_dependancies(b->dependancies, b, w.instance->buf, w.symbol_text->buf);
    }
    // A label that was itself an operand cannot announce another, even when its number equals one
    // of those codes.
    operand = !operand && has_numeric_operand(label);
    set_int_array(w.copy, n++, (int32_t)label);
  }
  // The instance keeps the kind of the sequence it was copied from.
  add_trigger_codes_li_builder(b, w.copy->items, n, instance_index,
                               (uint32_t)(uint8_t)b->sequence_kinds->buf[s]);
  return true;
}

}  // namespace

int32_t instantiate_template_triggers(li_builder* b, li_builder_engine* e) {
  if (!b || !e || b->activation_count == 0) return 1;
  instantiation w = {b, e, new_d_string(32), new_d_string(32), new_d_string(64), new_d_string(32),
                     new_d_string(64), new_d_string(32), new_int_array(100)};
  bool ok = w.template_name && w.label && w.values && w.item && w.instance && w.symbol_text && w.copy;
  // The count is read anew on each turn, so sequences added on the way are visited as well. They
  // belong to an instance, and are passed over unless that instance's name has an activation too.
  for (uint32_t s = 0; ok && s < b->sequence_count; s++) {
    uint32_t concept_index = (uint32_t)get_int_array(b->sequence_concepts, s);
    uint32_t symbol = (uint32_t)get_int_array(b->concept_symbols, concept_index);
    if (str_alph_o(b->alphabet, w.template_name, symbol) == QB_ABSENT) continue;
    uint32_t activation = find_hash_string(w.template_name->buf, b->activation_map);
    if (activation == QB_ABSENT) continue;
    uint32_t template_index = find_hash_string(w.template_name->buf, b->template_map);
    // The entries are read from a copy: the walk adds symbols and sequences.
    d_string* entries = new_copy_d_string(get_d_strings(nullptr, b->activations, activation));
    if (!entries) break;
    for (const char* p = entries->buf; ok && *p;) {
      const char* end = strchr(p, ';');
      size_t n = end ? (size_t)(end - p) : strlen(p);
      ok = instantiate_entry(w, s, template_index, p, n);
      // The last entry may lack its semicolon; p then lands on the terminator.
      p = end ? end + 1 : p + n;
    }
    free_d_string(entries);
  }
  free_d_string(w.template_name);
  free_d_string(w.label);
  free_d_string(w.values);
  free_d_string(w.item);
  free_d_string(w.instance);
  free_d_string(w.symbol_text);
  free_array(w.copy);
  return 1;
}

// ---- stemming entries

int32_t update_stemming_entry_li_builder(d_string* key, const char* word, const char* tag, uint32_t folded,
                                         li_builder* b, li_builder_engine* e) {
  (void)e;
  if (!key || !b) return 0;
  if (!word) word = "";
  if (!tag) tag = "";
  if (!b->stemming_map) b->stemming_map = new_hash_long(11);
  if (!b->language_package) {
    // Without a package nothing is expanded, and the key is simply the word and tag, such as
    // "run@V".
    set_printf_d_string(key, "%s@%s", word, tag);
    return 0;
  }
  // The context exists only beside a package: without one nothing reads it.
  if (!b->language_context) b->language_context = new_language_pkg_context();
  if (!b->language_workspace) b->language_workspace = new_language_pkg_workspace(b->language_package);
  char letter = 0;
  if (*tag) {
    // Only the first letter of the tag counts, in either case: "verb" and "V" both select V. An
    // unknown tag returns before the key is written.
    char c = tag[0];
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    if (c != 'N' && c != 'A' && c != 'V') {
      REPORT_ERROR(ERR_ERROR, "Unknown %s tag in the stemming rule", tag);
      return 0;
    }
    letter = c;
  }
  if (b->language_context) {
    language_context_head* h = (language_context_head*)b->language_context;
    // Written on every call, also for an empty tag, so that the filter of an earlier entry does
    // not stay in force.
    h->letter_mode = letter ? 1 : 0;
    h->filter_letter = letter;
  }
  // The key holds all that affects the expansion: "run" with folding 1 and tag V gives
  // "runCJS1TAGV".
  if (letter) set_printf_d_string(key, "%sCJS%uTAG%c", word, folded, letter);
  else set_printf_d_string(key, "%sCJS%uTAG", word, folded);
  // A key already in the alphabet has been entered before, so its forms are not added again; the
  // caller still gets the key.
  if (!key->buf || find_alph_o(b->alphabet, key->buf) != QB_ABSENT) return 0;
  d_string* term = new_printf_d_string("%s@%s", word, tag);
  d_string* lowered = new_d_string(32);
  d_string* forms = new_d_string(64);
  int32_t result = 0;
  if (term && lowered && forms) {
    const char* w = word;
    if (folded) {
      set_case_insensitive_li_builder(b, key->buf);
      lowercase_li_builder(lowered, word, b);
      w = lowered->buf ? lowered->buf : "";
    }
    uint32_t n = expand_term_language_pkg(forms, w, b->language_context, b->language_package, b->language_workspace);
    uint32_t key_symbol = get_symbol_id_li_builder(b, key->buf);
    uint32_t term_symbol = get_symbol_id_li_builder(b, term->buf);
    // With no forms found, the word itself becomes the only entry, so the key can still match.
    // This is the one path that returns 1.
    if (n == 0) {
      add_classifier_entry_li_classifier_builder(b->classifier_builder, key->buf, w);
      set_hash_long(b->stemming_map, key_symbol, term_symbol);
      result = 1;
    } else {
      // The forms lie one after another in a single buffer, each zero-terminated, so the length
      // plus one leads to the next.
      const char* form = forms->buf;
      for (uint32_t i = 0; i < n; i++) {
        add_classifier_entry_li_classifier_builder(b->classifier_builder, key->buf, form);
        set_hash_long(b->stemming_map, key_symbol, term_symbol);
        form += strlen(form) + 1;
      }
    }
  }
  free_d_string(term);
  free_d_string(lowered);
  free_d_string(forms);
  return result;
}
