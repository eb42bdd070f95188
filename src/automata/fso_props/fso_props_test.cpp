/*
 * Builds property records and string-view FSOs, passes them through their stored or image form,
 * and checks that what comes back matches. The records come from one small fixture or from plain
 * defaults, and the display, copy, stream and image tests each start from such a record. The view
 * tests query the wrapped FSO by transition number or by iterator, then release it. Spoilt input,
 * such as cut streams, oversized counts and misplaced arrays, must give null. The compatibility
 * date is shared by the whole process, so the test that changes it also has to set it back.
 */
#include "automata/fso_props/fso_props.h"

#include <gtest/gtest.h>
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/fso_view/fso_view.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/stream/stream.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// The file is rewound before reading because printing leaves the position at its end, where
// nothing would be read.
std::string display(const fso_props* p) {
  FILE* f = tmpfile();
  print_props_fso(f, p);
  rewind(f);
  std::string s = read_rest(f);
  fclose(f);
  return s;
}

// The two bands differ in all four arrays (band 0: unknown, 0, 0, none; band 1: no, 4, none, 63),
// so a copy that takes the wrong band shows up. The caller frees the record.
fso_props* two_bands() {
  fso_props* p = new_props_fso(2);
  p->deterministic = FSO_YES;
  p->trash_state = 7;
  p->start_anchor = 1;
  p->anchors_set = 1;
  p->default_band = 1;
  p->subsequential[1] = FSO_NO;
  p->p[1] = 4;
  p->epsilon[0] = 0;
  p->defaults[1] = 63;
  return p;
}

TEST(FsoProps, DefaultsAndDisplay) {
  fso_props* p = new_props_fso(1);
  p->acyclic = FSO_UNKNOWN;
  // The whole text is compared, spacing and missing line break after the global P included.
  // Default functional and ambiguous-transducer flags print as plain negatives, not as unknown.
  EXPECT_EQ(display(p),
            "PROP_DIM:1\n"
            "!!!!!!!!!!!  DETERMINICITY UNKNOWN.\n"
            "!!!! AUTOMATON-EPSILON TRANSITIONS UNKNOWN\n"
            "!!!!!!!!!!!  ACCESIBITY UNKNOWN.\n"
            "!!!!!!!!!!!  COACCESIBITY UNKNOWN.\n"
            "!!!!!!!!!!! TREE or NOT TREE: UNKNOWN.\n"
            "GLOBAL P SUBSEQUENTIALITY: 0!!!!!!!!!!!  AMBIGUITY OF THE AUTOMATON UNKNOWN.\n"
            "!!!!!!!!!!!  MINIMALITY OF THE AUTOMATON UNKNOWN.\n"
            "TRANSITION ORDERED.\n"
            "!!!!!!!!!!!  CYCLICITY UNKNOWN.\n"
            "NOT FUNCTIONAL.\n"
            "UNAMBIGUOUS TRANSDUCER.\n"
            "NO trash state\n"
            "OUTPUT SPACE : FREE_MONOID.\n"
            "default_band: No Default Character\n"
            "DOES NOT HAVE START ANCHOR.\n"
            "DOES NOT HAVE END ANCHOR.\n"
            "----- BAND 0 --------\n"
            "SUBSEQUENTIALITY UNKNOWN.\n"
            "P-SUBSEQUENTIALITY: P = 0\n"
            "Epsilon: EMPTY\n"
            "Defaults: EMPTY\n");
  free_props_fso(p);
  fso_props* q = two_bands();
  std::string text = display(q);
  EXPECT_NE(text.find("DETERMINISTIC AUTOMATON.\n"), std::string::npos);
  EXPECT_NE(text.find("Trash state : 7 \n"), std::string::npos);
  // One search string spans several lines, so their order is checked too. The semantic line
  // appears under band 1 because the fixture's default band is 1; the absent epsilon prints as
  // EMPTY.
  EXPECT_NE(text.find("----- BAND 1 --------\nNOT SUBSEQUENTIAL\nP-SUBSEQUENTIALITY: P = 4\nEpsilon: EMPTY\n"
                      "This band defines the semantic of the default character ?\nDefaults: 63\n"),
            std::string::npos);
  free_props_fso(q);
}

TEST(FsoProps, Copies) {
  fso_props* src = two_bands();
  fso_props* one = new_props_fso(1);
  // The destination has one band and the source two, so only entry 0 of each array is copied. The
  // default band is not clipped: it arrives as 1, although the destination's only band is 0.
  copy_props_fso(one, src);
  EXPECT_EQ(one->dimension, 1u);
  EXPECT_EQ(one->trash_state, 7u);
  EXPECT_EQ(one->epsilon[0], 0u);
  EXPECT_EQ(one->default_band, 1u);
  reset_props_fso(one);
  EXPECT_EQ(one->trash_state, QB_ABSENT);
  EXPECT_EQ(one->epsilon[0], QB_ABSENT);
  // Run on a freshly reset record, so whatever is still absent afterwards proves that this copy
  // leaves the default band and the arrays alone.
  copy_flags_props_fso(one, src);
  EXPECT_EQ(one->deterministic, FSO_YES);
  EXPECT_EQ(one->default_band, QB_ABSENT);
  EXPECT_EQ(one->epsilon[0], QB_ABSENT);
  // Source band 1 lands in band 0, bringing P 4 and default 63. As band 1 is the source's default
  // band, the destination records its own number for it, 0.
  copy_band_props_fso(one, 0, src, 1);
  EXPECT_EQ(one->p[0], 4u);
  EXPECT_EQ(one->defaults[0], 63u);
  EXPECT_EQ(one->default_band, 0u);
  fso_props* other = new_props_fso(1);
  copy_band_props_fso(other, 0, src, 0);  // band 0 is not src's default band
  EXPECT_EQ(other->default_band, QB_ABSENT);
  free_props_fso(src);
  free_props_fso(one);
  free_props_fso(other);
}

TEST(FsoProps, StoredFormAndTheAnchorDate) {
  fso_props* p = two_bands();
  // The dates are unset, one day after the limit, and the limit itself; only the last drops the
  // anchor block.
  for (int32_t date : {0, 20040909, 20040908}) {
    set_compatibility_date(date);
    std::vector<uint8_t> b = bytes_written([&](FILE* f) { write_props_fso(f, p); });
    EXPECT_EQ(le_word_at(b, 0), 106u);
    EXPECT_EQ(le_word_at(b, 1), 89u);
    // Without the anchor block the dimension, 2, moves up into the third word.
    EXPECT_EQ(le_word_at(b, 2), date == 20040908 ? 2u : 10001u) << date;
    fso_props* q = read_from_bytes(b, [](FILE* f) { return read_props_fso(f); });
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->start_anchor, date == 20040908 ? 0 : 1);
    EXPECT_EQ(q->defaults[1], 63u);
    EXPECT_EQ(q->default_band, 1u);
    EXPECT_EQ(q->trash_state, 7u);
    q->start_anchor = p->start_anchor;
    q->anchors_set = p->anchors_set;
    EXPECT_EQ(bytes_written([&](FILE* f) { write_props_fso(f, q); }), b);
    free_props_fso(q);
    // Tries each proper prefix, from no bytes to one byte short, so a cut inside any field has to
    // be noticed.
    for (size_t n = 0; n < b.size(); n++) {
      std::vector<uint8_t> cut(b.begin(), b.begin() + n);
      EXPECT_EQ(read_from_bytes(cut, [](FILE* f) { return read_props_fso(f); }), nullptr) << n;
    }
  }
  set_compatibility_date(0);
  // A dimension counting past the stream's end.
  std::vector<uint8_t> huge = le_words({106, 89, 10001, 0, 0, 0, 400000000, 3});
  // The seventh word is the dimension: 400000000 bands are claimed with only four bytes left in
  // the stream.
  EXPECT_EQ(read_from_bytes(huge, [](FILE* f) { return read_props_fso(f); }), nullptr);
  free_props_fso(p);
}

TEST(FsoProps, ImageAndClone) {
  fso_props* p = new_props_fso(1);
  p->epsilon[0] = 9;
  // 80 bytes of record, then 1 subsequential byte padded to 8 and three 4-byte arrays padded to 8
  // each: 80 + 4 x 8 = 112. Epsilon is the third array, so it starts at 80 + 16 = 96.
  ASSERT_EQ(serialized_size_props_fso(p), 112u);
  std::vector<uint8_t> block(112, 0xEE);
  EXPECT_EQ(serialize_props_fso(block.data(), p), 112u);
  fso_props* image = (fso_props*)block.data();
  EXPECT_EQ((uint8_t*)image->epsilon, block.data() + 96);
  // Move the image and rebuild it at the new place.
  std::vector<uint8_t> moved = block;
  // The copied bytes still hold addresses inside block, so the displacement runs from the old
  // place to the new one.
  image_move m = image_move_between(block.data(), moved.data());
  fso_props* clone = clone_props_fso((fso_props*)moved.data(), m.magnitude, m.direction, nullptr);
  EXPECT_EQ((uint8_t*)clone->epsilon, moved.data() + 96);
  EXPECT_EQ(clone->epsilon[0], 9u);
  // Only the first 32 bytes are compared, because the array pointers start at offset 32 and differ
  // between the two records.
  EXPECT_EQ(memcmp(clone, p, 32), 0);
  EXPECT_EQ(clone->default_band, p->default_band);
  // Only the record is freed: its arrays lie inside the moved image, and free_props_fso would try
  // to free them as well.
  free_mem(clone);
  free_props_fso(p);
}

TEST(FsoProps, CheckedCloneRefusesWhatLiesOutsideTheMapping) {
  capture_errors errors;
  fso_props* p = new_props_fso(2);
  // Words of 8 bytes give the image the alignment its record and arrays need. Two bands still take
  // 112 bytes, so this is 14 words.
  std::vector<uint64_t> block(serialized_size_props_fso(p) / 8);
  uint8_t* base = (uint8_t*)block.data();
  serialize_props_fso(base, p);
  fso_props* image = (fso_props*)base;
  // The image is cloned where it was written, so its pointers need no displacement.
  const image_move none{0, 1};
  const image_range whole{base, base + block.size() * 8};
  fso_props* clone = clone_props_fso_in_range(image, none, nullptr, whole);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->defaults[1], QB_ABSENT);
  free_mem(clone);
  // Each row breaks the image one way; the clone is refused.
  uint32_t* defaults = image->defaults;
  // The end is given relative to block and shifted to each row's copy; null stands for the full
  // image. The first row leaves the record intact and shortens the range by one byte, to 111.
  struct {
    const char* what;
    void (*spoil)(fso_props*, uint32_t*);
    const uint8_t* end;
  } const rows[] = {
      {"the mapping ends inside the last array", [](fso_props*, uint32_t*) {}, base + block.size() * 8 - 1},
      {"an array starts past the mapping", [](fso_props* i, uint32_t* d) { i->defaults = d + 64; }, nullptr},
      {"an array off its alignment", [](fso_props* i, uint32_t* d) { i->defaults = (uint32_t*)((char*)d + 1); },
       nullptr},
      {"an array missing at a nonzero dimension", [](fso_props* i, uint32_t*) { i->p = nullptr; }, nullptr},
      {"more bands than the arrays hold", [](fso_props* i, uint32_t*) { i->dimension = 1000; }, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // A fresh copy for each row keeps one row's damage out of the next.
    std::vector<uint64_t> copy = block;
    fso_props* spoilt = (fso_props*)copy.data();
    // Pointers in the copy still point into block: move them by the copy's displacement.
    image_move m = image_move_between(base, copy.data());
    // Spoilt pointers are written as addresses in block and get the same displacement as the
    // others. Moving defaults by 64 entries shifts it 256 bytes, well past the 112-byte image.
    row.spoil(spoilt, defaults);
    const uint8_t* cbase = (const uint8_t*)copy.data();
    image_range r{cbase, row.end ? cbase + (row.end - base) : cbase + copy.size() * 8};
    errors.clear();
    EXPECT_EQ(clone_props_fso_in_range(spoilt, m, nullptr, r), nullptr);
    // A refusal must report exactly once, so a second report from a later check would fail here.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, "Incorrect file type");
  }
  free_props_fso(p);
}

// ---- the two string views

TEST(FsoViews, TupleViewFromText) {
  hash_string* table = new_hash_string(10, 0);
  enable_ids_hash_string(table);
  alph_o* words = new_alph_o_hash_string(table);
  // Ids follow the order of adding: "a" gets 0 and "b" gets 1, which the label and stream checks
  // below depend on.
  add_alph_o(words, "a");
  add_alph_o(words, "b");
  fsobject* fso = new_tuple_view_fso(nullptr, "a b", ' ', ' ', 1, &words);
  ASSERT_NE(fso, nullptr);
  EXPECT_EQ(fso->nb_states, 3u);
  EXPECT_EQ(fso->nb_transitions, 2u);
  tuple_view_fso* v = (tuple_view_fso*)fso->inner;
  EXPECT_EQ(v->length, 2u);
  EXPECT_EQ(v->ids[2], QB_LIST_END);
  for (uint32_t s = 0; s < 3; s++) EXPECT_EQ(fso->stateType(fso, s), s == 2 ? 1u : 0u);
  EXPECT_EQ(fso->props(fso)->dimension, 1u);
  char buffer[100];
  // The transition leaving state s has number s + 1, so number 2 is the one from state 1, carrying
  // "b".
  fso->vlabel(buffer, fso, 2, 0);
  EXPECT_STREQ(buffer, "b");
  // The view owns no alphabet: setting one neither releases nor references.
  uint32_t count = words->refcount;
  fso->setAlph(fso, 0, words);
  EXPECT_EQ(words->refcount, count);
  // Number 0 means no transition: state 1 carries only label 1, so asking it for label 0 finds
  // nothing.
  EXPECT_EQ(fso->firstTransLet(fso, 1, 1, 0), 2u);
  EXPECT_EQ(fso->firstTransLet(fso, 1, 0, 0), 0u);

  // Its stream form, read back through the registry.
  std::vector<uint8_t> b = bytes_written([&](FILE* f) { fso->write(fso, f); });
  // The type code comes first, then length 2, one band and the ids 0 and 1.
  EXPECT_EQ(b, le_words({99953, 2, 1, 0, 1}));
  fsobject* back = read_from_bytes(b, [](FILE* f) { return read_internal_fsobject(f); });
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->nb_states, 3u);
  // A view read from a stream has no alphabets, so the id is compared instead of the symbol's
  // text.
  EXPECT_EQ(back->label(back, 2, 0), 1u);
  back->destroy(back);
  fso->destroy(fso);

  EXPECT_EQ(new_tuple_view_fso(nullptr, "a c", ' ', ' ', 1, &words), nullptr);
  uint32_t ids[8];
  alph_o* bands[2] = {words, words};
  // The fields a, b, b, a go to bands 0, 1, 0, 1, giving tuples (0, 1) and (1, 0); transition 2
  // carries the second. The text has 7 bytes, so 8 ids is exactly the room required.
  fsobject* two = new_tuple_view_fso(ids, "a;b|b;a", ';', '|', 2, bands);
  ASSERT_NE(two, nullptr);
  uint32_t tuple[2];
  EXPECT_EQ(two->labels(two, tuple, 2), 1u);
  EXPECT_EQ(tuple[1], 0u);
  two->destroy(two);  // the caller's buffer stays the caller's
  // An empty text is valid: its single state is both the start and terminal.
  fsobject* empty = new_tuple_view_fso(nullptr, "", ' ', ' ', 1, &words);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->nb_states, 1u);
  EXPECT_EQ(empty->stateType(empty, 0), 1u);
  empty->destroy(empty);

  // A stored length counting past the stream's end, or cut short.
  std::vector<std::vector<uint8_t>> bad = {le_words({99953, 100000, 1, 0}), le_words({99953, 2, 1, 0}),
                                           le_words({99953, 2}), le_words({99953, 1, 0})};
  // The last row is complete but claims one tuple of zero bands.
  for (const auto& bytes : bad) EXPECT_EQ(read_from_bytes(bytes, [](FILE* f) { return read_internal_fsobject(f); }), nullptr);
  // Released last, since the views only borrow the alphabet.
  release_alph_o(words, 0);
}

TEST(FsoViews, MalformedTupleViewStreams) {
  // This reader starts at the length; the type code is not part of its input.
  auto read = [](const std::vector<uint8_t>& b) { return read_from_bytes(b, [](FILE* f) { return read_tuple_view(f); }); };
  // Two tuples of two bands, then a view without tuples at the most bands it may claim.
  for (const std::vector<uint8_t>& good : {le_words({2, 2, 5, 6, 7, 8}), le_words({0, 65536})}) {
    tuple_view_fso* v = read(good);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->ids[(uint64_t)v->length * v->band_count], QB_LIST_END);
    EXPECT_EQ(bytes_written([&](FILE* f) { write_tuple_view(f, v); }), good);
    free_tuple_view(v);
  }
  // In the overflow row 0x80000000 x 2 is 2^32, which wraps to 0 in 32 bits and would look like a
  // view needing no ids.
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } const rows[] = {
      {"no bands", le_words({2, 0})},
      {"more ids than the stream holds", le_words({3, 2, 5, 6, 7, 8})},
      {"a tuple count whose ids overflow", le_words({0x80000000u, 2})},
      {"no tuples and more bands than may be claimed", le_words({0, 65537})},
      {"no tuples and the most bands a count holds", le_words({0, 0xFFFFFFFFu})},
  };
  for (const auto& row : rows) EXPECT_EQ(read(row.bytes), nullptr) << row.what;
  std::vector<uint8_t> whole = le_words({2, 2, 5, 6, 7, 8});
  for (size_t n = 0; n < whole.size(); n++)
    EXPECT_EQ(read(std::vector<uint8_t>(whole.begin(), whole.begin() + n)), nullptr) << n;
}

TEST(FsoViews, ByteViewFollowsItsText) {
  byte_view_fso* v = new_byte_view();
  ASSERT_NE(v, nullptr);
  EXPECT_GE(v->text->capacity, 300u);
  set_d_string(v->text, "hi");
  // The length is not taken from the text. It has to be set before wrapping, which fixes the state
  // count at 2 + 1 = 3.
  v->length = 2;
  fsobject* fso = fso_from_byte_view(v);
  EXPECT_EQ(fso->nb_states, 3u);
  EXPECT_EQ(fso->fso_type_code, 298374839u);
  capture_errors errors;
  assert_fso_x(fso);
  EXPECT_TRUE(errors.empty());
  fso_iter* it = fso->getTransX(fso);
  ASSERT_NE(fso->firstTransLetX(fso, it, 1, 'i', 0), nullptr);
  EXPECT_EQ(fso->arrStateX(fso, it), 2u);
  // 'h' is the byte at position 0, so state 1 has no such transition.
  EXPECT_EQ(fso->firstTransLetX(fso, it, 1, 'h', 0), nullptr);
  fso->freeTransX(fso, it);
  fsobject* fresh = fso->init_new_fso(fso);
  EXPECT_EQ(fresh->nb_states, 1u);
  fresh->releaseFSO(fresh, 0);
  // The alphabet is created on first request, so asking for it makes the final release cover it
  // too.
  fso->getAlph(fso, 0);
  fso->releaseFSO(fso, 5);  // another owner: nothing
  fso->releaseFSO(fso, 0);
}

}  // namespace
