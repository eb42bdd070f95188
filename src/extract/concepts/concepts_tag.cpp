/*
 * Produces a tagged copy of a text: header lines with the values collected per tag, placed where
 * the text format calls for them, then the text itself with accepted results wrapped inline. The
 * entry point runs the header pass first, writes the header, builds the allowed ranges if tagging
 * is restricted, and finally copies and tags the text. The passes share one state whose string
 * buffers are overwritten for each result, so a value must be used or copied before the next read.
 * Inline tagging relies on results running in text order, so a relevancy order is swapped out for
 * the call.
 */
#include "extract/concepts/concepts_tag.h"

#include <string.h>

#include "containers/hash/hash_string.h"
#include "containers/sort/sorted_list.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "extract/concepts/concepts_context.h"
#include "extract/concepts/concepts_result.h"

namespace {

// Stands both for a name a hash does not hold and for a position that is not set. A stored number
// or position must stay below it to be told from a missing one.
constexpr uint32_t ABSENT = 100000000;

// One result's values, read once per pass.
struct item {
  // A separate copy of names, which lets header_pass rename the item to a broader tag and collect
  // it again.
  d_string* name;
  d_string* info;
  d_string* matched;
  d_string* answer;
  d_string* names;
  d_string* arg_names;
  d_string* arg_values;
  // Holds the mapped tag name for a moment in collect, then the output of the header or tag
  // callback.
  d_string* value;
  // Holds the tag name during the header pass and the bytes to be wrapped during the tagging pass.
  d_string* span;
  d_string* copy;
};

struct tagger_state {
  concepts* set;
  concepts_context* c;
  concepts_workspace* w;
  concepts_result* r;
  const char* text;
  uint32_t length;
  item v;
  // Maps a tag name to a number counted from 0. That number also indexes values, seen and the
  // workspace's tag names, so the four must stay in step.
  hash_string* tag_numbers;
  // Keys already tagged inline. The concept name is not part of the key, so the same value found
  // under two concepts is tagged only once.
  hash_string* tagged_values;
  ptr_array* values;   // tag number -> accumulated d_string
  ptr_array* seen;     // tag number -> hash_string of collected keys
  uint32_t nb_tags;
};

// Writes the info, followed by the arguments in parentheses if there are any. Both argument
// strings are runs of nb_args NUL-terminated strings, walked in step: info "Likes", names "x", "y"
// and values "1", "2" give "Likes (x=1 y=2)". A run shorter than nb_args would be read past its
// end.
int32_t default_header(d_string* out, const char*, const char*, const char* info, int32_t, int32_t, uint32_t nb_args,
                       const char* arg_names, const char* arg_values, const char*, void*) {
  set_d_string(out, info);
  if (arg_names && arg_values && *arg_names && *arg_values) {
    append_d_string(out, " (");
    for (uint32_t a = 0; a < nb_args; a++) {
      if (a) append_char_d_string(out, ' ');
      append_d_string(out, arg_names);
      append_char_d_string(out, '=');
      append_d_string(out, arg_values);
      arg_names += strlen(arg_names) + 1;
      arg_values += strlen(arg_values) + 1;
    }
    append_char_d_string(out, ')');
  }
  return 1;
}

int32_t default_tag(d_string* out, const char* name, const char* span, const char*, int32_t, uint32_t, uint32_t,
                    int32_t, uint32_t, const char*, const char*, const char*, void*) {
  set_printf_d_string(out, "<%s>%s</%s>", name, span, name);
  return 1;
}

// The number found here indexes both the header and the tag callback arrays.
uint32_t callback_index(concepts_context* c, const char* name) {
  return c->callback_concepts ? find_hash_string(name, c->callback_concepts) : ABSENT;
}

// Tries the concept's own callback, then the context's default, then the built-in one. The size
// check and the null check let a concept have a callback in one array and none in the other.
concepts_header_fn header_fn(concepts_context* c, const char* name) {
  uint32_t k = callback_index(c, name);
  if (k != ABSENT && c->header_callbacks && k < c->header_callbacks->size) {
    concepts_header_fn f = (concepts_header_fn)get_ptr_array(c->header_callbacks, k);
    if (f) return f;
  }
  return c->default_header_callback ? c->default_header_callback : default_header;
}

concepts_tag_fn tag_fn(concepts_context* c, const char* name) {
  uint32_t k = callback_index(c, name);
  if (k != ABSENT && c->tag_callbacks && k < c->tag_callbacks->size) {
    concepts_tag_fn f = (concepts_tag_fn)get_ptr_array(c->tag_callbacks, k);
    if (f) return f;
  }
  return c->default_tag_callback ? c->default_tag_callback : default_tag;
}

// Reads result i; 0 when the condition callback rejects it.
int32_t read_result(tagger_state* st, uint32_t i, uint32_t* start, uint32_t* end, int32_t* score) {
  item& v = st->v;
  reset_d_string(v.names);
  reset_d_string(v.info);
  reset_d_string(v.matched);
  get_type_concepts_result(v.names, i, st->set, st->r);
  set_d_string(v.name, v.names->buf);
  get_info_concepts_result(v.info, i, st->r);
  get_string_concepts_result(v.matched, i, st->r);
  *start = *end = ABSENT;
  // Position and score are filled in before the condition is checked, because tagging_pass still
  // needs the position of a rejected result to copy its text.
  get_position_concepts_result(start, end, i, st->r);
  *score = 0;
  // The score loses its fraction: 2.9 reaches the callbacks as 2.
  if (st->c->compute_relevancy) *score = (int32_t)get_relevancy_concepts_result(i, st->r);
  if (strncmp(v.info->buf, "__COND:", 7) == 0) {
    // The callback gets the whole info, prefix included, and its answer replaces the info.
    set_d_string(v.copy, v.info->buf);
    if (!call_condition_callback(v.answer, v.name->buf, v.matched->buf, v.copy->buf, st->text, *score, *start, *end,
                                 st->c))
      return 0;
    set_d_string(v.info, v.answer->buf);
  }
  // With no info the matched text takes its place, so later code can treat info as the value to
  // show. This also covers an empty answer from the condition.
  if (!v.info->buf[0]) set_d_string(v.info, v.matched->buf);
  return 1;
}

// Clears the argument buffers first, so a plain match hands empty strings to its callback. A
// relation check that returns something other than 1 is turned into 0.
uint32_t read_args(tagger_state* st, uint32_t i, int32_t* is_relation) {
  item& v = st->v;
  reset_d_string(v.arg_names);
  reset_d_string(v.arg_values);
  *is_relation = is_relation_concepts_result(i, st->set, st->w, st->r);
  if (*is_relation != 1) {
    *is_relation = 0;
    return 0;
  }
  return get_relation_args_concepts_result(v.names, v.arg_names, v.arg_values, i, st->set, st->w, st->r);
}

// The key by which both passes recognise a repeated value. Normally it is the info, so different
// wordings with the same info count once; concepts in matched_text_concepts are told apart by
// their matched text. Only presence in that table matters, not the stored number.
const char* value_key(tagger_state* st) {
  concepts_context* c = st->c;
  if (c->matched_text_concepts && find_hash_string(st->v.name->buf, c->matched_text_concepts) != ABSENT)
    return st->v.matched->buf;
  return st->v.info->buf;
}

// Adds the current item to its tag's header value. It works on the name and info now in the state,
// which is how header_pass feeds one result to several tags.
void collect(tagger_state* st, uint32_t i, int32_t score) {
  concepts_context* c = st->c;
  item& v = st->v;
  const char* name = v.name->buf;
  if (!c->header_default && (!c->header_concepts || find_hash_string(name, c->header_concepts) != 1)) return;
  d_string* tag = v.span;
  set_d_string(tag, name);
  // Concepts mapped to the same tag name share one number, one set of seen keys and one header
  // line. An empty mapping leaves the concept's own name in use.
  if (c->map_tag_names && c->tag_name_map) {
    reset_d_string(v.value);
    if (get_svalue_hash_string(v.value, name, c->tag_name_map) != ABSENT && v.value->buf[0]) set_d_string(tag, v.value->buf);
  }
  uint32_t number = find_hash_string(tag->buf, st->tag_numbers);
  if (number == ABSENT) {
    // Numbers are given in order of first appearance, which is also the order of the header lines.
    number = st->nb_tags++;
    set_hash_string(st->tag_numbers, tag->buf, number);
    set_d_string_array(st->w->tag_names, number, tag->buf);
  }
  hash_string* seen = (hash_string*)get_ptr_array(st->seen, number);
  if (!seen) {
    seen = new_hash_string(251, 0);
    if (!seen) return;
    set_ptr_array(st->seen, number, seen);
  }
  const char* key = value_key(st);
  if (find_hash_string(key, seen) != ABSENT) return;
  // Marked before the callback runs, so a value for which the callback writes nothing is not
  // offered again for this tag.
  set_hash_string(seen, key, 1);
  int32_t is_relation = 0;
  uint32_t nb_args = read_args(st, i, &is_relation);
  set_d_string(v.copy, v.info->buf);
  reset_d_string(v.value);
  header_fn(c, name)(v.value, name, v.matched->buf, v.copy->buf, score, is_relation, nb_args, v.arg_names->buf,
                     v.arg_values->buf, st->text, c->user_data);
  // The tag keeps its number even if nothing is written, so it still counts in the returned total
  // while getting no header line.
  if (!v.value->len) return;
  d_string* acc = (d_string*)get_ptr_array(st->values, number);
  if (!acc) {
    acc = new_d_string(100);
    if (!acc) return;
    set_ptr_array(st->values, number, acc);
  }
  // "a" then "b" gives "a; b". A value that ends in a newline is appended without the separator,
  // since such values form lines of their own.
  if (acc->len && v.value->buf[v.value->len - 1] != '\n') append_d_string(acc, "; ");
  append_d_string(acc, v.value->buf);
}

void header_pass(tagger_state* st) {
  item& v = st->v;
  for (uint32_t i = 0; i < st->r->nb_results; i++) {
    uint32_t s, e;
    int32_t score;
    if (!read_result(st, i, &s, &e, &score)) continue;
    if (strcmp(v.name->buf, "kpl_per_all") == 0) set_d_string(v.info, v.matched->buf);
    collect(st, i, score);
    // Profiles feed the broader tags too.
    if (strcmp(v.name->buf, "kpl_per_pol") == 0) {
      // The item was collected under its own tag above. It is now renamed and shortened to be
      // collected as the broader one.
      set_d_string(v.name, "kpl_per");
      // Cuts the info at its second bar, whether or not it begins with one: "a|b|c" becomes "a|b"
      // and "|b|c" becomes "|b". Info with fewer than two bars stays whole.
      const char* p = v.info->buf;
      const char* second = strchr(*p == '|' ? p + 1 : p, '|');
      if (*p != '|' && second) second = strchr(second + 1, '|');
      if (second) set_len_d_string(v.info, (uint64_t)(second - p)), v.info->buf[second - p] = 0;
      collect(st, i, score);
    }
    // The name may have just been changed to "kpl_per", so a "kpl_per_pol" result goes on into
    // "kpl_per_all" and is collected three times in all.
    if (strcmp(v.name->buf, "kpl_org") == 0) {
      set_d_string(v.name, "kpl_org_all");
      collect(st, i, score);
    } else if (strcmp(v.name->buf, "kpl_per") == 0) {
      set_d_string(v.name, "kpl_per_all");
      collect(st, i, score);
    }
  }
}

// The byte after the first ">" following the first of the tags, or ABSENT.
uint32_t after_tag(const char* text, const char* a, const char* b) {
  // The first spelling wins even if the second occurs earlier in the text. For "<html><p>" the
  // closing bracket is byte 5 and the result is 6.
  const char* t = strstr(text, a);
  if (!t) t = strstr(text, b);
  if (!t) return ABSENT;
  const char* gt = strchr(t, '>');
  return gt ? (uint32_t)(gt + 1 - text) : ABSENT;
}

// Format 0 puts the header at the very start. Formats 1 and 2 look for their opening tag; if that
// fails, or for another format, the header goes after the first ">", or at the start if the text
// has no "<" or no ">".
uint32_t insertion_point(const char* text, uint32_t format) {
  uint32_t at = ABSENT;
  if (format == 0) return 0;
  if (format == 1) at = after_tag(text, "<html", "<HTML");
  if (format == 2) {
    at = after_tag(text, "<xml", "<XML");
    // With only an XML declaration, the header goes inside the tag that follows it: in
    // "<?xml?><doc>hi</doc>" the declaration ends at byte 6, the next tag at byte 11, and the
    // result is 12.
    if (at == ABSENT && (strstr(text, "<?xml") || strstr(text, "<?XML"))) {
      const char* gt = strchr(text, '>');
      const char* lt = gt ? strchr(gt, '<') : nullptr;
      const char* end = lt ? strchr(lt, '>') : nullptr;
      if (end) at = (uint32_t)(end + 1 - text);
    }
  }
  if (at != ABSENT) return at;
  if (!strchr(text, '<')) return 0;
  const char* gt = strchr(text, '>');
  return gt ? (uint32_t)(gt + 1 - text) : 0;
}

// Allowed byte ranges for restricted tagging: pairs, and per group the first
// pair index and the count.
struct ranges {
  int_array* spans;
  int_array* groups;
};

void build_ranges(ranges* rg, tagger_state* st) {
  concepts_context* c = st->c;
  int_array* er = st->w->element_ranges;
  clear_int_array(rg->spans);
  clear_int_array(rg->groups);
  // Without groups there is one range, the first pair of element_ranges. A missing bound becomes
  // ABSENT, which inside() refuses, so nothing is tagged.
  if (!c->nb_groups) {
    set_int_array(rg->spans, 0, er->size > 0 ? get_int_array(er, 0) : (int32_t)ABSENT);
    set_int_array(rg->spans, 1, er->size > 1 ? get_int_array(er, 1) : (int32_t)ABSENT);
    return;
  }
  uint32_t n = 0;
  for (uint32_t g = 0; g < c->nb_groups; g++) {
    // The start index is stored before the group's pairs are added, and those pairs stay
    // contiguous. Two groups with 2 and 1 usable pairs give {0, 2, 2, 1}.
    set_int_array(rg->groups, 2 * g, (int32_t)n);
    d_strings* names = c->group_elements ? (d_strings*)get_ptr_array(c->group_elements, g) : nullptr;
    uint32_t count = 0;
    for (uint32_t k = 0; names && k < names->count; k++) {
      reset_d_string(st->v.copy);
      get_d_strings(st->v.copy, names, k);
      uint32_t id = find_hash_string(st->v.copy->buf, c->element_names);
      // Elements that are unknown, or have no complete range, are skipped and not counted, so
      // count always matches the pairs written.
      if (id == ABSENT || 2 * id + 1 >= er->size) continue;
      int32_t a = get_int_array(er, 2 * id), b = get_int_array(er, 2 * id + 1);
      if (a == (int32_t)ABSENT || b == (int32_t)ABSENT) continue;
      set_int_array(rg->spans, 2 * n, a);
      set_int_array(rg->spans, 2 * n + 1, b);
      n++;
      count++;
    }
    set_int_array(rg->groups, 2 * g + 1, (int32_t)count);
  }
}

// Both ends are inclusive and the whole span must fit: a range of 10-20 accepts 10-20 but not
// 18-21.
bool inside(int_array* spans, uint32_t k, uint32_t s, uint32_t e) {
  int32_t a = get_int_array(spans, 2 * k), b = get_int_array(spans, 2 * k + 1);
  return a != (int32_t)ABSENT && b != (int32_t)ABSENT && s >= (uint32_t)a && e <= (uint32_t)b;
}

bool allowed(ranges* rg, tagger_state* st, uint32_t s, uint32_t e) {
  concepts_context* c = st->c;
  const char* name = st->v.name->buf;
  if (!c->nb_groups) {
    // A stored 0 means not allowed, just like a missing entry; another value allows the concept
    // inside the single range.
    uint32_t v = c->restricted_concepts ? find_hash_string(name, c->restricted_concepts) : ABSENT;
    return v != ABSENT && v != 0 && inside(rg->spans, 0, s, e);
  }
  uint32_t g = c->concept_groups ? find_hash_string(name, c->concept_groups) : ABSENT;
  // With groups in use, a concept that belongs to none is not tagged. One that does may lie in
  // whichever of its group's ranges holds it entirely.
  if (g == ABSENT || 2 * g + 1 >= rg->groups->size) return false;
  uint32_t first = (uint32_t)get_int_array(rg->groups, 2 * g), count = (uint32_t)get_int_array(rg->groups, 2 * g + 1);
  for (uint32_t k = first; k < first + count; k++)
    if (inside(rg->spans, k, s, e)) return true;
  return false;
}

// Copies the text from pos on, with tags around accepted results. pos is the next input byte still
// to be handled and prev_end the last byte covered by the previous result. Results must come
// sorted by start, since the copying between them only moves forward.
void tagging_pass(d_string* out, tagger_state* st, ranges* rg, uint32_t pos) {
  concepts_context* c = st->c;
  item& v = st->v;
  const char* text = st->text;
  uint32_t n = st->length;
  uint32_t prev_end = ABSENT;
  bool prev_tagged = false;
  uint32_t count = st->r->nb_results;
  for (uint32_t i = 0; i < count && pos < n; i++) {
    uint32_t s, e;
    int32_t score;
    bool acceptable = read_result(st, i, &s, &e, &score) != 0;
    // Positions outside the text, or reversed, are not ours to tag.
    if (s == ABSENT || e == ABSENT || e < s || e >= n) continue;
    uint32_t next = ABSENT, next_end = ABSENT;
    if (i + 1 < count) get_position_concepts_result(&next, &next_end, i + 1, st->r);
    // A result that starts inside the span just tagged is not tagged, so tags do not nest. After a
    // tag over 0-9, a result at 5-12 only has bytes 10-12 copied.
    if (prev_tagged && prev_end != ABSENT && s <= prev_end) acceptable = false;
    if (s > pos) append_n_d_string(out, text + pos, s - pos);
    const char* key = value_key(st);
    // The ranges are consulted only when tagging is restricted, the one case in which they were
    // built.
    bool tag = acceptable && find_hash_string(key, st->tagged_values) == ABSENT &&
               (c->tag_everywhere || allowed(rg, st, s, e));
    if (tag) {
      // Stored only when a tag is really written, so an earlier refused occurrence does not use up
      // the value. It must also come before the possessive step, since key may point into the
      // matched text that the step extends.
      set_hash_string(st->tagged_values, key, 1);
      // Takes a following apostrophe, and an "s" after it, into the tag: "tea" at 0-2 in "tea's"
      // becomes 0-4. The callback, pos and prev_end all use the extended end.
      if (e + 1 < n && text[e + 1] == '\'') {
        e++;
        append_char_d_string(v.matched, '\'');
        if (e + 1 < n && text[e + 1] == 's') {
          e++;
          append_char_d_string(v.matched, 's');
        }
      }
      int32_t is_relation = 0;
      uint32_t nb_args = read_args(st, i, &is_relation);
      set_n_d_string(v.span, text + s, e - s + 1);
      set_d_string(v.copy, v.info->buf);
      reset_d_string(v.value);
      tag_fn(c, v.name->buf)(v.value, v.name->buf, v.span->buf, v.copy->buf, score, s, e, is_relation, nb_args,
                             v.arg_names->buf, v.arg_values->buf, text, c->user_data);
      append_d_string(out, v.value->buf);
      pos = e + 1;
      prev_end = e;
      prev_tagged = true;
      continue;
    }
    // Untagged: the input bytes from the later of this start and the previous
    // end, up to this end or the next start, whichever comes first.
    uint32_t from = s;
    if (prev_end != ABSENT && prev_end >= s) from = prev_end + 1;
    uint32_t stop = e + 1;
    // Stopping at the next start lets a result nested in an untagged one still be tagged: with 0-9
    // untagged and the next at 4-6, bytes 0-3 are copied and pos becomes 4.
    if (next != ABSENT && next < stop) stop = next;
    if (from < pos) from = pos;
    if (from < stop && stop <= n) append_n_d_string(out, text + from, stop - from);
    // If the next result starts at the same byte, stop equals s and only the gap before it was
    // copied. Moving pos to s keeps that gap from being copied twice.
    if (stop > pos) pos = stop;
    prev_end = stop - 1;
    prev_tagged = false;
  }
  if (pos < n) append_n_d_string(out, text + pos, n - pos);
}

struct start_pair {
  uint32_t start;
  int32_t entry;
};

// Equal starts are ordered by entry number, so the outcome does not depend on the order given.
int32_t compare_starts(const void* a, const void* b) {
  const start_pair* x = (const start_pair*)a;
  const start_pair* y = (const start_pair*)b;
  if (x->start != y->start) return x->start > y->start ? 1 : -1;
  return x->entry > y->entry ? 1 : (x->entry < y->entry ? -1 : 0);
}

// A copy of order sorted by start, so results ordered by relevancy are still
// tagged in text order (neither lost nor doubled); null when no memory.
int_array* start_order(concepts_result* r, concepts_workspace* w) {
  uint32_t n = r->nb_results;
  int_array* sorted = new_int_array(n ? n : 1);
  start_pair* pairs = n ? (start_pair*)alloc_mem(n * sizeof(start_pair)) : nullptr;
  // If either allocation fails, the other is released and the caller goes on with the order it was
  // given.
  if (!sorted || (n && !pairs)) {
    if (sorted) free_array(sorted);
    if (pairs) free_mem(pairs);
    return nullptr;
  }
  for (uint32_t i = 0; i < n; i++) {
    // A result whose position is not filled in keeps ABSENT as its start and sorts after those
    // with ordinary positions.
    uint32_t s = ABSENT, e = ABSENT;
    get_position_concepts_result(&s, &e, i, r);
    pairs[i] = {s, get_int_array(r->order, i)};
  }
  if (n > 1) add_items_sorted_list(pairs, n, sizeof(start_pair), compare_starts, w->sort_scratch);
  for (uint32_t i = 0; i < n; i++) set_int_array(sorted, i, pairs[i].entry);
  if (pairs) free_mem(pairs);
  return sorted;
}

}  // namespace

// Rewrites out from scratch and returns the number of tags met in the header pass. If a working
// buffer cannot be allocated, out stays empty and the result is 0. The text must be
// NUL-terminated, and for restricted tagging the workspace's element ranges must already be
// filled.
uint32_t text_process_concepts_result(d_string* out, const char* text, concepts* set, concepts_context* c,
                                      concepts_workspace* w, concepts_result* r) {
  if (r->by_relevancy)
    report_error_text(0,
                      "text_process_concept_result: Inline tags will not be inserted correctly if results are "
                      "ordered by relevancy.\nCall extract_file_concepts or do not compute relevancy.\n");
  int_array* given_order = nullptr;
  // The result readers go through r->order, so the sorted copy is put in its place for this call
  // and the given order restored at the end.
  if (r->by_relevancy) {
    int_array* sorted = start_order(r, w);
    if (sorted) {
      given_order = r->order;
      r->order = sorted;
    }
  }
  tagger_state st = {};
  st.set = set;
  st.c = c;
  st.w = w;
  st.r = r;
  st.text = text;
  st.length = (uint32_t)strlen(text);
  d_string** slots[] = {&st.v.name, &st.v.info,  &st.v.matched, &st.v.answer, &st.v.names,
                        &st.v.arg_names, &st.v.arg_values, &st.v.value, &st.v.span, &st.v.copy};
  bool ok = true;
  // The allocation stands left of the "&&" so that it runs for each slot even after a failure. The
  // cleanup loop then finds every slot assigned.
  for (d_string** p : slots) ok = (*p = new_d_string(100)) && ok;
  st.tag_numbers = new_hash_string(1237, 0);
  st.tagged_values = new_hash_string(1237, 0);
  st.values = new_ptr_array(16);
  st.seen = new_ptr_array(16);
  ranges rg = {new_int_array(8), new_int_array(8)};
  reset_d_string(out);
  uint32_t tags = 0;
  if (ok && st.tag_numbers && st.tagged_values && st.values && st.seen && rg.spans && rg.groups) {
    // Must run before anything is written, since it gathers the values and tag names that the
    // header lines need.
    header_pass(&st);
    uint32_t at = insertion_point(text, c->format);
    append_n_d_string(out, text, at);
    // Starts the header on a new line while keeping the text's own line ending. For "<html>\r\nHi"
    // the insertion point is 6: the carriage return is copied, a newline written, the input's
    // newline skipped, and copying resumes at byte 8.
    if (text[at] == '\r') append_char_d_string(out, text[at++]);
    append_char_d_string(out, '\n');
    if (text[at] == '\n') at++;
    for (uint32_t t = 0; t < st.nb_tags; t++) {
      d_string* acc = (d_string*)get_ptr_array(st.values, t);
      if (!acc || !acc->len) continue;
      const char* tag = "";
      d_string* stored = (d_string*)get_ptr_array(w->tag_names->entries, t);
      if (stored) tag = stored->buf;
      // A value ending in a newline gets one after the opening tag too, so its lines stand between
      // the tags: "a" gives "<A>a</A>", while "a\n" puts "a" on a line of its own.
      append_printf_d_string(out, "<%s>%s%s</%s>\n", tag, acc->buf[acc->len - 1] == '\n' ? "\n" : "", acc->buf, tag);
    }
    tags = st.nb_tags;
    if (!c->tag_everywhere) build_ranges(&rg, &st);
    tagging_pass(out, &st, &rg, at);
  }
  for (uint32_t t = 0; st.values && t < st.values->size; t++) free_d_string((d_string*)get_ptr_array(st.values, t));
  for (uint32_t t = 0; st.seen && t < st.seen->size; t++) free_hash_string((hash_string*)get_ptr_array(st.seen, t));
  if (st.values) free_array(st.values);
  if (st.seen) free_array(st.seen);
  free_hash_string(st.tag_numbers);
  free_hash_string(st.tagged_values);
  if (rg.spans) free_array(rg.spans);
  if (rg.groups) free_array(rg.groups);
  for (d_string** p : slots) free_d_string(*p);
  if (given_order) {
    // Frees the sorted copy, not the caller's array, which goes back into the result unchanged.
    free_array(r->order);
    r->order = given_order;
  }
  return tags;
}
