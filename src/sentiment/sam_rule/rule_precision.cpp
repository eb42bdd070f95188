/*
 * Measures how often each polar rule matches documents of its own class. A counter holds the
 * matching objects, runs one text at a time through the model's compiled rules and maps the SAM
 * names that come back to rule numbers. The report feeds it both lists: matches gathers the total
 * over the two, positive and negative one list each, and precision is the right class's count over
 * the total. Rule numbers are then sorted by precision and written out. start must come before
 * count, and finish follows even a failed or skipped start.
 */
#include "sentiment/sam_rule/rule_precision.h"

#include <string.h>

#include "containers/sort/callback_sort.h"
#include "memory/mem/mem.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/rule_sets/li_result.h"
#include "sentiment/sam_rule/sam_grammars.h"
#include "sentiment/sam_rule/sam_rule.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"

namespace {

// Set on the match state and given again on its release, so both calls name the same owner.
constexpr uint32_t STATE_OWNER = 1;

bool polar(int32_t kind) { return kind == SAM_RULE_FEATURE || kind == SAM_RULE_KEYWORD || kind == SAM_RULE_PRODUCT; }

// Gives beyond for a null or short table too, so callers need not check that a per-rule table
// covers rule i.
int32_t int_at(const int_array* a, uint32_t i, int32_t beyond) { return a && i < a->size ? a->items[i] : beyond; }

// The matching work of one count: reused from document to document.
struct counter {
  sam_rule* model;
  li_context* context;
  li_match_state* state;
  li_result* result;
  d_string* name;
  uint32_t* last_seen;  // per rule: the document that last counted it, plus 1
  uint32_t document;    // documents counted so far

  // Tries every allocation before testing them, so that after a false return each member is either
  // valid or null and finish can release what there is.
  bool start(sam_rule* m) {
    model = m;
    start_grammars_sam();
    context = new_li_context();
    state = new_li_match_state();
    if (state) set_owner_li_match_state(state, STATE_OWNER);
    result = new_li_result();
    name = new_d_string(32);
    // Zero means "not counted yet": document is raised before each match, so the first text is
    // number 1.
    last_seen = m->rule_count ? (uint32_t*)alloc_zeroed_mem((uint64_t)m->rule_count * sizeof(uint32_t)) : nullptr;
    document = 0;
    if (!context || !state || !result || !name || (m->rule_count && !last_seen)) return false;
    set_selection_mode_li_context(context, 1);
    set_same_span_li_context(context, 1);
    set_fact_dedup_li_context(context, 1);
    return true;
  }
  void finish() {
    free_li_context(context, 0);
    // On a counter that was never started state is null and so is model, which must not be read
    // then. Otherwise the model has to be alive still, as the state is released against its rules.
    if (state) free_li_match_state(state, model->rules, STATE_OWNER);
    free_li_result(result, 0);
    free_d_string(name);
    free_mem(last_seen);
  }

  // Reads the text last put in name: "SAM12" counts for rule 12, while a name without digits after
  // the prefix, or with a number at or beyond rule_count, is passed over.
  void count_name(int_array* matches, int_array* class_matches) {
    const char* s = name->buf;
    if (strncmp(s, "SAM", 3) != 0) return;
    char* end = nullptr;
    int32_t n = parse_long_string(s + 3, &end, 10);
    if (end == s + 3 || n < 0 || (uint32_t)n >= model->rule_count) return;
    if (!polar(int_at(model->rule_kinds, (uint32_t)n, -1))) return;
    // A rule can come back several times for one text. If rule 4 turns up twice in document 7, the
    // first hit stores 7 and the second finds it and leaves, so the array needs no clearing
    // between documents.
    if (last_seen[n] == document) return;
    last_seen[n] = document;
    set_int_array(matches, (uint32_t)n, get_int_array(matches, (uint32_t)n) + 1);
    set_int_array(class_matches, (uint32_t)n, get_int_array(class_matches, (uint32_t)n) + 1);
  }

  void count(int_array* matches, int_array* class_matches, const char* text) {
    if (!model->rules || !model->rule_count) return;
    document++;
    reset_li_result(result);
    match_text_li(result, text, model->rules, context, state);
    uint32_t concepts = get_nb_concepts_li_result(result);
    for (uint32_t i = 0; i < concepts; i++)
      if (get_concept_name_li_result(name, i, result)) count_name(matches, class_matches);
    // Facts are walked as well as concepts because a rule's name may turn up in either; last_seen
    // keeps a rule found in both from counting twice.
    uint32_t facts = get_nb_facts_li_result(result);
    for (uint32_t i = 0; i < facts; i++)
      if (get_fact_name_li_result(name, i, result)) count_name(matches, class_matches);
  }
};

// Counts every non-empty document named in the list file.
void count_list(counter& c, const char* list, int_array* matches, int_array* class_matches, d_string* line,
                d_string* text) {
  FILE* f = open_stream(list, "rb");
  if (!f) return;
  while (read_line_d_string(line, f)) {
    // Documents are analysed with their bytes as they are, so offsets are the file's.
    if (!load_binary_file_d_string(text, line->buf)) continue;
    c.count(matches, class_matches, text->buf);
  }
  close_stream(f);
}

struct order_data {
  int_array* order;
  const float_array* precisions;
};

// i and j are positions in order, not rule numbers. Equal precisions fall back on the rule number,
// so the outcome does not depend on whether the sort is stable.
int32_t compare_ranks(uint32_t i, uint32_t j, void* user) {
  order_data* d = (order_data*)user;
  int32_t a = d->order->items[i], b = d->order->items[j];
  int32_t c = compare_precision_sam_rule(a, b, d->precisions);
  return c ? c : (a < b ? -1 : a > b);
}

// Only order moves; precisions stays indexed by rule number, which keeps compare_ranks right after
// a swap.
void swap_ranks(uint32_t i, uint32_t j, void* user) {
  int32_t* items = ((order_data*)user)->order->items;
  int32_t t = items[i];
  items[i] = items[j];
  items[j] = t;
}

// An absent number of -1 becomes 4294967295 as unsigned, which is beyond any list and so gives "".
const char* text_at(const d_strings* l, uint32_t i) {
  return l && i < l->count ? get_d_strings(nullptr, l, i) : "";
}

void write_line(FILE* out, sam_rule* m, uint32_t n, float precision, int32_t matched) {
  const char* rule = text_at(m->rule_texts, n);
  double percent = precision * 100.0;
  switch (int_at(m->rule_kinds, n, -1)) {
    case SAM_RULE_FEATURE: {
      uint32_t feature = (uint32_t)int_at(m->rule_features, n, -1);
      printf_stream(out, "Rule %u [%s->%s]: precision %.2f%% for matching %d documents (%s)\n", n,
                    text_at(m->product_names, (uint32_t)int_at(m->rule_products, n, -1)),
                    text_at(m->feature_paths, feature), percent, matched, rule);
      break;
    }
    case SAM_RULE_KEYWORD:
      printf_stream(out, "Rule %u: precision %.2f%% for matching %d documents (%s)\n", n, percent, matched, rule);
      break;
    case SAM_RULE_PRODUCT:
      printf_stream(out, "Rule %u [%s]: precision %.2f%% for matching %d documents (%s)\n", n,
                    text_at(m->product_names, (uint32_t)int_at(m->rule_products, n, -1)), percent, matched, rule);
      break;
    default: break;
  }
}

}  // namespace

// A rule number that is negative or at or beyond the array's size counts as precision 0.
int32_t compare_precision_sam_rule(int32_t a, int32_t b, const float_array* precisions) {
  float x = a >= 0 && (uint32_t)a < precisions->size ? precisions->items[a] : 0.0f;
  float y = b >= 0 && (uint32_t)b < precisions->size ? precisions->items[b] : 0.0f;
  return x < y ? -1 : x > y ? 1 : 0;
}

// Sets up a whole counter for a single text, where the report keeps one for all its documents.
void count_rule_matches_sam_rule(int_array* matches, int_array* class_matches, const char* text, sam_rule* model) {
  if (!matches || !class_matches || !text || !model) return;
  counter c = {};
  if (c.start(model)) c.count(matches, class_matches, text);
  c.finish();
}

int32_t report_rule_precision_sam_rule(sam_rule* m, FILE* output, const char* positive_list,
                                       const char* negative_list) {
  if (!m) return 0;
  FILE* out = output ? output : stdout;
  uint32_t n = m->rule_count;
  int_array* matches = new_int_array(n);
  int_array* positive = new_int_array(n);
  int_array* negative = new_int_array(n);
  float_array* precisions = new_float_array(n);
  int_array* order = new_int_array(n);
  d_string* line = new_d_string(256);
  d_string* text = new_d_string(4096);
  counter c = {};
  bool ok = matches && positive && negative && precisions && order && line && text;
  if (ok && positive_list && negative_list && c.start(m)) {
    count_list(c, positive_list, matches, positive, line, text);
    count_list(c, negative_list, matches, negative, line, text);
  }
  c.finish();
  if (ok && n) {
    for (uint32_t i = 0; i < n; i++) {
      int32_t all = get_int_array(matches, i);
      // A rule of polarity 1 that matched 6 positive and 2 negative documents has all 8 and right
      // 6, so 0.75, written as 75.00%. One that matched nothing gets 0 instead of a division by
      // zero.
      int32_t right = get_int_array(int_at(m->rule_polarities, i, 0) == 1 ? positive : negative, i);
      precisions->items[i] = all ? (float)((double)right / (double)all) : 0.0f;
      order->items[i] = (int32_t)i;
    }
    // The items were written directly, so the sizes are set by hand. compare_precision_sam_rule
    // takes any index beyond size as 0, and without this line all rules would tie.
    precisions->size = order->size = n;
    order_data d = {order, precisions};
    sort_with_callbacks(n, compare_ranks, swap_ranks, &d);
    for (uint32_t i = 0; i < n; i++) {
      uint32_t r = (uint32_t)order->items[i];
      int32_t all = get_int_array(matches, r);
      if (all) write_line(out, m, r, precisions->items[r], all);
    }
  }
  free_array(matches);
  free_array(positive);
  free_array(negative);
  free_array(precisions);
  free_array(order);
  free_d_string(line);
  free_d_string(text);
  return 0;
}
