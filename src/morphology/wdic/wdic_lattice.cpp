// Tag lattices of word dictionaries: one segment of analyses per token.
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/at_lt44/at_lt44.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_isin.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/sentence/token_list.h"
#include "morphology/mdic/mdic.h"
#include "morphology/mrph_dic/mrph_dic.h"
#include "morphology/wdic/wdic.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/shared/shared_bodies.h"
#include "tokenizers/case/accentuated_char.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr uint32_t ABSENT = QB_ABSENT;
constexpr uint32_t END = QB_LIST_END;
constexpr uint32_t FINAL_STATE = 5;

// Case classes with segments of their own, and the codes of variant rules.
constexpr uint32_t CLASS_DIGITS = 3;
constexpr uint32_t CLASS_SLASH = 4;
constexpr uint32_t CLASS_SEPARATOR = 5;
constexpr uint32_t CODE_PROPER_NOUN = 6;
constexpr uint32_t CODE_DEFAULT = 8;
constexpr uint32_t CODE_GROUP_END = 9;

// The id of a segment label (the pool's writable copy takes additions); 100000000 when no memory.
uint32_t add_label(at_lt44* a, const char* text) { return a->alph->add ? a->alph->add(a->alph, text) : QB_ABSENT; }

const char* number_class(const char* t) {
  size_t n = strlen(t);
  if (n > 2) {
    bool decade = (n == 3 && t[1] == '0' && t[2] == 's') ||
                  (n == 4 && t[1] == '0' && t[2] == '\'' && t[3] == 's') ||
                  (n == 4 && t[0] == '\'' && t[2] == '0' && t[3] == 's');
    if (decade) return "decade";
    const char* end = t + n - 2;
    if (!strcmp(end, "st") || !strcmp(end, "nd") || !strcmp(end, "rd") || !strcmp(end, "th")) return "ord";
  }
  if (n == 0) return "inc";
  bool digits = true, digits_commas = true;
  uint64_t value = 0;
  for (size_t i = 0; i < n; i++) {
    bool digit = t[i] >= '0' && t[i] <= '9';
    if (!digit) digits = false;
    if (!digit && t[i] != ',') digits_commas = false;
    if (digit && value <= 3000) value = value * 10 + (uint32_t)(t[i] - '0');
  }
  if (digits && value <= 3000) return "num year";
  if (digits_commas) return "num";
  return "inc";
}

// One build's temporaries, all from the caller's pool.
struct lattice_work {
  wdic* dic;
  mrph_dic* paradigms;
  mrph_scratch_pool* pool;
  bool weighted;
  alph_o* alph;          // the writable copy every segment and the lattice use
  at_lt44* segment;
  at_lt44* analyses;
  int_array* segment_weights;
  int_array* analyses_weights;
  int_array* scratch;
  d_string* variant;
  d_string* form;
  case_semantic* cases;
  uint32_t pn_label;
  bool failed;           // an allocation failed: the lattice is incomplete
};

// The analyses of lemma under paradigm into w.analyses; true when they make a path.
bool analyses_of(lattice_work& w, uint32_t paradigm, const char* lemma) {
  at_lt44* a;
  if (w.weighted) {
    clear_int_array(w.analyses_weights);
    a = mcode_at_lt44_and_weights_mrph_dic(w.analyses, w.analyses_weights, paradigm, lemma, w.paradigms, w.form);
  } else {
    a = mcode_at_lt44_mrph_dic(w.analyses, paradigm, lemma, w.paradigms, w.form);
  }
  if (!a) w.failed = true;
  return a && a->nb_states >= 2;
}

// Unites w.analyses into the segment (the first analyses become the segment).
void unite(lattice_work& w) {
  if (w.segment->nb_states == 0) {
    at_lt44* t = w.segment;
    w.segment = w.analyses;
    w.analyses = t;
    int_array* u = w.segment_weights;
    w.segment_weights = w.analyses_weights;
    w.analyses_weights = u;
    return;
  }
  // The unions leave the segment as it was when they find no memory.
  uint32_t expected = w.segment->nb_transitions + w.analyses->nb_transitions;
  uint32_t states = w.segment->nb_states;
  if (w.weighted) union_with_data_at_lt44(w.segment, w.segment_weights, w.analyses, w.analyses_weights, w.scratch);
  else union_at_lt44(w.segment, w.analyses);
  if (w.segment->nb_transitions != expected || w.segment->nb_states < states) w.failed = true;
}

// Paradigm of the word text in the word automaton, or 100000000.
uint32_t paradigm_of(wdic* d, const char* text) {
  if (!d->words) return ABSENT;
  uint32_t v = isin_num_fso(d->words, text);
  return v == ABSENT || v == 0 ? ABSENT : v - 1;
}

// The default paradigm's analyses; for a compound token, the paradigm of its last part when known.
void default_analyses(lattice_work& w, const char* text, bool compound) {
  uint32_t paradigm = w.paradigms->default_paradigm;
  if (compound) {
    const char* dash = strrchr(text, '-');
    uint32_t p = dash ? paradigm_of(w.dic, dash + 1) : ABSENT;
    if (p != ABSENT) paradigm = p;
  }
  if (analyses_of(w, paradigm, text)) unite(w);
}

bool has_proper_noun(lattice_work& w) {
  if (w.pn_label == ABSENT) w.pn_label = find_alph_o(w.alph, "PN");
  return w.pn_label != ABSENT && find_trans_at_lt44(w.segment, 0, w.pn_label) != ABSENT;
}

// The token's analyses by its case rule into the segment.
void word_segment(lattice_work& w, tkzo_state* token, const char* text, bool first_word) {
  uint32_t cls = token->case_class;
  const uint32_t* rule = w.cases ? rule_case_semantic(w.cases, cls, first_word ? 0 : 1) : nullptr;
  bool compound = token->hyphenated != 0;
  if (!rule) {
    // No case rule: the word as written, else the default paradigm.
    uint32_t p = paradigm_of(w.dic, text);
    if (p != ABSENT && analyses_of(w, p, text)) unite(w);
    else default_analyses(w, text, compound);
    return;
  }
  accentuated_char* letters = w.cases->letters;
  for (const uint32_t* g = rule;;) {
    if (*g == CODE_DEFAULT) {
      default_analyses(w, text, compound);
      return;
    }
    bool produced = false;
    for (bool first = true; *g != CODE_GROUP_END; g++, first = false) {
      uint32_t code = *g;
      if (code == CODE_DEFAULT) break;
      bool found = false;
      if (code == CODE_PROPER_NOUN && (first || produced)) {
        uint32_t pn = w.paradigms->proper_paradigm;
        if (pn != ABSENT && !(produced && has_proper_noun(w))) found = analyses_of(w, pn, text);
      } else {
        convert_case_accentuated_char(w.variant, code, text, cls, letters);
        uint32_t p = paradigm_of(w.dic, w.variant->buf);
        if (p != ABSENT) found = analyses_of(w, p, w.variant->buf);
      }
      if (found) {
        unite(w);
        produced = true;
      }
    }
    if (produced) return;
    if (*g == CODE_DEFAULT) continue;  // a rule cut short by its end: the default group
    g++;
  }
}

// The segment of the token at index i into w.segment.
bool token_segment(lattice_work& w, tkzo_state* token, bool first_word) {
  const char* text = token->text && token->text->buf ? token->text->buf : "";
  clear_at_lt44(w.segment);
  clear_int_array(w.segment_weights);
  uint32_t cls = token->case_class;
  if (cls == CLASS_DIGITS) {
    build_number_lattice_wdic(w.segment, text, w.dic, w.form);
    return w.segment->nb_states == 4 && w.segment->values[3] != 0;
  }
  if (cls == CLASS_SLASH || cls == CLASS_SEPARATOR) {
    at_lt44* s = w.segment;
    uint32_t kind = add_label(s, cls == CLASS_SLASH ? "slash" : "sep"), word = add_label(s, text);
    if (kind == ABSENT || word == ABSENT) return false;
    add_state_at_lt44(s);
    append_trans_at_lt44(s, kind, 1);
    add_state_at_lt44(s);
    append_trans_at_lt44(s, word, 2);
    if (add_state_at_lt44(s) != 3 || s->nb_transitions != 2) return false;
    s->values[2] = FINAL_STATE;
    return true;
  }
  word_segment(w, token, text, first_word);
  return !w.failed;
}

// The highest state of a with a nonzero value, or 100000000.
uint32_t final_state(const at_lt44* a) {
  for (uint32_t s = a->nb_states; s-- > 0;)
    if (a->values[s]) return s;
  return ABSENT;
}

// Copies the segment after state last; returns the lattice state of its final state
// (last itself for a segment without paths), or 100000000 when no memory.
uint32_t copy_segment(fsobject* lattice, lattice_work& w, uint32_t last) {
  at_lt44* seg = w.segment;
  uint32_t final = final_state(seg);
  if (final == ABSENT || final == 0) return last;
  for (uint32_t x = 1; x <= final; x++)
    if (lattice->addState(lattice) != last + x + 1) return ABSENT;
  uint32_t k = 0;
  for (uint32_t x = 0; x <= final; x++) {
    for (uint32_t i = seg->starts[x]; seg->words[i] != END; i += 2, k++) {
      uint32_t target = seg->words[i + 1];
      if (target > final) continue;
      uint32_t labels[2] = {seg->words[i], 0};
      if (w.weighted && k < w.segment_weights->size) labels[1] = (uint32_t)w.segment_weights->items[k];
      lattice->addTrans(lattice, last + x, labels, last + target);
    }
  }
  return last + final;
}

bool take_work(lattice_work& w, mrph_scratch_pool* pool) {
  w.alph = take_hash_alph_mrph_scratch_pool(pool, w.paradigms->alph);
  if (!w.alph) return false;
  w.segment = take_at_lt14_mrph_scratch_pool(pool, w.alph);
  w.analyses = take_at_lt14_mrph_scratch_pool(pool, w.alph);
  w.segment_weights = take_int_array_mrph_scratch_pool(pool);
  w.analyses_weights = take_int_array_mrph_scratch_pool(pool);
  w.scratch = take_int_array_mrph_scratch_pool(pool);
  w.variant = get_tmp_d_string(pool);
  w.form = get_tmp_d_string(pool);
  return w.segment && w.analyses && w.segment_weights && w.analyses_weights && w.scratch && w.variant && w.form;
}

void give_back_work(lattice_work& w, mrph_scratch_pool* pool) {
  if (w.segment) {
    clear_at_lt44(w.segment);
    release_at_lt14_mrph_scratch_pool(pool, w.segment);
  }
  if (w.analyses) {
    clear_at_lt44(w.analyses);
    release_at_lt14_mrph_scratch_pool(pool, w.analyses);
  }
  if (w.segment_weights) release_int_array_mrph_scratch_pool(pool, w.segment_weights);
  if (w.analyses_weights) release_int_array_mrph_scratch_pool(pool, w.analyses_weights);
  if (w.scratch) release_int_array_mrph_scratch_pool(pool, w.scratch);
  if (w.variant) release_tmp_d_string(pool, w.variant);
  if (w.form) release_tmp_d_string(pool, w.form);
  if (w.alph) release_hash_alph_mrph_scratch_pool(pool, w.alph);
}

}  // namespace

fsobject* new_lattice_fso_wdic(wdic* d, mrph_scratch_pool* pool, alph_o* alphabet) {
  if (!d || !d->paradigms) return nullptr;
  mrph_dic* m = d->paradigms;
  alph_o* first = alphabet ? alphabet : m->alph;
  if (pool && !alphabet && first) {
    // The lattice builder gives a lattice the pool's writable copy of the
    // dictionary's alphabet; asking for that copy here lets a lattice given
    // back to the pool be found again.
    alph_o* copy = take_hash_alph_mrph_scratch_pool(pool, first);
    if (!copy) return nullptr;
    release_hash_alph_mrph_scratch_pool(pool, copy);
    first = copy;
  }
  uint32_t dimension = m->weights_flag && m->weight_alph ? 2 : 1;
  alph_o* weights = m->weight_alph;
  if (pool && dimension == 2) {
    // The weight band too gets the pool's private alphabet: lattices of
    // several threads would otherwise count references on the dictionary's
    // own one at the same time.
    alph_o* copy = take_hash_alph_mrph_scratch_pool(pool, weights);
    if (!copy) return nullptr;
    release_hash_alph_mrph_scratch_pool(pool, copy);
    weights = copy;
  }
  alph_o* alphabets[2] = {first, weights};
  if (pool) return take_fso_mrph_scratch_pool(pool, dimension, alphabets);
  return new_fso_from_alphs(dimension, alphabets, 1);
}

fsobject* build_lattice_wdic(fsobject* lattice, token_list* tokens, wdic* d, mrph_scratch_pool* pool) {
  if (!lattice || !d || !d->paradigms || !d->paradigms->alph) return nullptr;
  mrph_scratch_pool* own = nullptr;
  if (!pool && !(pool = own = new_mrph_scratch_pool())) return nullptr;
  lattice_work w{};
  w.dic = d;
  w.paradigms = d->paradigms;
  w.pool = pool;
  w.weighted = lattice->spaceDim(lattice) >= 2;
  w.pn_label = ABSENT;
  tokenizer_o* t = d->tokenizer;
  w.cases = t && t->get_case_semantic ? t->get_case_semantic(t) : nullptr;
  fsobject* result = nullptr;
  if (take_work(w, pool)) {
    uint32_t last = 0;
    bool ok = true;
    if (lattice->nb_states == 0) ok = lattice->addState(lattice) == 1;
    else last = lattice->nb_states - 1;
    uint32_t n = tokens ? tokens->count : 0;
    bool first_word = true;
    for (uint32_t i = 0; ok && i < n; i++) {
      tkzo_state* token = get_token_token_list(tokens, i);
      if (!token) break;
      uint32_t s = lattice->addState(lattice) - 1;
      uint32_t labels[2] = {w.paradigms->boundary_label, 0};
      lattice->addTrans(lattice, last, labels, s);
      ok = token_segment(w, token, first_word);
      if (ok) ok = (last = copy_segment(lattice, w, s)) != ABSENT;
      first_word = token->sentence_end != 0;
    }
    if (ok) {
      lattice->setStateType(lattice, last, FINAL_STATE);
      if (lattice->getAlph(lattice, 0) != w.alph) lattice->setAlph(lattice, 0, w.alph);
      result = lattice;
    }
  }
  give_back_work(w, pool);
  if (own) free_mrph_scratch_pool(own, 0);
  return result;
}

void build_number_lattice_wdic(at_lt44* a, const char* text, wdic* d, d_string* scratch) {
  (void)scratch;
  if (!a) return;
  clear_at_lt44(a);
  if (!a->alph && d && d->paradigms && d->paradigms->alph) {
    a->alph = d->paradigms->alph;
    if (a->alph->owner == 0) add_ref_object(a->alph);
  }
  if (!a->alph) return;
  if (!text) text = "";
  const char* cls = number_class(text);
  bool two = !strcmp(cls, "num year");
  uint32_t digit = add_label(a, "digit"), first = add_label(a, two ? "num" : cls);
  uint32_t second = two ? add_label(a, "year") : 0, word = add_label(a, text);
  // An automaton whose labels could not all be had stays without states.
  if (digit == ABSENT || first == ABSENT || second == ABSENT || word == ABSENT) return;
  add_state_at_lt44(a);
  append_trans_at_lt44(a, digit, 1);
  add_state_at_lt44(a);
  append_trans_at_lt44(a, first, 2);
  if (two) append_trans_at_lt44(a, second, 2);
  add_state_at_lt44(a);
  append_trans_at_lt44(a, word, 3);
  if (add_state_at_lt44(a) == 4 && a->nb_transitions == (two ? 4u : 3u)) a->values[3] = FINAL_STATE;
}
