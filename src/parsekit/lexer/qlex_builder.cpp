// Building a lexer by code.
#include "parsekit/lexer/qlex_builder.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_lset.h"
#include "containers/hash/hash_string.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_list.h"
#include "automata/at_l13/at_l13_minimize.h"
#include "automata/fsobject/fsobject.h"
#include "parsekit/lexer/qlex.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "tokenizers/charset/charset_tkize.h"

namespace {

// Collects lexer states, token types, output texts and actions in growable tables, then turns them
// into a finished qlex. Adding a rule interns its type and output, finds the action index of the
// (next state, type, output) triple, and adds the rule's bytes as a path in the state's automaton,
// with that index as the accepting value. States must be set before rules are added to them;
// states named only as a rule's next are filled in at the end. Finishing minimizes the builder's
// own automata in place and copies or packs the tables, while the type alphabet is shared by
// reference, so builder and lexer are freed separately.
constexpr uint32_t TYPES_CAPACITY = 100;
constexpr uint32_t STATE_CAPACITY = 100;
constexpr uint32_t OUTPUT_BUCKETS = 367;
constexpr uint32_t ACTION_SETS = 64;
constexpr uint32_t ACTION_CELLS = 256;
constexpr const char* NO_OUTPUT = "NO_OUTPUT";
constexpr const char* DEFAULT_TYPE = "__DEFAULT";
constexpr const char* TEXT_TYPE = "__text";
constexpr const char* IGNORE_TYPE = "__ignore";

// The type's id, added when new; the special names set their ids.
uint32_t intern_type(qlex_builder* b, const char* name) {
  uint32_t id = b->types->add(b->types, name);
  if (strcmp(name, TEXT_TYPE) == 0) b->text_id = id;
  if (strcmp(name, IGNORE_TYPE) == 0) b->ignore_id = id;
  return id;
}

// Null gives output 0, and so does the text "NO_OUTPUT", which new_qlex_builder maps to 0. Another
// text gets the next index on first use and the same one after that; 100000000 means no memory.
uint32_t intern_output(qlex_builder* b, const char* text) {
  if (!text) return 0;
  uint32_t id = find_hash_string(text, b->output_ids);
  if (id != QB_ABSENT) return id;
  id = b->output_count;
  if (set_hash_string(b->output_ids, text, id) == QB_ABSENT || !set_d_strings(b->output_texts, id, text))
    return QB_ABSENT;
  b->output_count++;
  return id;
}

// Reports a missing state, unlike state_automaton_qlex_builder, which just answers null.
qlex_builder_state* state_of(qlex_builder* b, uint32_t s) {
  if (s >= b->state_count) {
    REPORT_ERROR(ERR_ERROR, "QLEX_BUILDER_STATE does not exist (id = %u)\n", s);
    return nullptr;
  }
  return (qlex_builder_state*)get_ptr_array(b->states, s);
}

bool add_empty_state(qlex_builder* b) {
  qlex_builder_state* s = (qlex_builder_state*)alloc_zeroed_mem(sizeof(qlex_builder_state));
  if (!s) return false;
  s->automaton = init_at_l13(STATE_CAPACITY);
  // The automaton gets its first state here, since the rules add their paths from state 0.
  if (!s->automaton || !add_state_atl13(s->automaton) || !set_ptr_array(b->states, b->state_count, s)) {
    if (s->automaton) release_at_l13(s->automaton, 0);
    free_mem(s);
    return false;
  }
  // This count is the builder's own hold, given up in free_qlex_builder.
  s->automaton->refcount++;
  b->state_count++;
  return true;
}

// The action index of the rule's triple; 100000000 when no memory.
uint32_t rule_action(qlex_builder* b, uint32_t next, const char* token_type, const char* output) {
  return add_action_qlex_builder(b, next, intern_type(b, token_type), output);
}

// True when the direct-index form can hold a: two byte values are left unused
// by its labels (its markers).
bool fits_direct_index(at_l13* a) {
  bool used[256] = {};
  uint32_t n = 0;
  for (uint32_t s = 0; s < a->nb_states; s++)
    for (at_l13_trans* t = first_trans_at_l13(a, s); t; t = t->next) {
      uint32_t label = label_of_trans_at_l13(t->word);
      if (!used[label]) n++;
      used[label] = true;
    }
  // Of 256 byte values, 254 used leave exactly two for the markers. A state using bytes 1 to 255
  // except '"' has 254 labels and fits; with '"' added it has 255 and stays in list form.
  return n <= 254;
}

// The state's automaton as the lexer keeps it: minimized, then direct-index
// when it fits.
fsobject* finished_automaton(at_l13* a) {
  // Minimizing comes first because both the label test and the conversion read its result.
  minimize_at_l13(a, 1, nullptr, nullptr);
  if (fits_direct_index(a)) {
    // A failed conversion is no error: the list form below serves instead, and the scanner walks
    // it through walk_fso.
    if (at_dir_13* d = at_l13_to_at_dir_13(a, nullptr, 0)) {
      fsobject* fso = fso_from_at_dir_13(d);
      if (!fso) release_at_dir_13(d, 0);
      return fso;
    }
  }
  return fso_from_at_l13(a);
}

uint32_t* copy_ints(const int_array* a, uint32_t n) {
  // At least one word is requested, so null means no memory even when n is 0.
  uint32_t* out = (uint32_t*)alloc_zeroed_mem((uint64_t)(n ? n : 1) * 4);
  if (out)
    for (uint32_t i = 0; i < n; i++) out[i] = (uint32_t)get_int_array(a, i);
  return out;
}

// The output texts packed in index order, each with its NUL.
bool pack_outputs(qlex* x, qlex_builder* b) {
  // The sum is 64-bit so that it can be tested before the 32-bit offsets are made. Outputs "",
  // "ab" and "c" take 1 + 3 + 2 = 6 bytes, at offsets 0, 1 and 4.
  uint64_t size = 0;
  for (uint32_t i = 0; i < b->output_count; i++) size += strlen(i ? get_d_strings(nullptr, b->output_texts, i) : "") + 1;
  if (size > UINT32_MAX) return false;
  x->output_offsets = (uint32_t*)alloc_mem((uint64_t)(b->output_count ? b->output_count : 1) * 4);
  x->pool = (char*)alloc_mem(size ? size : 1);
  if (!x->output_offsets || !x->pool) return false;
  uint32_t at = 0;
  for (uint32_t i = 0; i < b->output_count; i++) {
    const char* text = i ? get_d_strings(nullptr, b->output_texts, i) : "";
    uint32_t n = (uint32_t)strlen(text) + 1;
    x->output_offsets[i] = at;
    memcpy(x->pool + at, text, n);
    at += n;
  }
  x->output_count = b->output_count;
  x->pool_size = at;
  return true;
}

}  // namespace

qlex_builder* new_qlex_builder(void) {
  qlex_builder* b = (qlex_builder*)alloc_zeroed_mem(sizeof(qlex_builder));
  if (!b) return nullptr;
  // Until "__ignore" is interned, no token type equals this value, so the scanner skips nothing.
  b->ignore_id = QB_ABSENT;
  // Index 0 means no action, so the first real action is 1.
  b->action_count = 1;
  alp_dic_d143* d = new_alp_dic_d143(TYPES_CAPACITY);
  if (d) {
    b->types = init_alp_dic_d143(d);
    if (!b->types) rm_alp_dic_d143(d, 0);
  }
  b->classes = new_int_array(TYPES_CAPACITY);
  b->actions = new_hash_lset(ACTION_SETS, ACTION_CELLS);
  b->next_states = new_int_array(ACTION_SETS);
  b->token_types = new_int_array(ACTION_SETS);
  b->outputs = new_int_array(ACTION_SETS);
  b->output_ids = new_hash_string(OUTPUT_BUCKETS, 0);
  b->output_texts = new_d_strings(16);
  b->states = new_ptr_array(16);
  // Index 0 is seeded in both output tables, as "NO_OUTPUT" for lookup and as "" for the text
  // delivered.
  if (!b->types || !b->classes || !b->actions || !b->next_states || !b->token_types || !b->outputs ||
      !b->output_ids || !b->output_texts || !b->states || set_hash_string(b->output_ids, NO_OUTPUT, 0) == QB_ABSENT ||
      !set_d_strings(b->output_texts, 0, "")) {
    free_qlex_builder(b, 0);
    return nullptr;
  }
  add_ref_alph_o(b->types);
  b->output_count = 1;
  intern_type(b, DEFAULT_TYPE);
  intern_type(b, TEXT_TYPE);
  return b;
}

// The first call turns classes on for the whole lexer. Calling again for the same name replaces
// its class.
uint32_t set_token_type_qlex_builder(qlex_builder* b, const char* name, uint32_t token_class) {
  uint32_t id = intern_type(b, name);
  if (id == QB_ABSENT) return id;
  set_int_array(b->classes, id, (int32_t)token_class);
  b->has_classes = 1;
  return id;
}

uint32_t set_state_qlex_builder(qlex_builder* b, uint32_t id, uint32_t type) {
  if (id < b->state_count) {
    REPORT_ERROR(ERR_ERROR, "QLEX_BUILDER_STATE already exists (id = %u)\n", id);
    return 0;
  }
  if (type != 0) {
    REPORT_ERROR(ERR_ERROR, "Unknown state type (%u)\n", type);
    return 0;
  }
  // Gaps are filled: with 2 states, id 5 adds 2, 3, 4 and 5, and a later call for id 3 is then
  // reported as already existing.
  while (b->state_count <= id)
    if (!add_empty_state(b)) return 0;
  return 1;
}

at_l13* state_automaton_qlex_builder(qlex_builder* b, uint32_t s) {
  if (s >= b->state_count) return nullptr;
  return ((qlex_builder_state*)get_ptr_array(b->states, s))->automaton;
}

uint32_t add_action_qlex_builder(qlex_builder* b, uint32_t next, uint32_t token_type, const char* output) {
  uint32_t out = intern_output(b, output);
  if (out == QB_ABSENT) return QB_ABSENT;
  const uint32_t triple[4] = {next, token_type, out, QB_LIST_END};
  uint32_t id = add_set_hash_lset(b->actions, triple);
  if (id == QB_ABSENT) return QB_ABSENT;
  // The set's ids count from 0, actions from 1. The first triple has id 0 and action 1, equal to
  // action_count, so its row is stored and the count becomes 2. The same triple again gives action
  // 1, which differs from 2, and nothing is added.
  uint32_t action = id + 1;
  if (action == b->action_count) {
    set_int_array(b->next_states, action, (int32_t)next);
    set_int_array(b->token_types, action, (int32_t)token_type);
    set_int_array(b->outputs, action, (int32_t)out);
    b->action_count++;
  }
  return action;
}

uint32_t add_text_rule_qlex_builder(qlex_builder* b, uint32_t s, const char* literal, uint32_t next,
                                    const char* token_type, const char* output) {
  qlex_builder_state* st = state_of(b, s);
  if (!st) return 0;
  uint32_t action = rule_action(b, next, token_type, output);
  if (action == QB_ABSENT) return 0;
  add_path_tree_atl13(st->automaton, 0, literal, action);
  return 1;
}

// The caller's work buffer must hold 256 entries, one per byte value; nonzero marks a member. The
// rule matches a single byte, and all members share one action without output.
uint32_t add_charset_rule_qlex_builder(qlex_builder* b, uint32_t s, const char* expression, uint32_t next,
                                       const char* token_type, uint8_t* work) {
  qlex_builder_state* st = state_of(b, s);
  if (!st) return 0;
  uint32_t action = rule_action(b, next, token_type, nullptr);
  if (action == QB_ABSENT) return 0;
  parse_charset_charset_tkize(work, expression);
  // Byte 0 ends every text: it is never scanned.
  for (uint32_t c = 1; c < 256; c++) {
    if (!work[c]) continue;
    const char one[2] = {(char)c, 0};
    add_path_tree_atl13(st->automaton, 0, one, action);
  }
  return 1;
}

qlex* finish_qlex_builder(qlex_builder* b) {
  // Every next state must exist in the lexer, or the scanner would stop there. With only state 0
  // and a rule leading to 2, states 1 and 2 are added empty. Entry 0 is skipped as it holds no
  // action.
  for (uint32_t a = 1; a < b->action_count; a++) {
    uint32_t next = (uint32_t)get_int_array(b->next_states, a);
    while (b->state_count <= next)
      if (!add_empty_state(b)) return nullptr;
  }
  qlex* x = (qlex*)alloc_zeroed_mem(sizeof(qlex));
  if (!x) return nullptr;
  x->types = b->types;
  add_ref_alph_o(x->types);
  x->text_id = b->text_id;
  x->ignore_id = b->ignore_id;
  bool ok = true;
  if (b->has_classes) {
    // The class table covers the types known now. The alphabet may grow later, and the scanner
    // gives class 0 to ids past this count.
    x->class_count = b->types->size(b->types);
    ok = (x->classes = copy_ints(b->classes, x->class_count)) != nullptr;
  }
  if (ok) ok = (x->states = (qlex_state**)alloc_zeroed_mem((uint64_t)(b->state_count + 1) * sizeof(qlex_state*)));
  for (uint32_t s = 0; ok && s < b->state_count; s++) {
    // state_count rises only with each stored holder, so after a failure free_qlex visits just the
    // finished ones.
    qlex_state* h = (qlex_state*)alloc_zeroed_mem(sizeof(qlex_state));
    if (h && !(h->fso = finished_automaton(state_automaton_qlex_builder(b, s)))) {
      free_mem(h);
      h = nullptr;
    }
    if (!h) ok = false;
    else x->states[x->state_count++] = h;
  }
  if (ok) {
    x->action_count = b->action_count;
    x->next_states = copy_ints(b->next_states, b->action_count);
    x->token_types = copy_ints(b->token_types, b->action_count);
    x->outputs = copy_ints(b->outputs, b->action_count);
    // index_qlex comes last because it reads the states and action_count set above.
    ok = x->next_states && x->token_types && x->outputs && pack_outputs(x, b) && index_qlex(x);
  }
  if (ok) return x;
  // The zeroed record has owner 0 and count 0, so this frees everything built so far.
  free_qlex(x, 0);
  return nullptr;
}

void free_qlex_builder(qlex_builder* b, int32_t owner) {
  if (!b || owner != b->owner) return;
  if (b->refcount >= 2) {
    b->refcount--;
    return;
  }
  // A finished lexer holds its own alphabet reference, so it outlives the builder.
  if (b->types) release_alph_o(b->types, 0);
  free_array(b->classes);
  free_hash_lset(b->actions);
  free_array(b->next_states);
  free_array(b->token_types);
  free_array(b->outputs);
  if (b->output_ids) release_hash_string(b->output_ids, 0);
  if (b->output_texts) free_d_strings(b->output_texts, 0);
  for (uint32_t s = 0; b->states && s < b->state_count; s++) {
    qlex_builder_state* st = (qlex_builder_state*)get_ptr_array(b->states, s);
    release_at_l13(st->automaton, 0);
    free_mem(st);
  }
  free_array(b->states);
  free_mem(b);
}
