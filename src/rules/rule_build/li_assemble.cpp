// Assembly of a filled builder into a rule set or a stored collection: the
// translation of every registered definition, the field classifiers, the
// sequence order and the automata of each level.
#include "rules/rule_build/li_assemble.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "platform/native_path.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "containers/sort/callback_sort.h"
#include "containers/static_hash/static_hash_long.h"
#include "containers/static_hash/static_hash_string.h"
#include "automata/at_l44/at_l44_inc_build.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "rules/rule_sets/eli.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_sets/li_trigset.h"
#include "rules/rule_build/li_builder.h"
#include "rules/rule_build/li_translate.h"
#include "rules/rule_build/li_levels.h"
#include "rules/rule_classifier/li_classifier.h"
#include "rules/script_program/pli_program.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/bitset/d_strings_2d.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/static_tables/static_d_strings.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "extract/concepts/concepts.h"

namespace {

// Closes each run of labels in the label table. It is compared as an end, not as a value, so a run
// that stops here sorts before any longer run that begins with the same labels.
constexpr uint32_t END_MARK = 100000001;

// The table holds untyped pointers, so the cast lives here. A slot may be null, and the loops
// below test the result before they read from it.
eli* eli_at(li_builder* b, uint32_t i) { return (eli*)get_ptr_array(b->elis, i); }

// A null entry becomes an empty string, so callers can hand the result straight to strstr or
// strlen without testing it.
const char* list_at(const d_strings* l, uint32_t i) {
  const char* s = get_d_strings(nullptr, l, i);
  return s ? s : "";
}

// ---- translation

void translate_predicates(li_builder* b, li_builder_engine* e, d_strings* args) {
  // The predicate tables run in parallel and i picks the same entry from each. The two flag
  // strings may be shorter than the predicate count; a flag beyond their end counts as not set.
  // The one args list is emptied and refilled on every pass, so a predicate sees only its own
  // argument names.
  for (uint32_t i = 0; i < b->predicate_count; i++) {
    uint32_t nargs = (uint32_t)get_int_array(b->predicate_arg_counts, i);
    clear_d_strings(args);
    copy_row_d_strings_2d(args, b->predicate_arg_names, i, nargs);
    const char* name = list_at(b->predicate_names, i);
    const char* body = list_at(b->predicate_bodies, i);
    bool predicate = i < b->predicate_flags->len && b->predicate_flags->buf[i];
    uint32_t unique = i < b->unique_flags->len && b->unique_flags->buf[i] ? 1 : 0;
    uint32_t priority = (uint32_t)get_int_array(b->predicate_priorities, i);
    // Rule ids are looked up only while tracing; otherwise QB_ABSENT tells the translators that
    // there is none.
    uint32_t rule_id = b->tracing ? (uint32_t)get_int_array(b->predicate_rule_ids, i) : QB_ABSENT;
    if (predicate)
      build_from_pred_operator_li_builder(b, name, body, nargs, args, unique, priority, rule_id, e);
    else
      build_from_pred_sequence_li_builder(b, name, body, nargs, args, unique, priority, rule_id, e);
  }
}

void translate_concepts(li_builder* b, li_builder_engine* e) {
  for (uint32_t i = 0; i < b->definition_count; i++) {
    const char* name = list_at(b->definition_names, i);
    // Kinds 1 and 3 mark operator definitions, whose text is in operator_bodies. Any other value,
    // or an index past the end of the flag string, makes the definition a plain sequence with its
    // text in definition_bodies.
    uint8_t op = i < b->operator_kinds->len ? (uint8_t)b->operator_kinds->buf[i] : 0;
    bool refers = i < b->reference_flags->len && b->reference_flags->buf[i];
    uint32_t priority = (uint32_t)get_int_array(b->definition_priorities, i);
    uint32_t rule_id = b->tracing ? (uint32_t)get_int_array(b->definition_rule_ids, i) : QB_ABSENT;
    if (op == 1 || op == 3) {
      const char* body = list_at(b->operator_bodies, i);
      // Kind 3 is tested first, so a removal stays a removal even if its body contains UNLESS. For
      // kind 1 the case-sensitive substring decides: a body with UNLESS anywhere in it gives an
      // unless trigger, one without it a normal trigger.
      uint32_t kind = op == 3 ? LI_TRIGGER_REMOVAL : strstr(body, "UNLESS") ? LI_TRIGGER_UNLESS : LI_TRIGGER_NORMAL;
      // Tracing level 2 sends every operator through the coreference translator, even one without
      // references. Sequences in the branch below take that route only when they carry a reference
      // flag.
      if (refers || b->tracing == 2)
        build_from_coref_operator_li_builder(b, name, body, priority, kind, rule_id, e);
      else
        build_from_concept_operator_li_builder(b, name, body, priority, kind, rule_id, e);
    } else {
      const char* body = list_at(b->definition_bodies, i);
      if (refers) {
        build_from_coref_sequence_li_builder(b, name, body, priority, rule_id, e);
      } else {
        // Only the concept sequence translator takes this tag, so a definition that refers to
        // others is translated without it.
        uint32_t c_tag = i < b->c_concept_flags->len && b->c_concept_flags->buf[i] ? 1 : 0;
        build_from_concept_sequence_li_builder(b, name, body, c_tag, priority, rule_id, e);
      }
    }
  }
}

void translate_no_breaks(li_builder* b, li_builder_engine* e, d_string* text) {
  for (uint32_t i = 0; i < b->no_break_count; i++) {
    const char* name = list_at(b->no_break_names, i);
    uint32_t named = (uint32_t)get_int_array(b->no_break_concepts, i);
    // Zero means that no concept is attached. Otherwise the concept's text is fetched into the
    // shared buffer, and if that concept ignores case, the no-break name is marked to do the same
    // before its body is translated.
    if (named != 0 && str_alph_o(b->alphabet, text, named) != QB_ABSENT && text->buf &&
        is_case_insensitive_li_builder(b, text->buf))
      set_case_insensitive_li_builder(b, name);
    build_from_no_break_li_builder(b, name, list_at(b->no_break_bodies, i), e);
  }
}

// Every registered definition into trigger sequences, in registration order.
bool translate(li_builder* b, li_builder_engine* e) {
  // Scratch space shared by the passes below. A false result means only that one of these two
  // could not be allocated; the outcome of the single build calls is not reported through it.
  d_strings* args = new_d_strings(10);
  d_string* text = new_d_string(32);
  bool ok = args && text;
  if (ok) {
    translate_predicates(b, e, args);
    translate_concepts(b, e);
    translate_no_breaks(b, e, text);
    for (uint32_t i = 0; i < b->not_count; i++)
      build_from_internal_concept_li_builder(b, list_at(b->not_names, i), list_at(b->not_texts, i), 0, e);
  }
  free_d_strings(args, 0);
  free_d_string(text);
  return ok;
}

// ---- sequences

const uint32_t* labels_of(li_builder* b, uint32_t s) {
  // The offset counts labels, not bytes. The result points into the label table itself, so it must
  // not be freed, and the run is read up to END_MARK because no length is stored with it.
  return (const uint32_t*)b->labels->items + (uint32_t)get_int_array(b->label_offsets, s);
}

// Reads the three mode fields set by select_sequences. Removal mode wins over unless mode and
// ignores levels; the other two need both the kind and the level to match. With modes 0 and 1 and
// level 2, for example, only unless sequences of level 2 pass.
bool selected(li_builder* b, uint32_t s) {
  uint8_t kind = (uint8_t)b->sequence_kinds->buf[s];
  if (b->removal_mode) return kind == LI_TRIGGER_REMOVAL;
  uint32_t level = (uint32_t)get_int_array(b->sequence_levels, s);
  if (b->unless_mode) return kind == LI_TRIGGER_UNLESS && level == b->iteration_level;
  return kind == LI_TRIGGER_NORMAL && level == b->iteration_level;
}

// Whether every sequence's labels end inside the label table and its kind,
// level and place in the order are there: the automata read nothing else.
bool sequences_fit(li_builder* b) {
  uint32_t n = b->sequence_count;
  // The lengths are checked first because the loop below, and later selected, index these tables
  // directly.
  if (b->sequence_kinds->len < n || b->sequence_order->size < n || b->sequence_levels->size < n ||
      b->label_offsets->size < n)
    return false;
  uint32_t size = b->labels->size;
  for (uint32_t s = 0; s < n; s++) {
    // Read as unsigned, a negative offset becomes a huge one and fails the bound check. With five
    // labels 7, 9, END_MARK, 4, 6, a sequence at offset 0 stops at index 2 and fits, while one at
    // offset 3 runs to index 5 and is refused.
    uint32_t at = (uint32_t)b->label_offsets->items[s];
    while (at < size && (uint32_t)b->labels->items[at] != END_MARK) at++;
    if (at >= size || (uint32_t)b->sequence_order->items[s] >= n) return false;
  }
  return true;
}

// Whether the current selection holds a sequence with at least one label.
bool any_selected(li_builder* b) {
  // A sequence whose first label is already END_MARK is empty and does not count, so a selection
  // made up only of such sequences is treated like one with no sequences.
  for (uint32_t s = 0; s < b->sequence_count; s++)
    if (selected(b, s) && labels_of(b, s)[0] != END_MARK) return true;
  return false;
}

// The choice is stored in the builder because the automaton builder calls back with nothing but
// the builder pointer. It stays in force until the next call, so it has to be made before each
// build_selection.
void select_sequences(li_builder* b, int32_t removal, int32_t unless, uint32_t level) {
  b->removal_mode = removal;
  b->unless_mode = unless;
  b->iteration_level = level;
}

// The trigger set of the current selection; null when it selects nothing.
li_trigset* build_selection(li_builder* b) {
  if (!any_selected(b)) return nullptr;
  // The iterator callback hands over the selected sequences one at a time, with the builder as its
  // context. A failed build also returns null, so null does not by itself prove that the selection
  // was empty.
  fsobject* f = inc_build_from_long_iterator_at_l44(next_sequence_li_builder, b);
  if (!f) return nullptr;
  li_trigset* t = build_li_trigset(f);
  // The automaton is only a step towards the trigger set, so this function's hold on it ends here,
  // whether or not the set could be built.
  release_or_destroy_fso(f);
  return t;
}

// One trigger set per level for the normal or the unless selection.
li_trigset** build_level_sets(li_builder* b, int32_t unless) {
  if (b->level_count == 0) return nullptr;
  li_trigset** sets = (li_trigset**)alloc_zeroed_mem((uint64_t)b->level_count * sizeof(li_trigset*));
  if (!sets) return nullptr;
  // The slot number is the level number. A level that selects nothing leaves a null slot rather
  // than being closed up, so whoever walks the array must expect gaps.
  for (uint32_t level = 0; level < b->level_count; level++) {
    select_sequences(b, 0, unless, level);
    sets[level] = build_selection(b);
  }
  return sets;
}

// ---- copies

uint32_t* copy_words(const int_array* a, uint32_t n) {
  // No entries gives null, the same result as a failed allocation. Callers therefore skip the call
  // when the count is zero, or publish the count only once the copy exists.
  if (n == 0) return nullptr;
  uint32_t* w = (uint32_t*)alloc_zeroed_mem((uint64_t)n * 4);
  if (!w) return nullptr;
  for (uint32_t i = 0; i < n; i++) w[i] = (uint32_t)get_int_array(a, i);
  return w;
}

// The result has exactly n bytes. If the source is shorter, the rest stays zero: with n = 10 and a
// source of 6 bytes, the last 4 are zero. A missing source gives n zero bytes.
char* copy_bytes(const d_string* s, uint32_t n) {
  if (n == 0) return nullptr;
  char* c = (char*)alloc_zeroed_mem(n);
  if (!c) return nullptr;
  if (s && s->buf) memcpy(c, s->buf, n <= s->len ? n : s->len);
  return c;
}

// Unlike copy_words, a count of zero still gives an array, with room for one entry, so null here
// means only that memory ran out.
int_array* copy_ints(const int_array* a, uint32_t n) {
  int_array* c = new_int_array(n ? n : 1);
  if (!c) return nullptr;
  for (uint32_t i = 0; i < n; i++) set_int_array(c, i, get_int_array(a, i));
  return c;
}

// Copies at most the bytes the source holds. When the source is shorter than n, nothing is padded
// by hand, unlike in copy_bytes.
d_string* copy_string(const d_string* s, uint32_t n) {
  d_string* c = new_d_string((uint64_t)n + 1);
  if (c && n) set_bytes_d_string(c, s->buf, n <= s->len ? n : s->len);
  return c;
}

// A program record carrying its script text. Scripts are not compiled here:
// the record has no code and an empty class repository, so that it stores and
// loads like any program.
pli_program* program_from_text(const char* text) {
  pli_program* p = (pli_program*)alloc_zeroed_mem(sizeof(pli_program));
  if (!p) return nullptr;
  p->first_text = new_copy_d_string(text ? text : "");
  p->second_text = new_d_string(100);
  p->classes = (pli_classes*)alloc_zeroed_mem(sizeof(pli_classes));
  // The static table is built from a growing one, so an empty table is made just for this step and
  // freed straight after. It gives the record a real class index with no entries instead of a null
  // one.
  hash_string* none = new_hash_string(3, 0);
  if (p->classes && none) p->classes->class_index = new_static_hash_string(none);
  if (none) free_hash_string(none);
  // A record is handed out only when all its pieces exist. It was allocated zeroed, so pieces that
  // were not reached are null when the partial record is freed.
  if (!p->first_text || !p->second_text || !p->classes || !p->classes->class_index) {
    free_pli_program(p, 0);
    return nullptr;
  }
  return p;
}

// The imported programs in import order, then one per own entry; every slot filled.
pli_program** build_programs(li_builder* b) {
  uint32_t n = b->plio_count;
  if (n == 0) return nullptr;
  pli_program** programs = (pli_program**)alloc_zeroed_mem((uint64_t)n * sizeof(pli_program*));
  if (!programs) return nullptr;
  uint32_t k = 0;
  // Imported programs are shared, not copied, so each gains a reference. The index k advances even
  // for a null program, which keeps later programs at their own places.
  for (uint32_t i = 0; i < b->eli_count && k < n; i++) {
    eli* c = eli_at(b, i);
    for (uint32_t j = 0; c && c->programs && j < c->nb_programs && k < n; j++) {
      pli_program* p = c->programs[j];
      if (p) p->ref_count++;
      programs[k++] = p;
    }
  }
  bool ok = true;
  // Fills the slots still empty, from the text stored under the same index. With n = 5 and imports
  // of 2 and 1 programs, slots 0 to 2 are shared and slots 3 and 4 come from texts 3 and 4. A null
  // import is replaced from its own index in the same way.
  for (uint32_t i = 0; i < n && ok; i++)
    if (!programs[i]) ok = (programs[i] = program_from_text(list_at(b->plio_programs, i))) != nullptr;
  if (!ok) {
    // The shared programs go through the same call as the new ones, because their reference counts
    // were raised above.
    for (uint32_t i = 0; i < n; i++) free_pli_program(programs[i], 0);
    free_mem(programs);
    return nullptr;
  }
  return programs;
}

// The rule classifier; the imported classifiers' components are not kept again.
li_classifier* build_rule_classifier(li_builder* b) {
  li_classifier_builder* cb = b->classifier_builder;
  if (b->eli_count) {
    // The imported components have to be made known to the builder before the classifier is built
    // from it below, or they would be kept a second time.
    for (uint32_t i = 0; i < b->eli_count; i++) {
      eli* c = eli_at(b, i);
      if (c && c->classifiers)
        share_components_li_classifier_builder(cb, (li_classifier* const*)c->classifiers->items, c->nb_classifiers);
    }
  }
  return build_from_builder_li_classifier(cb, cb->work);
}

// The caller owns the array and one reference for each listed classifier. The count covers filled
// slots only and can be smaller than the space allocated.
struct classifier_list {
  li_classifier** items;
  uint32_t count;
};

// The rule classifier followed by every imported classifier (one more reference each).
classifier_list list_classifiers(li_builder* b, li_classifier* own) {
  uint32_t n = (own ? 1 : 0) + count_eli_classifiers_li_builder(b);
  classifier_list l = {nullptr, 0};
  if (n == 0) return l;
  l.items = (li_classifier**)alloc_zeroed_mem((uint64_t)n * sizeof(li_classifier*));
  if (!l.items) {
    // This function takes over the reference to own, so it has to drop it when there is no list to
    // put it in.
    free_li_classifier(own, 0);
    return l;
  }
  // No count is raised here: the reference received from the caller moves into the list. The
  // imported classifiers below stay with their collections as well, so those do gain one.
  if (own) l.items[l.count++] = own;
  for (uint32_t i = 0; i < b->eli_count; i++) {
    eli* c = eli_at(b, i);
    for (uint32_t j = 0; c && c->classifiers && j < c->nb_classifiers && l.count < n; j++) {
      li_classifier* x = (li_classifier*)get_ptr_array(c->classifiers, j);
      if (!x) continue;
      x->ref_count++;
      l.items[l.count++] = x;
    }
  }
  return l;
}

// The two arrays run in parallel: ids[k] is the field that items[k] belongs to. Either both are
// allocated or both are null.
struct field_list {
  li_classifier** items;
  uint32_t* ids;
  uint32_t count;
};

// The imported field classifiers under the build's field ids, then the
// builder's own; one more reference each.
field_list list_field_classifiers(li_builder* b, li_builder_engine* e) {
  uint32_t n = count_eli_field_classifiers_li_builder(b) + b->field_classifier_count;
  field_list l = {nullptr, nullptr, 0};
  if (n == 0) return l;
  l.items = (li_classifier**)alloc_zeroed_mem((uint64_t)n * sizeof(li_classifier*));
  l.ids = (uint32_t*)alloc_zeroed_mem((uint64_t)n * 4);
  if (!l.items || !l.ids) {
    free_mem(l.items);
    free_mem(l.ids);
    l.items = nullptr;
    l.ids = nullptr;
    return l;
  }
  for (uint32_t i = 0; i < b->eli_count; i++) {
    eli* c = eli_at(b, i);
    for (uint32_t j = 0; c && c->field_classifiers && j < c->nb_field_classifiers && l.count < n; j++) {
      li_classifier* x = (li_classifier*)get_ptr_array(c->field_classifiers, j);
      // An import without a matching field id is left out entirely, since adding only its
      // classifier would shift all later pairs.
      if (!x || !c->field_ids || j >= c->field_ids->size) continue;
      x->ref_count++;
      l.items[l.count] = x;
      // A collection numbers its fields on its own, so its id is translated into this build's
      // numbering. The count moves on only after both halves of the pair are written.
      l.ids[l.count++] = get_mapped_eli_field_id_li_builder_engine(e, c, (uint32_t)c->field_ids->items[j]);
    }
  }
  // These ids were recorded by build_field_classifiers_li_builder in this build's numbering and
  // need no mapping. That function must therefore have run before this list is made.
  for (uint32_t j = 0; j < b->field_classifier_count && l.count < n; j++) {
    li_classifier* x = (li_classifier*)get_ptr_array(b->field_classifiers, j);
    if (!x) continue;
    x->ref_count++;
    l.items[l.count] = x;
    l.ids[l.count++] = (uint32_t)get_int_array(b->field_classifier_ids, j);
  }
  return l;
}

// Whether the signature's name (the text before "(") is an enabled symbol.
bool signature_enabled(li_builder* b, const char* signature, d_string* name) {
  // For "near(a,b)" the name is "near"; a signature without a parenthesis is used whole.
  const char* paren = strchr(signature, '(');
  set_n_d_string(name, signature, paren ? (uint64_t)(paren - signature) : strlen(signature));
  // A name unknown to the alphabet has no symbol to look up, so it counts as not enabled.
  uint32_t symbol = find_alph_o(b->alphabet, name->buf ? name->buf : "");
  return symbol != QB_ABSENT && find_hash_long(symbol, b->enabled) != QB_ABSENT;
}

}  // namespace

// ---- sequence order and iteration

int32_t compare_sequences_li_builder(uint32_t i, uint32_t j, void* builder) {
  // i and j are places in sequence_order, not sequence numbers. The loop has no bound of its own
  // and relies on each run having an END_MARK, which sequences_fit confirms before the sort.
  li_builder* b = (li_builder*)builder;
  const uint32_t* x = labels_of(b, (uint32_t)get_int_array(b->sequence_order, i));
  const uint32_t* y = labels_of(b, (uint32_t)get_int_array(b->sequence_order, j));
  for (;; x++, y++) {
    bool x_end = *x == END_MARK, y_end = *y == END_MARK;
    // The end test comes before the value test. A run 5, 7 sorts after a run 5, because the second
    // ends first, and two runs that end together are equal.
    if (x_end || y_end) return x_end && y_end ? 0 : x_end ? -1 : 1;
    if (*x != *y) return *x < *y ? -1 : 1;
  }
}

// Only the order table changes. Labels, kinds and levels stay where they are, so sequence numbers
// held elsewhere remain valid after sorting.
void swap_sequences_li_builder(uint32_t i, uint32_t j, void* builder) {
  li_builder* b = (li_builder*)builder;
  int32_t t = get_int_array(b->sequence_order, i);
  set_int_array(b->sequence_order, i, get_int_array(b->sequence_order, j));
  set_int_array(b->sequence_order, j, t);
}

// The caller keeps the cursor, and null ends the walk. Sequences come in sequence_order, filtered
// by the current selection, so after sorting each selection is sorted too.
const uint32_t* next_sequence_li_builder(uint32_t* position, uint32_t* value, void* builder) {
  li_builder* b = (li_builder*)builder;
  if (!b || !position) return nullptr;
  while (*position < b->sequence_count) {
    // The cursor moves before the entry is tested, so a skipped entry is not looked at again on
    // the next call.
    uint32_t s = (uint32_t)get_int_array(b->sequence_order, (*position)++);
    if (s < b->sequence_count && selected(b, s)) {
      if (value) *value = 0;
      return labels_of(b, s);
    }
  }
  return nullptr;
}

// ---- field classifiers

int32_t build_field_classifiers_li_builder(li_builder* b) {
  // The result is 1 on every path, even when scratch memory is lacking; what was built shows only
  // in field_classifier_count.
  if (!b) return 1;
  li_classifier_builder* cb = b->classifier_builder;
  clear_keep_flags_li_classifier_builder(cb);
  d_string* line = new_d_string(1000);
  d_string* name = new_d_string(32);
  d_string* body = new_d_string(100);
  if (!line || !name || !body) {
    free_d_string(line);
    free_d_string(name);
    free_d_string(body);
    return 1;
  }
  for (uint32_t id = 0; id < b->field_count; id++) {
    FILE* f = (FILE*)get_ptr_array(b->field_files, id);
    if (!f) continue;
    // Closing the stream flushes anything still buffered, so the reading below sees the whole
    // file.
    fclose(f);
    // Reopened as it was created: never through a link planted under its name.
    int fd = open_native(list_at(b->field_file_names, id), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    f = fd >= 0 ? fdopen_native(fd, "r") : nullptr;
    // A successful fdopen_native takes over the descriptor. When it fails, the descriptor still
    // belongs to this function and would leak if not closed here.
    if (!f && fd >= 0) close(fd);
    // Stored even when null, because the slot still holds the stream that was just closed.
    set_ptr_array(b->field_files, id, f);
    if (!f) continue;
    // One classifier builder serves all fields, so it and its work area are emptied for each;
    // otherwise entries of an earlier field would carry over into this classifier.
    clear_li_classifier_builder(cb);
    clear_li_classifier_work(cb->work);
    while (read_line_d_string(line, f)) {
      if (!line->buf) continue;
      uint32_t kind = 0;
      // The lengths 11 and 6 are those of the two prefixes, colon included. Lines starting in any
      // other way are passed over.
      if (strncmp(line->buf, "CLASSIFIER:", 11) != 0 && strncmp(line->buf, "REGEX:", 6) != 0) continue;
      if (!parse_entry_li_classifier(&kind, name, body, line->buf)) continue;
      if (kind == 1) add_classifier_entry_li_classifier_builder(cb, name->buf, body->buf);
      else add_regex_entry_li_classifier_builder(cb, name->buf, body->buf);
    }
    li_classifier* c = build_from_builder_li_classifier(cb, cb->work);
    if (!c) continue;
    c->ref_count++;
    // Fields without a classifier take no slot, so the place here is not the field id. If only
    // field 2 of three yields a classifier, it is stored at place 0 with id 2.
    set_ptr_array(b->field_classifiers, b->field_classifier_count, c);
    set_int_array(b->field_classifier_ids, b->field_classifier_count, (int32_t)id);
    b->field_classifier_count++;
  }
  free_d_string(line);
  free_d_string(name);
  free_d_string(body);
  return 1;
}

// ---- rule set

li* build_li_from_li_builder(li_builder* b, li_builder_engine* e) {
  if (!b || !e || !translate(b, e)) return nullptr;
  // Templates are instantiated before levels are computed and the tables are checked, so that both
  // steps see the result. Up to the check no rule set exists, so an early return has none to
  // release.
  if (b->activation_count) instantiate_template_triggers(b, e);
  if (b->concept_count && !compute_levels_li_builder_dependancies(b->dependancies, b)) return nullptr;
  // A table that lost entries while memory ran short gives no rule set.
  if (!sequences_fit(b)) return nullptr;
  li* r = new_li();
  if (!r) return nullptr;
  if (b->synonyms) {
    // The matcher is shared with the builder, hence the extra reference.
    b->synonyms->refcount++;
    r->class_matcher = b->synonyms;
  }
  add_ref_alph_o(b->alphabet);
  r->alphabet = b->alphabet;
  r->tokenization_mode = b->has_sentence_tokenizer ? 1 : 0;

  // The rule classifier has to be built before the field classifiers below, because those clear
  // and refill the same classifier builder.
  classifier_list cl = list_classifiers(b, build_rule_classifier(b));
  r->classifiers = cl.items;
  r->nb_classifiers = cl.count;
  build_field_classifiers_li_builder(b);

  // One sort serves all the automata: each selection walks the same order and only skips entries.
  // It has to follow the fit check, since comparing reads labels up to END_MARK.
  sort_with_callbacks(b->sequence_count, compare_sequences_li_builder, swap_sequences_li_builder, b);
  r->levels = build_level_sets(b, 0);
  r->nb_levels = r->levels ? b->level_count : 0;
  if (b->removal_count) {
    // Removals form a single set across all levels, so the level passed here has no effect.
    select_sequences(b, 1, 0, 0);
    r->removal = build_selection(b);
  }
  if (b->unless_count) {
    r->exceptions = build_level_sets(b, 1);
    r->nb_exceptions = r->exceptions ? b->level_count : 0;
  }
  // Building the sets leaves the last mode and level in the builder; this puts it back to normal
  // sequences of level 0.
  select_sequences(b, 0, 0, 0);

  if (b->plio_count) {
    r->programs = build_programs(b);
    if (r->programs) {
      r->nb_programs = b->plio_count;
      r->program_names = new_static_d_strings(b->plio_count, b->plio_names);
      r->program_index = new_static_hash_string(b->plio_map);
    }
  }
  uint32_t sets = (b->concept_set ? 1 : 0) + count_eli_concepts_li_builder(b);
  // The array is sized once from the count, so the loops below stop at that size. The build's own
  // set comes first here, whereas a stored collection puts it last.
  if (sets && (r->extractors = (concepts**)alloc_zeroed_mem((uint64_t)sets * sizeof(concepts*)))) {
    if (b->concept_set) {
      b->concept_set->ref_count++;
      r->extractors[r->nb_extractors++] = b->concept_set;
    }
    for (uint32_t i = 0; i < b->eli_count; i++) {
      eli* c = eli_at(b, i);
      for (uint32_t j = 0; c && c->extractors && j < c->nb_extractors && r->nb_extractors < sets; j++) {
        concepts* x = (concepts*)get_ptr_array(c->extractors, j);
        if (!x) continue;
        x->ref_count++;
        r->extractors[r->nb_extractors++] = x;
      }
    }
  }
  if (b->enabled_count) {
    // A copy: the rule set frees its table whatever its count says.
    r->enabled = copy_hash_long(b->enabled, b->enabled->count ? b->enabled->count : 10);
    if (r->enabled) r->nb_enabled = b->enabled_count;
  }
  if (b->export_token_count) {
    r->export_concepts = copy_ints(b->export_token_symbols, b->export_token_count);
    r->export_types = copy_ints(b->export_token_types, b->export_token_count);
    // The count is set only when both parallel copies exist, so a reader that goes by the count
    // never meets half a pair. The field names, signatures and full paths below follow the same
    // rule.
    if (r->export_concepts && r->export_types) r->nb_exports = b->export_token_count;
  }
  if (b->stemming_map && b->stemming_map->count) r->stemming = new_static_hash_long(b->stemming_map);
  if (b->field_count) {
    r->field_name_bytes = copy_bytes(b->field_names, b->field_bytes);
    r->field_name_offsets = copy_words(b->field_offsets, b->field_count);
    if (r->field_name_bytes && r->field_name_offsets) {
      r->nb_field_names = b->field_count;
      r->field_name_byte_count = b->field_bytes;
    }
    r->default_fields = b->default_field;
    r->ignore_fields = b->ignored_field;
  }
  field_list fl = list_field_classifiers(b, e);
  r->field_classifiers = fl.items;
  r->field_ids = fl.ids;
  r->nb_field_classifiers = fl.count;
  if (b->signature_count) {
    r->predicate_offsets = copy_words(b->signature_offsets, b->signature_count);
    r->predicate_bytes = copy_bytes(b->signatures, b->signature_bytes);
    if (r->predicate_offsets && r->predicate_bytes) {
      r->nb_predicates = b->signature_count;
      r->predicate_byte_count = b->signature_bytes;
    }
  }
  li_classifier_builder* cb = b->classifier_builder;
  if (cb->used_concept_count) {
    r->classifier_concepts = copy_words(cb->used_concepts, cb->used_concept_count);
    if (r->classifier_concepts) r->nb_classifier_concepts = cb->used_concept_count;
  }
  if (b->fullpath_count) {
    // Two lengths apply: the items of all paths lie end to end, fullpath_next in total, while
    // there is one start offset for each of the fullpath_count paths.
    r->fullpath_items = copy_words(b->fullpath_symbols, b->fullpath_next);
    r->fullpath_starts = copy_words(b->fullpath_offsets, b->fullpath_count);
    r->fullpath_index = new_static_hash_long(b->fullpath_map);
    if (r->fullpath_items && r->fullpath_starts && r->fullpath_index) {
      r->nb_fullpaths = b->fullpath_count;
      r->nb_fullpath_items = b->fullpath_next;
    }
  }
  if (b->instance_count) r->concept_map = new_static_hash_long(b->instance_map);
  if (b->tracing && b->rule_id_count) {
    r->debug_names = new_static_d_strings(b->rule_id_count, b->rule_texts);
    if (r->debug_names) r->nb_debug_names = b->rule_id_count;
  }
  return r;
}

// ---- stored collection

eli* build_eli_from_li_builder(li_builder* b, li_builder_engine* e) {
  // A stored collection keeps its definitions open for later builds: levels are not computed,
  // nothing is sorted, no automata are made, and templates are saved rather than instantiated.
  if (!b || !e || !translate(b, e)) return nullptr;
  eli* c = new_eli();
  if (!c) return nullptr;
  add_ref_alph_o(b->alphabet);
  c->alphabet = b->alphabet;
  c->tokenization_mode = b->has_sentence_tokenizer ? 1 : 0;

  classifier_list cl = list_classifiers(b, build_rule_classifier(b));
  // On success each reference moves from the temporary list into the collection. If there is no
  // array to hold them, the other branch releases them one by one.
  if (cl.count && (c->classifiers = new_ptr_array(0))) {
    for (uint32_t i = 0; i < cl.count; i++) set_ptr_array(c->classifiers, i, cl.items[i]);
    c->nb_classifiers = cl.count;
  } else {
    for (uint32_t i = 0; i < cl.count; i++) free_li_classifier(cl.items[i], 0);
  }
  // Only the plain array is freed; the classifiers in it have been handed on or released by now.
  free_mem(cl.items);
  build_field_classifiers_li_builder(b);
  field_list fl = list_field_classifiers(b, e);
  if (fl.count) {
    c->field_classifiers = new_ptr_array(0);
    c->field_ids = new_int_array(fl.count);
    for (uint32_t i = 0; i < fl.count; i++) {
      // Both arrays are needed to keep a classifier with its field id, so if either is missing
      // every classifier is released instead of stored.
      if (c->field_classifiers && c->field_ids) {
        set_ptr_array(c->field_classifiers, i, fl.items[i]);
        set_int_array(c->field_ids, i, (int32_t)fl.ids[i]);
      } else {
        free_li_classifier(fl.items[i], 0);
      }
    }
    if (c->field_classifiers && c->field_ids) c->nb_field_classifiers = fl.count;
  }
  free_mem(fl.items);
  free_mem(fl.ids);

  if (b->sequence_count) {
    // The starts can be copied unchanged because the label table is copied from its beginning, so
    // the offsets still point at the same labels.
    c->rule_starts = copy_ints(b->label_offsets, b->sequence_count);
    c->rule_items = copy_ints(b->labels, b->label_count);
    c->rule_index = copy_ints(b->sequence_order, b->sequence_count);
    c->rule_concepts = copy_ints(b->sequence_concepts, b->sequence_count);
    c->rule_levels = copy_ints(b->sequence_levels, b->sequence_count);
    c->rule_kinds = copy_string(b->sequence_kinds, b->sequence_count);
    c->nb_removal_rules = b->removal_count;
    c->nb_exception_rules = b->unless_count;
    c->nb_rule_items = b->label_count;
    if (c->rule_starts && c->rule_items && c->rule_index && c->rule_concepts && c->rule_levels && c->rule_kinds)
      c->nb_rules = b->sequence_count;
  }
  // The pair count is signed here, so it is tested as positive before the cast; a negative value
  // would otherwise turn into a huge length.
  if (b->dependency_pair_count > 0) {
    c->dependencies = copy_ints(b->dependency_pairs, (uint32_t)b->dependency_pair_count);
    if (c->dependencies) c->nb_dependencies = (uint32_t)b->dependency_pair_count;
  }
  if (b->concept_count) {
    c->concept_ids = copy_ints(b->concept_symbols, b->concept_count);
    c->concept_index = new_static_hash_string(b->concept_map);
    if (c->concept_ids && c->concept_index) c->nb_concepts = b->concept_count;
  }
  if (b->plio_count) {
    c->programs = build_programs(b);
    if (c->programs) {
      c->nb_programs = b->plio_count;
      c->program_names = new_static_d_strings(b->plio_count, b->plio_names);
      c->program_index = new_static_hash_string(b->plio_map);
    }
  }
  // The imported concept sets first, then the build's own.
  uint32_t sets = (b->concept_set ? 1 : 0) + count_eli_concepts_li_builder(b);
  // The total only decides whether an array is needed. Entries are then appended, with
  // nb_extractors serving as both count and next free place, so skipped nulls leave no gaps.
  if (sets && (c->extractors = new_ptr_array(0))) {
    for (uint32_t i = 0; i < b->eli_count; i++) {
      eli* x = eli_at(b, i);
      for (uint32_t j = 0; x && x->extractors && j < x->nb_extractors; j++) {
        concepts* k = (concepts*)get_ptr_array(x->extractors, j);
        if (!k) continue;
        k->ref_count++;
        set_ptr_array(c->extractors, c->nb_extractors++, k);
      }
    }
    if (b->concept_set) {
      b->concept_set->ref_count++;
      set_ptr_array(c->extractors, c->nb_extractors++, b->concept_set);
    }
  }
  if (b->enabled_count) {
    c->enabled = new_static_hash_long(b->enabled);
    if (c->enabled) c->nb_enabled = b->enabled_count;
  }
  if (b->export_token_count) {
    c->export_concepts = copy_ints(b->export_token_symbols, b->export_token_count);
    c->export_types = copy_ints(b->export_token_types, b->export_token_count);
    if (c->export_concepts && c->export_types) c->nb_exports = b->export_token_count;
  }
  if (b->stemming_map && b->stemming_map->count) c->stemming = new_static_hash_long(b->stemming_map);
  if (b->field_count) {
    c->field_name_bytes = copy_string(b->field_names, b->field_bytes);
    c->field_name_offsets = copy_ints(b->field_offsets, b->field_count);
    if (c->field_name_bytes && c->field_name_offsets) {
      c->nb_field_names = b->field_count;
      c->field_name_byte_count = b->field_bytes;
    }
    c->default_fields = b->default_field;
    c->ignore_fields = b->ignored_field;
  }
  if (b->signature_count) {
    // With ENABLE: only the signatures of enabled predicates are kept.
    d_string* bytes = new_d_string((uint64_t)b->signature_bytes + 1);
    // Kept signatures are packed together, so their old offsets no longer apply and new ones are
    // collected here.
    int_array* offsets = new_int_array(b->signature_count);
    d_string* name = new_d_string(32);
    uint32_t n = 0, size = 0;
    for (uint32_t i = 0; bytes && offsets && name && i < b->signature_count; i++) {
      uint32_t at = (uint32_t)get_int_array(b->signature_offsets, i);
      // An offset at or past the end of the stored bytes has no text behind it, so the entry is
      // dropped.
      if (at >= b->signatures->len) continue;
      const char* s = b->signatures->buf + at;
      if (b->enabled_count && !signature_enabled(b, s, name)) continue;
      // The terminating zero is stored too, so each signature can be read as a string from its
      // offset. Keeping "a(x)" and then "bc(y)" gives offsets 0 and 5 and a total size of 11.
      size_t len = strlen(s) + 1;
      set_int_array(offsets, n++, (int32_t)size);
      append_bytes_d_string(bytes, s, len);
      size += (uint32_t)len;
    }
    free_d_string(name);
    // The buffers either move into the collection or are freed. If the filter kept nothing, no
    // signature table is stored at all.
    if (n && bytes && offsets) {
      c->predicate_bytes = bytes;
      c->predicate_offsets = offsets;
      c->nb_predicates = n;
      c->predicate_byte_count = size;
    } else {
      free_d_string(bytes);
      if (offsets) free_array(offsets);
    }
  }
  li_classifier_builder* cb = b->classifier_builder;
  if (cb->used_concept_count && (c->classifier_concepts = new_int_array(cb->used_concept_count))) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < cb->used_concept_count; i++) {
      int32_t id = get_int_array(cb->used_concepts, i);
      // With an enabled list, concepts outside it are dropped and the rest close up, so n can end
      // below used_concept_count, even at zero.
      if (b->enabled_count && find_hash_long((uint32_t)id, b->enabled) == QB_ABSENT) continue;
      set_int_array(c->classifier_concepts, n++, id);
    }
    c->nb_classifier_concepts = n;
  }
  if (b->fullpath_count) {
    c->fullpath_items = copy_ints(b->fullpath_symbols, b->fullpath_next);
    c->fullpath_starts = copy_ints(b->fullpath_offsets, b->fullpath_count);
    c->fullpath_index = new_static_hash_long(b->fullpath_map);
    if (c->fullpath_items && c->fullpath_starts && c->fullpath_index) {
      c->nb_fullpaths = b->fullpath_count;
      c->nb_fullpath_items = b->fullpath_next;
    }
  }
  if (b->tracing && b->rule_id_count) {
    c->debug_names = new_static_d_strings(b->rule_id_count, b->rule_texts);
    if (c->debug_names) {
      c->nb_debug_names = b->rule_id_count;
      // The tracing level travels with the names, so it is stored only when the names could be
      // copied.
      c->debug_mode = b->tracing;
    }
  }
  if (b->template_count) {
    c->template_index = new_static_hash_string(b->template_map);
    c->template_offsets = copy_words(b->template_param_offsets, b->template_count);
    c->template_counts = copy_words(b->template_param_counts, b->template_count);
    c->template_bytes = copy_bytes(b->template_params, b->template_param_bytes);
    // copy_bytes gives null for zero bytes, so a null is accepted when the templates have no
    // parameter text. With a nonzero size, null means that the allocation failed, and no templates
    // are counted.
    if (c->template_index && c->template_offsets && c->template_counts &&
        (c->template_bytes || b->template_param_bytes == 0)) {
      c->nb_templates = b->template_count;
      c->template_byte_count = b->template_param_bytes;
    }
  }
  return c;
}
