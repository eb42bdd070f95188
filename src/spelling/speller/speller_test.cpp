/*
 * Checks that spellers, their cores and their contexts survive a trip through bytes, and that
 * reading leaves the right tables and defaults in memory. The stream tests share one path: build a
 * kit object, write it to bytes, sometimes patch a few of them, read them back, then compare the
 * result or the captured error reports. Smaller tests cover a new speller's defaults and reference
 * count, the exclusive word engine and the rule for suggestions with a space. Patch offsets are
 * hard-coded from the little-endian word layout, so a change of the layout has to be followed
 * here.
 */
#include "spelling/speller/speller.h"

#include <gtest/gtest.h>
#include <string.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "automata/fsobject/fso_edit.h"
#include "spelling/speller/speller_word_tkzo.h"
#include "spelling/speller/user_dic.h"
#include "scratch_dir.h"
#include "spell_kit/spell_kit.h"
#include "stream_bytes.h"
#include "test_support.h"

using namespace spell_kit;

namespace {

// True when fso accepts word on band 0 (epsilon transitions of band 0 followed).
bool accepts(fsobject* fso, const std::string& word) {
  // Depth-first search over pairs of state and number of bytes consumed. An epsilon transition
  // moves to a new state without consuming a byte, so a loop of them would never end without the
  // seen set. After 10000 distinct pairs the search gives up and answers false.
  uint32_t eps = get_epsilon_fso(fso, 0);
  std::vector<std::pair<uint32_t, size_t>> todo = {{0, 0}};
  std::set<std::pair<uint32_t, size_t>> seen;
  fso_iter* it = fso->getTransX(fso);
  bool found = false;
  while (!todo.empty() && !found && seen.size() < 10000) {
    auto [s, pos] = todo.back();
    todo.pop_back();
    if (!seen.insert({s, pos}).second) continue;
    // Both conditions matter: the whole word must be consumed and the state reached must be final.
    // Epsilon transitions are still followed after the last byte, so a final state behind one
    // counts too.
    if (pos == word.size() && fso->stateType(fso, s) != 0) found = true;
    for (fso_iter* t = fso->firstTransX(fso, it, s); t; t = fso->nextTransX(fso, t)) {
      uint32_t l = fso->labelX(fso, t, 0);
      // The cast keeps bytes above 127 positive; a signed char would be sign-extended and never
      // equal a label such as 0xE9.
      if (pos < word.size() && l == (uint8_t)word[pos]) todo.push_back({fso->arrStateX(fso, t), pos + 1});
      if (l == eps && eps != QB_ABSENT) todo.push_back({fso->arrStateX(fso, t), pos});
    }
  }
  fso->freeTransX(fso, it);
  return found;
}

speller* read_bytes(const std::vector<uint8_t>& bytes) {
  return read_from_bytes(bytes, [](FILE* f) { return read_speller(f); });
}

// Each test gets its own scratch directory with a small matcher source in it. spec() points to
// that file, so it is useful only once SetUp has run.
struct kit_fixture : testing::Test {
  scratch_dir dir;
  std::string matcher_path;
  void SetUp() override {
    set_verbose_huf_hash_string(0);
    matcher_path = dir.write("terms.txt", "hello world,GREETING\nson,FAMILY\n");
  }
  speller_spec spec() {
    speller_spec s;
    s.matcher_path = matcher_path;
    return s;
  }
};

using SpellerRead = kit_fixture;

// The phases of two contexts hold the same stored values.
void expect_same_phases(const speller_context* a, const speller_context* b) {
  // A failed ASSERT leaves only this helper, not the calling test, but it does stop the loop from
  // indexing past the shorter phase list.
  ASSERT_EQ(a->nphases, b->nphases);
  for (uint32_t i = 0; i < a->nphases; i++) {
    const speller_phase* p = a->phases[i];
    const speller_phase* q = b->phases[i];
    // The two comparisons cover bytes 4 to 47 and 52 to 87 of a phase. Bytes 0 to 3 and 48 to 51
    // are left out and may differ between the copies, so moving a field in speller_phase means
    // adjusting these numbers.
    EXPECT_EQ(memcmp((const char*)p + 4, (const char*)q + 4, 44), 0) << i;
    EXPECT_EQ(memcmp((const char*)p + 52, (const char*)q + 52, 36), 0) << i;
    EXPECT_FLOAT_EQ(q->variant_cost, 0.03f);
  }
}

}  // namespace

TEST_F(SpellerRead, Version7KeepsEveryFieldAndWritesBackTheSameBytes) {
  capture_errors errors;
  speller* kit = kit_speller(spec());
  ASSERT_NE(kit->matcher, nullptr);
  std::vector<uint8_t> bytes = speller_bytes(kit);
  speller* sp = read_bytes(bytes);
  ASSERT_NE(sp, nullptr);
  // The streamed operand is evaluated only when the expectation fails, so errors[0] is not touched
  // while the list is empty.
  EXPECT_TRUE(errors.empty()) << errors[0].second;
  EXPECT_EQ(sp->header_word, 4242u);
  EXPECT_EQ(sp->search_variant, 1u);
  EXPECT_EQ(sp->context_required, 1u);
  EXPECT_EQ(sp->setting_word, 5u);
  EXPECT_EQ(sp->dictionary_start, 0u);
  EXPECT_EQ(sp->context->maxstates, 777u);
  EXPECT_EQ(sp->context->max_suggestions, 9u);
  EXPECT_FLOAT_EQ(sp->context->global_threshold, 2.5f);
  EXPECT_EQ(sp->context->uses_user_dic, 0);  // as stored: the context comes after the user dictionaries
  EXPECT_EQ(sp->context->uses_ignore, 1);
  // Compares the stored part of the phases; the function pointers are checked separately below, by
  // whether they are set.
  expect_same_phases(kit->context, sp->context);
  EXPECT_NE(sp->context->phases[1]->rescore, nullptr);
  EXPECT_NE(sp->context->phases[1]->accept, nullptr);
  EXPECT_EQ(sp->context->phases[0]->rescore, nullptr);
  EXPECT_EQ(sp->context->phases[0]->accept, nullptr);
  ASSERT_NE(sp->accents, nullptr);
  EXPECT_EQ(memcmp(sp->accents->to_upper, kit->accents->to_upper, 256), 0);
  ASSERT_EQ(sp->user_dics->count, 1u);
  EXPECT_EQ(sp->user_dics->active_count, 1);
  EXPECT_EQ(sp->user_dics->dics[0]->stored, 1);
  for (int i = 0; i < 3; i++) EXPECT_EQ(sp->tokenizers[i]->kind, kit->tokenizers[i]->kind);
  ASSERT_NE(sp->matcher, nullptr);
  ASSERT_NE(sp->dictionary, nullptr);
  EXPECT_EQ(sp->dictionary->fso_type_code, (uint32_t)FSO_LAZY_UNION);
  EXPECT_TRUE(accepts(sp->dictionary, "zork"));
  EXPECT_TRUE(accepts(sp->dictionary, "hello"));
  // "hell" is a prefix of the accepted "hello": a path for its letters exists but must not end in
  // a final state.
  EXPECT_FALSE(accepts(sp->dictionary, "hell"));
  // No checking FSO: the main FSO's first-letter index and arrival list.
  EXPECT_EQ(sp->core->check_first, nullptr);
  ASSERT_NE(sp->core->first_letter, nullptr);
  EXPECT_NE(sp->core->first_letter['h'], 0);
  EXPECT_EQ(sp->core->first_letter['x'], 0);
  // Writing the reread speller must give the input again byte for byte, which also covers stored
  // fields without an expectation of their own above.
  EXPECT_EQ(speller_bytes(sp), bytes);
  free_speller(sp, 0);
  free_kit_speller(kit);
}

TEST_F(SpellerRead, OlderVersionsCarryWhatTheyHave) {
  capture_errors errors;
  speller_spec s = spec();
  s.accents = false;  // versions 2 to 5 carry the older accent form
  s.tokenizers = false;
  speller* kit = kit_speller(s);
  // The reread speller is written again and compared with the kit's bytes, so the kit has to hold
  // the flag value that reading ends with.
  kit->context->uses_user_dic = 1;  // what activating a stored dictionary sets
  struct row {
    uint32_t version;
    bool user_dics, matcher;
    uint32_t search_variant, setting_word;
  };
  // One kit is written in each version's format, and a row tells what survives. Version 2 adds
  // user dictionaries, 3 the matcher with context_required, 4 search_variant and 5 setting_word;
  // before that, setting_word falls back to 3 although the kit holds 5.
  const row rows[] = {
      {1, false, false, 0, 3}, {2, true, false, 0, 3}, {3, true, true, 0, 3},
      {4, true, true, 1, 3},   {5, true, true, 1, 5},  {6, true, true, 1, 5},
  };
  for (const row& r : rows) {
    speller* sp = read_bytes(speller_bytes(kit, r.version));
    ASSERT_NE(sp, nullptr) << r.version;
    EXPECT_EQ(sp->user_dics->count, r.user_dics ? 1u : 0u) << r.version;
    EXPECT_EQ(sp->matcher != nullptr, r.matcher) << r.version;
    EXPECT_EQ(sp->context_required, r.matcher ? 1u : 0u) << r.version;
    EXPECT_EQ(sp->search_variant, r.search_variant) << r.version;
    EXPECT_EQ(sp->setting_word, r.setting_word) << r.version;
    EXPECT_EQ(sp->accents, nullptr);
    // With a user dictionary the reader joins it to the main FSO in a lazy union; without one, as
    // in version 1, the dictionary keeps the main FSO's own type.
    EXPECT_EQ(sp->dictionary->fso_type_code, r.user_dics ? (uint32_t)FSO_LAZY_UNION : (uint32_t)FSO_TR_L143);
    // Default tokenizers: the second kind first, then the first kind.
    EXPECT_EQ(sp->tokenizers[0]->kind, SPELLER_WORD_TKZO2_KIND);
    EXPECT_EQ(sp->tokenizers[1]->kind, SPELLER_WORD_TKZO_KIND);
    // Both sides are written in the row's version, since the default tokenizers and other values
    // filled in by the reader need not match the kit in a newer format.
    EXPECT_EQ(speller_bytes(sp, r.version), speller_bytes(kit, r.version)) << r.version;
    free_speller(sp, 0);
  }
  EXPECT_TRUE(errors.empty());
  // Version 6 with an accent table.
  kit->accents = kit_accents();
  speller* sp = read_bytes(speller_bytes(kit, 6));
  ASSERT_NE(sp, nullptr);
  EXPECT_NE(sp->accents, nullptr);
  free_speller(sp, 0);
  free_kit_speller(kit);
}

TEST_F(SpellerRead, RefusedHeadersAndTheOlderAccentForm) {
  capture_errors errors;
  speller* kit = kit_speller(spec());
  struct row {
    std::vector<uint8_t> bytes;
    const char* message;
  };
  std::vector<uint8_t> v3 = speller_bytes(kit, 3);  // with an accent table
  std::vector<uint8_t> wrong_tag = speller_bytes(kit);
  // Words are little-endian, so byte 0 is the low byte of the tag and changing it alone gives
  // another valid-looking number.
  wrong_tag[0] = 0x63;  // 32099
  // A core of an unknown version reads as an empty core: no speller without a dictionary.
  std::vector<uint8_t> core_v4 = speller_bytes(kit);
  // Byte 20 is the low byte of the core's version: a version 7 header takes four words, 16 bytes,
  // and the core's tag four more. The version 1 header has three words, so there the same byte
  // lies at 12 + 4 = 16.
  core_v4[20] = 4;
  std::vector<uint8_t> core_v0 = speller_bytes(kit, 1);
  core_v0[16] = 0;
  const row rows[] = {
      {wrong_tag, "File of incorrect type."},
      {le_words({SPELLER_TAG, 8}), "Unknown speller version: 8."},
      {le_words({SPELLER_TAG, 0}), "Unknown speller version: 0."},
      {v3, "Unknown speller version: 3."},
      {core_v4, "unknown version."},
      {core_v0, "unknown version."},
  };
  for (const row& r : rows) {
    // Clearing per row makes sure the last report belongs to this row. Only the last one is
    // compared, so earlier reports from the same read are allowed.
    errors.clear();
    EXPECT_EQ(read_bytes(r.bytes), nullptr) << r.message;
    ASSERT_FALSE(errors.empty()) << r.message;
    EXPECT_EQ(errors[errors.size() - 1], (std::pair<uint32_t, std::string>{0, r.message}));
  }
  free_kit_speller(kit);
}

TEST_F(SpellerRead, MalformedStreamsGiveNoneAndLeakNothing) {
  capture_errors errors;
  speller* kit = kit_speller(spec());
  std::vector<uint8_t> whole = speller_bytes(kit);
  // Every cut of the stream: in the main FSO, a phase, a user dictionary, a tokenizer, the matcher.
  for (size_t n = 0; n < whole.size(); n += (n < 64 ? 1 : 29)) {
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + n);
    speller* sp = read_bytes(cut);
    EXPECT_EQ(sp, nullptr) << n;
    free_speller(sp, 0);
  }
  // Version 7 header, a core, then a huge user dictionary count.
  std::vector<uint8_t> core = bytes_written([&](FILE* f) { write_core(f, kit->core); });
  std::vector<uint8_t> huge_dics = le_words({SPELLER_TAG, 7, 0, 0});
  huge_dics.insert(huge_dics.end(), core.begin(), core.end());
  // The count sits where version 7 has the number of user dictionaries, and no entry follows it.
  // The reader must give up without trusting the count for an allocation or a loop.
  append_le_words(huge_dics, {0xFFFFFFF0u});
  EXPECT_EQ(read_bytes(huge_dics), nullptr);
  // A context announcing a huge number of phases.
  std::vector<uint8_t> huge_phases = le_words({SPELLER_TAG, 1, 0});
  huge_phases.insert(huge_phases.end(), core.begin(), core.end());
  // 0x40000000 entries of 8 bytes make 2^33, which is 0 in 32 bits. A size computed in 32 bits
  // would thus wrap to an empty block and pass the allocation.
  append_le_words(huge_phases, {1, 50000, 0x40000000u, 0x40000000u});
  EXPECT_EQ(read_bytes(huge_phases), nullptr);
  // A stored tokenizer of a kind nobody registers.
  speller_spec s = spec();
  s.tokenizers = true;
  std::vector<uint8_t> garbage = whole;
  std::vector<uint8_t> kind = bytes_written([&](FILE* f) { write_body_tokenizer_o(kit->tokenizers[0], f); });
  // The tokenizer's position depends on the parts stored before it, so it is searched for by the
  // first four bytes of its written body. The low two bytes are then replaced, giving an
  // unregistered kind. The assertion keeps the patch from writing through the end iterator.
  auto at = std::search(garbage.begin(), garbage.end(), kind.begin(), kind.begin() + 4);
  ASSERT_NE(at, garbage.end());
  at[0] = 0x77;
  at[1] = 0x66;
  errors.clear();
  EXPECT_EQ(read_bytes(garbage), nullptr);
  free_kit_speller(kit);
}

TEST(SpellerCore, ReadsOnAfterReportsAndBuildsItsTables) {
  capture_errors errors;
  gene_map* g = kit_gene_map(gene_kind::identity);
  speller_core kit = {};
  kit.gene = g;
  // Initial transitions a, a, b: two arrivals grouped under 'a'.
  kit.main = fso_from_tr_l143(init_tr_l143(10));
  uint32_t ax[] = {'a', 'x', 'z', 'z', QB_LIST_END};
  uint32_t ay[] = {'a', 'y', QB_LIST_END};
  uint32_t b[] = {'b', 'b', QB_LIST_END};
  add_path_fso(kit.main, 0, ax, 5);
  add_path_fso(kit.main, 0, ay, 5);
  add_path_fso(kit.main, 0, b, 5);
  std::vector<uint8_t> bytes = bytes_written([&](FILE* f) { write_core(f, &kit); });
  // Unlike a wrong speller tag, a wrong core tag is only reported: the core must still be read in
  // full, with its tables built.
  bytes[0] = 0x18;  // tag 24344
  speller_core* c = read_from_bytes(bytes, [](FILE* f) { return read_speller_core(f); });
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "incorrect file type"}));
  // first_letter gives the index in arrivals where a letter's list starts, and QB_ABSENT closes
  // each list. Here 'a' takes 1 and 2 with the end at 3, and 'b' takes 4 with the end at 5. Index
  // 0 starts no list, which lets 0 mean that no initial transition has the letter.
  EXPECT_EQ(c->first_letter['a'], 1);
  EXPECT_EQ(c->first_letter['b'], 4);
  EXPECT_EQ(c->first_letter['c'], 0);
  int32_t* l = c->arrivals;
  EXPECT_EQ(l[3], (int32_t)QB_ABSENT);
  EXPECT_EQ(l[5], (int32_t)QB_ABSENT);
  // The order of the two arrivals under 'a' is left open; only their being different states is
  // required.
  std::set<int32_t> arrivals = {l[1], l[2], l[4]};
  EXPECT_EQ(arrivals.size(), 3u);
  free_speller_core(c, 0);

  // Version 4: an empty core.
  errors.clear();
  std::vector<uint8_t> v4 = le_words({SPELLER_CORE_TAG, 4});
  c = read_from_bytes(v4, [](FILE* f) { return read_speller_core(f); });
  // The core reader hands back an empty core instead of null, so its caller has to look at main
  // before using it.
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(errors[0].second, "unknown version.");
  EXPECT_EQ(c->main, nullptr);
  free_speller_core(c, 0);

  // With a checking FSO: its first-letter table and no main index.
  kit.check = checking_fso({"ab", "cd"});
  // The direct form is made from the checking FSO's inner table, so the checking FSO has to exist
  // first. The kit holds both, and both are released by hand at the end.
  kit.fcheck = at_l13_to_at_dir_13((at_l13*)kit.check->inner, nullptr, 0);
  kit.check_complete = 1;
  errors.clear();
  c = read_from_bytes(bytes_written([&](FILE* f) { write_core(f, &kit); }),
                      [](FILE* f) { return read_speller_core(f); });
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(errors.empty());
  // The main FSO is still in the kit, yet its index is not built once a checking FSO is there.
  EXPECT_EQ(c->first_letter, nullptr);
  EXPECT_EQ(c->arrivals, nullptr);
  ASSERT_NE(c->check_first, nullptr);
  // In this table QB_ABSENT marks a letter without a transition, whereas first_letter uses 0 for
  // that.
  for (int i = 0; i < 256; i++)
    if (i != 'a' && i != 'c') {
      EXPECT_EQ(c->check_first[i], (int32_t)QB_ABSENT) << i;
    }
  EXPECT_NE(c->check_first['a'], (int32_t)QB_ABSENT);
  EXPECT_NE(c->fcheck, nullptr);
  EXPECT_EQ(c->check_complete, 1u);
  free_speller_core(c, 0);
  release_or_destroy_fso(kit.check);
  release_at_dir_13(kit.fcheck, 0);
  release_or_destroy_fso(kit.main);
  release_gene_map_fso(g, 0);
}

TEST(SpellerContext, PhasesSettingsAndReports) {
  capture_errors errors;
  speller_context kit = {};
  kit.maxstates = 10;
  speller_phase* phases[2] = {kit_phase(0.5f, 0, 0), kit_phase(1.5f, 1, 1)};
  kit.phases = phases;
  kit.nphases = 2;
  // The stored capacity is smaller than the number of phases, so the reader must make room by the
  // count rather than rely on this value.
  kit.capacity = 0;
  kit.max_suggestions = 4;
  kit.global_threshold = 1.5f;
  speller_context* c = read_from_bytes(bytes_written([&](FILE* f) { write_context(f, &kit); }),
                                       [](FILE* f) { return read_speller_context(f); });
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(errors.empty());
  expect_same_phases(&kit, c);
  EXPECT_GE(c->capacity, 2u);
  // The result is the largest maxstates among the phases, here the second one's, and not the
  // context's own value of 10.
  EXPECT_EQ(get_max_maxstates_speller_context(c), phases[1]->maxstates);
  EXPECT_EQ(c->phases[0]->rescore, nullptr);
  EXPECT_EQ(c->phases[0]->accept, nullptr);
  // Function addresses cannot be kept in a stream, so the reader has to set these from what is
  // stored. The two phases differ in their flags and must get different pointers.
  EXPECT_EQ(c->phases[1]->rescore, rescore_phonetic_speller_phase);
  EXPECT_EQ(c->phases[1]->accept, check_whitespace_suggestion);
  EXPECT_EQ(c->phases[1]->phonetic, 1);
  free_speller_context(c, 0);

  // A phase of version 2 and a context of version 3 are reported and read on.
  std::vector<uint8_t> bytes = bytes_written([&](FILE* f) { write_context(f, &kit); });
  bytes[0] = 3;
  // The context's header is four words, so the first phase begins at byte 16. Reports come in
  // stream order, the context's before the phase's.
  bytes[16] = 2;  // the first phase's version
  c = read_from_bytes(bytes, [](FILE* f) { return read_speller_context(f); });
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].second, "Unknown version: 3");
  EXPECT_EQ(errors[1].second, "Unknown version (2)");
  EXPECT_EQ(c->nphases, 2u);
  free_speller_context(c, 0);

  speller_context* fresh = new_speller_context();
  EXPECT_EQ(fresh->maxstates, 50000u);
  EXPECT_EQ(fresh->max_suggestions, QB_ABSENT);
  EXPECT_FLOAT_EQ(fresh->global_threshold, 1000.0f);
  // Without phases the maximum is 0, even though the context's own maxstates is 50000.
  EXPECT_EQ(get_max_maxstates_speller_context(fresh), 0u);
  free_speller_context(fresh, 0);
  // The context and its pointer array live on the stack, so only the two phases need freeing.
  free(phases[0]);
  free(phases[1]);
}

TEST(SpellerPhase, WhitespaceAcceptance) {
  struct row {
    const char* suggestion;
    uint32_t accepted;
  };
  // The rows show the rule: one space at most, at least two letters on each side of it, and both
  // parts in the same case. "inDeed" passes because the case rule concerns only suggestions with a
  // space.
  const row rows[] = {{"in deed", 1}, {"a deed", 0}, {"in d", 0},   {"in de ed", 0},
                      {"inDeed", 1},  {"in Deed", 0}, {"IN deed", 0}, {"IN DEED", 1}};
  for (const row& r : rows) EXPECT_EQ(check_whitespace_suggestion(nullptr, "x", r.suggestion), r.accepted) << r.suggestion;
}

TEST(Speller, NewSpellerDefaults) {
  capture_errors errors;
  speller* sp = new_speller();
  ASSERT_NE(sp, nullptr);
  EXPECT_EQ(sp->header_word, QB_ABSENT);
  EXPECT_EQ(sp->setting_word, 3u);
  EXPECT_EQ(sp->dictionary_start, QB_ABSENT);
  EXPECT_EQ(sp->word_state_free, 1);
  EXPECT_EQ(sp->word_engine_free, 1);
  EXPECT_EQ(sp->tokenizers[0]->kind, SPELLER_WORD_TKZO2_KIND);
  EXPECT_EQ(sp->tokenizers[1]->kind, SPELLER_WORD_TKZO_KIND);
  EXPECT_EQ(sp->tokenizers[2]->kind, 32983u);
  EXPECT_EQ(sp->user_dics->capacity, 5u);
  EXPECT_TRUE(errors.empty());
  // A second holder: the first release only drops its reference.
  sp->ref_count = 2;
  free_speller(sp, 0);
  // Reading the count here relies on the first release having left the speller alive; the second
  // one ends it.
  EXPECT_EQ(sp->ref_count, 1);
  free_speller(sp, 0);
}

TEST(Speller, WordEngineIsExclusive) {
  capture_errors errors;
  speller* sp = new_speller();
  speller_word_engine* e = get_speller_word_engine(sp);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(get_speller_word_engine(sp), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "The speller cannot recognize several words simultaneously."}));
  release_speller_word_engine(sp);
  // The same pointer comes back, so the engine is kept between uses and releasing only marks it as
  // free.
  EXPECT_EQ(get_speller_word_engine(sp), e);
  release_speller_word_engine(sp);
  // Two threads racing for it: exactly one gets it.
  errors.clear();
  // Neither thread releases the engine, so one success per round is expected whether the calls
  // overlap or run one after the other. Each thread writes its own slot, and the slots are read
  // only after both joins. The release then frees the engine for the next round.
  for (int round = 0; round < 20; round++) {
    speller_word_engine* got[2] = {};
    std::thread a([&] { got[0] = get_speller_word_engine(sp); });
    std::thread b([&] { got[1] = get_speller_word_engine(sp); });
    a.join();
    b.join();
    EXPECT_EQ((got[0] != nullptr) + (got[1] != nullptr), 1);
    release_speller_word_engine(sp);
  }
  free_speller(sp, 0);
}
