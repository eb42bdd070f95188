/*
 * Checks that fact engines survive being written and read, and that damaged ones are refused. The
 * engine tests build an empty or a sample engine, turn it into bytes through a temporary stream or
 * a scratch file, read it back and compare members, bytes or reports. Damaged input is made by
 * changing single words of a good form or cutting it short. Other tests feed hand-written words to
 * the record readers and follow a graph's run alphabet through repeated syncs. Reports are
 * gathered by a capture_errors object, which has to exist before the calls it watches.
 */
#include "facts/engine/lei_d_io.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "automata/alp4/alph_chain.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "morphology/mdic/mdic.h"
#include "facts/engine/text_item_graph.h"
#include "facts/engine/lei_d_io_test_util.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// Besides marking absent members, this is what find_alph_o gives in these tests for a string the
// alphabet does not hold.
constexpr uint32_t ABSENT = 100000000;

// The signatures under which slot_fn hands out the entry table's functions: slot 673 writes a
// file, 667 loads, 668 saves and 671 frees an engine.
typedef void (*write_file_fn)(FILE*, lei_d*);
typedef lei_d* (*load_fn)(const char*);
typedef uint32_t (*save_fn)(const char*, lei_d*);
typedef void (*free_engine_fn)(lei_d*, int32_t);

// Bytes beyond the last whole word are dropped, so 10 bytes give 2 words.
std::vector<uint32_t> words_of(const std::string& bytes) {
  std::vector<uint32_t> w(bytes.size() / 4);
  memcpy(w.data(), bytes.data(), w.size() * 4);
  return w;
}

// Takes the engine's stored form without the two leading file words. The stream is closed through
// close_file_cookies because shared members are registered under it. The caller frees the engine.
lei_d* read_bytes(const std::string& bytes) {
  FILE* f = stream_with(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  lei_d* e = read_lei_d(f);
  close_file_cookies(f);
  return e;
}

TEST(LeiEngineFile, EmptyEngineThroughTheEntryTable) {
  capture_errors errors;
  lei_d* e = new_lei_d();
  FILE* f = tmpfile();
  slot_fn<write_file_fn>(673)(f, e);
  std::vector<uint8_t> bytes = stream_contents(f);
  close_file_cookies(f);
  // Fifteen words in all: two for the file, two for the engine header, five absent members up to
  // the alphabet, the rule count 0, and five more absent members.
  std::vector<uint32_t> want = {1, 39832789, 39832789, 2};
  for (int i = 0; i < 5; i++) want.push_back(ABSENT);
  want.push_back(0);
  for (int i = 0; i < 5; i++) want.push_back(ABSENT);
  EXPECT_EQ(words_of(std::string(bytes.begin(), bytes.end())), want);

  // A version-1 engine has no light-concepts word.
  std::vector<uint32_t> v1 = {1, 39832789, 39832789, 1};
  for (int i = 0; i < 5; i++) v1.push_back(ABSENT);
  v1.push_back(0);
  // Four absent members instead of five: the stream ends after the person names, and version 1
  // must load without looking for more.
  for (int i = 0; i < 4; i++) v1.push_back(ABSENT);
  scratch_dir dir;
  std::string path = dir.path + "/v1.lei";
  std::vector<uint8_t> v1_bytes = le_words(v1);
  ASSERT_TRUE(write_file_text(path, std::string(v1_bytes.begin(), v1_bytes.end())));
  lei_d* back = slot_fn<load_fn>(667)(path.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->light, nullptr);
  EXPECT_EQ(back->facts, nullptr);
  EXPECT_EQ(back->rule_count, 0u);
  slot_fn<free_engine_fn>(671)(back, 0);
  free_lei_d(e, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(LeiEngineFile, SaveAndLoadKeepEveryMember) {
  capture_errors errors;
  scratch_dir dir;
  std::string path = dir.path + "/engine.lei";
  lei_d* e = lei_io_test::sample_engine();
  ASSERT_NE(e->facts, nullptr);
  ASSERT_EQ(slot_fn<save_fn>(668)(path.c_str(), e), 1u);
  lei_d* back = slot_fn<load_fn>(667)(path.c_str());
  ASSERT_NE(back, nullptr);
  // The sample's rules have three elements and one. With a terminator each that makes 3 + 1 + 1 +
  // 1 = 6 entries, so the second rule starts at 4 and entry 3 holds the first rule's terminator.
  // Weight 3 comes from "cat/x/ADD/3".
  ASSERT_EQ(back->rule_count, 2u);
  EXPECT_EQ(back->element_count, 6u);
  EXPECT_EQ(back->rule_starts[1], 4u);
  EXPECT_EQ(back->rule_inputs[3], 100000001u);
  EXPECT_EQ(back->rule_weights[0], 3u);
  ASSERT_NE(back->rule_automaton, nullptr);
  ASSERT_NE(get_alphabet_lei_d(back), nullptr);
  // The number of a string must survive, not just the string, because the rule arrays and automata
  // store labels as numbers.
  EXPECT_EQ(find_alph_o(get_alphabet_lei_d(back), "cat"), find_alph_o(e->symbols, "cat"));
  ASSERT_NE(back->relations, nullptr);
  EXPECT_EQ(find_predicate_ssem_db("WORKS_FOR", back->relations), 0u);
  ASSERT_NE(back->facts, nullptr);
  uint32_t mark = find_alph_o(back->symbols, "COMPANY|2|WORKS_FOR");
  // index starts as ABSENT so that the expected 0, the first predicate, can only come from the
  // call.
  uint32_t type = 0, position = 0, label = 0, index = ABSENT;
  ASSERT_EQ(get_label_fact_rules(back->facts, mark, &type, &position, &label, &index), 1u);
  EXPECT_EQ(position, 2u);
  EXPECT_EQ(index, 0u);
  ASSERT_NE(back->names, nullptr);
  ASSERT_NE(back->names->first_names, nullptr);
  EXPECT_NE(back->names->first_names->history, nullptr);
  // The sample sets history but leaves derived_names null, so one record covers both a present and
  // an absent member.
  EXPECT_EQ(back->names->first_names->derived_names, nullptr);
  // Written again and read back, the engine gives the same bytes.
  std::string once = lei_io_test::form_of(back);
  lei_d* again = read_bytes(once);
  ASSERT_NE(again, nullptr);
  // Comparing inside EXPECT_TRUE keeps the binary forms out of a failure message.
  EXPECT_TRUE(once == lei_io_test::form_of(again));
  free_lei_d(again, 0);
  free_lei_d(back, 0);
  free_lei_d(e, 0);

  // Files that are not engines, or cannot be opened, are refused with one
  // report naming the file; a save that cannot make its file fails silently.
  std::vector<uint8_t> other = le_words({1, 12345, 39832789, 2});
  std::string other_path = dir.path + "/other.lei";
  ASSERT_TRUE(write_file_text(other_path, std::string(other.begin(), other.end())));
  // 12345 stands where the file type belongs, so the file is refused although a valid engine
  // header word follows.
  EXPECT_EQ(load_lei_d(other_path.c_str()), nullptr);
  EXPECT_EQ(load_lei_d((dir.path + "/missing.lei").c_str()), nullptr);
  // e was freed above and is given a new engine within the call, which is released on the next
  // line.
  EXPECT_EQ(save_lei_d((dir.path + "/no/such/dir.lei").c_str(), e = new_lei_d()), 0u);
  free_lei_d(e, 0);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], std::make_pair(0u, other_path + ": incorrect file type"));
  EXPECT_EQ(errors[1], std::make_pair(0u, dir.path + "/missing.lei: cannot open file"));
}

TEST(LeiEngineFile, MalformedEnginesFailCleanly) {
  lei_d* e = lei_io_test::sample_engine();
  std::string good = lei_io_test::form_of(e);
  free_lei_d(e, 0);
  // The rule table: count 2, starts 0 4, lengths 3 1, total 6.
  // The stored alphabet leaves the words unaligned: offsets are in bytes.
  std::vector<uint8_t> table = le_words({2, 0, 4, 3, 1, 6});
  // The search looks for the six words in a row. From at, the count is at byte 0, the second start
  // at 8, the second length at 16 and the total at 20.
  size_t at = good.find(std::string(table.begin(), table.end()));
  ASSERT_NE(at, std::string::npos);
  // Works on a copy, so each case differs from the good form in one word only.
  auto with = [&](size_t byte, uint32_t v) {
    std::string s = good;
    memcpy(&s[byte], &v, 4);
    return s;
  };
  struct bad_case {
    const char* name;
    std::string bytes;
    const char* message;  // first report, or null for a member's own
  };
  // The two range cases both reach the total exactly: start 5 with length 1, and start 4 with
  // length 2, each give 6, the smallest sum that is refused.
  const bad_case cases[] = {
      {"wrong tag", with(0, 39832788), "Incorrect file type"},
      {"version 3", with(4, 3), "Unknown version"},
      {"version 0", with(4, 0), "Unknown version"},
      {"huge rule count", with(at, 0xFFFFFFFFu), nullptr},
      {"rule start past the elements", with(at + 8, 5), "Incorrect file type"},
      {"rule length past the elements", with(at + 16, 2), "Incorrect file type"},
      {"empty stream", "", "Incorrect file type"},
      {"header only", good.substr(0, 8), nullptr},
  };
  for (const bad_case& c : cases) {
    // A new capture for each case makes errors[0] the first report of that case.
    capture_errors errors;
    lei_d* e2 = read_bytes(c.bytes);
    EXPECT_EQ(e2, nullptr) << c.name;
    if (e2) free_lei_d(e2, 0);
    if (c.message) {
      ASSERT_FALSE(errors.empty()) << c.name;
      EXPECT_EQ(errors[0].second, c.message) << c.name;
      EXPECT_EQ(errors[0].first, 0u) << c.name;
    }
  }
  // Cut anywhere before the light-concepts word: no engine. Every byte of
  // the head, then a spread over the rest.
  capture_errors errors;
  // The longest cut is five bytes short of the full form, so it still lacks part of what precedes
  // the last word. The step of 13 is not a multiple of 4, so the later cuts fall at changing
  // places within a word.
  for (size_t n = 0; n + 4 < good.size(); n += n < 128 ? 1 : 13) {
    lei_d* cut = read_bytes(good.substr(0, n));
    EXPECT_EQ(cut, nullptr) << "cut at " << n;
    if (cut) free_lei_d(cut, 0);
  }
  // Only the optional last word may be missing.
  lei_d* last = read_bytes(good.substr(0, good.size() - 4));
  EXPECT_NE(last, nullptr);
  free_lei_d(last, 0);
}

// The engine's symbols written once and shared, through the stream, with a
// member that holds the same alphabet: every holder read back takes its own
// reference, so releasing the engine frees the alphabet once.
TEST(LeiEngineFile, SymbolsSharedWithAMemberAreReleasedOnce) {
  capture_errors errors;
  // The two cases cover both orders in the stream. The tagger comes before the engine's alphabet
  // and so writes it first, while the detector belongs to the fact rules, which come after it.
  struct {
    const char* name;
    void (*share)(lei_d* e);
    alph_o* (*held)(lei_d* e);
  } cases[] = {
      {"the detector's gram tables", lei_io_test::share_symbols_with_detector,
       [](lei_d* e) { return e->facts->detector->gram_alph; }},
      {"the tagger's dictionary", lei_io_test::share_symbols_with_tagger,
       [](lei_d* e) { return e->tagger->dic->alph; }},
  };
  for (const auto& c : cases) {
    lei_d* e = lei_io_test::sample_engine();
    ASSERT_NE(e->facts, nullptr) << c.name;
    ASSERT_NE(e->facts->detector, nullptr) << c.name;
    c.share(e);
    std::string form = lei_io_test::form_of(e);
    lei_d* back = read_bytes(form);
    ASSERT_NE(back, nullptr) << c.name;
    // Compares addresses: an equal but separate copy of the alphabet would fail here.
    EXPECT_EQ(c.held(back), back->symbols) << c.name;
    EXPECT_TRUE(lei_io_test::form_of(back) == form) << c.name;
    free_lei_d(back, 0);
    free_lei_d(e, 0);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(LeiEngineFile, RecordReadersCheckTheirHeaders) {
  struct header_case {
    const char* name;
    std::vector<uint32_t> words;
    void* (*read)(FILE*);
    const char* message;
  };
  // Lambdas without captures turn into plain function pointers, which lets one table hold readers
  // with three different result types.
  auto fr = [](FILE* f) -> void* { return read_fact_rules(f); };
  auto pn = [](FILE* f) -> void* { return read_person_names(f); };
  auto fn = [](FILE* f) -> void* { return read_first_name_rules(f); };
  // Each tag or version case has one wrong header word. In the last case the first 23387 is the
  // marker of the history rules, the second their own tag, and 9 the version that is refused.
  const header_case cases[] = {
      {"fact rules tag", {23388, 1}, fr, "Unknown file type"},
      {"fact rules version", {23387, 2}, fr, "Unknown version"},
      {"person names tag", {1, 1}, pn, "Incorrect file type"},
      {"person names version", {239837, 7}, pn, "Unknown version"},
      {"first names tag", {239837, 1}, fn, "Incorrect file type"},
      {"first names version", {29387938, 0}, fn, "Unknown version"},
      {"fact rules without tables", {23387, 1, ABSENT, ABSENT, 0}, fr, nullptr},
      {"fact rules huge table", {23387, 1, ABSENT, ABSENT, 0, 0x7FFFFFFF}, fr, nullptr},
      {"first names with bad history", {29387938, 1, ABSENT, 23387, 23387, 9}, fn, "Unknown version"},
  };
  for (const header_case& c : cases) {
    capture_errors errors;
    FILE* f = stream_with(le_words(c.words));
    EXPECT_EQ(c.read(f), nullptr) << c.name;
    close_file_cookies(f);
    if (c.message) {
      ASSERT_FALSE(errors.empty()) << c.name;
      EXPECT_EQ(errors[0].second, c.message) << c.name;
    }
  }
  // Absent members read as absent.
  capture_errors errors;
  // The person names header comes first, then the first names behind their marker with a header of
  // their own, and last two absent members.
  FILE* f = stream_with(le_words({239837, 1, 29387938, 29387938, 1, ABSENT, ABSENT}));
  person_names* p = read_person_names(f);
  close_file_cookies(f);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->first_names, nullptr);
  EXPECT_EQ(p->first_names->history, nullptr);
  free_person_names(p, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

namespace {

// A plain alphabet, not a chain. The reference taken here becomes the engine's once it is stored
// in symbols, and free_lei_d gives it back.
alph_o* new_dictionary_symbols() {
  alph_o* a = init_alp_dic_d143(new_alp_dic_d143(100));
  add_ref_alph_o(a);
  a->add(a, "john");
  return a;
}

TEST(LeiRunAlphabet, RunLabelsNeverReachTheEngineAlphabet) {
  capture_errors errors;
  mrph_scratch_pool* pool = new_mrph_scratch_pool();
  lei_d* e = new_lei_d();
  e->symbols = new_dictionary_symbols();
  // The number and size are noted before any run, as the measure for whether the engine's alphabet
  // was touched.
  uint32_t john = find_alph_o(e->symbols, "john");
  uint32_t size = e->symbols->size(e->symbols);

  // A plain engine alphabet: the graph runs over the pool's writable copy.
  text_item_graph* g = new_text_item_graph();
  fsobject* view = get_fso_text_item_graph(g);
  // A new graph already has a band-0 alphabet, which sync_qei_lei would keep. It is removed so
  // that the branch taking the pool's copy runs.
  view->setAlph(view, 0, nullptr);
  ASSERT_EQ(sync_qei_lei(g, e, pool), 1u);
  alph_o* run = view->getAlph(view, 0);
  ASSERT_NE(run, nullptr);
  EXPECT_NE(run, e->symbols);
  // The copy must give "john" the same number, or labels taken from the engine would mean
  // something else during the run.
  EXPECT_EQ(find_alph_o(run, "john"), john);
  EXPECT_NE(label_text_item_graph(g, "smith"), ABSENT);
  EXPECT_EQ(find_alph_o(e->symbols, "smith"), ABSENT);
  EXPECT_EQ(e->symbols->size(e->symbols), size);
  // Given back after the run, the copy comes again without the run's labels.
  view->setAlph(view, 0, nullptr);
  // The graph lets go of the copy first, and only then does the pool get it back.
  release_hash_alph_mrph_scratch_pool(pool, run);
  ASSERT_EQ(sync_qei_lei(g, e, pool), 1u);
  EXPECT_EQ(find_alph_o(view->getAlph(view, 0), "smith"), ABSENT);
  view->setAlph(view, 0, nullptr);
  // run was not fetched again after the second sync, so this relies on the pool having handed out
  // the same copy.
  release_hash_alph_mrph_scratch_pool(pool, run);
  free_text_item_graph(g, e, 0);

  // A layered engine alphabet: a graph with a run alphabet of another kind is refused.
  alph_chain* c = new_alph_chain();
  // The chain is built over the symbols of e, which is why e is freed after both layered engines
  // at the end.
  set_base_alph_chain(c, e->symbols);
  alph_o* layered = init_alph_chain(c);
  add_ref_alph_o(layered);
  lei_d* le = new_lei_d();
  le->symbols = layered;
  g = new_text_item_graph();
  // This graph still has the alphabet it was created with, which is not a chain, so the sync must
  // refuse it.
  EXPECT_EQ(sync_qei_lei(g, le, pool), 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Incorrect Mixture of alphabets");
  EXPECT_EQ(errors[0].first, 0u);
  // Without one it gets a chain over the engine's alphabet.
  view = get_fso_text_item_graph(g);
  view->setAlph(view, 0, nullptr);
  ASSERT_EQ(sync_qei_lei(g, le, pool), 1u);
  run = view->getAlph(view, 0);
  ASSERT_EQ(run->type, ALPH_CHAIN_TYPE);
  EXPECT_EQ(find_alph_o(run, "john"), john);
  EXPECT_NE(label_text_item_graph(g, "smith"), ABSENT);
  EXPECT_EQ(find_alph_o(layered, "smith"), ABSENT);
  EXPECT_NE(view->getAlph(view, 1), nullptr);
  // Synced again to the same engine the run's labels stay; to another engine
  // the base changes and the top layer is emptied.
  ASSERT_EQ(sync_qei_lei(g, le, pool), 1u);
  // The base is still the same alphabet object, so the top layer was not emptied.
  EXPECT_NE(find_alph_o(run, "smith"), ABSENT);
  // A second chain over the same symbols. The base is compared by address, so it counts as another
  // engine's alphabet although its content is equal.
  alph_chain* c2 = new_alph_chain();
  set_base_alph_chain(c2, e->symbols);
  lei_d* other = new_lei_d();
  other->symbols = init_alph_chain(c2);
  add_ref_alph_o(other->symbols);
  ASSERT_EQ(sync_qei_lei(g, other, pool), 1u);
  // The run alphabet object stays in the graph, and only its base and top layer change. "john"
  // keeps its number because both bases rest on the same symbols.
  EXPECT_EQ(view->getAlph(view, 0), run);
  EXPECT_EQ(find_alph_o(run, "smith"), ABSENT);
  EXPECT_EQ(find_alph_o(run, "john"), john);
  free_text_item_graph(g, le, 0);
  free_lei_d(other, 0);
  free_lei_d(le, 0);
  free_lei_d(e, 0);
  free_mrph_scratch_pool(pool, 0);
}

}  // namespace
