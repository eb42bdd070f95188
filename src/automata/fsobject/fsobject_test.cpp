#include "automata/fsobject/fsobject.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <type_traits>

#include "entry_fixture.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_lt44/at_lt44.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fso_set/fso_set.h"
#include "automata/fso_view/fso_view.h"
#include "automata/fsobject/fso_copy.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/mul_l4/mul_l4.h"
#include "automata/automata_test_util.h"
#include "automata/tr_d143/tr_d143.h"
#include "automata/tr_l143/tr_l143.h"
#include "automata/at_lt12/at_lt12.h"
#include "automata/at_lt14/at_lt14.h"
#include "automata/fsobject/fso_copy.h"
#include "automata/mul_dir_4/mul_dir_4.h"
#include "automata/mul_hf/mul_hf.h"
#include "automata/tr_lt113/letter_transducer_test_util.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"
#include "base/stream/nested_read.h"
#include "base/stream/stream.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

using qbfs_test::build_words;
using qbfs_test::words_of;

namespace {

typedef std::map<std::string, uint32_t> word_map;

std::vector<uint8_t> bare_file(at_l13* a) {
  std::vector<uint8_t> b = le_words({106, 24});
  std::vector<uint8_t> body = bytes_written([&](FILE* f) { write_at_l13(f, a); });
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

std::string as_text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// ---- the host's view: every FSO entry slot on a loaded automaton

TEST(FsoEntrySlots, HostLoadsWalksEditsSavesAndFrees) {
  auto load = slot_fn<fsobject* (*)(const char*)>(1640);
  auto save = slot_fn<void (*)(const char*, fsobject*)>(1641);
  auto write = slot_fn<int32_t (*)(FILE*, fsobject*)>(1639);
  auto read_internal = slot_fn<fsobject* (*)(FILE*)>(1642);
  auto add_state = slot_fn<uint32_t (*)(fsobject*)>(1643);
  auto clear = slot_fn<void (*)(fsobject*)>(1644);
  auto release = slot_fn<void (*)(fsobject*)>(1647);
  auto get_alph = slot_fn<alph_o* (*)(fsobject*, uint32_t)>(1649);
  auto labels_x = slot_fn<uint32_t (*)(fsobject*, uint32_t*, fso_iter*)>(1650);
  auto add_trans = slot_fn<uint32_t (*)(fsobject*, uint32_t, const uint32_t*, uint32_t)>(1652);
  auto fso_write = slot_fn<int32_t (*)(fsobject*, FILE*)>(1653);
  auto state_name = slot_fn<uint32_t (*)(fsobject*, d_string*, uint32_t)>(1654);
  auto state_type = slot_fn<uint32_t (*)(fsobject*, uint32_t)>(1656);
  auto set_state_type = slot_fn<uint32_t (*)(fsobject*, uint32_t, uint32_t)>(1657);
  auto next_x = slot_fn<fso_iter* (*)(fsobject*, fso_iter*)>(1658);
  auto arr_state_x = slot_fn<uint32_t (*)(fsobject*, fso_iter*)>(1659);
  auto free_x = slot_fn<void (*)(fsobject*, fso_iter*)>(1660);
  auto first_x = slot_fn<fso_iter* (*)(fsobject*, fso_iter*, uint32_t)>(1661);
  EXPECT_EQ(slot_fn<void*>(1524), slot_fn<void*>(1659));

  scratch_dir dir;
  at_l13* a = build_words({{"abc", 8}, {"abd", 5}});
  std::string bare = dir.write("bare.fst", as_text(bare_file(a)));
  release_at_l13(a, 0);
  fsobject* fso = load(bare.c_str());
  ASSERT_NE(fso, nullptr);
  EXPECT_EQ(fso->fso_type_code, 24u);

  // The host's own walk, through the slots only.
  auto walk = [&](fsobject* f) {
    word_map out;
    fso_iter* it = f->getTransX(f);
    std::function<void(uint32_t, std::string)> go = [&](uint32_t s, std::string prefix) {
      if (uint32_t v = state_type(f, s)) out[prefix] = v;
      std::vector<std::pair<uint32_t, uint32_t>> edges;
      for (fso_iter* t = first_x(f, it, s); t; t = next_x(f, t)) {
        uint32_t label;
        EXPECT_EQ(labels_x(f, &label, t), label);
        edges.push_back({label, arr_state_x(f, t)});
      }
      for (auto [label, arrival] : edges) go(arrival, prefix + (char)label);
    };
    go(0, "");
    free_x(f, it);
    return out;
  };
  EXPECT_EQ(walk(fso), (word_map{{"abc", 8}, {"abd", 5}}));

  // ae -> 3 added through the slots.
  uint32_t e_state = add_state(fso) - 1;
  uint32_t a_state = 1;
  const uint32_t e = 'e';
  EXPECT_EQ(add_trans(fso, a_state, &e, e_state), 1u);
  EXPECT_EQ(set_state_type(fso, e_state, 3), 1u);
  EXPECT_EQ(walk(fso), (word_map{{"abc", 8}, {"abd", 5}, {"ae", 3}}));

  std::string container = dir.file("container.fst");
  save(container.c_str(), fso);
  std::string saved_text = file_text(container);
  ASSERT_GE(saved_text.size(), 20u);
  std::vector<uint8_t> sb(saved_text.begin(), saved_text.end());
  EXPECT_EQ(le_word_at(sb, 0), 106u);
  EXPECT_EQ(le_word_at(sb, 1), 543u);
  EXPECT_EQ(le_word_at(sb, 2), 24u);
  EXPECT_EQ(le_word_at(sb, 3), 106u);
  EXPECT_EQ(le_word_at(sb, 4), 24u);

  // write_fso gives the same bytes; FSO_write gives the FSO stream alone.
  EXPECT_EQ(as_text(bytes_written([&](FILE* f) { write(f, fso); })), saved_text);
  std::vector<uint8_t> stream = bytes_written([&](FILE* f) { fso_write(fso, f); });
  EXPECT_EQ(as_text(stream), saved_text.substr(8));
  fsobject* internal = read_from_bytes(stream, [&](FILE* f) { return read_internal(f); });
  ASSERT_NE(internal, nullptr);
  EXPECT_EQ(walk(internal), walk(fso));

  fsobject* reloaded = load(container.c_str());
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(walk(reloaded), (word_map{{"abc", 8}, {"abd", 5}, {"ae", 3}}));
  fsobject* bare_again = load(bare.c_str());
  EXPECT_EQ(walk(bare_again), (word_map{{"abc", 8}, {"abd", 5}}));

  d_string_holder name;
  EXPECT_EQ(state_name(fso, name.s, 0), 0u);
  ASSERT_NE(get_alph(fso, 0), nullptr);
  EXPECT_EQ(get_alph(fso, 0)->type, (uint32_t)ALPH_BYTES);
  clear(reloaded);
  EXPECT_EQ(reloaded->nb_states, 0u);

  // Null objects and empty slots answer 0 and do nothing.
  EXPECT_EQ(add_state(nullptr), 0u);
  EXPECT_EQ(state_type(nullptr, 0), 0u);
  EXPECT_EQ(fso_write(nullptr, nullptr), 0);
  release(nullptr);
  fsobject* blank = alloc_fso();
  release(blank);  // no releaseFSO: nothing happens
  EXPECT_EQ(first_x(blank, nullptr, 0), nullptr);
  free_mem(blank);

  for (fsobject* f : {fso, internal, reloaded, bare_again}) release(f);
}

// ---- files and the registry

TEST(FsoFiles, RefusalsLeaveNothingBehind) {
  scratch_dir dir;
  at_l13* a = build_words({{"ab", 2}, {"c", 1}});
  std::vector<uint8_t> body = bytes_written([&](FILE* f) { write_at_l13(f, a); });
  release_at_l13(a, 0);

  std::vector<uint8_t> unknown = le_words({106, 543, 7});
  unknown.insert(unknown.end(), body.begin(), body.end());
  std::vector<uint8_t> tr_l143 = le_words({106, 154});
  tr_l143.insert(tr_l143.end(), body.begin(), body.end());
  // 3 states, an arrival of 9; and a body cut inside a list.
  std::vector<uint8_t> bad_arrival = le_words({106, 543, 24});
  {
    at_l13* small = build_words({{"ab", 1}});
    std::vector<uint8_t> b = bytes_written([&](FILE* f) { write_at_l13(f, small); });
    std::vector<uint8_t> cut = le_words({106, 543, 24});
    cut.insert(cut.end(), b.begin(), b.end() - 12);  // ends after state 1's transition
    size_t first_transition = b.size() - 4 * (3 + 2 + 3) + 4;  // after state 0's value
    b[first_transition] = 9;
    bad_arrival.insert(bad_arrival.end(), b.begin(), b.end());
    release_at_l13(small, 0);
    struct {
      std::string name;
      std::vector<uint8_t> bytes;
      std::string message;
    } cases[] = {
        {"code 7", unknown,
         "Unknown object type: the link between read_fsobject andfso->read might be missing. You should probably "
         "update thefunction read_fsobject"},
        {"bare kind 154", tr_l143, "%s: File does not have a compatible file type"},
        {"arrival 9 of 3 states", bad_arrival, "Incorrect object type"},
        {"cut in a list", cut, "Incorrect object type"},
    };
    for (auto& c : cases) {
      std::string path = dir.write(c.name, as_text(c.bytes));
      capture_errors errors;
      EXPECT_EQ(load_fsobject(path.c_str()), nullptr) << c.name;
      ASSERT_EQ(errors.size(), 1u) << c.name;
      std::string expected = c.message;
      if (expected.rfind("%s", 0) == 0) expected = path + expected.substr(2);
      EXPECT_EQ(errors[0].second, expected) << c.name;
    }
  }
  capture_errors errors;
  EXPECT_EQ(load_fsobject(dir.file("none").c_str()), nullptr);
  save_fso(dir.file("no/such/dir").c_str(), nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].second, dir.file("none") + ": Cannot open file");
  EXPECT_EQ(errors[1].second, "I can't open " + dir.file("no/such/dir") + " in write mode.");
}

// Objects inside objects (here lazy unions whose first operand is another union)
// are read by recursion: the nesting is bounded, whatever the stream says.
TEST(FsoFiles, NestingIsBounded) {
  scratch_dir dir;
  at_l13* a = build_words({{"ab", 2}});
  fsobject* leaf_fso = fso_from_at_l13(a);
  std::vector<uint8_t> leaf = bytes_written([&](FILE* f) { leaf_fso->write(leaf_fso, f); });
  leaf_fso->releaseFSO(leaf_fso, 0);
  // k unions folded to the left over the leaf: k + 1 FSO levels.
  auto folded = [&](uint32_t k) {
    std::vector<uint8_t> b = le_words({106, 543});
    for (uint32_t i = 0; i < k; i++) append_le_words(b, {FSO_LAZY_UNION});
    b.insert(b.end(), leaf.begin(), leaf.end());
    for (uint32_t i = 0; i < k; i++) {
      b.insert(b.end(), leaf.begin(), leaf.end());
      append_le_words(b, {1, 100000000});  // full reset, no bound
      b.push_back(0);
    }
    return dir.write("folded", as_text(b));
  };
  fsobject* deep = load_fsobject(folded(MAX_NESTED_READS - 1).c_str());
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(words_of(deep), (word_map{{"ab", 2}}));
  deep->releaseFSO(deep, 0);
  EXPECT_EQ(nested_read_depth(), 0u);
  // One level more, and a stream of nothing but union codes (which would run
  // the stack out): refused with one report, nothing leaked.
  std::vector<uint8_t> endless = le_words({106, 543});
  for (uint32_t i = 0; i < 100000; i++) append_le_words(endless, {FSO_LAZY_UNION});
  for (const std::string& path : {folded(MAX_NESTED_READS), dir.write("endless", as_text(endless))}) {
    capture_errors errors;
    EXPECT_EQ(load_fsobject(path.c_str()), nullptr) << path;
    ASSERT_EQ(errors.size(), 1u) << path;
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Objects nested too deeply in the stream."))) << path;
    EXPECT_EQ(nested_read_depth(), 0u);
  }
}

TEST(FsoFiles, FirstHeaderWordIsNotExamined) {
  scratch_dir dir;
  at_l13* a = build_words({{"x", 4}});
  fsobject* fso = fso_from_at_l13(a);
  std::vector<uint8_t> b = bytes_written([&](FILE* f) { write_fso(f, fso); });
  b[0] = 0x55;
  std::string path = dir.write("c", as_text(b));
  fsobject* back = load_fsobject(path.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(words_of(back), (word_map{{"x", 4}}));
  back->releaseFSO(back, 0);
  fso->releaseFSO(fso, 0);
}

TEST(FsoFiles, EditableImagesCannotBeRelocated) {
  at_l13* a = build_words({{"x", 4}});
  fsobject* fso = fso_from_at_l13(a);
  capture_errors errors;
  EXPECT_EQ(offset_pointers_fsobject_with_plmr(fso, 0, 1, nullptr), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Unknown subobject type");
  ASSERT_NE(find_fso_format(24), nullptr);
  EXPECT_EQ(find_fso_format(24)->direct_lookup("x", a), 4u);
  EXPECT_EQ(find_fso_format(298374839), nullptr);  // the byte view is not registered
  fso->releaseFSO(fso, 0);
}

// ---- fso_set

TEST(FsoSet, RoundTripAndRefusals) {
  at_l13* a = build_words({{"ab", 2}});
  fso_set set = {0, 0, 77, 3, nullptr, fso_from_at_l13(a)};
  uint32_t values[3] = {5, 100000001, 4294967295u};
  set.values = values;
  std::vector<uint8_t> b = bytes_written([&](FILE* f) { write_fso_set(f, &set); });
  EXPECT_EQ(le_word_at(b, 0), 2389343u);
  EXPECT_EQ(le_word_at(b, 1), 1u);
  EXPECT_EQ(le_word_at(b, 7), 24u);
  fso_set* back = read_from_bytes(b, [](FILE* f) { return read_fso_set(f); });
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->value, 77u);
  ASSERT_EQ(back->count, 3u);
  EXPECT_EQ(back->values[2], 4294967295u);
  EXPECT_EQ(words_of(back->fso), (word_map{{"ab", 2}}));
  EXPECT_EQ(bytes_written([&](FILE* f) { write_fso_set(f, back); }), b);
  free_fso_set(back, 0);

  std::vector<uint8_t> v2 = b;
  v2[4] = 2;
  std::vector<uint8_t> huge = b;
  huge[12] = huge[13] = huge[14] = 0xFF;
  std::vector<uint8_t> bad_fso = b;
  bad_fso[28] = 7;
  {
    capture_errors errors;
    EXPECT_EQ(read_from_bytes(v2, [](FILE* f) { return read_fso_set(f); }), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    const std::string& text = errors[0].second;
    const std::string tail = ",read_fso_set] error 0.\nUnknown version.";
    EXPECT_EQ(text.rfind("[qbfs.fso_set.fso_set,", 0), 0u) << text;
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  }
  for (auto* bytes : {&huge, &bad_fso}) {
    capture_errors errors;
    EXPECT_EQ(read_from_bytes(*bytes, [](FILE* f) { return read_fso_set(f); }), nullptr);
  }
  for (size_t n = 0; n < b.size(); n++) {
    capture_errors errors;
    std::vector<uint8_t> cut(b.begin(), b.begin() + n);
    EXPECT_EQ(read_from_bytes(cut, [](FILE* f) { return read_fso_set(f); }), nullptr) << n;
  }
  set.fso->releaseFSO(set.fso, 0);
}

TEST(FsoSet, ReleaseCountsAndForeignKeys) {
  fso_set* set = (fso_set*)alloc_zeroed_mem(sizeof(fso_set));
  set->refcount = 2;
  set->owner = 4;
  set->values = (uint32_t*)alloc_mem(8);
  set->count = 2;
  set->fso = fso_from_at_l13(build_words({{"q", 1}}));
  free_fso_set(set, 9);
  EXPECT_EQ(set->refcount, 2u);
  free_fso_set(set, 4);
  EXPECT_EQ(set->refcount, 1u);
  free_fso_set(set, 9);  // the last reference goes whatever the key
}

// ---- the record: checks, counts, release without the inner object

TEST(FsoSet, CheckedImageRebuildRefusesWhatLiesOutsideTheMapping) {
  // A set image: the record, its three values (padded to 8), then the FSO image
  // of a direct dictionary, which rebuilds its own pointers through the registry.
  at_l13* a = build_words({{"ab", 3}, {"b", 5}});
  fsobject* direct = fso_from_at_dir_13(at_l13_to_at_dir_13(a, nullptr, 0));
  ASSERT_NE(direct, nullptr);
  const uint64_t fso_at = sizeof(fso_set) + 16, size = fso_at + direct->serializedSize(direct);
  std::vector<uint64_t> block(size / 8 + 1);
  uint8_t* base = (uint8_t*)block.data();
  uint32_t values[] = {7, 1, 4};
  memcpy(base + sizeof(fso_set), values, sizeof values);
  ASSERT_EQ(direct->serialize(direct, base + fso_at), size - fso_at);
  *(fso_set*)base = fso_set{0, 0, 9, 3, (uint32_t*)(base + sizeof(fso_set)), (fsobject*)(base + fso_at)};
  const image_move none{0, 1};
  const image_range whole{base, base + size};
  plmr* region = new_plmr(4096);
  fso_set* s = offset_pointers_in_range_fso_set((fso_set*)base, none, region, whole);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->values[2], 4u);
  ASSERT_NE(s->fso, nullptr);
  EXPECT_EQ(find_fso_format(FSO_AT_DIR_13)->direct_lookup("b", s->fso->inner), 5u);
  release_or_destroy_fso(s->fso);

  capture_errors errors;
  struct {
    const char* what;
    void (*spoil)(fso_set*);
    uint64_t end;
    const char* message;
  } const rows[] = {
      {"the mapping ends inside the values", [](fso_set*) {}, sizeof(fso_set) + 8, "Incorrect file type"},
      {"the values start past the mapping", [](fso_set* x) { x->values += 4096; }, 0, "Incorrect file type"},
      {"the FSO record off its alignment", [](fso_set* x) { x->fso = (fsobject*)((char*)x->fso + 4); }, 0,
       "Incorrect file type"},
      {"the FSO record past the mapping", [](fso_set* x) { x->fso = (fsobject*)((char*)x->fso + 65536); }, 0,
       "Incorrect file type"},
      // The dictionary's own rebuild refuses it in its own words.
      {"the mapping ends inside the dictionary", [](fso_set*) {}, size - 8, "Incorrect type (486949)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<uint64_t> copy = block;
    row.spoil((fso_set*)copy.data());
    const uint8_t* cbase = (const uint8_t*)copy.data();
    errors.clear();
    EXPECT_EQ(offset_pointers_in_range_fso_set((fso_set*)copy.data(), image_move_between(base, cbase), region,
                                               image_range{cbase, cbase + (row.end ? row.end : size)}),
              nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, row.message);
  }
  // A record whose format has no checked rebuild is refused by the registry.
  fsobject* editable = fso_from_at_l13(a);
  errors.clear();
  EXPECT_EQ(offset_pointers_in_range_fsobject(editable, none, region, image_range{editable, editable + 1}), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Unknown subobject type");
  free_plmr(region);
  editable->releaseFSO(editable, 0);
  direct->releaseFSO(direct, 0);
}

TEST(FsoRecord, BlankRecordReportsEveryMissingSlotInOrder) {
  fsobject* blank = alloc_fso();
  for (size_t i = 0; i < sizeof(fsobject); i++) ASSERT_EQ(((uint8_t*)blank)[i], 0);
  capture_errors errors;
  EXPECT_EQ(assert_fso_x(blank), 1u);
  const char* expected[] = {"props", "getTransX", "freeTransX", "sizeTransX", "firstTransX",
                            "nextTransX", "getAlph", "spaceDim", "labelsX", "labelX"};
  ASSERT_EQ(errors.size(), 10u);
  for (size_t i = 0; i < 10; i++) EXPECT_EQ(errors[i].second, std::string("Incomplete FSO: fso->") + expected[i] + "");
  errors.clear();
  blank->nb_transitions = 2;
  assert_struct_common_fsobject(blank);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "<fso> has 0 transitions, but fso->nb_transitions == 2");
  free_mem(blank);
}

TEST(FsoRecord, CountsOnlyReachableStatesWhenNumbersAreNotDense) {
  at_l13* a = build_words({{"ab", 1}});
  add_state_atl13(a);  // state 3, unreachable, with one transition
  add_trans_at_l13(a, 3, 'z', 0);
  fsobject* fso = fso_from_at_l13(a);
  EXPECT_EQ(count_transitions_fso(fso), 3u);
  uint32_t (*contiguous)(fsobject*) = fso->statesContiguous;
  fso->statesContiguous = [](fsobject*) -> uint32_t { return 0; };
  EXPECT_EQ(count_transitions_fso(fso), 2u);
  fso->statesContiguous = contiguous;
  fso->nb_states = 0;
  EXPECT_EQ(count_transitions_fso(fso), 0u);
  fso->nb_states = a->nb_states;
  fso->releaseFSO(fso, 0);
}

// Counts the deprecation warnings of a process that has walked no handles yet:
// each operation warns once, on its own flag. Exits 0 when it saw that.
[[noreturn]] static void count_deprecation_warnings() {
  alarm(20);
  static int warnings[2];
  set_error_handler([](uint32_t code, const char* text) {
    if (code == ERR_WARNING && strstr(text, "function FSO_firstTrans at here.cpp:7."))
      warnings[0]++;
    else if (code == ERR_WARNING && strstr(text, "function FSO_nextTrans at"))
      warnings[1]++;
  });
  fsobject* fso = fso_from_at_l13(build_words({{"ab", 1}}));
  fsobject* other = fso_from_at_l13(build_words({{"c", 1}}));
  uint32_t h = FSO_firstTrans(fso, 0, "here.cpp", 7);
  FSO_firstTrans(other, 0, "elsewhere.cpp", 9);
  FSO_firstTrans(fso, 1, "here.cpp", 7);
  bool handles = h != 0 && FSO_nextTrans(fso, h, "x.cpp", 1) == 0 && FSO_nextTrans(other, h, "y.cpp", 2) == 0;
  _exit(warnings[0] == 1 && warnings[1] == 1 && handles ? 0 : 1);
}

TEST(FsoRecord, DeprecationWarningOncePerProcessInAFreshChild) {
  // The warning flags are process-wide and a forked child inherits whatever the
  // tests before this one set: the child is a fresh run of this program.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(count_deprecation_warnings(), testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

TEST(FsoRecord, FreeSurfaceKeepsTheInnerObject) {
  at_l13* a = build_words({{"ab", 1}});
  fsobject* fso = fso_from_at_l13(a);
  fso->getAlph(fso, 0);
  EXPECT_EQ(a->refcount, 1u);
  free_fso_surface(&fso);
  EXPECT_EQ(fso, nullptr);
  EXPECT_EQ(a->refcount, 0u);
  EXPECT_EQ(follow_string_at_l13("ab", a), 1u);
  release_at_l13(a, 0);

  capture_errors errors;
  fsobject* table = alloc_fso();
  table->fso_type_code = 147;
  fsobject* holder = table;
  free_fso_surface(&holder);
  EXPECT_EQ(holder, table);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Unknown underlying object type (147)");
  table->fso_type_code = 623490;  // a lazy union: left in place, no report
  free_fso_surface(&holder);
  EXPECT_EQ(holder, table);
  EXPECT_EQ(errors.size(), 1u);

  // Without a freeSurface slot: the attachments, the name buffer and the record go.
  uint32_t inner[2] = {3, 3};
  table->fso_type_code = 486949;
  table->inner = inner;
  table->attach0 = alloc_mem(8);
  table->state_name_buf = new_d_string(4);
  free_fso_surface(&holder);
  EXPECT_EQ(holder, nullptr);
  EXPECT_EQ(inner[0], 3u);
  EXPECT_EQ(inner[1], 2u);
}

TEST(FsoRecord, PackedWordsAndTransducerOrder) {
  uint32_t word = ('q' << 24) | 77;
  set_arr_state_of_trans_at_l13(&word, 16777221);
  EXPECT_EQ(arr_state_of_trans_at_l13(word), 5u);
  EXPECT_EQ(label_of_trans_at_l13(word), (uint32_t)'q');
  set_label_of_trans_at_l13(&word, 200);
  EXPECT_EQ(label_of_trans_at_l13(word), 200u);
  EXPECT_EQ(arr_state_of_trans_at_l13(word), 5u);
  struct {
    uint32_t label, second;
    int32_t order;
  } const cases[] = {{100, 0, 1}, {200, 7, 0}, {200, 8, -1}, {201, 0, -1}, {200, 4294967295u, -1}};
  uint32_t pair[2] = {word, 7};
  for (const auto& c : cases) EXPECT_EQ(compare_trans_tr_l143(pair, c.label, c.second), c.order);
  pair[1] = 4294967295u;
  EXPECT_EQ(compare_trans_tr_l143(pair, 200, 4294967294u), 1);
}

// ---- conformance: what every format's walk slots promise

struct conformance_case {
  std::string name;
  std::function<fsobject*()> make;
  word_map words;
};

void check_conformance(const conformance_case& c) {
  SCOPED_TRACE(c.name);
  fsobject* fso = c.make();
  ASSERT_NE(fso, nullptr);
  {
    capture_errors errors;
    assert_fso_x(fso);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].second);
  }
  EXPECT_EQ(count_transitions_fso(fso), fso->nb_transitions);
  EXPECT_EQ(words_of(fso), c.words);
  uint32_t size = fso->sizeTransX(fso);
  fso_iter* it = fso->getTransX(fso);
  fso_iter* saved = fso->getTransX(fso);
  std::vector<uint8_t> zero(size, 0);
  // States 0 to nb_states - 1, or those reached from 0 when they are not numbered so.
  std::vector<uint32_t> states;
  if (fso->statesContiguous && fso->statesContiguous(fso)) {
    for (uint32_t s = 0; s < fso->nb_states; s++) states.push_back(s);
  } else {
    std::set<uint32_t> seen{0};
    states.push_back(0);
    for (size_t i = 0; i < states.size(); i++)
      for (fso_iter* t = fso->firstTransX(fso, it, states[i]); t; t = fso->nextTransX(fso, t))
        if (seen.insert(fso->arrStateX(fso, t)).second) states.push_back(fso->arrStateX(fso, t));
  }
  for (uint32_t s : states) {
    if (!fso->firstTransX(fso, it, s)) {
      EXPECT_EQ(memcmp(it, zero.data(), size), 0) << "state " << s;
      continue;
    }
    // A saved position replays the same transitions.
    memcpy(saved, it, size);
    std::vector<uint32_t> first, again;
    for (fso_iter* t = it; t; t = fso->nextTransX(fso, t)) first.push_back(fso->labelX(fso, t, 0) << 24 | fso->arrStateX(fso, t));
    EXPECT_EQ(memcmp(it, zero.data(), size), 0) << "end of state " << s;
    for (fso_iter* t = saved; t; t = fso->nextTransX(fso, t)) again.push_back(fso->labelX(fso, t, 0) << 24 | fso->arrStateX(fso, t));
    EXPECT_EQ(first, again);
    if (fso->firstTransLetX) {
      uint32_t label = first[0] >> 24;
      ASSERT_NE(fso->firstTransLetX(fso, it, s, label, 0), nullptr);
      EXPECT_EQ(fso->labelX(fso, it, 0), label);
      EXPECT_EQ(fso->firstTransLetX(fso, it, s, 1000, 0), nullptr);
      EXPECT_EQ(memcmp(it, zero.data(), size), 0);
    }
  }
  fso->freeTransX(fso, it);
  fso->freeTransX(fso, saved);
  if (fso->releaseFSO) fso->releaseFSO(fso, 0);
  else fso->destroy(fso);
}

alph_o* letters = nullptr;

// The numbering transducer of valued words.
tr_l143* numbering_of(const std::vector<std::pair<std::string, uint32_t>>& words) {
  at_l13* a = build_words(words);
  a->props->acyclic = FSO_YES;
  tr_l143* t = init_tr_l143(4);
  at_l13_to_tr_l143(t, a);
  release_at_l13(a, 0);
  return t;
}

// What convert makes of the FSO of the small word list (which it may wrap).
template <class Convert>
fsobject* through_fso(Convert convert) {
  fsobject* f = fso_from_at_l13(build_words({{"abc", 8}, {"abd", 5}, {"b", 1}}));
  auto made = convert(f, 0);
  f->releaseFSO(f, 0);
  if constexpr (std::is_same_v<decltype(made), mul_dir_4*>) return fso_from_mul_dir_4(made);
  else return made;
}

// An empty object of the format registered under code, filled from the at_l13
// of the words through the iterators.
fsobject* copied_into(uint32_t code, const std::vector<std::pair<std::string, uint32_t>>& words) {
  fsobject* source = fso_from_at_l13(build_words(words));
  fsobject* copy = find_fso_format(code)->new_empty(4);
  copy_fso(copy, source);
  source->releaseFSO(source, 0);
  return copy;
}

// The editable target filled from an at_l13 of the words through the iterator walk.
fsobject* copied_from_at_l13(fsobject* target, const std::vector<std::pair<std::string, uint32_t>>& words) {
  fsobject* source = fso_from_at_l13(build_words(words));
  copy_fso(target, source);
  source->releaseFSO(source, 0);
  return target;
}

// An at_lt44 filled from the at_l13 of the words state by state (its pairs
// always go to the last state), through the generic slots.
fsobject* appended_from_at_l13(const std::vector<std::pair<std::string, uint32_t>>& words) {
  fsobject* source = fso_from_at_l13(build_words(words));
  fsobject* blank = new_fso_at_lt44();
  fsobject* target = blank->init_new_fso(blank);
  free_mem(blank);
  fso_iter* it = source->getTransX(source);
  for (uint32_t s = 0; s < source->nb_states; s++) {
    target->addState(target);
    target->setStateType(target, s, source->stateType(source, s));
    for (fso_iter* t = source->firstTransX(source, it, s); t; t = source->nextTransX(source, t)) {
      uint32_t label = source->labelX(source, t, 0);
      target->addTrans(target, s, &label, source->arrStateX(source, t));
    }
  }
  source->freeTransX(source, it);
  source->releaseFSO(source, 0);
  // The handle walk sees state 0's first pair.
  EXPECT_EQ(target->firstTrans(target, 0), 1u);
  return target;
}

TEST(FsoConformance, EveryFormatWalksTheSameWay) {
  letters = new_alph_o_ascii(0);
  std::vector<conformance_case> cases = {
      {"at_l13", [] { return fso_from_at_l13(build_words({{"abc", 8}, {"abd", 5}, {"b", 1}})); },
       {{"abc", 8}, {"abd", 5}, {"b", 1}}},
      {"tuple view", [] { return new_tuple_view_fso(nullptr, "a b c", ' ', ' ', 1, &letters); }, {{"abc", 1}}},
      {"byte view",
       [] {
         byte_view_fso* v = new_byte_view();
         set_d_string(v->text, "xyz");
         v->length = 3;
         return fso_from_byte_view(v);
       },
       {{"xyz", 1}}},
      {"tr_l143", [] { return fso_from_tr_l143(numbering_of({{"abc", 8}, {"abd", 5}, {"b", 1}})); },
       {{"abc", 8}, {"abd", 5}, {"b", 1}}},
      {"tr_d143",
       [] {
         tr_l143* t = numbering_of({{"abc", 8}, {"abd", 5}, {"b", 1}});
         tr_d143* d = tr_l143_to_tr_d143(t, nullptr, 0);
         release_tr_l143(t, 0);
         return fso_from_tr_d143(d);
       },
       {{"abc", 8}, {"abd", 5}, {"b", 1}}},
      {"mul_dir_4", [] { return through_fso(fso_to_mul_dir_4); }, {{"abc", 8}, {"abd", 5}, {"b", 1}}},
      {"mul_hf",
       [] {
         at_l13* a = build_words({{"abc", 8}, {"abd", 5}, {"b", 1}});
         mul_hf* m = at_l13_to_mul_hf(a);
         release_at_l13(a, 0);
         return fso_from_mul_hf(m);
       },
       {{"abc", 8}, {"abd", 5}, {"b", 1}}},
      {"at_lt14", [] { return through_fso([](fsobject* f, uint32_t) { return fso_from_at_lt14(fso_to_at_lt14(f)); }); },
       {{"abc", 8}, {"abd", 5}, {"b", 1}}},
      {"at_lt12",
       [] {
         capture_errors quiet;  // its alphabet cannot be set
         return through_fso([](fsobject* f, uint32_t) {
           fsobject* to = fso_from_at_lt12(init_at_lt12(AT_LT12_INTS));
           copy_fso(to, f);
           return to;
         });
       },
       {{"abc", 8}, {"abd", 5}, {"b", 1}}},
      {"tr_lt113",
       [] {
         at_l13* a = build_words({{"abc", 8}, {"abd", 5}, {"b", 1}});
         tr_lt113* t = letter_test::tr_lt113_of(a);
         release_at_l13(a, 0);
         return fso_from_tr_lt113(t);
       },
       {{"abc", 1}, {"abd", 1}, {"b", 1}}},
      {"tr_lt114",
       [] {
         at_l13* a = build_words({{"abc", 8}, {"abd", 5}, {"b", 1}});
         tr_lt114* t = letter_test::tr_lt114_of(a);
         release_at_l13(a, 0);
         return fso_from_tr_lt114(t);
       },
       {{"abc", 8}, {"abd", 5}, {"b", 1}}},
      {"at_l44 copied from at_l13", [] { return copied_into(FSO_AT_L44, {{"abc", 8}, {"abd", 5}, {"b", 1}}); },
       {{"abc", 8}, {"abd", 5}, {"b", 1}}},
      {"mul_l4, one band",
       [] { return copied_from_at_l13(fso_from_mul_l4(init_mul_l4(0, 1)), {{"abc", 8}, {"abd", 5}, {"b", 1}}); },
       {{"abc", 8}, {"abd", 5}, {"b", 1}}},
      {"at_lt44 appended from at_l13", [] { return appended_from_at_l13({{"abc", 8}, {"abd", 5}, {"b", 1}}); },
       {{"abc", 8}, {"abd", 5}, {"b", 1}}},
  };
  for (const auto& c : cases) check_conformance(c);
  release_alph_o(letters, 0);
}

}  // namespace
