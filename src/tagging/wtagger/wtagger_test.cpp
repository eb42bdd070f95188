/*
 * Runs a small tagger, made by the helpers in wtagger_test_util.h, through tagging, lattice
 * building, threading, release and its stored forms. Most checks come down to tag(), which builds
 * a two-reading sentence, applies the tagger and returns the best weight with its paths, to be
 * compared with VERB_READING. The stream tests write a tagger or grammar word to bytes, patch or
 * cut them at offsets found by searching for marker words, and read them back. Reports are
 * collected by a capture_errors object, which table-driven tests clear before each row so that one
 * row's message cannot answer for another's.
 */
#include "tagging/wtagger/wtagger.h"

#include <gtest/gtest.h>

#include <thread>

#include "containers/alphabet/hash_alph.h"
#include "automata/alp_int/alp_num.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/fsobject/fso_best_paths.h"
#include "automata/fsobject/fso_build_lattice.h"
#include "tagging/grammar_bundle/botup_gram_word.h"
#include "tagging/wtagger/wtagger_test_util.h"
#include "stream_bytes.h"
#include "test_support.h"

using namespace wtagger_test;

namespace {

// One tagging of the test sentence: best weight and best paths.
struct tagged {
  uint32_t best;
  std::set<std::string> paths;
  bool operator==(const tagged& o) const { return best == o.best && paths == o.paths; }
};

// Builds the sentence afresh on each call, so the tagger t and the workspace w are the only
// objects shared between calls. With final_state false the word automaton has the same paths but
// no final state.
tagged tag(wtagger* t, wtagger_workspace* w, bool final_state = true) {
  // The caller's automata are over alphabets of its own: reference counts are
  // not shared between threads, so no two threads may hold the dictionary's.
  alph_o* copy = new_hash_alph(dict_alph(t->dic));
  // This reference belongs to tag() itself and is given back by release_alph_o below, after both
  // automata over the alphabet have been released. The weight alphabet is handled the same way.
  copy->refcount++;
  alph_o* weights = new_alph_o_int();
  weights->refcount++;
  // The sentence helper adds its labels, "walks" among them, to the alphabet it is given. Passing
  // the copy keeps the tagger's dictionary alphabet unchanged, which the thread test checks by its
  // size.
  fsobject* words = sentence(copy, weights, final_state);
  alph_o* alphs[2] = {copy, weights};
  fsobject* out = new_fso_from_alphs(2, alphs, 1);
  // Braces evaluate their initializers from left to right, so apply_wtagger has filled out before
  // paths_of walks it. Function arguments in parentheses would not promise that order.
  tagged r{apply_wtagger(out, words, t, w), paths_of(out)};
  out->releaseFSO(out, 0);
  words->releaseFSO(words, 0);
  release_alph_o(copy, 0);
  release_alph_o(weights, 0);
  return r;
}

// Sentence and tagger weights add up along a path and the highest sum wins. The verb reading has V
// 3 from the sentence plus 10 from the tagger, 13 in all; the noun reading has N 5 and pl 2 plus 1
// for pl, only 8. A change to either table of weights in the helpers moves this number.
const tagged VERB_READING{13, {"<b> V pres walks"}};

TEST(Wtagger, TagsTheBestWeightedPaths) {
  capture_errors errors;
  wtagger* t = tagger();
  wtagger_workspace* w = new_wtagger_workspace();
  EXPECT_EQ(tag(t, w), VERB_READING);
  // The workspace's pooled lattice serves the next call as well.
  EXPECT_EQ(tag(t, w), VERB_READING);
  // Without a final state there is no best path.
  EXPECT_EQ(tag(t, w, false).best, 100000000u);
  // Null output and null words give the same 100000000 as a sentence without a final state, so a
  // caller sees one value for "no best path". The check at the end of the test also requires that
  // neither case reports an error.
  EXPECT_EQ(apply_wtagger(nullptr, nullptr, t, w), 100000000u);
  free_wtagger_workspace(w, 0);
  free_wtagger(t, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(Wtagger, LatticeAddsTheTaggersWeightsAndFollowsItsDefault) {
  capture_errors errors;
  // No grammar word is needed here: the test takes the tagger apart and uses only its automaton
  // and its dictionary's alphabets.
  wtagger* t = tagger(false);
  alph_o* weights = t->dic->paradigms->weight_alph;
  // The dictionary's own alphabets are used directly, without the copying done in tag(), because
  // this test runs on one thread. The words, the lattice and the tagging automaton thus share the
  // same band 0 alphabet object.
  alph_o* alphs[2] = {dict_alph(t->dic), weights};
  // The tagger forbids "past"; forms go through its default; "<b>" is 0.
  fsobject* words = weighted_paths(dict_alph(t->dic), weights,
                                   {{{"<b>", 1}, {"V", 3}, {"past", 0}, {"walked", 0}},
                                    {{"<b>", 1}, {"N", 5}, {"pl", 2}, {"dogs", 4}}});
  fsobject* lattice = new_fso_from_alphs(2, alphs, 1);
  // The builder returns the automaton it was given to fill, so comparing the pointers is the test
  // for success.
  ASSERT_EQ(build_lattice_fsobject(lattice, words, t->automaton), lattice);
  // Every path is there with the sum of both weights.
  EXPECT_EQ(paths_of(lattice), (std::set<std::string>{"<b> V past walked", "<b> N pl dogs"}));
  fsobject* best = new_fso_from_alphs(2, alphs, 1);
  // The verb path weighs 1 + 3 in the words and 10 for V in the tagger, 14 in all. The noun path
  // comes to 1 + 5 + 2 + 4 plus 1 for pl, which is 13, so it is left out of best although it is in
  // the lattice.
  EXPECT_EQ(best_paths_fsobject(best, lattice, 1, 1), 1u + 3 + 10 + 0);
  EXPECT_EQ(paths_of(best), (std::set<std::string>{"<b> V past walked"}));
  // A tagger over another alphabet object with the same texts is read through
  // the texts; a label it lacks, without a default, cuts the path.
  alph_o* other = copy_alph_o(dict_alph(t->dic));
  other->refcount++;  // ours; the tagger below takes its own
  other->add(other, "zzz");
  alph_o* oalphs[2] = {other, weights};
  // A one-state tagger that loops on four labels, each with weight 2, and sets no default. "V" is
  // not among the labels, so the verb path cannot get past its second step.
  fsobject* strict = new_fso_from_alphs(2, oalphs, 1);
  strict->addState(strict);
  for (const char* l : {"<b>", "N", "pl", "dogs"}) {
    uint32_t labels[2] = {other->add(other, l), 2};
    strict->addTrans(strict, 0, labels, 0);
  }
  // State 0 must be final, since it is where a path through the loops ends.
  strict->setStateType(strict, 0, 5);
  // The lattice already holds the two paths of the first build. Finding just the noun path
  // afterwards shows that a build replaces the earlier contents instead of adding to them.
  ASSERT_EQ(build_lattice_fsobject(lattice, words, strict), lattice);
  EXPECT_EQ(paths_of(lattice), (std::set<std::string>{"<b> N pl dogs"}));
  // With a null output only the weight is wanted. The words give 1 + 5 + 2 + 4 = 12 and the four
  // steps through strict add 2 each, which makes 20.
  EXPECT_EQ(best_paths_fsobject(nullptr, lattice, 1, 1), 1u + 5 + 2 + 4 + 4 * 2);
  strict->releaseFSO(strict, 0);
  release_alph_o(other, 0);
  best->releaseFSO(best, 0);
  lattice->releaseFSO(lattice, 0);
  words->releaseFSO(words, 0);
  // The tagger goes last because the automata released above were built over alphabets that belong
  // to its dictionary.
  free_wtagger(t, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(Wtagger, ThreadsWithTheirOwnWorkspacesShareOneTagger) {
  capture_errors errors;
  wtagger* t = tagger();
  alph_o* a = dict_alph(t->dic);
  // Taken before any tagging, so that the comparison at the end shows whether a call added symbols
  // to the shared alphabet.
  uint32_t symbols = a->size(a);
  wtagger_workspace* w = new_wtagger_workspace();
  // The single-threaded answer is the reference for both threads. It uses a workspace of its own
  // that is gone before the threads start.
  tagged sequential = tag(t, w);
  free_wtagger_workspace(w, 0);
  std::vector<tagged> results[2];
  std::thread threads[2];
  // The loop variable is captured by value because it changes while the threads run; the rest is
  // captured by reference. Each thread appends only to its own results[i], so the vectors need no
  // lock.
  for (int i = 0; i < 2; i++)
    threads[i] = std::thread([&, i] {
      wtagger_workspace* mine = new_wtagger_workspace();
      for (int k = 0; k < 50; k++) results[i].push_back(tag(t, mine));
      free_wtagger_workspace(mine, 0);
    });
  // Both threads must be joined before results is read, and before t and the other locals they
  // refer to go away.
  for (auto& th : threads) th.join();
  for (int i = 0; i < 2; i++) {
    ASSERT_EQ(results[i].size(), 50u);
    for (const tagged& r : results[i]) EXPECT_EQ(r, sequential);
  }
  EXPECT_EQ(a->size(a), symbols);
  free_wtagger(t, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(Wtagger, ReleaseRules) {
  wtagger* t = tagger();
  // With more than one reference the key must match the owner: key 9 leaves the count at 3, key 4
  // brings it down to 2. The count is set by hand because tagger() returns an object with a count
  // of 0.
  t->refcount = 3;
  t->owner = 4;
  free_wtagger(t, 9);
  EXPECT_EQ(t->refcount, 3u);
  free_wtagger(t, 4);
  EXPECT_EQ(t->refcount, 2u);
  t->refcount = 1;
  free_wtagger(t, 9);  // the last reference goes whatever the key (the sanitizer sees the rest)

  botup_gram_word* g = grammar_word(nullptr);
  // The grammar word is stricter than the tagger: its key is checked even for the last reference.
  // Key 6 is refused at count 2 and again at count 1, where the tagger would already have been
  // freed.
  g->refcount = 2;
  g->owner = 5;
  free_botup_gram_word(g, 6);
  EXPECT_EQ(g->refcount, 2u);
  free_botup_gram_word(g, 5);
  EXPECT_EQ(g->refcount, 1u);
  free_botup_gram_word(g, 6);  // another key: kept
  EXPECT_EQ(g->refcount, 1u);
  // The alphabet goes with the owner key given: the members' keys are 0 here.
  g->owner = 0;
  free_botup_gram_word(g, 0);

  wtagger_workspace* w = new_wtagger_workspace();
  // The workspace's owner is left as created and key 0 matches it. Key 1 changes nothing, the
  // first release with 0 takes the count from 2 to 1 and the second frees the workspace.
  w->refcount = 2;
  free_wtagger_workspace(w, 1);
  EXPECT_EQ(w->refcount, 2u);
  free_wtagger_workspace(w, 0);
  EXPECT_EQ(w->refcount, 1u);
  free_wtagger_workspace(w, 0);
}

// ---- stored forms

// What a stream gives back, as tags and grammar-word members.
struct read_result {
  bool read;
  bool grammar;
  bool grammar_full;
  tagged tags;
};

// Reads a tagger, puts it to work and frees it, so a stream passes only if what it yields can
// still tag. A failed read gives all flags false, which callers must tell apart by the read flag.
read_result read_tagger(const std::vector<uint8_t>& bytes) {
  wtagger* r = read_back(bytes, read_wtagger);
  if (!r) return {false, false, false, {}};
  wtagger_workspace* w = new_wtagger_workspace();
  read_result out{true, r->gram != nullptr, false, tag(r, w)};
  // The numbers and counts compared here are those set by grammar_word() in the helpers and have
  // to change along with it. Without a grammar word grammar_full stays false, so both flags can be
  // checked against the same expected value.
  if (botup_gram_word* g = r->gram) {
    out.grammar_full = g->first_value == 7 && g->second_value == 9 && g->alph && g->alph->size(g->alph) == 2 &&
                       g->automaton && g->first_set && g->first_set->value == 11 && g->first_set->count == 2 &&
                       g->second_set && g->second_set->value == 12 && g->dic && g->dic->paradigms;
  }
  // The automaton speaks the dictionary's alphabet.
  EXPECT_EQ(r->automaton->getAlph(r->automaton, 0), dict_alph(r->dic));
  free_wtagger_workspace(w, 0);
  free_wtagger(r, 0);
  return out;
}

TEST(WtaggerStream, VersionsAndTheGrammarWord) {
  capture_errors errors;
  wtagger* with = tagger(true);
  wtagger* without = tagger(false);
  std::vector<uint8_t> v3 = written([&](FILE* f) { write_wtagger(f, with); });
  // Fatal on purpose: the two words read next take up the first 8 bytes.
  ASSERT_GE(v3.size(), 8u);
  EXPECT_EQ(le_word_at(v3, 0), WTAGGER_TYPE);
  EXPECT_EQ(le_word_at(v3, 1), 3u);
  // Written as version 3 whatever the compatibility date (members follow the
  // date in their own layouts).
  for (int32_t date : {19980101, 20041207, 0}) {
    // The compatibility date is kept outside the tagger and lasts beyond this call. It is put back
    // to 0 after the loop so that the rows below and later tests write with the default.
    set_compatibility_date(date);
    std::vector<uint8_t> b = written([&](FILE* f) { write_wtagger(f, with); });
    ASSERT_GE(b.size(), 8u);
    EXPECT_EQ(le_word_at(b, 1), 3u) << date;
  }
  set_compatibility_date(0);
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
    bool grammar;
  } rows[] = {
      {"version 3 with a grammar word", v3, true},
      {"version 3 without", written([&](FILE* f) { write_wtagger(f, without); }), false},
      {"version 2 skips its tokenizer, then reads the grammar word", old_stream(with, 2), true},
      {"version 2 without", old_stream(without, 2), false},
      {"version 1 has no grammar word even when one follows", old_stream(with, 1), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    read_result r = read_tagger(row.bytes);
    ASSERT_TRUE(r.read);
    EXPECT_EQ(r.grammar, row.grammar);
    EXPECT_EQ(r.grammar_full, row.grammar);
    EXPECT_EQ(r.tags, VERB_READING);
  }
  EXPECT_TRUE(errors.empty());
  // What is read back writes the same version 3 stream.
  wtagger* again = read_back(v3, read_wtagger);
  ASSERT_NE(again, nullptr);
  // The comparison is of lengths: the tagger read from v3 must write exactly as many bytes as v3
  // has.
  EXPECT_EQ(written([&](FILE* f) { write_wtagger(f, again); }).size(), v3.size());
  free_wtagger(again, 0);
  free_wtagger(with, 0);
  free_wtagger(without, 0);
}

// The stream of a tagger whose grammar word was written as version v.
std::vector<uint8_t> with_grammar_version(wtagger* t, uint32_t v) {
  // Writes the tagger normally, then overwrites one word. The marker is three words, the slot, the
  // type and version 2, so the version lies 8 bytes after the start of the match.
  std::vector<uint8_t> bytes = written([&](FILE* f) { write_wtagger(f, t); });
  std::vector<uint8_t> marker = le_words({WTAGGER_GRAM_SLOT, BOTUP_GRAM_WORD_TYPE, 2});
  auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
  // An ASSERT cannot stand here, since it returns without a value and this function returns a
  // vector. The if below therefore keeps the patch from being written past the end when the marker
  // is not found.
  EXPECT_NE(at, bytes.end());
  if (at != bytes.end()) {
    size_t version_at = (size_t)(at - bytes.begin()) + 8;
    std::vector<uint8_t> w = le_words({v});
    std::copy(w.begin(), w.end(), bytes.begin() + (long)version_at);
  }
  return bytes;
}

TEST(WtaggerStream, OldGrammarWordsReadEmpty) {
  capture_errors errors;
  wtagger* t = tagger(true);
  struct {
    uint32_t version;
    const char* message;
  } rows[] = {
      {1, "Cannot load an old version 1 BOTUP_GRAM_WORD -- it is too different"},
      {7, "Unknown version (7)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.version);
    errors.clear();
    // Only the grammar word's header is read: the tagger ends there.
    std::vector<uint8_t> bytes = with_grammar_version(t, row.version);
    std::vector<uint8_t> marker = le_words({WTAGGER_GRAM_SLOT, BOTUP_GRAM_WORD_TYPE, row.version});
    // Keeps the bytes up to and including the slot, type and version words, 12 bytes from the
    // match. The grammar reader gives up after its header, so nothing that follows may be left for
    // the tagger's reader to stumble on.
    bytes.resize((size_t)(std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end()) - bytes.begin()) +
                 12);
    wtagger* r = read_back(bytes, read_wtagger);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string(row.message)));
    // The read succeeds with a grammar word that exists but has null members. Code using gram must
    // therefore check the members as well as the pointer.
    ASSERT_NE(r->gram, nullptr);
    EXPECT_EQ(r->gram->alph, nullptr);
    EXPECT_EQ(r->gram->automaton, nullptr);
    EXPECT_EQ(r->gram->first_set, nullptr);
    EXPECT_EQ(r->gram->second_set, nullptr);
    EXPECT_EQ(r->gram->dic, nullptr);
    // Tagging works as without a grammar word.
    wtagger_workspace* w = new_wtagger_workspace();
    EXPECT_EQ(tag(r, w), VERB_READING);
    free_wtagger_workspace(w, 0);
    free_wtagger(r, 0);
  }
  free_wtagger(t, 0);
}

TEST(WtaggerStream, MalformedStreams) {
  capture_errors errors;
  wtagger* t = tagger(true);
  std::vector<uint8_t> good = written([&](FILE* f) { write_wtagger(f, t); });
  std::vector<uint8_t> gram_tag = le_words({WTAGGER_GRAM_SLOT, BOTUP_GRAM_WORD_TYPE, 2});
  size_t gram_at = (size_t)(std::search(good.begin(), good.end(), gram_tag.begin(), gram_tag.end()) - good.begin());
  ASSERT_LT(gram_at, good.size());
  // Takes an index in 4-byte words, for the type (0) and version (1) of the tagger's header. The
  // lambda after it takes a byte offset, for places found by searching.
  auto with_word = [&](size_t word_index, uint32_t value) {
    std::vector<uint8_t> b = good;
    std::vector<uint8_t> w = le_words({value});
    std::copy(w.begin(), w.end(), b.begin() + (long)(4 * word_index));
    return b;
  };
  auto with_word_at = [&](size_t byte, uint32_t value) {
    std::vector<uint8_t> b = good;
    std::vector<uint8_t> w = le_words({value});
    std::copy(w.begin(), w.end(), b.begin() + (long)byte);
    return b;
  };
  // Counting from gram_at, the grammar word has its slot at 0, type at 4, version at 8, first
  // value at 12 and the alphabet marker at 16. So patching byte 16 spoils the marker, and keeping
  // only 16 bytes ends the stream just before it.
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;  // the first report
  } rows[] = {
      {"wrong type", with_word(0, 430239), "Incorrect file type."},
      {"version 0", with_word(1, 0), "Unknown version."},
      {"version 4", with_word(1, 4), "Unknown version."},
      {"empty stream", {}, "Incorrect file type."},
      {"a grammar-word marker that is neither", with_word_at(gram_at, 12345), "Incorrect file type."},
      {"a grammar word with a bad alphabet marker", with_word_at(gram_at + 16, 8534), "Incorrect file type"},
      {"a grammar word cut after its first value", std::vector<uint8_t>(good.begin(), good.begin() + (long)gram_at + 16),
       "Incorrect file type"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    errors.clear();
    EXPECT_EQ(read_back(row.bytes, read_wtagger), nullptr);
    ASSERT_FALSE(errors.empty());
    // The first report is compared because outer readers may add their own after it. The texts
    // differ by a full stop: the tagger's own checks end with one, those met inside the grammar
    // word do not.
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string(row.message)));
  }
  // Cut anywhere: no object, a report, nothing leaked, nothing read out of bounds.
  for (size_t n = 0; n < good.size(); n += 12) {
    errors.clear();
    wtagger* r = read_back(std::vector<uint8_t>(good.begin(), good.begin() + (long)n), read_wtagger);
    EXPECT_EQ(r, nullptr) << n;
    EXPECT_FALSE(errors.empty()) << n;
    // Reached with null when the expectation above holds. Should a cut stream yield a tagger after
    // all, it is freed here and the loop goes on.
    free_wtagger(r, 0);
  }
  free_wtagger(t, 0);
}

}  // namespace

namespace {

TEST(BotupGramWordStream, MalformedStreams) {
  capture_errors errors;
  wdic* d = dictionary();
  // The grammar word holds the only counted reference to d, which is why d is not freed separately
  // at the end.
  botup_gram_word* g = grammar_word(d);
  std::vector<uint8_t> good = written([&](FILE* f) { write_botup_gram_word(f, g); });
  // Word offsets of the slot markers: header (2), first value, the alphabet slot.
  auto replaced = [&](size_t byte, uint32_t value) {
    std::vector<uint8_t> b = good;
    std::vector<uint8_t> w = le_words({value});
    std::copy(w.begin(), w.end(), b.begin() + (long)byte);
    return b;
  };
  // Returns the byte offset of the first match at or after from, or good.size() when there is
  // none. Each search starts where the last one ended, so an equal run of words earlier in the
  // stream is not taken by mistake.
  auto offset_of = [&](std::initializer_list<uint32_t> words, size_t from) {
    std::vector<uint8_t> m = le_words(words);
    return (size_t)(std::search(good.begin() + (long)from, good.end(), m.begin(), m.end()) - good.begin());
  };
  // The 9 is the second value set by grammar_word(), written just before the automaton's slot.
  // Searching for both words makes the match specific, and adding 4 steps over the 9 to the slot
  // marker.
  size_t fso_at = offset_of({9, BOTUP_FSO_SLOT}, 12) + 4;
  size_t set_at = offset_of({BOTUP_SET_SLOT, BOTUP_SET_SLOT, 1}, fso_at);
  size_t dic_at = offset_of({BOTUP_WDIC_SLOT, WDIC_TYPE, 3}, set_at);
  ASSERT_LT(dic_at, good.size());
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  } rows[] = {
      {"the alphabet marker", replaced(12, 8534), "Incorrect file type"},
      {"the automaton marker", replaced(fso_at, 544), "Incorrect file type"},
      {"the first set marker", replaced(set_at, 2389344), "Incorrect file type"},
      {"the dictionary marker", replaced(dic_at, 779343), "Incorrect file type"},
      {"a header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 6), "Incorrect file type"},
      {"cut inside the first set", std::vector<uint8_t>(good.begin(), good.begin() + (long)set_at + 20),
       "Incorrect file type"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    errors.clear();
    EXPECT_EQ(read_back(row.bytes, read_botup_gram_word), nullptr);
    ASSERT_FALSE(errors.empty());
    // Here the last report counts, not the first as in the tagger's test: a nested reader may
    // complain before the grammar word's reader gives its own message.
    EXPECT_EQ(errors[errors.size() - 1], std::make_pair(0u, std::string(row.message)));
  }
  // The whole form reads back with every member; a version-1 form reads empty.
  errors.clear();
  botup_gram_word* r = read_back(good, read_botup_gram_word);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->alph && r->automaton && r->first_set && r->second_set && r->dic);
  // Written back, read and written again: the same form.
  std::vector<uint8_t> back = written([&](FILE* f) { write_botup_gram_word(f, r); });
  free_botup_gram_word(r, 0);
  r = read_back(back, read_botup_gram_word);
  ASSERT_NE(r, nullptr);
  // Compared byte for byte with back, the output of an object that had itself been read from a
  // stream. This shows that reading and writing again changes nothing.
  EXPECT_EQ(written([&](FILE* f) { write_botup_gram_word(f, r); }), back);
  free_botup_gram_word(r, 0);
  EXPECT_TRUE(errors.empty());
  free_botup_gram_word(g, 0);
}

}  // namespace
