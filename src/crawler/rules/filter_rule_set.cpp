#include "crawler/rules/filter_rule_set.h"

#include <stdlib.h>
#include <string.h>

#include "crawler/models/model_matches.h"
#include "crawler/models/model_registry.h"
#include "containers/pool/scratch_pool.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fso_copy.h"
#include "automata/fsobject/fso_isin.h"
#include "automata/fsobject/fso_minimize.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fso_union.h"
#include "automata/fsobject/fsobject.h"
#include "parsekit/regex/qreg.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

void release(fsobject* f) {
  if (f) release_or_destroy_fso(f);
}

// The direct-index form of a deterministic byte automaton, for matching: one
// table lookup per byte instead of a walk along the state's transitions (an
// adapted rule's leading ".*" gives every state hundreds). Null when it
// cannot be made (fewer than two byte values unused, no memory): matching
// then walks f itself.
fsobject* lookup_form(fsobject* f) {
  at_l13* a = init_at_l13(f->nb_states + 1);
  fsobject* holder = a ? fso_from_at_l13(a) : nullptr;
  if (!holder) {
    if (a) free_at_l13(a);
    return nullptr;
  }
  copy_fso(holder, f);
  // The conversion needs two byte values that no transition uses.
  bool used[256] = {};
  uint32_t unused = 256;
  for (uint32_t st = 0; st < a->nb_states; st++)
    for (at_l13_trans* t = a->states[st].first; t; t = t->next) {
      uint32_t label = t->word >> 24;
      if (!used[label]) {
        used[label] = true;
        unused--;
      }
    }
  at_dir_13* d = unused >= 2 ? at_l13_to_at_dir_13(a, nullptr, 0) : nullptr;
  release_or_destroy_fso(holder);
  if (!d) return nullptr;
  fsobject* out = fso_from_at_dir_13(d);
  if (!out) release_at_dir_13(d, d->owner);
  return out;
}

// Joins a compiled rule to the automaton of its role: the union, minimized and
// pruned, replaces both. 1, or 0 with the set unchanged (fresh released).
int32_t join(fsobject** target, fsobject* fresh) {
  if (!*target) {
    *target = fresh;
    return 1;
  }
  fsobject* u = union_fso(*target, fresh);
  if (!u) {
    release(fresh);
    return 0;
  }
  gmnm_fso_buff(u, 0, nullptr, nullptr, nullptr);
  fsobject* pruned = prune_fso(u, 0);
  release(u);
  release(fresh);
  if (!pruned) return 0;
  release(*target);
  *target = pruned;
  return 1;
}

bool put(d_string* out, char ch) { return append_bytes_d_string(out, &ch, 1) != nullptr; }

// The expression as the byte automaton reads it, into out. A capturing group
// "(...)" becomes "(?:...)": the automaton marks what a capturing group
// matched with bytes of its own, so as written the group would match no URL.
// False for what the automaton cannot honour and would otherwise take for
// something else, silently: a back-reference ("\2"; "\1" with two octal
// digits is an octal byte), and the escapes of other dialects (\b, \A, \z,
// \Q, \p, \u, ...), none of which is a byte here. Lookarounds, inline flags
// and lazy quantifiers are refused by the compiler itself.
bool matching_form(d_string* out, const char* written) {
  static const char* const KNOWN_LETTERS = "aefnrtdDwWsSx";
  reset_d_string(out);
  set_len_d_string(out, 0);
  bool in_set = false;
  for (const char* p = written; *p; p++) {
    const char ch = *p;
    if (ch == '\\') {
      const char next = p[1];
      if (!next) return put(out, ch);
      if (!in_set) {
        const bool octal = next == '1' && p[2] >= '0' && p[2] <= '7' && p[3] >= '0' && p[3] <= '7';
        if (next >= '1' && next <= '9' && !octal) return false;
        const bool letter = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
        if (letter && !strchr(KNOWN_LETTERS, next)) return false;
      }
      if (!put(out, ch) || !put(out, next)) return false;
      p++;
      continue;
    }
    if (in_set) {
      if (ch == ']') in_set = false;
      if (!put(out, ch)) return false;
      continue;
    }
    if (ch == '[') {
      // "[]...]" and "[^]...]" hold a "]" of their own.
      in_set = true;
      if (!put(out, ch)) return false;
      if (p[1] == '^' && !put(out, *++p)) return false;
      if (p[1] == ']' && !put(out, *++p)) return false;
      continue;
    }
    if (ch == '(' && p[1] != '?') {
      if (!append_bytes_d_string(out, "(?:", 3)) return false;
      continue;
    }
    if (!put(out, ch)) return false;
  }
  return true;
}

int32_t add_expression(filter_rule_set* set, const char* written, uint32_t role) {
  d_string* pattern = get_tmp_d_string(set->scratch);
  d_string* plain = pattern ? get_tmp_d_string(set->scratch) : nullptr;
  if (!plain) {
    if (pattern) release_tmp_d_string(set->scratch, pattern);
    return 0;
  }
  const bool usable = matching_form(plain, written) && whole_text_regex_nvcrawler_filter_rule(pattern, plain->buf);
  release_tmp_d_string(set->scratch, plain);
  if (!usable) {
    release_tmp_d_string(set->scratch, pattern);
    return 0;
  }
  fsobject* fresh = compile_str_qreg(pattern->buf, 0, nullptr, nullptr);
  release_tmp_d_string(set->scratch, pattern);
  if (!fresh) return 0;
  bool include = role == FILTER_ROLE_RESTRICTED;
  if (!join(include ? &set->include : &set->exclude, fresh)) return 0;
  fsobject** fast = include ? &set->include_lookup : &set->exclude_lookup;
  release(*fast);
  *fast = lookup_form(include ? set->include : set->exclude);
  return 1;
}

// A positive decimal port, or 0.
int32_t port_of(const char* text) {
  if (!*text) return 0;
  int64_t port = 0;
  for (const char* p = text; *p; p++) {
    if (*p < '0' || *p > '9') return 0;
    port = port * 10 + (*p - '0');
    if (port > 2147483647) return 0;
  }
  return (int32_t)port;
}

int32_t add_model_names(filter_rule_set* set, nvcrawler_filter_rule* rule, d_strings* names);

int32_t add_model_rule(filter_rule_set* set, nvcrawler_filter_rule* rule) {
  d_strings* names = take_string_table_scratch_pool(set->scratch);
  if (!names) return 0;
  int32_t ok = add_model_names(set, rule, names);
  recycle_string_table_scratch_pool(set->scratch, names);
  return ok;
}

int32_t add_model_names(filter_rule_set* set, nvcrawler_filter_rule* rule, d_strings* names) {
  const char* project = find_attribute_nvcrawler_filter_rule(rule, "project");
  const char* server = find_attribute_nvcrawler_filter_rule(rule, "vindal-server");
  const char* file = find_attribute_nvcrawler_filter_rule(rule, "filename");
  if (!project || (!server && !file)) return 0;
  uint32_t kind = rule->type - FILTER_RULE_CATEGORY + 1;
  // The names: the rule string cut at ";", empty fields kept.
  uint32_t count = 0;
  const char* start = rule->text->buf;
  d_string* one = new_d_string(rule->text->len + 1);
  if (!one) return 0;
  for (;;) {
    const char* end = strchr(start, ';');
    uint64_t n = end ? (uint64_t)(end - start) : strlen(start);
    set_bytes_d_string(one, start, n);
    if (!set_d_strings(names, count, one->buf)) {
      free_d_string(one);
      return 0;
    }
    count++;
    if (!end) break;
    start = end + 1;
  }
  model_entry* entry = nullptr;
  if (server) {
    const char* colon = strchr(server, ':');
    int32_t port = colon ? port_of(colon + 1) : 0;
    if (port > 0) {
      set_bytes_d_string(one, server, (uint64_t)(colon - server));
      entry = server_model_registry(set->models, project, kind, one->buf, port);
    }
  } else {
    entry = load_model_registry(set->models, project, kind, file);
  }
  free_d_string(one);
  if (!entry) return 0;
  for (uint32_t i = 0; i < count; i++) {
    const char* name = get_d_strings(nullptr, names, i);
    if (rule->role == FILTER_ROLE_RESTRICTED ? !add_required_name_model_matches(set->matches, name, entry)
                                             : !add_refused_name_model_matches(set->matches, name, entry))
      return 0;
  }
  return 1;
}

}  // namespace

filter_rule_set* new_filter_rule_set(model_registry* models) {
  filter_rule_set* set = (filter_rule_set*)alloc_zeroed_mem(sizeof(filter_rule_set));
  if (!set) return nullptr;
  set->matches = new_model_matches();
  set->scratch = set->matches ? new_scratch_pool() : nullptr;
  if (!set->scratch) {
    free_filter_rule_set(set);
    return nullptr;
  }
  set->models = models;
  return set;
}

int32_t add_rule_filter_rule_set(filter_rule_set* set, nvcrawler_filter_rule* rule) {
  if (!set || !rule) return 0;
  switch (rule->type) {
    case FILTER_RULE_NONE:
      return 0;
    case FILTER_RULE_STRING: {
      d_string* escaped = new_d_string(rule->text->len * 2 + 1);
      if (!escaped) return 0;
      int32_t ok = add_expression(set, escape_nvcrawler_filter_rule(escaped, rule->text->buf), rule->role);
      free_d_string(escaped);
      return ok;
    }
    case FILTER_RULE_REGEX:
      return add_expression(set, rule->text->buf, rule->role);
    case FILTER_RULE_CATEGORY:
    case FILTER_RULE_CONCEPTS:
    case FILTER_RULE_FACTS:
      return add_model_rule(set, rule);
    case FILTER_RULE_CALLBACK:
      set->callback = rule->callback;
      set->user_data = rule->user_data;
      return 1;
    default:
      return 1;
  }
}

int32_t match_filter_rule_set(filter_rule_set* set, const char* text, uint64_t length, int32_t kind) {
  if (!set) return 1;
  if (!text) text = "";
  fsobject* exclude = set->exclude_lookup ? set->exclude_lookup : set->exclude;
  fsobject* include_fso = set->include_lookup ? set->include_lookup : set->include;
  if (exclude && isin_num_fso(exclude, text) != ABSENT) return 0;
  bool include = include_fso && isin_num_fso(include_fso, text) != ABSENT;
  int32_t model = 0;
  if (set->matches->count) {
    model = match_model_matches(set->matches, text, length, kind);
    if (model == -1) return 0;
  }
  int32_t called = 0;
  if (set->callback) {
    called = set->callback(text, length, kind, set->user_data);
    if (called == -1) return 0;
  }
  if (include || model == 1 || called == 1) return 1;
  return !set->include && !has_required_names_model_matches(set->matches) && !set->callback;
}

void clear_filter_rule_set(filter_rule_set* set) {
  if (!set) return;
  release(set->include);
  release(set->exclude);
  release(set->include_lookup);
  release(set->exclude_lookup);
  set->include = set->exclude = set->include_lookup = set->exclude_lookup = nullptr;
  clear_model_matches(set->matches);
}

void free_filter_rule_set(filter_rule_set* set) {
  if (!set) return;
  release(set->include);
  release(set->exclude);
  release(set->include_lookup);
  release(set->exclude_lookup);
  free_model_matches(set->matches);
  if (set->scratch) release_scratch_pool(set->scratch, 0);
  free_mem(set);
}
