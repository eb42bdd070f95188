// Test models of the HN tagger: the engine has no model compiler, so the tests
// fill the records by hand.
//
// The dictionary holds 'the', 'big', 'dog' and 'barks' with tags and canonical
// suffixes, the nine special tags, one grammar rule (JJ NN), one lexical rule
// over 'big dog' with an equivalent tag, concept rules and tag classes.
#pragma once
#include <string.h>

#include <string>
#include <vector>

#include "encoding/case_semantic_ext/case_semantic_ext.h"
#include "encoding/chmap/chmap_test_util.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_long.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/aut_tokenizer/aut_tokenizer.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_test_util.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/static_tables/static_int_lists.h"
#include "base/stream/stream.h"
#include "tagging/hntagger/hntagger.h"
#include "tokenizers/byte/bytetkzo.h"
#include "tokenizers/case/case_semantic.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "stream_bytes.h"

namespace hntagger_test {

// Tag ids of the test alphabet (names 'x' + key).
enum : uint32_t { DT, JJ, NN, VB, UNL, UNC, PUN, NUM, FIL, URL, DAT, TIM, NL, HIGHEST_TAG = NL };
inline const char* const TAG_NAMES[] = {"xDT",  "xJJ",  "xNN",  "xVB",  "xUNL", "xUNC", "xPUN",
                                        "xNUM", "xFIL", "xURL", "xDAT", "xTIM", "xNL"};
// Symbols after the tags: the lower-cased word forms and the class names.
inline const char* const MORE_SYMBOLS[] = {"the", "big", "dog", "barks", ".", "inc", "##", "WORD", "CAN", "xNP"};
constexpr uint32_t THE = HIGHEST_TAG + 1, INC = HIGHEST_TAG + 6;
constexpr uint32_t NP = HIGHEST_TAG + 10;  // "xNP", the lexical rule's equivalent tag

inline uint32_t* u32s(const std::vector<uint32_t>& v) {
  uint32_t* a = (uint32_t*)alloc_mem(v.size() * 4 + 4);
  if (!v.empty()) memcpy(a, v.data(), v.size() * 4);
  return a;
}

inline static_int_lists* lists(const std::vector<std::vector<uint32_t>>& rows) {
  static_int_lists* t = new_builder_static_int_lists((uint32_t)rows.size());
  for (const auto& r : rows) add_list_static_int_lists(t, r.data(), (uint32_t)r.size());
  finish_static_int_lists(t);
  return t;
}

inline alph_o* alphabet() {
  hash_string* t = new_hash_string(64, 0);
  enable_ids_hash_string(t);  // the alphabet answers the name of an id
  alph_o* a = new_alph_o_hash_string(t);
  for (const char* s : TAG_NAMES) a->add(a, s);
  for (const char* s : MORE_SYMBOLS) a->add(a, s);
  return a;
}

// Case semantics over a few Latin-1 letters and the iconv character map.
inline case_semantic_ext* case_semantics() {
  FILE* f = stream_with_text("CASE_STANDARD\nAa\nBb\nDd\nEe\nGg\nHh\nIi\nKk\nOo\nRr\nSs\nTt\n\n");
  case_semantic* cs = load_from_txt_stream_case_semantic(f);
  fclose(f);
  std::vector<uint8_t> sem = bytes_written([&](FILE* g) { write_case_semantic(g, cs); });
  free_case_semantic(cs, 0);
  std::string s = le32_text(CASE_SEMANTIC_EXT_TAG) + le32_text(1);
  s.append(sem.begin(), sem.end());
  s += le32_text(3) + le32_text(3) + chmap_test::iconv_body();
  FILE* g = stream_with_text(s);
  case_semantic_ext* cse = read_case_semantic_ext(g);
  fclose(g);
  return cse;
}

inline hntagger_dic* dictionary(bool cases = true) {
  hntagger_dic* d = new_hntagger_dic();
  d->alph = alphabet();
  const uint32_t specials[HN_SPECIAL_COUNT] = {UNL, UNC, PUN, NUM, FIL, URL, DAT, TIM, NL};
  memcpy(d->special, specials, sizeof specials);
  d->highest_tag = HIGHEST_TAG;
  d->second_value = 77;
  d->fso = fpat_test::trie({"the", "big", "dog", "barks"}, {1, 2, 3, 4});
  constexpr uint32_t E = 100000001;
  d->nb_entries = 4;
  d->entry_starts = u32s({0, 2, 4, 7});
  d->list_length = 10;
  d->tags = u32s({DT, E, JJ, E, NN, VB, E, VB, NN, E});
  d->cut_counts = u32s({0, 0, 0, 0, 0, 0, 0, 1, 0, 0});
  d->suffix_offsets = u32s({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  d->suffix_size = 3;
  d->suffix_text = (char*)alloc_zeroed_mem(4);
  d->suffix_text[1] = 's';
  if (cases) {
    d->case_flag = 1;
    d->case_semantic = case_semantics();
  }
  return d;
}

inline hntagger_lexical* lexical_rules(bool with_concepts) {
  hntagger_lexical* x = new_hntagger_lexical();
  x->nb_rules = 1;
  x->lengths = u32s({2});
  x->weights = u32s({1000});
  x->equivalent_tags = u32s({NP});
  x->outputs = lists({{JJ, NN}});
  x->patterns = fpat_test::hand_built({"/big/dog/"});
  if (with_concepts) {
    x->nb_entries = 2;
    x->entry_to_rule = u32s({QB_ABSENT, 0});
    x->entry_to_concept = u32s({QB_ABSENT, 0});
    x->nb_concepts = 1;
    x->concept_ids = u32s({NP});
  }
  return x;
}

inline hntagger_concept* concept_rules(bool second) {
  hntagger_concept* c = new_hntagger_concept();
  c->main = fpat_test::hand_built({"\x01\x02"});
  if (second) c->second = fpat_test::hand_built({"/big/dog/"});
  return c;
}

// The whole model; each optional member on request.
struct parts {
  bool cases = true, sentences = true, lexical = true, lexical_concepts = true, concepts = true, second = true, classes = true;
  uint32_t encoding = 3;
};

inline hntagger* model(const parts& p = parts()) {
  hntagger* h = new_hntagger();
  h->encoding = p.encoding;
  h->tokenizer = new_byte_tokenizer_o();
  h->tokenizer->ref_count = 1;  // the model's reference; the sentence tokenizer adds its own
  if (p.sentences) h->sentences = new_word_sentence_tkzo(h->tokenizer);
  h->dic = dictionary(p.cases);
  h->nb_rules = 1;
  h->weights = u32s({500});
  h->lengths = u32s({2});
  h->outputs = lists({{JJ, NN}});
  h->inputs = lists({{JJ, NN}});
  h->rules = fpat_test::trie({std::string{(char)(JJ + 1), (char)(NN + 1)}}, {1});
  if (p.lexical) h->lexical = lexical_rules(p.lexical_concepts);
  if (p.concepts) h->concepts = concept_rules(p.second);
  if (p.classes) {
    hash_long* src = new_hash_long(8);
    set_hash_long(src, NN, 0);
    set_hash_long(src, INC, 3);
    h->class_starts = new_static_hash_long(src);
    free_hash_long(src);
    h->class_runs = new_int_array(6);
    const int32_t runs[] = {NN, VB, 100000000, DT, JJ, 100000000};
    set_range_int_array(h->class_runs, 0, 6, runs);
  }
  return h;
}

// ---- tagging models

// The token automaton of the tagging tests: runs of letters, digits and bytes
// 0x80-0xFF, with '-' inside, are words (type 2), and so are digit runs with a
// ',' between digits; '.', '!' and '?' end sentences (13); ',', ';', ':',
// '(' and ')' are punctuation (5); "http://" and what follows up to a space is
// a URL (8); spaces are consumed.
inline fsobject* token_automaton() {
  enum : uint32_t { START, SPACE, WORD, STOP, PUNCT, H, HT, HTT, HTTP, COLON, SLASH, SLASH2, URLBODY, DIGITS, COMMA, COUNT };
  at_l13* a = init_at_l13(COUNT + 1);
  for (uint32_t i = 0; i < COUNT; i++) add_state_atl13(a);
  std::string letters, digits = "0123456789";
  for (int c = 'a'; c <= 'z'; c++) letters += (char)c;
  for (int c = 'A'; c <= 'Z'; c++) letters += (char)c;
  for (int c = 0x80; c <= 0xFF; c++) letters += (char)c;
  auto arcs = [&](uint32_t from, const std::string& bytes, uint32_t to, char except = 0) {
    for (unsigned char c : bytes)
      if ((char)c != except) add_trans_at_l13(a, from, c, to);
  };
  arcs(START, " ", SPACE);
  arcs(SPACE, " ", SPACE);
  arcs(START, letters, WORD, 'h');
  arcs(WORD, letters + digits + "-", WORD);
  arcs(START, digits, DIGITS);
  arcs(DIGITS, digits, DIGITS);
  arcs(DIGITS, letters + "-", WORD);
  arcs(DIGITS, ",", COMMA);
  arcs(COMMA, digits, DIGITS);
  arcs(START, ".!?", STOP);
  arcs(START, ",;:()", PUNCT);
  // "http": every prefix is a word too.
  const uint32_t chain[] = {H, HT, HTT, HTTP};
  const char next[] = {'t', 't', 'p', 0};
  add_trans_at_l13(a, START, 'h', H);
  for (int k = 0; k < 4; k++) {
    arcs(chain[k], letters + digits + "-", WORD, next[k]);
    if (k < 3) add_trans_at_l13(a, chain[k], (uint8_t)next[k], chain[k + 1]);
  }
  add_trans_at_l13(a, HTTP, ':', COLON);
  add_trans_at_l13(a, COLON, '/', SLASH);
  add_trans_at_l13(a, SLASH, '/', SLASH2);
  arcs(SLASH2, letters + digits + "./-_:", URLBODY);
  arcs(URLBODY, letters + digits + "./-_:", URLBODY);
  const std::pair<uint32_t, uint32_t> values[] = {{SPACE, 1}, {WORD, 2},  {STOP, 13}, {PUNCT, 5},  {H, 2},
                                                  {HT, 2},    {HTT, 2},   {HTTP, 2},  {URLBODY, 8}, {DIGITS, 2}};
  for (auto [st, v] : values) a->states[st].value = v;
  at_dir_13* d = at_l13_to_at_dir_13(a, nullptr, 0);
  free_at_l13(a);
  return fso_from_at_dir_13(d);
}

// The automaton tokenizer over token_automaton (reference count 0; it holds the only reference on its data).
inline tokenizer_o* word_tokenizer() {
  aut_tokenizer* a = new_aut_tokenizer();
  a->token_fso = token_automaton();
  a->token_fso->refcount = 1;
  tokenizer_o* t = new_aut_tokenizer_o(a);
  return t;
}

// A one-band automaton whose paths are the label sequences, path k ending on
// a state of value k + 1; labels are symbol ids (below 256).
inline fsobject* rules_automaton(const std::vector<std::vector<uint32_t>>& paths) {
  std::vector<std::string> words;
  std::vector<uint32_t> values;
  for (size_t k = 0; k < paths.size(); k++) {
    std::string w;
    for (uint32_t s : paths[k]) w.push_back((char)s);
    words.push_back(w);
    values.push_back((uint32_t)k + 1);
  }
  return fpat_test::trie(words, values);
}

// The model tagging runs on: the test model with the word tokenizer, the
// dictionary automaton in the direct-index form, the grammar rule (xNP xNN:
// weight 500, outputs xNP xNN) over symbol ids, and lexical patterns whose
// value table names their entry, in the direct-index form.
inline hntagger* tagging_model(const parts& p = parts()) {
  hntagger* h = model(p);
  tokenizer_o* t = word_tokenizer();
  if (h->sentences) {
    free_sentence_tkzo(h->sentences, 0);
    h->sentences = new_word_sentence_tkzo(t);
  }
  set_tokenizer_hntagger(h, t);
  at_dir_13* d = at_l13_to_at_dir_13((at_l13*)h->dic->fso->inner, nullptr, 0);
  h->dic->fso->releaseFSO(h->dic->fso, 0);
  h->dic->fso = fso_from_at_dir_13(d);
  h->rules->releaseFSO(h->rules, 0);
  h->rules = rules_automaton({{NP, NN}});
  free_static_int_lists(h->outputs, 0);
  free_static_int_lists(h->inputs, 0);
  h->outputs = lists({{NP, NN}});
  h->inputs = lists({{NP, NN}});
  if (h->lexical && h->lexical->patterns) {
    fpat_values* v = new_fpat_values();
    v->compressed = 0;
    v->nb_numbers = 2;
    v->numbers = u32s({QB_ABSENT, h->lexical->nb_concepts ? 1u : 0u});
    h->lexical->patterns->values = v;
    fpat_test::to_direct(h->lexical->patterns, false);
  }
  return h;
}

}  // namespace hntagger_test
