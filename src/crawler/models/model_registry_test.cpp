// The analysis-model registry with models built by their own builders and
// saved to files, and with categorization servers played on loopback; model
// filter rules on rule sets over text and XML documents.
#include "crawler/models/model_registry.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "crawler/models/model_matches.h"
#include "crawler/rules/filter_rule.h"
#include "crawler/rules/filter_rule_set.h"
#include "crawler/categorization_client/vindal_client.h"
#include "crawler/categorization_client/vindal_test_server.h"
#include "parsekit/repository/parse_repository.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_build/li_assemble.h"
#include "rules/rule_build/li_builder.h"
#include "rules/rule_build/li_repository.h"
#include "rules/rule_classifier/li_classifier.h"
#include "base/dstrings/d_strings.h"
#include "extract/concepts/concepts_term_test_util.h"
#include "categorize/categorizer/mcatobj_test_parts.h"
#include "categorize/rule_match/mcat_context.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using namespace vindal_test;

struct mcat_started {
  mcat_started() { init_mcat(); }
  ~mcat_started() { release_mcat(); }
};

// A categorizer file: one rule per line "Name:(OR,\"word\",...)", rule i for category i.
std::string categorizer_file(const scratch_dir& dir, const std::string& name,
                             const std::vector<std::pair<std::string, std::string>>& rules) {
  std::string config;
  std::vector<std::pair<int32_t, std::string>> categories;
  // Rule i and category i come from the same pair and must stay in step: {"Sports", "\"ball\""}
  // and {"Games", "\"chess\""} give the lines Sports:(OR,"ball") and Games:(OR,"chess") with
  // categories 1 and 2. Ids start at 1, not 0.
  for (size_t i = 0; i < rules.size(); i++) {
    config += rules[i].first + ":(OR," + rules[i].second + ")\n";
    categories.push_back({(int32_t)i + 1, rules[i].first});
  }
  mcatrules* r = mcat_test::compile(dir, config);
  if (!r) return "";
  mcatobj* m = mcat_test::assemble(r, categories);
  // Lowers the count by hand, which frees nothing here: m is still to be saved, and the rules are
  // left to m, which is freed below.
  r->refcount--;
  std::string path = dir.file(name);
  FILE* f = fopen(path.c_str(), "wb");
  save_mcatobj(f, m);
  fclose(f);
  free_mcatobj(m, 0);
  return path;
}

// The number after the comma in a term is an index into names: with {"animal", "vehicle"}, "cat,0"
// finds animal and "red/car,1" finds vehicle in "a red car". A failed write is reported by the
// EXPECT, but the path is returned all the same.
std::string concepts_file(const scratch_dir& dir, const std::string& name, const std::vector<std::string>& names,
                          const std::vector<std::string>& terms) {
  concepts* s = concepts_test::term_set(dir, names, terms);
  std::string path = dir.file(name);
  EXPECT_EQ(write_to_file_concepts(path.c_str(), s), 1);
  free_concepts(s, 0);
  return path;
}

// A rule set with predicate P(x) over the word "a" and Q(y) over "b".
std::string rule_set_file(const scratch_dir& dir, const std::string& name) {
  // The parse repository is process-wide and more than one test calls this helper, so one that
  // already exists is kept.
  if (!get_parse_repository()) init_parse_repository();
  init_li_repository();
  li_builder* b = new_li_builder();
  li_builder_engine* e = new_li_builder_engine();
  set_tokenizer_li_classifier_builder(b->classifier_builder, new_charset_from_str_tokenizer_o("[^ \t\n]"));
  // Each tuple is a predicate, its argument and its body, where _x{ a } ties argument x to the
  // word "a". The text "a" therefore gives P alone, and "b a" gives both P and Q.
  for (auto [pred, arg, body] : {std::tuple{"P", "x", "_x{ a }"}, std::tuple{"Q", "y", "_y{ b }"}}) {
    d_strings* args = new_d_strings(1);
    append_d_strings(args, arg);
    add_predicate_rule_li_builder(b, pred, 1, args, body, 0, 0);
    free_d_strings(args, 0);
  }
  li* r = build_li_from_li_builder(b, e);
  std::string path = dir.file(name);
  EXPECT_NE(r, nullptr);
  // EXPECT_NE lets the function go on, and the ASSERT macros cannot be used where a value is
  // returned, so a null rule set has to be kept away from save_li by hand.
  if (r) {
    EXPECT_EQ(save_li(path.c_str(), r), 1);
  }
  free_li(r, 0);
  free_li_builder_engine(e, 0);
  free_li_builder(b, 0);
  return path;
}

// The list starts empty, so the returned number covers exactly indexes 0 to n - 1. The names are
// copied into strings before the list is freed. kind is 0 for XML and 1 for text.
std::vector<std::string> found(model_entry* e, const char* text, int32_t kind) {
  d_strings* names = new_d_strings(1);
  uint32_t n = run_local_model(names, e, text, strlen(text), kind);
  std::vector<std::string> out;
  for (uint32_t i = 0; i < n; i++) out.push_back(get_d_strings(nullptr, names, i));
  free_d_strings(names, 0);
  return out;
}

// googletest builds a new fixture for each test, so registry counts start from zero every time.
// TearDown also runs after a failed ASSERT. Entries belong to the registry, so the rule sets and
// matches that use them are freed in the test bodies, before it goes.
struct registry_fixture : testing::Test {
  capture_errors errors;
  scratch_dir dir;
  model_registry* registry = new_model_registry();
  void TearDown() override { free_model_registry(registry); }
};

TEST_F(registry_fixture, LocalEntriesAreSharedReplacedAndKeptOnAFailedLoad) {
  std::string sports = categorizer_file(dir, "sports.mcat", {{"Sports", "\"ball\""}});
  std::string games = categorizer_file(dir, "games.mcat", {{"Games", "\"ball\""}});
  ASSERT_FALSE(sports.empty());
  model_entry* a = load_model_registry(registry, "p", MODEL_CATEGORIZER, sports.c_str());
  ASSERT_NE(a, nullptr);
  void* model = a->model;
  // The same file, named relative to the current directory.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The working directory belongs to the whole process. Until it is restored below, the checks are
  // EXPECTs, which do not leave the test, so a failure there cannot strand later tests in the
  // scratch directory.
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  model_entry* b = load_model_registry(registry, "p", MODEL_CATEGORIZER, "sports.mcat");
  EXPECT_EQ(b, a);
  EXPECT_EQ(a->model, model);
  // A file that does not load: the rule is refused, the entry keeps its model.
  EXPECT_EQ(load_model_registry(registry, "p", MODEL_CATEGORIZER, "missing.mcat"), nullptr);
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(a->model, model);
  EXPECT_EQ(found(a, "a ball", 1), std::vector<std::string>{"Sports"});
  // Another file replaces the model; the old one is kept until the registry goes.
  EXPECT_EQ(load_model_registry(registry, "p", MODEL_CATEGORIZER, games.c_str()), a);
  // Comparing addresses is sound only because the replaced model is retired and not freed: its
  // memory cannot have been reused for the new model.
  EXPECT_NE(a->model, model);
  // Of the three loads after the first, only the one naming games.mcat retires a model; the same
  // path and the missing file add nothing.
  EXPECT_EQ(registry->retired_count, 1u);
  EXPECT_EQ(found(a, "a ball", 1), std::vector<std::string>{"Games"});
  EXPECT_EQ(registry->categorizer_count, 1u);
  // The file itself loads, so it is kind 7, outside 1 to 3, that gets the refusal.
  EXPECT_EQ(load_model_registry(registry, "p", 7, games.c_str()), nullptr);
}

TEST_F(registry_fixture, ServedEntriesPerServerAndApartFromLocalOnes) {
  std::string sports = categorizer_file(dir, "sports.mcat", {{"Sports", "\"ball\""}});
  model_entry* local = load_model_registry(registry, "p", MODEL_CATEGORIZER, sports.c_str());
  model_entry* one = server_model_registry(registry, "p", MODEL_CATEGORIZER, "hostA", 4000);
  model_entry* same = server_model_registry(registry, "p", MODEL_CATEGORIZER, "hostA", 4000);
  model_entry* other = server_model_registry(registry, "p", MODEL_CATEGORIZER, "hostB", 4000);
  model_entry* concepts_kind = server_model_registry(registry, "p", MODEL_CONCEPTS, "hostA", 4000);
  ASSERT_TRUE(local && one && other && concepts_kind);
  EXPECT_EQ(one, same);
  EXPECT_NE(one, local);
  EXPECT_NE(one, other);
  EXPECT_EQ(one->local, 0);
  EXPECT_EQ(local->local, 1);
  // The three are the local entry, the one on hostA and the one on hostB. The repeated hostA call
  // adds none, and the concepts entry is counted in concept_count.
  EXPECT_EQ(registry->categorizer_count, 3u);
  EXPECT_EQ(registry->server_count, 2u);
  // A served entry's model is the client of its server, so entries of different kinds on
  // hostA:4000 share one client.
  EXPECT_EQ(concepts_kind->model, one->model);
  // Keys follow the order in which servers were first named, so hostB is at index 1.
  EXPECT_STREQ(get_d_strings(nullptr, registry->keys, 1), "hostB:4000");
  vindal_client* c = (vindal_client*)one->model;
  EXPECT_EQ(c->server_count, 1u);
  EXPECT_LE(c->socket, 0);  // no connection until a document is sent
  EXPECT_EQ(server_model_registry(registry, "p", 0, "hostA", 4000), nullptr);
}

TEST_F(registry_fixture, LocalModelsOfEachKindOverTextAndXml) {
  std::string cat = categorizer_file(dir, "c.mcat", {{"Sports", "\"ball\""}, {"Games", "\"chess\""}});
  std::string cpt = concepts_file(dir, "c.cpt", {"animal", "vehicle"}, {"cat,0", "red/car,1"});
  std::string rules = rule_set_file(dir, "r.li");
  model_entry* m = load_model_registry(registry, "m", MODEL_CATEGORIZER, cat.c_str());
  model_entry* c = load_model_registry(registry, "c", MODEL_CONCEPTS, cpt.c_str());
  model_entry* r = load_model_registry(registry, "r", MODEL_RULE_SET, rules.c_str());
  ASSERT_TRUE(m && c && r);
  // Sports, category 1, comes first although "chess" stands first in the text.
  EXPECT_EQ(found(m, "chess and ball", 1), (std::vector<std::string>{"Sports", "Games"}));
  EXPECT_EQ(found(m, "<doc><t>a ball</t></doc>", 0), std::vector<std::string>{"Sports"});
  EXPECT_TRUE(found(m, "<doc><t>a ball</doc>", 0).empty());  // not well-formed
  // 4 is neither of the two input kinds, so nothing is found even though the text holds "ball".
  EXPECT_TRUE(found(m, "a ball", 4).empty());
  EXPECT_EQ(found(c, "a cat in a red car", 1), (std::vector<std::string>{"animal", "vehicle"}));
  EXPECT_EQ(found(c, "<doc>a cat</doc>", 0), std::vector<std::string>{"animal"});
  EXPECT_EQ(found(r, "a", 1), std::vector<std::string>{"P"});
  // Only the number of names is checked, which leaves the order of P and Q open.
  EXPECT_EQ(found(r, "b a", 1).size(), 2u);
}

// A compiled filter rule of a model type; 1 when the set took it.
int32_t add_model_rule(filter_rule_set* set, uint32_t type, uint32_t role, const char* names, const char* project,
                       const char* file, const char* server) {
  nvcrawler_filter_rule* rule = new_nvcrawler_filter_rule();
  rule->type = type;
  rule->role = role;
  set_string_nvcrawler_filter_rule(rule, names);
  add_attribute_nvcrawler_filter_rule(rule, "project", project);
  // Callers give either a file or a server, and the null one adds no attribute: a file makes a
  // local entry, a server a served one.
  if (file) add_attribute_nvcrawler_filter_rule(rule, "filename", file);
  if (server) add_attribute_nvcrawler_filter_rule(rule, "vindal-server", server);
  int32_t ok = add_rule_filter_rule_set(set, rule);
  // The rule remains this function's to free, whether or not the set took it.
  free_nvcrawler_filter_rule(rule);
  return ok;
}

// 1 accepts the document. Both a refused name and the lack of any required name come out as 0
// here, whereas match_model_matches tells them apart as -1 and 0.
int32_t verdict(filter_rule_set* set, const std::string& text, int32_t kind) {
  return match_filter_rule_set(set, text.c_str(), text.size(), kind);
}

TEST_F(registry_fixture, ModelRulesAcceptAndRefuseDocuments) {
  std::string cat = categorizer_file(dir, "c.mcat", {{"Sports", "\"ball\""}, {"Games", "\"chess\""}});
  std::string cpt = concepts_file(dir, "c.cpt", {"animal", "vehicle"}, {"cat,0", "red/car,1"});
  std::string rules = rule_set_file(dir, "r.li");
  filter_rule_set* set = new_filter_rule_set(registry);
  // Required: category "sports" (any case) or the concept "animal"; refused: fact Q.
  ASSERT_EQ(add_model_rule(set, FILTER_RULE_CATEGORY, FILTER_ROLE_RESTRICTED, "sports", "m", cat.c_str(), nullptr), 1);
  ASSERT_EQ(add_model_rule(set, FILTER_RULE_CONCEPTS, FILTER_ROLE_RESTRICTED, "animal", "c", cpt.c_str(), nullptr), 1);
  ASSERT_EQ(add_model_rule(set, FILTER_RULE_FACTS, FILTER_ROLE_EXCLUDED, "Q", "r", rules.c_str(), nullptr), 1);
  EXPECT_EQ(registry->categorizer_count + registry->concept_count + registry->rule_set_count, 3u);
  // One required name from either model is enough, so "a cat" passes on animal alone. "chess"
  // finds only Games, which no rule names. "a ball b" finds Sports, but "b" also gives Q, and a
  // refused name outweighs a required one.
  struct doc {
    std::string text;
    int32_t kind;
    int32_t verdict;
  } docs[] = {
      {"a ball", FILTER_INPUT_TEXT, 1},
      {"a cat", FILTER_INPUT_TEXT, 1},
      {"chess", FILTER_INPUT_TEXT, 0},
      {"a ball b", FILTER_INPUT_TEXT, 0},
      {"<item><t>a ball</t></item>", FILTER_INPUT_XML, 1},
      {"<item><t>chess</t></item>", FILTER_INPUT_XML, 0},
  };
  for (const doc& d : docs) EXPECT_EQ(verdict(set, d.text, d.kind), d.verdict) << d.text;
  // A model file that does not load refuses the rule and keeps the set.
  EXPECT_EQ(add_model_rule(set, FILTER_RULE_CATEGORY, FILTER_ROLE_RESTRICTED, "x", "m", "/nonexistent", nullptr), 0);
  // The refused rule named project "m" again, so this also shows that the entry shared with the
  // first rule still has its working model.
  EXPECT_EQ(verdict(set, "a ball", FILTER_INPUT_TEXT), 1);
  free_filter_rule_set(set);
}

TEST_F(registry_fixture, ARefusedNameStopsBeforeLaterModelsRun) {
  std::string cat = categorizer_file(dir, "c.mcat", {{"Sports", "\"ball\""}});
  int listener = skt_open_loopback(4, 0);
  std::string server = "127.0.0.1:" + std::to_string(skt_local_port(listener));
  filter_rule_set* set = new_filter_rule_set(registry);
  ASSERT_EQ(add_model_rule(set, FILTER_RULE_CATEGORY, FILTER_ROLE_EXCLUDED, "SPORTS", "m", cat.c_str(), nullptr), 1);
  // Adding the rule opens no connection, so it succeeds although nobody answers on the listener.
  ASSERT_EQ(add_model_rule(set, FILTER_RULE_CATEGORY, FILTER_ROLE_RESTRICTED, "x", "s", nullptr, server.c_str()), 1);
  ((vindal_client*)get_ptr_array(registry->clients, 0))->banner_timeout = 100000;
  // The excluded rule was added first and "SPORTS" matches Sports in any case, so the verdict is
  // settled before the served model's turn.
  EXPECT_EQ(verdict(set, "a ball", FILTER_INPUT_TEXT), 0);
  EXPECT_EQ(skt_accept_pending(listener), -1);  // the served model was never asked
  // Without the refused name the server is asked (and, silent, finds nothing).
  EXPECT_EQ(verdict(set, "a game", FILTER_INPUT_TEXT), 0);
  // The client's connection waits in the listener's queue, so it can still be accepted after the
  // verdict has returned.
  int asked = skt_accept_with_timeout(listener, 5000000);
  EXPECT_GE(asked, 0);
  if (asked >= 0) close(asked);
  close(listener);
  free_filter_rule_set(set);
}

TEST_F(registry_fixture, ServedModelRulesThroughTheClient) {
  // "sports" is second in the first list, which is why the scripts expect SET_MCAT_PROJECT 2.
  projects listed = {{"news", "sports"}, {"things"}, {"facts"}};
  std::string doc = "<item>a ball</item>";
  std::string xml_lines = categorization_lines(15, doc);
  // The helper's lines announce a text document, while this one is sent as XML. 24 is the length
  // of "SET_DOCUMENT_FORMAT text", so exactly that command is replaced.
  xml_lines.replace(xml_lines.find("SET_DOCUMENT_FORMAT text"), 24, "SET_DOCUMENT_FORMAT xml");
  // There is one script for each verdict below, in order, each on its own connection. Only the
  // first is given the project list.
  scripted_server srv({
      connection_start(15, &listed) +
          script{{'R', xml_lines + "SET_MCAT_PROJECT 2\nCATEGORIZE\n"},
                 {'S', "NB_CATEGORIES: 1\nSports\n0.5,1\n\n\n\n\n\n\n\n\n3-4\n"}} +
          no_error(15),
      connection_start(15, nullptr) +
          script{{'R', categorization_lines(15, "chess") + "SET_MCAT_PROJECT 2\nCATEGORIZE\n"},
                 {'S', "NB_CATEGORIES: 1\nGames\n0.5,1\n\n\n\n\n\n\n\n\n0-1\n"}} +
          no_error(15),
      connection_start(15, nullptr) +
          script{{'R', categorization_lines(15, "ball") + "SET_MCAT_PROJECT 2\nCATEGORIZE\n"},
                 {'S', "NB_CATEGORIES: 1\nsports\n0.5,1\n\n\n\n\n\n\n\n\n0-1\n"}, {'R', "GET_ERROR\n"},
                 {'S', "failed\nEND_MSG\n"}},
  });
  std::string server = "127.0.0.1:" + std::to_string(srv.port);
  filter_rule_set* set = new_filter_rule_set(registry);
  ASSERT_EQ(add_model_rule(set, FILTER_RULE_CATEGORY, FILTER_ROLE_RESTRICTED, "sports", "sports", nullptr,
                           server.c_str()),
            1);
  EXPECT_EQ(verdict(set, doc, FILTER_INPUT_XML), 1);
  EXPECT_EQ(verdict(set, "chess", FILTER_INPUT_TEXT), 0);
  // A server error: no names.
  errors.clear();
  testing::internal::CaptureStderr();
  // The reply does name "sports", the required category, before GET_ERROR brings back "failed". A
  // verdict of 0 shows that names from a failed exchange are dropped.
  EXPECT_EQ(verdict(set, "ball", FILTER_INPUT_TEXT), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(errors.log(), (std::vector<std::pair<uint32_t, std::string>>{{ERR_ERROR, "failed"}}));
  errors.clear();
  EXPECT_EQ(srv.finish(), "");
  free_filter_rule_set(set);
}

TEST_F(registry_fixture, ReplacingAModelWhileThreadsMatchWithIt) {
  std::string a = categorizer_file(dir, "a.mcat", {{"Sports", "\"ball\""}});
  std::string b = categorizer_file(dir, "b.mcat", {{"Games", "\"ball\""}});
  model_entry* e = load_model_registry(registry, "p", MODEL_CATEGORIZER, a.c_str());
  ASSERT_NE(e, nullptr);
  model_matches* matches = new_model_matches();
  // Both names are required, so the right verdict is 1 whichever model a match starts with; any
  // other result means a match was disturbed by a replacement.
  add_required_name_model_matches(matches, "Sports", e);
  add_required_name_model_matches(matches, "Games", e);
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0}, runs{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&] {
      for (int i = 0; i < 2000 && !stop; i++, runs++)
        if (match_model_matches(matches, "a ball", 6, FILTER_INPUT_TEXT) != 1) wrong++;
    });
  // The entry starts on a.mcat and i = 0 loads b.mcat, so each of the 20 loads names a file other
  // than the current one and retires a model. Starting with a.mcat would retire only 19. EXPECT is
  // needed here: leaving the test with unjoined threads would end the process.
  for (int i = 0; i < 20; i++)
    EXPECT_EQ(load_model_registry(registry, "p", MODEL_CATEGORIZER, (i % 2 ? a : b).c_str()), e);
  stop = true;
  // The threads use matches, stop and the counters by reference, so they must be joined before the
  // counts are read and matches is freed.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(registry->retired_count, 20u);
  free_model_matches(matches);
}

}  // namespace
