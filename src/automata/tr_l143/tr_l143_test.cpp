/*
 * Drives tr_l143, a transducer held as linked transition lists, at three levels: its own
 * functions, the fsobject that fso_from_tr_l143 wraps around it, and the numbered host slots.
 * Small helpers flatten the lists into vectors, so a comparison checks order as well as content.
 * Stored-form tests write to a byte vector, sometimes patch a word, and read the result back. A
 * wrapped transducer is let go through the wrapper's release, an unwrapped one through
 * release_tr_l143. A capture_errors object has to be in scope before the call whose reports are
 * counted.
 */
#include "automata/tr_l143/tr_l143.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "entry_fixture.h"
#include "containers/alphabet/alph_o.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/alp_int/alp_num.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/fsobject/fso_apply_trans.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/tr_l143/transducer_test_util.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "scratch_dir.h"

using namespace transducer_test;

namespace {

// Answer of label, labels and arrState when there is no transition; the band alphabet test also
// uses it to mark a null alphabet.
constexpr uint32_t ABSENT = 100000000;

// (byte, output, arrival) of each transition of state s, in list order.
using moves = std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>;
// Follows the next links from the state's first transition, so the vector shows list order. s is
// not checked and must be below nb_states.
moves transitions(const tr_l143* t, uint32_t s) {
  moves out;
  for (tr_l143_trans* tr = t->states[s]->first; tr; tr = tr->next)
    out.emplace_back(byte_of_tr_l143(tr), tr->output, arrival_of_tr_l143(tr));
  return out;
}

// The table is indexed by band first and by state second. A state without symbols gives an empty
// vector.
std::vector<uint32_t> rho(const tr_l143* t, uint32_t band, uint32_t s) {
  std::vector<uint32_t> out;
  for (tr_l143_rho* r = t->rho[band][s]; r; r = r->next) out.push_back(r->symbol);
  return out;
}

// Tolerates null, so it can be called on an object whose creation failed a non-fatal expectation.
void release(fsobject* f) {
  if (f) f->releaseFSO(f, 0);
}

// Transitions are inserted out of order on purpose; the list must come out sorted by byte, then
// output, then arrival.
TEST(TrL143, TransitionsStayOrderedByByteThenOutput) {
  tr_l143* t = init_tr_l143(10);
  for (int i = 0; i < 5; i++) add_state_tr_l143(t);
  tr_l143_trans* first = add_trans_tr_l143(t, 0, 'a', 5, 3);
  EXPECT_EQ(add_trans_tr_l143(t, 0, 'a', 5, 3), first);  // the same transition again
  EXPECT_EQ(t->nb_transitions, 1u);
  add_trans_tr_l143(t, 0, 'a', 5, 4);
  add_trans_tr_l143(t, 0, 'a', 2, 3);
  add_trans_tr_l143(t, 0, 200, 0, 1);  // bytes compare unsigned
  // 0xFFFFFFFF must land after 0 in the expected list. A signed comparison would read it as -1 and
  // put it first.
  add_trans_tr_l143(t, 0, 'b', 0xFFFFFFFFu, 1);
  add_trans_tr_l143(t, 0, 'b', 0, 2);
  // Seven calls so far, one of them a repeat, leave six transitions. The two with byte a and
  // output 5 are told apart by their arrivals, 3 before 4.
  EXPECT_EQ(transitions(t, 0), (moves{{'a', 2, 3}, {'a', 5, 3}, {'a', 5, 4}, {'b', 0, 2}, {'b', 0xFFFFFFFFu, 1}, {200, 0, 1}}));
  EXPECT_EQ(t->nb_transitions, 6u);
  // No state there, or an arrival that 24 bits cannot hold.
  EXPECT_EQ(add_trans_tr_l143(t, 5, 'a', 0, 1), nullptr);
  // The limit is 16777216, or 2 to the 24th, so the largest arrival that fits is 16777215 and the
  // limit itself is the first one refused.
  EXPECT_EQ(add_trans_tr_l143(t, 0, 'a', 0, TR_L143_MAX_STATES), nullptr);
  // A refused call returns null and leaves the count as it was.
  EXPECT_EQ(t->nb_transitions, 6u);
  release_tr_l143(t, 0);
}

// Growth has to carry over state records, transition lists and both rho tables, so state 8 is
// given some of each before the table is enlarged.
TEST(TrL143, TableDoublesKeepingStatesTransitionsAndRhoSets) {
  tr_l143* t = init_tr_l143(10);
  // add_state returns the new number of states, which is the new state's index plus one. That
  // leaves 0 free to mean a refusal.
  for (uint32_t s = 0; s < 9; s++) EXPECT_EQ(add_state_tr_l143(t), s + 1);
  EXPECT_EQ(t->capacity, 10u);
  t->states[8]->value = 7;
  add_trans_tr_l143(t, 8, 'x', 3, 2);
  add_rho_tr_l143(t, 8, 0, 11);
  add_rho_tr_l143(t, 8, 1, 12);
  add_rho_tr_l143(t, 8, 1, 13);
  add_rho_tr_l143(t, 8, 1, 12);  // already there
  // The table doubles while one slot is still free: the tenth state would fill the ten slots, so
  // capacity goes to 20 and stays above nb_states.
  EXPECT_EQ(add_state_tr_l143(t), 10u);
  EXPECT_EQ(t->capacity, 20u);
  EXPECT_EQ(t->states[8]->value, 7u);
  EXPECT_EQ(transitions(t, 8), (moves{{'x', 3, 2}}));
  EXPECT_EQ(rho(t, 0, 8), (std::vector<uint32_t>{11}));
  // Symbols are put at the head of the list. Adding 12, 13 and 12 again gives 13, 12, because the
  // repeat neither moves nor doubles the old entry.
  EXPECT_EQ(rho(t, 1, 8), (std::vector<uint32_t>{13, 12}));  // newest first
  // With ten states the last index is 9, so state 10 is refused; the next line does the same for
  // band 2, as the bands are 0 and 1.
  EXPECT_EQ(add_rho_tr_l143(t, 10, 0, 1), 0u);
  EXPECT_EQ(add_rho_tr_l143(t, 0, 2, 1), 0u);
  // A transducer made without a table starts with ten states of room.
  tr_l143* empty = init_tr_l143(0);
  EXPECT_EQ(add_state_tr_l143(empty), 1u);
  EXPECT_EQ(empty->capacity, 10u);
  release_tr_l143(empty, 0);
  release_tr_l143(t, 0);
}

// Reaching the limit for real would take 16777216 insertions, so the count is set by hand and the
// call must refuse on the count alone.
TEST(TrL143, StatesStopAtWhatArrivalsCanName) {
  tr_l143* t = init_tr_l143(10);
  add_state_tr_l143(t);
  // Pretend the transducer is full: the refusal comes before any growth.
  t->nb_states = TR_L143_MAX_STATES;
  capture_errors errors;
  EXPECT_EQ(add_state_tr_l143(t), 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("The number of states in a single automaton is bounded by "
                                                     "MAX_TR_L143_STATES=16777216. It is thus impossible to add "
                                                     "a new state.")));
  // The count goes back to the one state really made, so that release meets a count that agrees
  // with the table.
  t->nb_states = 1;
  release_tr_l143(t, 0);
}

// The outputs along a word's path add up to its rank in the sorted list: a gives 0, ab gives 0 + 1
// = 1, b gives 2.
TEST(TrL143, NumberingTransducerGivesRanks) {
  tr_l143* t = numbering({"a", "ab", "b"});
  EXPECT_EQ(t->output_type, TR_L143_OUT_INTEGERS);
  // From the root: a carries 0, b 2; after a (a word itself), b carries 1.
  moves root = transitions(t, 0);
  ASSERT_EQ(root.size(), 2u);
  EXPECT_EQ(std::get<1>(root[0]), 0u);
  EXPECT_EQ(std::get<1>(root[1]), 2u);
  // Goes to the arrival of the root's first transition and takes the output of the first
  // transition there, the b of ab.
  EXPECT_EQ(std::get<1>(transitions(t, std::get<2>(root[0]))[0]), 1u);
  fso_props* p = t->props;
  EXPECT_EQ(p->output_space, 1u);
  EXPECT_EQ(p->functional, FSO_YES);
  EXPECT_EQ(p->ambiguous_transducer, FSO_NO);
  EXPECT_EQ(p->subsequential[0], FSO_YES);
  EXPECT_EQ(p->acyclic, FSO_YES);

  // The wrapper takes over t, so t is not released separately at the end.
  fsobject* fso = fso_from_tr_l143(t);
  int_array* sum = new_int_array(1);
  d_string_holder word;
  const char* words[] = {"a", "ab", "b"};
  // Checks both directions for each rank: the word must sum to the rank, and the rank must spell
  // the word again.
  for (uint32_t rank = 0; rank < 3; rank++) {
    EXPECT_EQ(apply_trans_sum_fso(sum, fso, 0, 1, words[rank], ',', nullptr, nullptr), 1u);
    EXPECT_EQ(get_int_array(sum, 0), (int32_t)rank);
    EXPECT_STREQ(nb_to_dstring_fso(word.s, rank, fso, 1, 0), words[rank]);
  }
  // No path spells ba, since nothing leaves the state reached by b, and the call answers 0.
  EXPECT_EQ(apply_trans_sum_fso(sum, fso, 0, 1, "ba", ',', nullptr, nullptr), 0u);
  free_array(sum);
  release(fso);  // the wrapper held the only reference
}

// Unknown is enough for a refusal: the property has to be recorded as FSO_YES, as the numbering
// helper does before it converts.
TEST(TrL143, NumberingRefusesAnAutomatonNotKnownAcyclic) {
  at_l13* a = qbfs_test::build_words({{"ab", 1}});
  a->props->acyclic = FSO_UNKNOWN;
  tr_l143* t = init_tr_l143(4);
  add_state_tr_l143(t);
  // A recognisable value in the target, to show afterwards that the refusal came before anything
  // was cleared.
  t->states[0]->value = 9;
  capture_errors errors;
  EXPECT_EQ(at_l13_to_tr_l143(t, a), 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(1u, std::string("The input automaton should be acyclic.")));
  EXPECT_EQ(t->nb_states, 1u);
  EXPECT_EQ(t->states[0]->value, 9u);
  // The output type is still that of a new transducer; a successful conversion sets it to
  // integers.
  EXPECT_EQ(t->output_type, TR_L143_OUT_LETTERS);
  release_tr_l143(t, 0);
  release_at_l13(a, 0);
}

// Searches by symbol on either band, then edits and deletions through iterators, with the list
// reread after the changes.
TEST(TrL143, IteratorsFindOutputsAndBytes) {
  tr_l143* t = init_tr_l143(8);
  for (int i = 0; i < 4; i++) add_state_tr_l143(t);
  add_trans_tr_l143(t, 0, 'a', 7, 1);
  add_trans_tr_l143(t, 0, 'b', 3, 2);
  add_trans_tr_l143(t, 0, 'c', 7, 3);
  fsobject* fso = fso_from_tr_l143(t);
  fso_iter* it = fso->getTransX(fso);
  // Band 1 searches outputs. Output 7 is on a and c, so the search begins at a, passes over b with
  // its 3, reaches c and then ends with null.
  ASSERT_NE(fso->firstTransLetX(fso, it, 0, 7, 1), nullptr);
  EXPECT_EQ(fso->labelX(fso, it, 0), (uint32_t)'a');
  ASSERT_NE(fso->nextTransLetX(fso, it, 7, 1), nullptr);
  EXPECT_EQ(fso->labelX(fso, it, 0), (uint32_t)'c');
  EXPECT_EQ(fso->nextTransLetX(fso, it, 7, 1), nullptr);
  // On band 0 the symbol's low byte is the input byte.
  ASSERT_NE(fso->firstTransLetX(fso, it, 0, 0x100 + 'b', 0), nullptr);
  uint32_t labels[2];
  // labelsX fills one entry per band and returns the band-0 one, so the return value is b and
  // labels[1] is its output 3.
  EXPECT_EQ(fso->labelsX(fso, labels, it), (uint32_t)'b');
  EXPECT_EQ(labels[1], 3u);
  EXPECT_EQ(fso->arrStateX(fso, it), 2u);
  fso->chgArrStateX(fso, it, 3);
  // Only the arrival moved, from 2 to 3; byte, output and place in the list are unchanged.
  EXPECT_EQ(transitions(t, 0)[1], std::make_tuple((uint32_t)'b', 3u, 3u));
  // Deleting: the first one, then the one after a given iterator.
  fso->deleteFirstTransX(fso, 0);
  // The lists are singly linked, so removing a transition needs an iterator on the one before it.
  // With a gone, before stands on b and it moves on to c.
  fso_iter* before = fso->getTransX(fso);
  fso->firstTransX(fso, before, 0);
  fso->firstTransX(fso, it, 0);
  fso->nextTransX(fso, it);
  // c was last in the list, so there is no following transition to return and the answer is null.
  EXPECT_EQ(fso->deleteTransX(fso, 0, before, it), nullptr);
  EXPECT_EQ(transitions(t, 0), (moves{{'b', 3, 3}}));
  EXPECT_EQ(t->nb_transitions, 1u);
  // The wrapper keeps its own transition count, and deletion has to lower it together with the
  // transducer's: 3 minus 2 leaves 1 in both.
  EXPECT_EQ(fso->nb_transitions, 1u);
  // Iterators belong to the caller and are freed through the object's own slot, so this has to
  // come before the object is released.
  fso->freeTransX(fso, before);
  fso->freeTransX(fso, it);
  release(fso);
}

// tr_l143 is walked with iterators. The older calls that name a transition by number must refuse,
// or do nothing, without touching the transducer.
TEST(TrL143, HandleProtocolAndRhoListingAreRefused) {
  tr_l143* t = numbering({"a"});
  fsobject* fso = fso_from_tr_l143(t);
  capture_errors errors;
  EXPECT_EQ(fso->firstTrans(fso, 0), 0u);
  EXPECT_EQ(fso->nextTrans(fso, 1), 0u);
  EXPECT_EQ(fso->firstTransLet(fso, 0, 'a', 0), 0u);
  EXPECT_EQ(fso->nextTransLet(fso, 'a', 0, 1), 0u);
  // A recognisable value: the refused calls below receive its address, and it must still be 77
  // after them.
  uint32_t out = 77;
  EXPECT_EQ(fso->firstRho(fso, &out, 0, 0), nullptr);
  EXPECT_EQ(fso->nextRho(fso, &out, &out), nullptr);
  // One report from each of the six calls above, four on transitions and two on rho listing.
  ASSERT_EQ(errors.size(), 6u);
  for (size_t i = 0; i < errors.size(); i++) EXPECT_EQ(errors[i], std::make_pair(0u, std::string("Do not use this function")));
  // Emptied so that the two deletion calls, which report another message, are counted from zero.
  errors.clear();
  EXPECT_EQ(fso->deleteFirstTrans(fso), 0u);
  EXPECT_EQ(fso->deleteTrans(fso), 0u);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1], std::make_pair(0u, std::string("Obsolete function")));
  // No handle names a transition.
  EXPECT_EQ(fso->label(fso, 1, 0), ABSENT);
  EXPECT_EQ(fso->labels(fso, &out, 1), ABSENT);
  EXPECT_EQ(out, 77u);
  EXPECT_EQ(fso->arrState(fso, 1), ABSENT);
  // Starts non-empty, so the check below shows that vlabel really wrote an empty string.
  char text[100] = "x";
  fso->vlabel(text, fso, 1, 0);
  EXPECT_STREQ(text, "");
  // Changes through a handle are dropped without effect: the one transition keeps byte a, output 0
  // and arrival 1.
  fso->chgLabel(fso, 1, 'z', 0);
  fso->chgArrState(fso, 1, 0);
  EXPECT_EQ(transitions(t, 0), (moves{{'a', 0, 1}}));
  // Missing slots of the format.
  EXPECT_EQ(fso->duplicate, nullptr);
  EXPECT_EQ(fso->adjustStateSize, nullptr);
  EXPECT_EQ(fso->serialize, nullptr);
  release(fso);
}

// Band 0 is a byte alphabet whatever the output type. Band 1 depends on the type, and a type that
// is not recognised gives null.
TEST(TrL143, BandAlphabetsFollowTheOutputType) {
  struct row {
    uint32_t output_type;
    uint32_t band1_kind;
  } rows[] = {{TR_L143_OUT_LETTERS, ALPH_BYTES}, {TR_L143_OUT_INTEGERS, ALPH_INT_WEIGHTS}, {12345, ABSENT}};
  for (const row& r : rows) {
    tr_l143* t = init_tr_l143(4);
    t->output_type = r.output_type;
    fsobject* fso = fso_from_tr_l143(t);
    EXPECT_EQ(fso->getAlph(fso, 0)->type, ALPH_BYTES);
    // Two calls give the same pointer, so the alphabet is made once and kept by the object.
    EXPECT_EQ(fso->getAlph(fso, 0), fso->getAlph(fso, 0));
    alph_o* band1 = fso->getAlph(fso, 1);
    EXPECT_EQ(band1 ? band1->type : ABSENT, r.band1_kind) << r.output_type;
    // A band-1 alphabet given replaces the output alphabet, not the output type.
    alph_o* given = new_alph_o_int();
    // The test takes no reference of its own on given, so it must not use it once the object is
    // released.
    fso->setAlph(fso, 1, given);
    EXPECT_EQ(fso->getAlph(fso, 1), given);
    EXPECT_EQ(t->output_type, r.output_type);
    alph_o* letters = new_alph_o_ascii(0);
    fso->setAlph(fso, 0, letters);
    EXPECT_EQ(fso->getAlph(fso, 0), letters);
    release(fso);
  }
}

// Builds an empty object from a list of alphabets, then a second one shaped like the first, and
// follows the reference counts of what they share.
TEST(TrL143, EmptyObjectsByBandKindAndLikeAnother) {
  alph_o* letters = new_alph_o_ascii(0);
  alph_o* integers = new_alph_o_int();
  // These references are the test's own. They keep both alphabets alive past the release of f and
  // are given back in the last two lines.
  add_ref_alph_o(letters);
  add_ref_alph_o(integers);
  alph_o* shape[2] = {letters, integers};
  fsobject* f = new_fso_from_alphs(2, shape, 1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->fso_type_code, FSO_TR_L143);
  tr_l143* t = (tr_l143*)f->inner;
  // The kind of the second alphabet decides the output type: integer weights give
  // TR_L143_OUT_INTEGERS.
  EXPECT_EQ(t->output_type, TR_L143_OUT_INTEGERS);
  EXPECT_EQ(t->capacity, FSO_NEW_CAPACITY);
  EXPECT_EQ(f->props(f)->epsilon[1], 0u);
  EXPECT_EQ(f->getAlph(f, 1)->type, ALPH_INT_WEIGHTS);
  // Like it: capacity, props, output type and output dictionary shared.
  t->output_dic = new_alp_dic_d143(4);
  // Counts the reference that t holds through output_dic; the dictionary is assigned by hand, so
  // nothing else counts it.
  t->output_dic->refcount++;
  t->output_type = TR_L143_OUT_DICTIONARY;
  f->props(f)->minimal = FSO_NO;
  fsobject* like = new_fso_like(f, 1);
  ASSERT_NE(like, nullptr);
  tr_l143* l = (tr_l143*)like->inner;
  EXPECT_EQ(l->capacity, t->capacity);
  EXPECT_EQ(l->output_type, TR_L143_OUT_DICTIONARY);
  EXPECT_EQ(l->output_dic, t->output_dic);
  // One reference for t and one for its likeness.
  EXPECT_EQ(t->output_dic->refcount, 2u);
  EXPECT_EQ(like->props(like)->minimal, FSO_NO);
  EXPECT_EQ(new_like_tr_l143(t, 0), nullptr);
  // Destroying the copy gives back its reference on the shared dictionary, no more.
  like->destroy(like);
  EXPECT_EQ(t->output_dic->refcount, 1u);
  // Adding a word proves that the dictionary outlived the copy; being the first word, it gets id
  // 1.
  EXPECT_EQ(in_add_alp_dic_d143(nullptr, "still there", t->output_dic), 1u);
  release(f);
  release_alph_o(letters, 0);
  release_alph_o(integers, 0);
}

// ---- stored form

std::vector<uint8_t> stored(tr_l143* t) {
  // Writes to a temporary stream and returns the bytes. t is only read and remains the caller's.
  return bytes_written([&](FILE* f) { write_tr_l143(f, t); });
}

// Gives null when the reader refuses the bytes. Otherwise the caller owns the result and has to
// release it or wrap it.
tr_l143* read_back(const std::vector<uint8_t>& bytes) {
  return read_from_bytes(bytes, [](FILE* f) { return read_tr_l143(f); });
}

// Compares a reread transducer with its source state by state, then compares their bytes.
TEST(TrL143, StoredFormKeepsStatesOrderRhoSetsAndOutputType) {
  tr_l143* t = numbering({"a", "ab", "b"});
  add_rho_tr_l143(t, 0, 0, 5);
  // Two symbols on the same state and band make a list of 6, 5. A reader that put symbols at the
  // head in stored order would reverse it, and the comparison below would show that.
  add_rho_tr_l143(t, 0, 0, 6);
  add_rho_tr_l143(t, 1, 1, 9);
  std::vector<uint8_t> bytes = stored(t);
  EXPECT_EQ(le_word_at(bytes, 0), 106u);
  EXPECT_EQ(le_word_at(bytes, 1), 154u);
  tr_l143* back = read_back(bytes);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->nb_states, t->nb_states);
  EXPECT_EQ(back->nb_transitions, t->nb_transitions);
  EXPECT_EQ(back->capacity, t->capacity);
  EXPECT_EQ(back->output_type, TR_L143_OUT_INTEGERS);
  // With integer outputs neither an alphabet nor a dictionary is stored, so both pointers stay
  // null after reading.
  EXPECT_EQ(back->output_alph, nullptr);
  EXPECT_EQ(back->output_dic, nullptr);
  for (uint32_t s = 0; s < t->nb_states; s++) {
    EXPECT_EQ(back->states[s]->value, t->states[s]->value);
    EXPECT_EQ(transitions(back, s), transitions(t, s));
    EXPECT_EQ(rho(back, 0, s), rho(t, 0, s));
    EXPECT_EQ(rho(back, 1, s), rho(t, 1, s));
  }
  // Writing what was read must give identical bytes, which also covers fields that the comparisons
  // above leave out.
  EXPECT_EQ(stored(back), bytes);
  // Band 1 of the read transducer is an integer alphabet.
  fsobject* fso = fso_from_tr_l143(back);
  EXPECT_EQ(fso->getAlph(fso, 1)->type, ALPH_INT_WEIGHTS);
  // Releases back through its wrapper; t was not wrapped and is released by itself.
  release(fso);
  release_tr_l143(t, 0);
}

// The transition count of the header must be the one of the transitions
// stored: a header that says otherwise is refused from a file and from a
// stream of unknown length alike, whatever room follows.
TEST(TrL143, TransitionCountIsTheTransitionsStored) {
  tr_l143* t = numbering({"a", "ab", "b"});
  std::vector<uint8_t> bytes = stored(t);
  // The three counts stand side by side in the stored form, so searching for them finds their
  // place without knowing the length of the props before them. Four bytes further is the
  // transition count.
  std::vector<uint8_t> counts = le_words({t->nb_states, t->nb_transitions, t->capacity});
  auto at = std::search(bytes.begin(), bytes.end(), counts.begin(), counts.end());
  ASSERT_NE(at, bytes.end());
  size_t word = (size_t)(at - bytes.begin()) + 4;
  // Claims none, one too few, one too many, three times as many and a billion, each with nothing
  // added and with extra room after the record.
  for (uint32_t claimed : {0u, t->nb_transitions - 1, t->nb_transitions + 1, 3u * t->nb_transitions, 1000000000u})
    for (size_t room : {(size_t)0, (size_t)8 * 3 * t->nb_transitions}) {
      std::vector<uint8_t> b = bytes;
      memcpy(b.data() + word, &claimed, 4);
      // The added bytes are zero. They give the larger claims something to read, so a refusal
      // cannot rest on the end of the stream alone.
      b.resize(b.size() + room);
      for (bool in_memory : {false, true}) {
        capture_errors errors;
        // Both kinds of stream are tried on the same bytes. b has to outlive f, since fmemopen
        // reads straight from its buffer.
        FILE* f = in_memory ? fmemopen(b.data(), b.size(), "rb") : stream_with(b);
        ASSERT_NE(f, nullptr);
        tr_l143* back = read_tr_l143(f);
        fclose(f);
        EXPECT_EQ(back, nullptr) << claimed << " " << room << " " << in_memory;
        if (back) release_tr_l143(back, 0);
        ASSERT_EQ(errors.size(), 1u) << claimed << " " << room << " " << in_memory;
        EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Incorrect object type")));
      }
    }
  // The true count reads from both.
  for (bool in_memory : {false, true}) {
    FILE* f = in_memory ? fmemopen(bytes.data(), bytes.size(), "rb") : stream_with(bytes);
    tr_l143* back = read_tr_l143(f);
    fclose(f);
    ASSERT_NE(back, nullptr) << in_memory;
    EXPECT_EQ(stored(back), bytes);
    release_tr_l143(back, 0);
  }
  release_tr_l143(t, 0);
}

// A table with room far past its states, or none, is stored with the room a
// reader keeps, so that read and written again it gives the same bytes.
TEST(TrL143, StoredRoomIsTheRoomReadBack) {
  // No room and no state, room for just the one state, and room far beyond it.
  for (uint32_t room : {0u, 1u, 5000u}) {
    tr_l143* t = init_tr_l143(room);
    ASSERT_NE(t, nullptr);
    if (room) add_state_tr_l143(t);
    std::vector<uint8_t> bytes = stored(t);
    tr_l143* back = read_back(bytes);
    ASSERT_NE(back, nullptr) << room;
    // With one state the bound is 2 + 1024 = 1026, so the room of 5000 must not come back.
    EXPECT_LE(back->capacity, 2 * back->nb_states + 1024) << room;
    // Strictly greater: a free slot remains after the last state, even when there are no states.
    EXPECT_GT(back->capacity, back->nb_states) << room;
    EXPECT_EQ(stored(back), bytes) << room;
    release_tr_l143(back, 0);
    release_tr_l143(t, 0);
  }
}

// Outputs that are dictionary ids or alphabet symbols mean nothing alone, so the dictionary or
// alphabet must be stored with them.
TEST(TrL143, OutputDictionaryAndAlphabetTravelWithTheTransducer) {
  tr_l143* t = init_tr_l143(4);
  add_state_tr_l143(t);
  add_state_tr_l143(t);
  alp_dic_d143* d = new_alp_dic_d143(4);
  // The id of cd serves as the transition's output, so after rereading the same id must still give
  // cd.
  uint32_t cd = in_add_alp_dic_d143(nullptr, "cd", d);
  add_trans_tr_l143(t, 0, 'a', cd, 1);
  t->output_type = TR_L143_OUT_DICTIONARY;
  t->output_dic = d;
  d->refcount++;
  std::vector<uint8_t> bytes = stored(t);
  tr_l143* back = read_back(bytes);
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->output_dic, nullptr);
  // The reread dictionary is a separate object, held by back alone.
  EXPECT_EQ(back->output_dic->refcount, 1u);
  fsobject* fso = fso_from_tr_l143(back);
  alph_o* band1 = fso->getAlph(fso, 1);
  ASSERT_EQ(band1->type, ALPH_DICTIONARY);
  d_string_holder text;
  EXPECT_EQ(band1->str(band1, text.s, cd), 1u);
  EXPECT_EQ(text.text(), "cd");
  release(fso);

  // A stored alphabet: 8533 as the output type, then the alphabet's own 8533.
  t->output_type = TR_L143_OUT_ALPHABET;
  t->output_alph = new_alph_o_int();
  add_ref_alph_o(t->output_alph);
  bytes = stored(t);
  back = read_back(bytes);
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->output_alph, nullptr);
  EXPECT_EQ(back->output_alph->type, ALPH_INT_WEIGHTS);
  release_tr_l143(back, 0);
  release_tr_l143(t, 0);
}

// Damages a good record in one place at a time; the reader must give null with one report, except
// for a small table size, which it repairs.
TEST(TrL143, MalformedStoredFormsGiveNothing) {
  tr_l143* t = numbering({"ab", "b"});
  add_rho_tr_l143(t, 1, 0, 4);
  std::vector<uint8_t> good = stored(t);
  size_t cuts = expect_every_cut_refused<tr_l143>(
      good, [](FILE* f) { return read_tr_l143(f); }, [](tr_l143* r) { release_tr_l143(r, 0); },
      "Incorrect object type");
  // Guards against an empty loop: a record that came out too short would pass without trying much.
  EXPECT_GT(cuts, 20u);
  // Byte offsets: the header, the props (not a whole number of words), the counts.
  size_t props_bytes = bytes_written([&](FILE* f) { write_props_fso(f, t->props); }).size();
  // Eight header bytes and the props come before the counts. States, transitions and capacity
  // stand at counts, counts + 4 and counts + 8, and the first transition word at counts + 16.
  size_t counts = 8 + props_bytes, first_word = counts + 16;
  // Each case starts again from the good bytes, so damages do not add up.
  auto patched = [&](size_t at, uint32_t value) { return patched_word(good, at, value); };
  struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"second word 155", patched(4, 155)},
      {"16777217 states", patched(counts, TR_L143_MAX_STATES + 1)},
      {"a billion transitions", patched(counts + 4, 1000000000)},
      {"arrival past the states", patched(first_word, 'a' << 24 | 9)},
      // The last state's band-1 rho count stands just before the output type.
      {"rho count past the bytes", patched(good.size() - 8, 1000000)},
  };
  for (auto& c : cases) {
    capture_errors errors;
    EXPECT_EQ(read_back(c.bytes), nullptr) << c.name;
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Incorrect object type"))) << c.name;
  }
  // A stored table no larger than the states grows to one more than the states.
  tr_l143* grown = read_back(patched(counts + 8, 1));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(grown->capacity, t->nb_states + 1);
  // Uses the reread table once more, to show that it can still take a state.
  EXPECT_EQ(add_state_tr_l143(grown), t->nb_states + 1);
  release_tr_l143(grown, 0);
  release_tr_l143(t, 0);
}

// Goes through the general file functions, which have to find the format again from what is in the
// file.
TEST(TrL143, FsoFilesCarryTheTransducer) {
  scratch_dir dir;
  tr_l143* t = numbering({"x", "xy"});
  fsobject* fso = fso_from_tr_l143(t);
  save_fso(dir.file("t.fso").c_str(), fso);
  fsobject* back = load_fsobject(dir.file("t.fso").c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->fso_type_code, FSO_TR_L143);
  EXPECT_EQ(back->nb_states, fso->nb_states);
  EXPECT_EQ(back->nb_transitions, fso->nb_transitions);
  // Comparing the stored bytes of both inner records covers states, transitions and props in one
  // step.
  EXPECT_EQ(stored((tr_l143*)back->inner), stored(t));
  // syncCounts returns the number of states.
  EXPECT_EQ(back->syncCounts(back), t->nb_states);
  EXPECT_GT(back->serializedSize(back), 80u);
  capture_errors errors;
  EXPECT_EQ(back->checkStruct(back), 1u);
  // A sound structure is accepted with 1 and without any report.
  EXPECT_TRUE(errors.empty());
  release(back);
  release(fso);
}

// The host's way: slots 1636, 1643, 1652, 1641, 1640, 1649 and the alphabet slots.
TEST(TrL143, HostBuildsSavesAndReloadsATransducer) {
  scratch_dir dir;
  // slot_fn turns a slot number into a typed function pointer; the signature given here has to
  // agree with the function in that slot.
  auto new_fso = slot_fn<fsobject* (*)(uint32_t, alph_o**, int32_t)>(1636);
  auto add_state = slot_fn<uint32_t (*)(fsobject*)>(1643);
  auto add_trans = slot_fn<uint32_t (*)(fsobject*, uint32_t, const uint32_t*, uint32_t)>(1652);
  auto save = slot_fn<void (*)(const char*, fsobject*)>(1641);
  auto load = slot_fn<fsobject* (*)(const char*)>(1640);
  auto get_alph = slot_fn<alph_o* (*)(fsobject*, uint32_t)>(1649);
  auto release_fso = slot_fn<void (*)(fsobject*)>(1647);
  auto add = slot_fn<uint32_t (*)(alph_o*, const char*)>(14);
  auto find = slot_fn<uint32_t (*)(alph_o*, const char*)>(15);
  auto name = slot_fn<uint32_t (*)(alph_o*, d_string*, uint32_t)>(13);

  alph_o* letters = new_alph_o_ascii(0);
  alph_o* integers = new_alph_o_int();
  alph_o* shape[2] = {letters, integers};
  fsobject* f = new_fso(2, shape, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->fso_type_code, FSO_TR_L143);
  EXPECT_EQ(add_state(f), 1u);
  EXPECT_EQ(add_state(f), 2u);
  // One label per band: the input byte q on band 0 and the integer output 42 on band 1.
  uint32_t labels[2] = {'q', 42};
  EXPECT_EQ(add_trans(f, 0, labels, 1), 1u);
  f->setStateType(f, 1, 3);
  save(dir.file("host.fso").c_str(), f);
  fsobject* back = load(dir.file("host.fso").c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->fso_type_code, FSO_TR_L143);
  int_array* sum = new_int_array(1);
  EXPECT_EQ(apply_trans_sum_fso(sum, back, 0, 1, "q", ',', nullptr, nullptr), 1u);
  // The path of q has one transition, so the sum is its output, 42.
  EXPECT_EQ(get_int_array(sum, 0), 42);
  EXPECT_EQ(get_alph(back, 1)->type, ALPH_INT_WEIGHTS);
  free_array(sum);

  // With an output dictionary, band 1 names its symbols.
  tr_l143* t = (tr_l143*)back->inner;
  t->output_dic = new_alp_dic_d143(4);
  t->output_dic->refcount++;
  t->output_type = TR_L143_OUT_DICTIONARY;
  // Puts a second wrapper on the transducer that back already holds. Each wrapper is released once
  // at the end.
  fsobject* named = fso_from_tr_l143(t);
  alph_o* band1 = get_alph(named, 1);
  ASSERT_EQ(band1->type, ALPH_DICTIONARY);
  // The band-1 alphabet works on the dictionary set above: the first word gets id 1, and the find
  // and name slots must agree with it.
  uint32_t id = add(band1, "out");
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(find(band1, "out"), id);
  d_string_holder text;
  EXPECT_EQ(name(band1, text.s, id), 1u);
  EXPECT_EQ(text.text(), "out");
  release_fso(named);
  release_fso(back);
  release_fso(f);
  release_alph_o(letters, 0);
  release_alph_o(integers, 0);
}

}  // namespace
