/*
 * Checks terminal expansion, markup parsing, network compilation and relabelling on small automata
 * built in memory. Tests that need a dictionary share one tag-structure dictionary, and results
 * are compared as sets of label paths, so state numbering and transition order do not matter. The
 * single-terminal table goes through a helper that also checks reference counts after the result
 * is released; the network tests build their grammar from rule text. Where errors are captured,
 * the capture object is created before the first call under test, and the test ends by requiring
 * that nothing was reported.
 */
#include "morphology/wdic/wdic_expand.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "grammar/rtn/rtn.h"
#include "grammar/rtn/rtn_test_util.h"
#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/at_l44/at_l44.h"
#include "automata/at_l44/at_l44_internal.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_minimize.h"
#include "automata/fsobject/fso_sequential.h"
#include "automata/fsobject/fsobject.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "test_support.h"

namespace {

// Both ends are state numbers and must be below the state count given to make_fso, which adds the
// states from 0 up.
struct arc {
  uint32_t from;
  const char* label;
  uint32_t to;
};

// An at_l44 FSO over a new dictionary alphabet with the given arcs and finals.
fsobject* make_fso(uint32_t states, const std::vector<arc>& arcs, const std::vector<uint32_t>& finals,
                   alph_o* alph = nullptr) {
  // The order matters: the alphabet is attached and the states exist before an arc refers to them,
  // and the transitions are sorted before the conversion.
  at_l44* a = init_at_l44(10);
  if (!alph) {
    alph = init_alph_o_from_type(ALPH_DICTIONARY);
    // Entered before the arc labels, so none of the test's labels takes the id of the empty text.
    // An alphabet passed in by the caller is left as it came.
    add_alph_o(alph, "");
  }
  set_alph_at_l44(a, alph);
  for (uint32_t s = 0; s < states; s++) add_state_at_l44(a);
  // Labels go through the alphabet here, so two arcs with the same text carry the same id.
  for (const arc& t : arcs) add_trans_at_l44(a, t.from, add_alph_o(alph, t.label), t.to);
  for (uint32_t f : finals) a->states[f].value = 5;
  sort_trans_at_l44(a);
  fsobject* f = fso_from_at_l44(a);
  // The caller gets exactly one reference, which is why each test ends with one releaseFSO per
  // object and why expand_one can compare the count with 1.
  f->refcount = 1;
  return f;
}

// The tag-structure dictionary: a form, a lemma, then tags, one final state.
fsobject* dictionary() {
  // Accepts three paths: WORD CAN V past, WORD CAN V pres and WORD CAN N sg. State 3 follows the
  // verb tag and state 4 the noun tag, so a markup asking for V leaves two analyses open and one
  // asking for N leaves one.
  return make_fso(6,
                  {{0, "WORD", 1},
                   {1, "CAN", 2},
                   {2, "V", 3},
                   {3, "past", 5},
                   {3, "pres", 5},
                   {2, "N", 4},
                   {4, "sg", 5}},
                  {5});
}

// Puts the label on the only arc of a two-state grammar, so the returned paths are exactly the
// expansion of that label. The paths are read before the result is released; after that both
// inputs must be back at one reference, which catches an expansion that keeps or drops a reference
// too many.
std::set<std::string> expand_one(const char* label) {
  fsobject* dict = dictionary();
  fsobject* grammar = make_fso(2, {{0, label, 1}}, {1});
  fsobject* out = expand_grammar_fso(grammar, dict);
  EXPECT_NE(out, nullptr);
  std::set<std::string> paths = out ? paths_of(out) : std::set<std::string>{};
  if (out) out->releaseFSO(out, 0);
  EXPECT_EQ(dict->refcount, 1u);
  EXPECT_EQ(grammar->refcount, 1u);
  grammar->releaseFSO(grammar, 0);
  dict->releaseFSO(dict, 0);
  return paths;
}

// The rows sit on the edges of the rules. '<went>' names only a lemma, so WORD becomes "?" and,
// with no tag asked for, all three analyses remain. '<:Adj>' and '<runs;run:V:fut>' ask for a tag
// the dictionary lacks and leave no path. '#Az' fails the pair form because 'A' is below 'a',
// '#a{' because '{' follows 'z', and '#abc' because it has three characters after "#"; all three
// become plain words behind "#w".
TEST(GrammarExpansion, TerminalKinds) {
  capture_errors errors;
  struct {
    const char* label;
    std::set<std::string> paths;
  } rows[] = {
      // Non-terminals are copied.
      {"!x", {"!x"}},
      {"$y", {"$y"}},
      {"*NP", {"*NP"}},
      {"{z", {"{z"}},
      {"_u", {"_u"}},
      {"NROOT", {"NROOT"}},
      // Markup: form and lemma replace WORD and CAN, "?" where absent.
      {"<went;go:V:past>", {"went go V past"}},
      {"<went;:V>", {"went ? V past", "went ? V pres"}},
      {"<go:V>", {"? go V past", "? go V pres"}},
      {"<went>", {"? went V past", "? went V pres", "? went N sg"}},
      {"<:V:pres>", {"? ? V pres"}},
      {"<:Adj>", {}},
      {"<runs;run:V:fut>", {}},
      // Two-step paths.
      {"#ab", {"#ab ?"}},
      {"#zA", {"#zA ?"}},
      {"#Az", {"#w #Az"}},
      {"hello", {"#w hello"}},
      {"#a{", {"#w #a{"}},
      {"#abc", {"#w #abc"}},
  };
  for (const auto& row : rows) EXPECT_EQ(expand_one(row.label), row.paths) << row.label;
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(is_terminal_label(nullptr), 0u);
  // The exemption is for the whole text "NROOT", not for labels that begin with it.
  EXPECT_EQ(is_terminal_label("NROOTS"), 1u);
}

// One alphabet and one symbol array serve all rows, so the table also checks that each call
// empties what the row before it left. '<;go::V:>' covers empty fields: the form, the tag between
// the two colons and the last tag give no symbol, leaving CAN and V.
TEST(GrammarExpansion, MarkupFields) {
  alph_o* a = init_alph_o_from_type(ALPH_DICTIONARY);
  int_array* symbols = new_int_array(4);
  struct {
    const char* label;
    uint32_t count;
    std::vector<std::string> symbols;
    std::string form, lemma;
  } rows[] = {
      {"<went;go:V:past>", 4, {"WORD", "CAN", "V", "past"}, "went", "go"},
      {"<went;:V>", 2, {"WORD", "V"}, "went", ""},
      {"<go:V>", 2, {"CAN", "V"}, "", "go"},
      {"<go>", 1, {"CAN"}, "", "go"},
      {"<:V>", 1, {"V"}, "", ""},
      {"<>", 0, {}, "", ""},
      {"<;go::V:>", 2, {"CAN", "V"}, "", "go"},
      {"<go", 100000000, {}, "", ""},
      {"go>", 100000000, {}, "", ""},
  };
  for (const auto& row : rows) {
    markup_fields f;
    uint32_t n = parse_markup_label(row.label, a, symbols, &f);
    ASSERT_EQ(n, row.count) << row.label;
    // For a label that is no markup the fields and symbols are not looked at, only the return
    // value.
    if (n == 100000000) continue;
    std::vector<std::string> got;
    for (uint32_t i = 0; i < n; i++) got.push_back(symbol_text(a, (uint32_t)get_int_array(symbols, i)));
    EXPECT_EQ(got, row.symbols) << row.label;
    // The end mark sits right after the last symbol: index 4 for '<went;go:V:past>', index 0 for
    // '<>'.
    EXPECT_EQ((uint32_t)get_int_array(symbols, n), 100000001u) << row.label;
    // The spans count bytes from the start of the label, "<" included. In '<went;go:V:past>' the
    // form is 4 bytes from offset 1 and the lemma 2 bytes from offset 6. An absent field has
    // length 0 and compares equal to the empty string.
    EXPECT_EQ(std::string(row.label + f.form_start, f.form_length), row.form) << row.label;
    EXPECT_EQ(std::string(row.label + f.lemma_start, f.lemma_length), row.lemma) << row.label;
  }
  free_array(symbols);
  release_alph_o(a, 0);
}

TEST(GrammarExpansion, WholeGrammarAndProperties) {
  capture_errors errors;
  fsobject* dict = dictionary();
  // *S: a verb in the past then a plain word, or a markup with no dictionary path.
  fsobject* grammar = make_fso(4, {{0, "*S", 1}, {1, "<:V:past>", 2}, {2, "there", 3}, {1, "<:Adj>", 3}}, {3});
  // State 1 has two ways out. The '<:Adj>' arc would lead straight to the final state but has no
  // dictionary path, so that branch vanishes and only the way through '<:V:past>' and 'there' is
  // left.
  fsobject* out = expand_grammar_fso(grammar, dict);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(paths_of(out), (std::set<std::string>{"*S ? ? V past #w there"}));
  EXPECT_EQ(out->props(out)->acyclic, FSO_YES);
  EXPECT_EQ(out->props(out)->deterministic, FSO_YES);
  // The dictionary now speaks the grammar's alphabet.
  EXPECT_EQ(dict->getAlph(dict, 0), grammar->getAlph(grammar, 0));
  out->releaseFSO(out, 0);
  // A loop in the grammar leaves the acyclic flag as it was.
  fsobject* loop = make_fso(2, {{0, "a", 1}, {1, "b", 0}}, {1}, nullptr);
  // The same dictionary serves a second grammar with another alphabet, so its labels are moved
  // once more. The grammar reads a, then b, back to its start state, and the cycle survives the
  // expansion.
  out = expand_grammar_fso(loop, dict);
  ASSERT_NE(out, nullptr);
  EXPECT_NE(out->props(out)->acyclic, FSO_YES);
  out->releaseFSO(out, 0);
  loop->releaseFSO(loop, 0);
  grammar->releaseFSO(grammar, 0);
  dict->releaseFSO(dict, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(GrammarExpansion, CompileTerminalsOfANetwork) {
  capture_errors errors;
  rtn* g = compile_rtn("*S = <:V> #ab\n*S = <:V> hello\n*S = <went> #ab\n", "*S");
  ASSERT_NE(g, nullptr);
  fsobject* dict = dictionary();
  ASSERT_EQ(compile_terminals_rtn(g, dict), 1u);
  // Fetched after the compilation, which replaces the network's automaton. The pointer is borrowed
  // from g and goes with release_rtn.
  fsobject* a = g->automaton;
  ASSERT_NE(a, nullptr);
  alph_o* alph = a->getAlph(a, 0);
  fso_props* p = a->props(a);
  EXPECT_EQ(p->default_band, 0u);
  EXPECT_EQ(symbol_text(alph, p->defaults[0]), "?");
  EXPECT_EQ(p->deterministic, FSO_YES);
  // Tests the arcs themselves, so the check does not rest on the stored flag alone.
  EXPECT_EQ(test_sequential_band_fso(nullptr, a, 0), 100000000u);
  // The root's rule, then each rule's right-hand side. Once "?" stands for any
  // symbol, the lemma 'went' also follows the default of <:V>, so its verb
  // analyses go on to "#w hello" as well.
  std::set<std::string> want = {"NROOT *S $"};
  // Two verb tags times four endings give eight paths; with the root's rule and the noun path the
  // set holds ten.
  for (const char* tag : {"past", "pres"}) {
    want.insert(std::string("*S ? ? V ") + tag + " #ab ?");
    want.insert(std::string("*S ? ? V ") + tag + " #w hello");
    want.insert(std::string("*S ? went V ") + tag + " #ab ?");
    want.insert(std::string("*S ? went V ") + tag + " #w hello");
  }
  // The noun analysis comes only from '<went>', which the rules use only before #ab; '<:V>' cannot
  // read N, so no noun path reaches "#w hello".
  want.insert("*S ? went N sg #ab ?");
  EXPECT_EQ(paths_of(a), want);
  // Minimal: the two verb tags lead to one state, so do the three lemma analyses.
  uint32_t states = a->nb_states;
  // Minimizing once more must not lower the state count, which shows the compiled automaton was
  // already minimal.
  fsobject* again = gmnm_fso(a);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->nb_states, states);
  again->releaseFSO(again, 0);
  // The per-symbol tables cover every label of the new automaton.
  EXPECT_GE(g->flags_length, alph->size(alph) - 0);
  dict->releaseFSO(dict, 0);
  release_rtn(g, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(GrammarExpansion, RelabelMarkup) {
  capture_errors errors;
  fsobject* f = make_fso(4, {{0, "went,V", 1}, {1, ":V", 2}, {2, ",x", 3}, {0, "go,V,past", 3}, {1, "went,V", 3}},
                         {3});
  // Counts transitions, not texts: "went,V" sits on two arcs and counts twice. ",x" stays because
  // its comma comes first, and "go,V,past" is split at its first comma only, giving
  // '<go;:V,past>'.
  EXPECT_EQ(relabel_markup_fso(f), 4u);
  EXPECT_EQ(paths_of(f),
            (std::set<std::string>{"<went;:V> <:V> ,x", "<went;:V> <went;:V>", "<go;:V,past>"}));
  f->releaseFSO(f, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(GrammarExpansion, RelabelMarkupMovesPerSymbolValues) {
  capture_errors errors;
  rtn* g = compile_rtn("*S = went,V :N plain\n", "*S");
  ASSERT_NE(g, nullptr);
  alph_o* alph = g->automaton->getAlph(g->automaton, 0);
  // The old ids are looked up before the relabelling so that values can be planted under them.
  uint32_t old_v = find_alph_o(alph, "went,V");
  uint32_t old_n = find_alph_o(alph, ":N");
  ASSERT_LT(old_v, g->table_entries);
  ASSERT_LT(old_n, g->table_entries);
  // The planted values all differ, so a copy that mixes up the tables or the two symbols shows.
  g->flags[old_v] = 7;
  g->first_table[old_v] = 11;
  g->second_table[old_v] = 12;
  g->first_table[old_n] = 21;
  g->second_table[old_n] = 22;
  EXPECT_EQ(relabel_markup_rtn(g), 2u);
  // The same alphabet pointer is used after the call, because the new texts are added to that
  // alphabet.
  uint32_t new_v = find_alph_o(alph, "<went;:V>");
  uint32_t new_n = find_alph_o(alph, "<:N>");
  ASSERT_NE(new_v, 100000000u);
  ASSERT_NE(new_n, 100000000u);
  // Ids count from 0, so the largest id plus 1 is the symbol count needed. Taking the larger of
  // the two avoids assuming which text was added first.
  uint32_t largest = new_v > new_n ? new_v : new_n;
  EXPECT_EQ(g->symbol_count, largest + 1);
  ASSERT_GE(g->flags_length, largest + 1);
  ASSERT_GE(g->table_entries, largest + 1);
  EXPECT_EQ(g->flags[new_v], 7);
  EXPECT_EQ(g->first_table[new_v], 11u);
  EXPECT_EQ(g->second_table[new_v], 12u);
  EXPECT_EQ(g->first_table[new_n], 21u);
  EXPECT_EQ(g->second_table[new_n], 22u);
  EXPECT_EQ(paths_of(g->automaton), (std::set<std::string>{"NROOT *S $", "*S <went;:V> <:N> plain"}));
  release_rtn(g, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
