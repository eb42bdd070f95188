#include "search/exec/question_search/concept_automaton.h"

#include <gtest/gtest.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "search/index/alphabet/qix_alph.h"
#include "automata/fsobject/fsobject.h"
#include "search/qa/transform/transformation.h"
#include "test_support.h"

namespace {

constexpr uint32_t NONE = 100000000;

// An index alphabet of a few words and two concept markers.
struct automaton_fixture {
  qix_alph* a = new_qix_alph();
  transformation_holder* h = new_transformation_holder();
  parsed_transformation* p = new_parsed_transformation();
  automaton_fixture() {
    for (std::string t : {"born", "in", "is", "was", "pie", "apple", "PERSON_", "CITY_"})
      lookup_term_qix_alph(a, t.data(), 1, 0, 1, nullptr);
  }
  ~automaton_fixture() {
    free_parsed_transformation(p);
    free_transformation_holder(h, 0);
    release_qix_alph(a, 0);
  }
  fsobject* f() { return h->automata[0]; }
  std::string name(uint32_t id) {
    if (id == any_term_label_qix(f())) return "?";
    if (id == NONE) return "NONE";
    const char* t = get_term_qix_alph(a, id);
    return t ? t : "#" + std::to_string(id);
  }
  // "state:type", then " term/weight/mark->target" for its transitions in
  // text order, state by state.
  std::vector<std::string> dump() {
    std::vector<std::string> out;
    fsobject* x = f();
    fso_iter* it = x->getTransX(x);
    for (uint32_t s = 0; s < x->nb_states; s++) {
      out.push_back(std::to_string(s) + ":" + std::to_string(x->stateType(x, s)));
      std::set<std::string> trans;
      for (fso_iter* t = x->firstTransX(x, it, s); t; t = x->nextTransX(x, t)) {
        uint32_t l[3];
        x->labelsX(x, l, t);
        float w;
        memcpy(&w, &l[1], sizeof w);
        trans.insert(" " + name(l[0]) + "/" + std::to_string((int)w) + "/" + std::to_string(l[2]) + "->" +
                      std::to_string(x->arrStateX(x, t)));
      }
      out.insert(out.end(), trans.begin(), trans.end());
    }
    x->freeTransX(x, it);
    return out;
  }
  // 1 when the automaton reaches a state of non-zero type on the words
  // (band 0 only), "?" standing for the any-term label.
  bool accepts(const std::vector<std::string>& words) {
    fsobject* x = f();
    fso_iter* it = x->getTransX(x);
    std::set<uint32_t> now{0};
    for (const std::string& w : words) {
      std::string copy = w;
      uint32_t id = w == "?" ? any_term_label_qix(x) : lookup_term_qix_alph(a, copy.data(), 0, 0, 0, nullptr);
      std::set<uint32_t> next;
      for (uint32_t s : now)
        for (fso_iter* t = x->firstTransX(x, it, s); t; t = x->nextTransX(x, t))
          if (x->labelX(x, t, 0) == id) next.insert(x->arrStateX(x, t));
      now = next;
    }
    x->freeTransX(x, it);
    for (uint32_t s : now)
      if (x->stateType(x, s)) return true;
    return false;
  }
};

// The listed form: states by position, types, weights 10000 or 0, marks; a
// term the index lacks drops its transition; corrupt texts stop the read
// without a crash or a huge allocation.
TEST(ConceptAutomaton, ListedForm) {
  capture_errors errors;
  struct {
    const char* text;
    std::vector<std::string> dump;
  } cases[] = {
      {"FSO[NB_STATES=3;(STATE=0,TYPE=0: \"apple\",1:1->1; \"zzz\",1:0->2;(STATE=1,TYPE=5: \"pie\",0:0->2;(STATE=2,"
       "TYPE=5:]",
       {"0:0", " apple/10000/1->1", "1:5", " pie/0/0->2", "2:5"}},
      {"FSO[NB_STATES=2;(STATE=0,TYPE=0: \"apple\",1:1->7;]", {"0:0", "1:0"}},  // target out of range
      {"FSO[NB_STATES=2;(STATE=0,TYPE=0: \"apple\",1:1", {"0:0", "1:0"}},        // cut short
      {"FSO[NB_STATES=99999999999;", {}},
      {"FSA[NB_STATES=1;", {}},
  };
  for (const auto& k : cases) {
    automaton_fixture x;
    EXPECT_EQ(build_fso_from_text_qix(x.h, x.a, k.text, nullptr), 0u);
    ASSERT_NE(x.f(), nullptr);
    EXPECT_EQ(x.dump(), k.dump) << k.text;
  }
  EXPECT_TRUE(errors.empty());
}

// Exemplar slots: context slots before the last concept slot loop on "?";
// from that slot on states are final, with a "?" gap when slots follow. The
// failing slot tables stop the build with their messages.
TEST(ConceptAutomaton, ExemplarSlots) {
  capture_errors errors;
  {
    automaton_fixture x;
    ASSERT_EQ(parse_transformation(x.p, "SCRAMBLE[<born,0>,<PERSON_,1>,(<in,0>|<zzz,0>)]"), 1);
    ASSERT_EQ(build_fso_from_exemplars_qix(x.h, x.a, x.p, nullptr), 1u);
    EXPECT_EQ(x.dump(), std::vector<std::string>({"0:0", " PERSON_/1/1->2", " born/1/0->1", "1:0", " ?/0/0->1",
                                                  " PERSON_/1/1->2", "2:5", " ?/0/0->3", " in/1/0->4", "3:0",
                                                  " ?/0/0->3", " in/1/0->4", "4:5"}));
    EXPECT_TRUE(x.accepts({"born", "?", "?", "PERSON_"}));
    EXPECT_TRUE(x.accepts({"PERSON_", "?", "in"}));
    EXPECT_FALSE(x.accepts({"born"}));
  }
  struct {
    const char* text;
    std::string message;
  } failing[] = {
      {"SCRAMBLE[(<PERSON_,1>|<apple,0>)]", "Inconsistent term types: apple 1\n"},
      {"SCRAMBLE[<PERSON_,1>,(<zzz,0>|<yyy,0>)]", "No exemplars of term found: zzz\n"},
      {"SCRAMBLE[<born,0>,<in,0>]", "No concept found\n"},
  };
  for (const auto& k : failing) {
    automaton_fixture x;
    ASSERT_EQ(parse_transformation(x.p, k.text), 1) << k.text;
    testing::internal::CaptureStderr();
    EXPECT_EQ(build_fso_from_exemplars_qix(x.h, x.a, x.p, nullptr), 0u) << k.text;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), k.message);
  }
  EXPECT_TRUE(errors.empty());
}

// Pattern table rows become paths; a substitution block adds the
// alternatives the index knows beside the word it widens; a word the index
// lacks matches nothing; the alphabet never grows. The result is minimized
// and pruned and accepts the same rows.
TEST(ConceptAutomaton, PatternTable) {
  capture_errors errors;
  automaton_fixture x;
  uint32_t span = id_span_qix_alph(x.a);
  ASSERT_EQ(parse_transformation(x.p, "EXACT[PERSON_/<V:be>/born|apple/pie][s/<V:be>/is,are,am,were,was]"), 1);
  ASSERT_EQ(build_fso_from_pattern_table_qix(x.h, x.a, x.p, nullptr), 1u);
  struct {
    std::vector<std::string> words;
    bool accepted;
  } cases[] = {
      {{"PERSON_", "is", "born"}, true},
      {{"PERSON_", "was", "born"}, true},
      {{"apple", "pie"}, true},
      {{"PERSON_", "born"}, false},
      {{"PERSON_", "in", "born"}, false},
      {{"apple"}, false},
  };
  for (const auto& k : cases) EXPECT_EQ(x.accepts(k.words), k.accepted) << k.words[0] << " " << k.words.size();
  EXPECT_EQ(id_span_qix_alph(x.a), span);
  EXPECT_NE(x.h->automata[1], nullptr);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
