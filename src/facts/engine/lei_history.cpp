// Mention chains and the name history runs.
#include "facts/engine/lei_history.h"

#include <string.h>

#include "termlookup/classifier/classifier.h"
#include "containers/alphabet/alph_o.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "facts/engine/lei_context.h"
#include "facts/engine/lei_d.h"
#include "facts/engine/lei_d_io.h"
#include "facts/engine/lei_extract.h"
#include "facts/engine/lei_forms.h"
#include "facts/engine/lei_result.h"
#include "facts/engine/lei_work.h"
#include "facts/engine/text_item_graph.h"

namespace {

// The absent mark, 100000000, fits in an int32_t, so it can be stored in the int arrays and read
// back through at() unchanged.
constexpr uint32_t NONE = QB_ABSENT;
constexpr uint32_t GIVEN_NAME = 1;   // argument of the history rules' fact
constexpr uint32_t FAMILY_NAME = 3;

uint32_t at(const int_array* a, uint32_t i) { return (uint32_t)get_int_array(a, i); }

bool is_pronoun(const mention_chains* m, uint32_t i) { return i < m->count && m->pronouns->buf[i] == 1; }

first_name_rules* first_names(lei_d* e) { return e && e->names ? e->names->first_names : nullptr; }

// Appends mention i with its text, span and pronoun flag, names absent.
uint32_t append_mention(mention_chains* m, const char* text, uint32_t start, uint32_t end, bool pronoun) {
  // The new mention is written at index count, and count rises only after all the stores succeed,
  // so a failed append leaves no half-filled mention visible. Because clearing resets nothing but
  // count, the fields set here must cover whatever an earlier text left in the same slot.
  uint32_t i = m->count;
  bool ok = set_d_strings(m->texts, i, text) && set_int_array(m->starts, i, (int32_t)start) &&
            set_int_array(m->ends, i, (int32_t)end) && set_int_array(m->scores, i, (int32_t)NONE) &&
            set_int_array(m->antecedents, i, (int32_t)NONE) && set_char_d_string(m->pronouns, i, pronoun ? 1 : 0) &&
            set_int_array(m->given_ids, i, (int32_t)NONE) && set_int_array(m->family_ids, i, (int32_t)NONE) &&
            set_d_strings(m->given_texts, i, "") && set_int_array(m->derived_counts, i, 0);
  if (!ok) return NONE;
  m->count = i + 1;
  return i;
}

// Only the first derived_counts entries of row x belong to the current text; ids beyond them may
// be left from an earlier one.
bool among_derived(const mention_chains* m, uint32_t x, uint32_t id) {
  uint32_t n = at(m->derived_counts, x);
  for (uint32_t k = 0; k < n; k++)
    if ((uint32_t)get_int_array_2d(m->derived_ids, x, k) == id) return true;
  return false;
}

// Whether mention b may be a later mention of candidate x.
bool compatible(const mention_chains* m, uint32_t b, uint32_t x) {
  // The test runs one way: the derived names of x are consulted, not those of b. With b = given 4,
  // family 7 and x = given 3, family 7, derived {4, 5}, the families agree and 4 is among the
  // derived names, so b may link to x.
  uint32_t given = at(m->given_ids, b), family = at(m->family_ids, b);
  bool given_matches = given != NONE && (given == at(m->given_ids, x) || among_derived(m, x, given));
  // Without a family name the given name decides alone, whatever family x has. A mention with
  // neither name fits nothing.
  if (family == NONE) return given_matches;
  if (family != at(m->family_ids, x)) return false;
  return given == NONE || given_matches;
}

}  // namespace

mention_chains* new_mention_chains(void) {
  // Zeroed memory leaves the members null, and the count and owner 0, so a partly built record can
  // go to free_mention_chains under key 0.
  mention_chains* m = (mention_chains*)alloc_zeroed_mem(sizeof(mention_chains));
  if (!m) return nullptr;
  m->window = MENTION_WINDOW;
  m->texts = new_d_strings(16);
  m->starts = new_int_array(16);
  m->ends = new_int_array(16);
  m->scores = new_int_array(16);
  m->antecedents = new_int_array(16);
  m->pronouns = new_d_string(16);
  m->given_ids = new_int_array(16);
  m->family_ids = new_int_array(16);
  m->given_texts = new_d_strings(16);
  m->derived_counts = new_int_array(16);
  m->derived_ids = new_array_2d(16);
  m->scratch = new_d_string(64);
  m->scratch2 = new_d_string(64);
  if (!m->texts || !m->starts || !m->ends || !m->scores || !m->antecedents || !m->pronouns || !m->given_ids ||
      !m->family_ids || !m->given_texts || !m->derived_counts || !m->derived_ids || !m->scratch || !m->scratch2) {
    free_mention_chains(m, 0);
    return nullptr;
  }
  return m;
}

void free_mention_chains(mention_chains* m, int32_t owner) {
  if (!m || m->owner != owner) return;
  if (m->refcount > 1) {
    m->refcount--;
    return;
  }
  if (m->texts) free_d_strings(m->texts, 0);
  free_array(m->starts);
  free_array(m->ends);
  free_array(m->scores);
  free_array(m->antecedents);
  free_d_string(m->pronouns);
  free_array(m->given_ids);
  free_array(m->family_ids);
  if (m->given_texts) free_d_strings(m->given_texts, 0);
  free_array(m->derived_counts);
  if (m->derived_ids) free_int_array_2d(m->derived_ids);
  free_d_string(m->scratch);
  free_d_string(m->scratch2);
  free_mem(m);
}

void clear_mention_chains(mention_chains* m) {
  if (m) m->count = 0;
}

void collect_mentions_lei(mention_chains* m, text_item_graph* g, lei_d* e, lei_context* c, lei_work* w) {
  if (!m || !g || !e || !c || !w) return;
  if (prepare_span_lei(g, e, c, w) == 0) return;
  fsobject* view = get_fso_text_item_graph(g);
  alph_o* labels = view->getAlph(view, 0);
  bool has_rules = first_names(e) != nullptr;
  // Items added by history runs go to the other graph: this one's count holds.
  uint32_t items = g->item_count;
  for (uint32_t id = 0; id < items; id++) {
    text_item* x = get_item_text_item_graph(g, id);
    // An empty item is skipped because the end is exclusive here and the span below subtracts 1
    // from it.
    if (!x || x->kind != TEXT_ITEM_CONCEPT || x->end <= x->start) continue;
    if (str_alph_o(labels, m->scratch, x->label) == NONE) continue;
    const char* name = m->scratch->buf;
    // Both tests must hold, which leaves PERSON and NHUM: COMP fails the second, NHUM_PRO and
    // MYNHUM the first.
    bool candidate = !strcmp(name, "PERSON") || !strcmp(name, "NHUM") || !strcmp(name, "COMP");
    bool person = !strcmp(name, "NHUM_PRO") || !strcmp(name, "NHUM") || !strcmp(name, "PERSON") ||
                  !strcmp(name, "MYNHUM");
    if (!candidate || !person || !has_rules) continue;
    // Turns sentence positions into global tokens with an inclusive end: offset 40 with an item
    // from 2 to 4 gives 42 to 43. apply_mention_chains later compares argument spans with these
    // numbers.
    uint32_t start = g->token_offset + x->start, end = g->token_offset + x->end - 1;
    uint32_t first = get_start_byte_text_item_graph(g, start), last = get_end_byte_text_item_graph(g, end);
    if (first == NONE || last == NONE) continue;
    copy_text_text_item_graph(m->scratch2, first, last, g);
    // Recording reads the class name first and overwrites only scratch2, after copying the text.
    add_mention_chains(m, name, start, end, m->scratch2->buf, e, c, w);
  }
}

void add_mention_chains(mention_chains* m, const char* name, uint32_t start, uint32_t end, const char* text,
                        lei_d* e, lei_context* c, lei_work* w) {
  if (!m || !name || !text || !e || !c || !w) return;
  // Pronouns are recorded before the rules are looked up, so they need no history rules. The words
  // are compared exactly, case included.
  if (!strcmp(name, "PRO") || !strcmp(text, "he") || !strcmp(text, "He") || !strcmp(text, "she") ||
      !strcmp(text, "She")) {
    append_mention(m, text, start, end, true);
    return;
  }
  if (strcmp(name, "NHUM") && strcmp(name, "PERSON") && strcmp(name, "MYNHUM")) return;
  first_name_rules* rules = first_names(e);
  if (!rules || !rules->history) return;
  // The history run: the engine's members lent to the work's record, with the history rules.
  lei_d* h = w->history_engine;
  // Wiped for each mention, then given borrowed pointers without touching their counts. The names
  // member stays null, so first_names(h) finds no rules during the nested run.
  memset(h, 0, sizeof *h);
  h->symbols = e->symbols;
  h->tokenizer = e->tokenizer;
  h->morphology = e->morphology;
  h->concept_set = e->concept_set;
  h->tagger = e->tagger;
  h->relations = e->relations;
  // The one member that differs from the engine's own: the nested run looks for name facts instead
  // of the engine's facts.
  h->facts = rules->history;
  lei_result* r = w->history_result;
  // Fact 0 is read below, so it must not be one left by the previous mention.
  clear_lei_result(r);
  text_item_graph* hg = w->history_graph;
  reset_text_text_item_graph(hg, text);
  extract_prepared_lei(r, hg, h, c->history ? c->history : c, w);
  if (get_nb_facts_lei_result(r) == 0) return;
  // Copied out before the record is cleared: the text may be a scratch of the chains.
  uint32_t i = append_mention(m, text, start, end, false);
  if (i == NONE) return;
  // Answers 1 only for a filled argument, so a missing or empty given name leaves the id absent.
  // From here scratch2 is overwritten, and text must not be used again.
  if (get_argument_lei_result(nullptr, m->scratch2, 0, GIVEN_NAME, r, h) == 1 && m->scratch2->len > 0) {
    set_d_strings(m->given_texts, i, m->scratch2->buf);
    // Interning gives equal names equal ids, so compatible() can compare numbers instead of
    // strings.
    set_int_array(m->given_ids, i, (int32_t)add_alph_o(w->names, m->scratch2->buf));
  }
  if (get_argument_lei_result(nullptr, m->scratch2, 0, FAMILY_NAME, r, h) == 1 && m->scratch2->len > 0)
    set_int_array(m->family_ids, i, (int32_t)add_alph_o(w->names, m->scratch2->buf));
}

void resolve_mention_chains(mention_chains* m, lei_d* e, lei_work* w) {
  if (!m || !w) return;
  first_name_rules* rules = first_names(e);
  classifier* derived = rules ? rules->derived_names : nullptr;
  // This pass must finish for all mentions before any linking, because the second loop also looks
  // at the scores and derived names of later mentions.
  for (uint32_t i = 0; i < m->count; i++) {
    uint32_t n = 0;
    const char* given = get_d_strings(nullptr, m->given_texts, i);
    // The classifier's value is a colon-separated list, cut up in place in scratch. For
    // "Bill:Will::Liam", with Bill and Liam in the overlay but not Will, the empty part and Will
    // are dropped and n ends at 2.
    if (derived && *given && get_info_string_classifier(m->scratch, given, nullptr, derived)) {
      for (char* part = m->scratch->buf; part;) {
        char* colon = strchr(part, ':');
        if (colon) *colon = 0;
        // Looked up, not added: a derived name absent from the overlay is not the given name of
        // any recorded mention, so it could never match.
        uint32_t id = *part ? find_alph_o(w->names, part) : NONE;
        if (id != NONE && set_int_array_2d(m->derived_ids, i, n, (int32_t)id)) n++;
        part = colon ? colon + 1 : nullptr;
      }
    }
    set_int_array(m->derived_counts, i, (int32_t)n);
    // A given name with 2 derived names scores 12, a family name alone 100, both together 112; a
    // pronoun stays at 0.
    int32_t score = 0;
    if (at(m->given_ids, i) != NONE) score += 10 + (int32_t)n;
    if (at(m->family_ids, i) != NONE) score += 100;
    set_int_array(m->scores, i, score);
  }
  // Goes upward so that the antecedents of earlier mentions are settled when b reads them, while
  // later ones still hold the absent mark.
  for (uint32_t b = 0; b < m->count; b++) {
    uint32_t antecedent = NONE;
    if (is_pronoun(m, b)) {
      // Takes the nearest earlier named mention, or the one it links to. A pronoun before any
      // named mention stays unlinked.
      for (uint32_t j = b; j-- > 0;) {
        if (is_pronoun(m, j)) continue;
        uint32_t h = at(m->antecedents, j);
        antecedent = h != NONE ? h : j;
        break;
      }
      set_int_array(m->antecedents, b, (int32_t)antecedent);
      continue;
    }
    int32_t score = (int32_t)at(m->scores, b);
    // The farthest compatible candidate within the window wins.
    for (uint32_t d = b; d-- > 0 && b - d < m->window;) {
      // An earlier mention's own antecedent is tried first, which leads b to the fuller name
      // directly. The score must be strictly higher, so named mentions cannot link to themselves
      // or in a circle.
      uint32_t h = at(m->antecedents, d), x = NONE;
      if (h != NONE && (int32_t)at(m->scores, h) > score)
        x = h;
      else if ((int32_t)at(m->scores, d) > score)
        x = d;
      if (x != NONE && compatible(m, b, x)) antecedent = x;
    }
    // Reached only when nothing fitted backward. The window does not apply here, and mention i is
    // taken itself since its antecedent is not settled yet.
    if (antecedent == NONE)
      for (uint32_t i = b + 1; i < m->count; i++)
        if ((int32_t)at(m->scores, i) > score && compatible(m, b, i)) {
          antecedent = i;
          break;
        }
    set_int_array(m->antecedents, b, (int32_t)antecedent);
  }
}

void apply_mention_chains(lei_result* r, mention_chains* m, lei_d* e, lei_work*) {
  if (!r || !m) return;
  uint32_t facts = get_nb_facts_lei_result(r);
  for (uint32_t i = 0; i < facts; i++) {
    uint32_t n = get_nb_arguments_lei_result(i, r);
    for (uint32_t j = 0; j < n; j++) {
      uint32_t start = NONE, end = NONE;
      get_argument_positions_lei_result(&start, &end, i, j, r);
      // An unfilled argument has the span 0 to 0, which would equal a mention on the first token,
      // so it must be skipped before spans are compared.
      if (get_argument_lei_result(nullptr, m->scratch, i, j, r, e) != 1) continue;
      for (uint32_t k = 0; k < m->count; k++) {
        // Both ends must agree; an argument that merely contains or overlaps a mention keeps its
        // text.
        if (at(m->starts, k) != start || at(m->ends, k) != end) continue;
        uint32_t a = at(m->antecedents, k);
        // Only the text changes. The argument's span goes on pointing at the pronoun or partial
        // name in the document.
        if (a != NONE) set_argument_text_lei_result(r, i, j, get_d_strings(nullptr, m->texts, a));
        break;
      }
    }
  }
}
