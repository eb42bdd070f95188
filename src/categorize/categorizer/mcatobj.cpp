// Categorization work objects: context, engine and input record.
#include "categorize/categorizer/mcatobj.h"

#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "categorize/rule_match/mcat_context.h"

// ---- context

mcatobj_context* new_mcatobj_context(void) {
  mcatobj_context* c = (mcatobj_context*)alloc_zeroed_mem(sizeof(mcatobj_context));
  if (!c) return nullptr;
  c->rules = new_mcatrules_context();
  c->requested_names = new_d_strings(100);
  if (!c->rules || !c->requested_names) {
    // Key 0 matches because the record was zeroed, and its count of 0 leads straight to the
    // release. Either member may still be null here, so the release calls for both have to accept
    // null.
    free_mcatobj_context(c, 0);
    return nullptr;
  }
  return c;
}

void free_mcatobj_context(mcatobj_context* c, uint32_t owner) {
  if (!c || c->owner != owner) return;
  // Counts 0 and 1 both mean the last holder. With a count of 3, two calls lower it to 1 and the
  // third frees.
  if (c->count >= 2) {
    c->count--;
    return;
  }
  free_mcatrules_context(c->rules, owner);
  free_d_strings(c->requested_names, (int32_t)owner);
  free_mem(c);
}

void set_mode_mcatobj_context(mcatobj_context* c, uint32_t mode) { set_mode_mcatrules_context(c->rules, mode); }

void set_position_flags_mcatobj_context(mcatobj_context* c, uint32_t value) {
  set_position_flags_mcatrules_context(c->rules, value);
}

void set_spare_setting_mcatobj_context(mcatobj_context* c, uint32_t value) { c->rules->spare_setting = value; }

void set_keep_punctuation_mcatobj_context(mcatobj_context* c, uint32_t value) {
  c->rules->keep_punctuation = value;
}

void set_qualified_fields_mcatobj_context(mcatobj_context* c, uint32_t value) {
  set_qualified_fields_mcatrules_context(c->rules, value);
}

// Takes a null context, unlike the setters above, which read c->rules at once.
void set_extra_positions_mcatobj_context(mcatobj_context* c, uint32_t value) {
  if (c) set_extra_positions_mcatrules_context(c->rules, value);
}

int32_t add_field_weight_mcatobj_context(mcatobj_context* c, const char* name, float weight) {
  return add_field_weight_mcatrules_context(c->rules, name, weight);
}

int32_t load_field_weights_mcatobj_context(mcatobj_context* c, const char* path) {
  if (!path) return 0;
  FILE* f = open_stream(path, "r");
  if (!f) return 0;
  d_string* line = new_d_string(256);
  if (!line) {
    close_stream(f);
    return 0;
  }
  // Weight files are written with '.' decimals whatever the host's locale.
  static locale_t c_numeric = newlocale(LC_NUMERIC_MASK, "C", (locale_t)0);
  // Stays 1 for an empty file; afterwards it holds the outcome of the last line read.
  int32_t result = 1;
  while (read_line_d_string(line, f)) {
    char* colon = strchr(line->buf, ':');
    // A line without a colon gets the empty value too, so the loop ends before a null colon could
    // be written through. The first colon splits the line: "title:2.5" gives title and 2.5.
    const char* value = colon ? colon + 1 : "";
    if (!*value) {
      result = 0;
      break;
    }
    *colon = 0;
    // The locale is made once and kept for later calls. If it could not be made, the host's locale
    // decides, and where that uses a decimal comma "2.5" reads as 2.
    double weight = c_numeric ? strtod_l(value, nullptr, c_numeric) : strtod(value, nullptr);
    result = add_field_weight_mcatrules_context(c->rules, line->buf, (float)weight);
    if (!result) break;
  }
  free_d_string(line);
  close_stream(f);
  return result;
}

// Word 6 is byte 24, the offset the header asserts for use_cutoff; the index must follow if the
// field moves.
void set_use_cutoff_mcatobj_context(void* record, uint32_t value) { ((uint32_t*)record)[6] = value; }

// The host's slots reach these two members through shared bodies; the engine's
// own callers use these typed forms.
mcatrules_context* get_rules_context_mcatobj_context(mcatobj_context* c) { return c->rules; }

d_strings* get_requested_names_mcatobj_context(mcatobj_context* c) { return c->requested_names; }

// ---- input

mcatobj_input* new_mcatobj_input(void) {
  mcatobj_input* in = (mcatobj_input*)alloc_zeroed_mem(sizeof(mcatobj_input));
  if (!in) return nullptr;
  in->input = new_mcat_input();
  if (!in->input) {
    free_mem(in);
    return nullptr;
  }
  return in;
}

void free_mcatobj_input(mcatobj_input* in, uint32_t owner) {
  if (!in || in->owner != owner) return;
  if (in->count >= 2) {
    in->count--;
    return;
  }
  free_mcat_input(in->input, owner);
  free_mem(in);
}

void set_format_mcatobj_input(mcatobj_input* in, const char* name) { set_format_mcat_input(in->input, name); }

int32_t set_text_mcatobj_input(mcatobj_input* in, const char* text) { return set_text_mcat_input(in->input, text); }

uint32_t get_xml_flag_mcatobj_input(mcatobj_input* in) { return in->input->xml; }

nxml_doc* get_xml_doc_mcatobj_input(mcatobj_input* in) { return in->input->doc; }

// Byte 8 is the offset the header asserts for the input member, so this number is tied to the
// record's layout.
xml_tree* get_xml_tree_mcatobj_input(void* record) { return (*(mcat_input**)((char*)record + 8))->tree; }

// ---- engine

mcatobj_engine* new_mcatobj_engine(void) {
  mcatobj_engine* e = (mcatobj_engine*)alloc_zeroed_mem(sizeof(mcatobj_engine));
  if (!e) return nullptr;
  // All three are made before the one test, so a failure can leave any of them null; the context
  // and input releases accept that, and key 0 matches the zeroed record.
  e->rules = new_mcat_engine();
  e->context = new_mcatobj_context();
  e->input = new_mcatobj_input();
  if (!e->rules || !e->context || !e->input) {
    free_mcatobj_engine(e, 0);
    return nullptr;
  }
  return e;
}

void free_mcatobj_engine(mcatobj_engine* e, uint32_t owner) {
  if (!e || e->owner != owner) return;
  if (e->count >= 2) {
    e->count--;
    return;
  }
  // Each member gets the engine's key. The context and input compare it with their own owner and
  // stay allocated when it differs, so all three records must carry the same key; one with a count
  // of 2 or more just loses a holder.
  free_mcat_engine(e->rules, owner);
  free_mcatobj_context(e->context, owner);
  free_mcatobj_input(e->input, owner);
  free_mem(e);
}

nxml_parser* get_xml_parser_mcatobj_engine(mcatobj_engine* e) { return e->rules ? e->rules->parser : nullptr; }

mcatobj_input* get_input_mcatobj_engine(mcatobj_engine* e) { return e->input; }
