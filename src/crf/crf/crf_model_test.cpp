/*
 * Builds a small three-label model by hand and checks it against the accessors, the save and load
 * round trip, and files with damaged bytes. Most tests start from assemble_through_slots, which
 * calls the building functions by slot number in the order the model needs: labels, attributes,
 * transition table, features, index, templates. expect_same_model then compares that model with
 * its reloaded copy. For the malformed files, layout_of computes where fields lie in the saved
 * bytes, put_word overwrites one of them, and the loader must answer null with the expected error
 * text.
 */
#include "crf/crf/crf_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "crf/crf/crf_test_util.h"
#include "base/dstring/d_string.h"
#include "base/static_tables/static_d_strings.h"
#include "base/stream/stream.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

using namespace crf_test;

namespace {

// The position of a text in this vector becomes its attribute id, so "T1=/the" is id 3. The
// sources of the kind-0 rows and the order of kIndex rely on it.
const std::vector<std::string> kAttributes = {"T0=the", "T0=dog", "T0=runs", "T1=/the", "T1=the/dog", "T1=dog/runs"};

// One set of arguments for storing a feature; the id is the row's position in kFeatures.
struct feature_row {
  uint32_t kind, source, destination, frequency;
  double weight;
};

// Three labels (L = 3): six state features over the six attributes, two
// transitions, two starts and one end.
const std::vector<feature_row> kFeatures = {
    {0, 0, 0, 3, 0.5},  {0, 0, 2, 1, -0.25}, {0, 1, 1, 2, 1.5},  {0, 3, 0, 1, 0.75},
    {0, 4, 1, 1, 2.0},  {0, 5, 2, 4, -1.0},  {1, 0, 1, 5, 0.3},  {1, 1, 2, 6, -0.4},
    {2, 3, 0, 7, 0.9},  {2, 3, 2, 1, 0.2},   {3, 2, 3, 2, 0.6},
};
// Entry a holds the ids of the kind-0 rows whose source is a: rows 0 and 1 have source 0, so entry
// 0 is {0, 1}. No row has source 2, which gives the tests an attribute with an empty list. The
// lengths add up to 6, the room requested for the index.
const std::vector<std::vector<uint32_t>> kIndex = {{0, 1}, {2}, {}, {3}, {4}, {5}};

// The model of the tables above, assembled through the entry table as a host does.
crf_model* assemble_through_slots() {
  crf_model* m = slot_fn<new_model_fn>(1677)();
  d_strings* names = new_d_strings(10);
  for (const char* l : {"B", "I", "O"}) append_d_strings(names, l);
  slot_fn<set_labels_fn>(1796)(m, names, 3);
  // The label texts have been packed into the model by now, so the temporary list can go.
  free_d_strings(names, 0);
  hash_string* dict = new_hash_string(101, 0);
  // The value stored with each text is the id the model will use for it.
  for (uint32_t a = 0; a < kAttributes.size(); a++) set_hash_string(dict, kAttributes[a].c_str(), a);
  slot_fn<set_attributes_fn>(1785)(m, dict, (uint32_t)kAttributes.size());
  free_hash_string(dict);
  // The table is sized from the label count, so labels come first. It must exist before the
  // features are stored, because a weight of kind 1 to 3 is copied into it only when it is
  // allocated.
  slot_fn<model_fn>(1776)(m);
  slot_fn<model_u32_fn>(1797)(m, (uint32_t)kFeatures.size());
  for (uint32_t f = 0; f < kFeatures.size(); f++) {
    const feature_row& r = kFeatures[f];
    slot_fn<set_feature_fn>(1793)(m, f, r.kind, r.source, r.destination, r.frequency, r.weight);
  }
  // The index has one count and one offset per attribute, so the attribute count must be set
  // already. Attributes are then filled from 0 upwards, the empty one included, since each list
  // starts where the preceding one ends.
  slot_fn<model_u32_fn>(1798)(m, 6);
  for (uint32_t a = 0; a < kIndex.size(); a++)
    slot_fn<set_attribute_features_fn>(1783)(m, a, kIndex[a].data(), (uint32_t)kIndex[a].size());
  // The workspace serves only to parse the templates here and is released before the model is
  // returned.
  crf_workspace* ws = slot_fn<new_workspace_fn>(1777)(m);
  crf_list* templates = make_templates({{{0, 0}}, {{-1, 0}, {0, 0}}});
  slot_fn<set_templates_fn>(1787)(m, ws, templates);
  free_crf_template_list(templates);
  slot_fn<free_fn>(1715)(ws);
  return m;
}

// Copies by length, so zero bytes inside the file are kept.
std::vector<uint8_t> file_bytes(const std::string& path) {
  std::string s = file_text(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// A failed ASSERT leaves only this helper, not the calling test, but that is enough to keep the
// loop from reading past the shorter list. With count 0 the ids pointer is not touched, so it may
// be null.
void expect_same_lists(const crf_id_list& a, const crf_id_list& b) {
  ASSERT_EQ(a.count, b.count);
  for (uint32_t i = 0; i < a.count; i++) EXPECT_EQ(a.ids[i], b.ids[i]);
}

// Everything the file carries is equal in the two models.
void expect_same_model(const crf_model* a, const crf_model* b) {
  // The counts are compared with ASSERT before the arrays they bound are indexed; a mismatch ends
  // the comparison instead of reading out of range.
  ASSERT_EQ(a->label_count, b->label_count);
  for (uint32_t l = 0; l < a->label_count; l++)
    EXPECT_STREQ(get_label_crf_model(a, l), get_label_crf_model(b, l));
  ASSERT_EQ(a->attribute_count, b->attribute_count);
  d_string_holder ta, tb;
  for (uint32_t id = 0; id < a->attribute_count; id++) {
    ASSERT_EQ(get_attribute_text_crf_model(ta.s, a, id), 0u);
    ASSERT_EQ(get_attribute_text_crf_model(tb.s, b, id), 0u);
    EXPECT_EQ(ta.text(), tb.text());
    // Checks the opposite direction as well: the text found by id in a must lead back to the same
    // id in b.
    EXPECT_EQ(find_attribute_crf_model(b, ta.text().c_str()), id);
    ASSERT_EQ(get_attribute_feature_count_crf_model(a, id), get_attribute_feature_count_crf_model(b, id));
    for (uint32_t k = 0; k < get_attribute_feature_count_crf_model(a, id); k++)
      EXPECT_EQ(get_attribute_feature_crf_model(a, id, k), get_attribute_feature_crf_model(b, id, k));
  }
  ASSERT_EQ(a->feature_count, b->feature_count);
  for (uint32_t f = 0; f < a->feature_count; f++) {
    EXPECT_EQ(a->kinds[f], b->kinds[f]);
    EXPECT_EQ(a->sources[f], b->sources[f]);
    EXPECT_EQ(a->destinations[f], b->destinations[f]);
    // Exact equality is right for the doubles, because the file stores their eight bytes rather
    // than a rounded text.
    EXPECT_EQ(a->frequencies[f], b->frequencies[f]);
    EXPECT_EQ(a->weights[f], b->weights[f]);
  }
  // Three labels give a side of 4 and 16 entries, including the start row and the end column.
  uint32_t side = a->label_count + 1;
  for (uint32_t i = 0; i < side * side; i++) EXPECT_EQ(a->transitions[i], b->transitions[i]) << i;
  expect_same_lists(a->start, b->start);
  expect_same_lists(a->end, b->end);
  for (uint32_t l = 0; l < a->label_count; l++) {
    // A hand-built model may have no per-label arrays, which count as empty lists. Only a is
    // tested for null, so the loaded model must be passed as b.
    expect_same_lists(a->outgoing ? a->outgoing[l] : crf_id_list{}, b->outgoing[l]);
    expect_same_lists(a->incoming ? a->incoming[l] : crf_id_list{}, b->incoming[l]);
  }
  ASSERT_EQ(a->template_count, b->template_count);
  for (uint32_t t = 0; t < a->template_count; t++)
    EXPECT_STREQ(get_static_d_strings(t, a->templates), get_static_d_strings(t, b->templates));
}

// The caller takes ownership of the ids; once stored in a model they are released with it. The 4
// extra bytes keep the request above zero for an empty list.
crf_id_list id_list(std::vector<uint32_t> ids) {
  crf_id_list l = {(uint32_t)ids.size(), 0, (uint32_t*)alloc_mem(ids.size() * 4 + 4)};
  for (size_t i = 0; i < ids.size(); i++) l.ids[i] = ids[i];
  return l;
}

}  // namespace

TEST(CrfModel, AssembledThroughSlotsSavesAndLoadsUnchanged) {
  capture_errors errors;
  scratch_dir dir;
  crf_model* m = assemble_through_slots();
  // Kind 2 with destination d sits at L(L+1)+d, kind 1 at s(L+1)+d, kind 3 at s(L+1)+L.
  EXPECT_EQ(m->transitions[3 * 4 + 0], 0.9);
  // Row 3 is the start row, so feature 9 (source 3, destination 2) lands at entry 14. The end
  // feature 10 (source 2, destination 3) lands at entry 11.
  EXPECT_EQ(m->transitions[3 * 4 + 2], 0.2);
  EXPECT_EQ(m->transitions[0 * 4 + 1], 0.3);
  EXPECT_EQ(m->transitions[1 * 4 + 2], -0.4);
  EXPECT_EQ(m->transitions[2 * 4 + 3], 0.6);
  // No feature joins the start row to the end column, so entry 15 keeps the 0 it was allocated
  // with.
  EXPECT_EQ(m->transitions[3 * 4 + 3], 0.0);
  // A kind-0 feature leaves the transitions as they were.
  std::vector<double> before(m->transitions, m->transitions + 16);
  // Moves feature 0 from destination 0 to 2. Were it taken for a transition, entry 2 would become
  // 0.5. The changed destination is still below L, so the model saved below remains loadable.
  slot_fn<set_feature_fn>(1793)(m, 0, 0, 0, 2, 3, 0.5);
  EXPECT_EQ(std::vector<double>(m->transitions, m->transitions + 16), before);
  EXPECT_EQ(m->initial_capacity, 0u);
  EXPECT_EQ(m->template_count, 2u);
  EXPECT_STREQ(get_static_d_strings(1, m->templates), "T1=[-1,0]/[0,0]");

  std::string path = dir.file("model.crf");
  ASSERT_EQ(slot_fn<save_fn>(1794)(m, path.c_str()), 1);
  crf_model* back = load_crf_model(path.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->initial_capacity, 100u);
  // m still has null per-label arrays here, so it has to be the first argument.
  expect_same_model(m, back);
  // Lists never filled are written with count 0.
  EXPECT_EQ(back->start.count, 0u);
  EXPECT_EQ(back->end.count, 0u);
  for (uint32_t l = 0; l < 3; l++) EXPECT_EQ(back->outgoing[l].count + back->incoming[l].count, 0u);
  free_crf_model(back);

  // The lists a trainer fills travel too.
  m->start = id_list({8, 9});
  m->end = id_list({10});
  // Zeroed memory leaves labels without transitions, such as outgoing label 2, with count 0 and
  // null ids. Feature 6 runs from label 0 to 1 and feature 7 from 1 to 2, so each appears once in
  // an outgoing and once in an incoming list.
  m->outgoing = (crf_id_list*)alloc_zeroed_mem(3 * sizeof(crf_id_list));
  m->incoming = (crf_id_list*)alloc_zeroed_mem(3 * sizeof(crf_id_list));
  m->outgoing[0] = id_list({6});
  m->outgoing[1] = id_list({7});
  m->incoming[1] = id_list({6});
  m->incoming[2] = id_list({7});
  ASSERT_EQ(save_crf_model(m, path.c_str()), 1);
  back = load_crf_model(path.c_str());
  ASSERT_NE(back, nullptr);
  expect_same_model(m, back);
  free_crf_model(back);
  free_crf_model(m);
  EXPECT_TRUE(errors.empty());
}

TEST(CrfModel, AccessorsAnswerThroughSlotsAndAbsentOutOfRange) {
  capture_errors errors;
  crf_model* m = assemble_through_slots();
  // Written directly because the setter takes a whole number; the accessor must cut 3.7 to 3, not
  // round it to 4.
  m->frequencies[2] = 3.7;
  EXPECT_EQ(slot_fn<model_index_fn>(1789)(m, 2), 3u);
  EXPECT_EQ(slot_fn<model_count_fn>(1780)(m), 3u);
  EXPECT_EQ(slot_fn<model_count_fn>(1778)(m), 6u);
  EXPECT_EQ(slot_fn<model_count_fn>(1779)(m), 11u);
  EXPECT_STREQ(slot_fn<model_label_fn>(1795)(m, 2), "O");
  EXPECT_EQ(slot_fn<model_find_fn>(1781)(m, "T1=the/dog"), 4u);
  EXPECT_EQ(slot_fn<model_find_fn>(1781)(m, "T1=cat"), ABSENT);
  d_string_holder text;
  EXPECT_EQ(slot_fn<model_text_fn>(1714)(text.s, m, 5), 0u);
  EXPECT_EQ(text.text(), "T1=dog/runs");
  EXPECT_EQ(slot_fn<model_index_fn>(1782)(m, 0), 2u);
  EXPECT_EQ(slot_fn<model_index2_fn>(1784)(m, 0, 1), 1u);
  // Row 8 is {2, 3, 0, 7, 0.9}, where only the kind is 2. Row 10 has source 2 and destination 3,
  // so mixed-up accessors would show.
  EXPECT_EQ(slot_fn<model_index_fn>(1791)(m, 8), 2u);
  EXPECT_EQ(slot_fn<model_index_fn>(1790)(m, 10), 2u);
  EXPECT_EQ(slot_fn<model_index_fn>(1788)(m, 10), 3u);
  EXPECT_EQ(slot_fn<model_weight_fn>(1792)(m, 4), 2.0);

  // Out of range: L, A, F and the list of an attribute.
  EXPECT_EQ(slot_fn<model_label_fn>(1795)(m, 3), nullptr);
  EXPECT_EQ(slot_fn<model_text_fn>(1714)(text.s, m, 6), ABSENT);
  EXPECT_EQ(slot_fn<model_index_fn>(1782)(m, 6), ABSENT);
  // Attribute 0 has entries 0 and 1, so 2 is the first index past its list; attribute 2 has none,
  // so even 0 is out of range.
  EXPECT_EQ(slot_fn<model_index2_fn>(1784)(m, 0, 2), ABSENT);
  EXPECT_EQ(slot_fn<model_index2_fn>(1784)(m, 2, 0), ABSENT);
  EXPECT_EQ(slot_fn<model_index2_fn>(1784)(m, 9, 0), ABSENT);
  for (uint32_t slot : {1788u, 1789u, 1790u, 1791u}) EXPECT_EQ(slot_fn<model_index_fn>(slot)(m, 11), ABSENT) << slot;
  // A weight has no separate absent value: 0.0 may equally be the weight of a real feature.
  EXPECT_EQ(slot_fn<model_weight_fn>(1792)(m, 11), 0.0);
  slot_fn<model_fn>(1775)(m);
  EXPECT_TRUE(errors.empty());
}

TEST(CrfModel, AttributeIdsFollowTheDictionaryValues) {
  // Values given out of insertion order: the id of a text is its value.
  hash_string* dict = new_hash_string(7, 0);
  const std::vector<std::string> texts = {"c", "a", "b", "d"};
  // The values are a permutation of 0 to 3: "c" is inserted first but has id 2, and "a" has id 0.
  // Ids taken from insertion order would fail the checks below.
  const std::vector<uint32_t> values = {2, 0, 3, 1};
  for (size_t i = 0; i < texts.size(); i++) set_hash_string(dict, texts[i].c_str(), values[i]);
  crf_model* m = new_crf_model();
  set_attributes_crf_model(m, dict, 4);
  free_hash_string(dict);
  d_string_holder text;
  crf_attribute_view* view = new_crf_attribute_view(m);
  ASSERT_NE(view, nullptr);
  for (size_t i = 0; i < texts.size(); i++) {
    ASSERT_EQ(get_attribute_text_crf_model(text.s, m, values[i]), 0u);
    EXPECT_EQ(text.text(), texts[i]);
    EXPECT_STREQ(get_crf_attribute_view(view, values[i]), texts[i].c_str());
  }
  EXPECT_EQ(get_crf_attribute_view(view, 4), nullptr);
  free_crf_attribute_view(view);
  free_crf_model(m);
}

TEST(CrfModel, OlderDictionaryFormKeepsNoIdTable) {
  capture_errors errors;
  scratch_dir dir;
  crf_model* m = assemble_through_slots();
  std::string path = dir.file("old.crf");
  // With this date set, the dictionary is saved in a form that has no id-to-text table.
  set_compatibility_date(20110101);
  int32_t saved = save_crf_model(m, path.c_str());
  // Reset before the ASSERT, which would otherwise leave the test early with the date still set
  // for later tests.
  set_compatibility_date(0);
  ASSERT_EQ(saved, 1);
  crf_model* back = load_crf_model(path.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(find_attribute_crf_model(back, "T0=dog"), 1u);
  d_string_holder text;
  EXPECT_EQ(get_attribute_text_crf_model(text.s, back, 1), ABSENT);
  // The view walks the dictionary, so it still names every id.
  crf_attribute_view* view = new_crf_attribute_view(back);
  EXPECT_STREQ(get_crf_attribute_view(view, 1), "T0=dog");
  free_crf_attribute_view(view);
  free_crf_model(back);
  free_crf_model(m);
  EXPECT_TRUE(errors.empty());
}

TEST(CrfModel, SaveReportsWhatItCouldNotWrite) {
  crf_model* m = assemble_through_slots();
  testing::internal::CaptureStderr();
  EXPECT_EQ(save_crf_model(m, "/nonexistent-dir/model.crf"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error open /nonexistent-dir/model.crf for writing\n");
  // A device that takes nothing: the write fails, and says so.
  if (FILE* full = fopen("/dev/full", "wb")) {
    fclose(full);
    EXPECT_EQ(save_crf_model(m, "/dev/full"), 0);
  }
  free_crf_model(m);
}

// Null arrays and tables must be written as empty ones that the loader accepts again.
TEST(CrfModel, EmptyModelSavesAndLoads) {
  capture_errors errors;
  scratch_dir dir;
  crf_model* m = new_crf_model();
  std::string path = dir.file("empty.crf");
  ASSERT_EQ(save_crf_model(m, path.c_str()), 1);
  crf_model* back = load_crf_model(path.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->label_count + back->attribute_count + back->feature_count + back->template_count, 0u);
  free_crf_model(back);
  free_crf_model(m);
  EXPECT_TRUE(errors.empty());
}

// ---- malformed files

namespace {

// Overwrites four bytes in place, low byte first as in the model file: 11 becomes 0B 00 00 00. The
// vector must already reach at + 4.
void put_word(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}

// Where the fields of the saved model of assemble_through_slots lie.
struct layout {
  // Byte offsets from the start of the file; features is where the kinds begin, and labels_count
  // is where L is stored.
  size_t features, attribute_count, counts, offsets, index, labels_count;
};

// Holds only for a model whose start and end lists are empty, as assemble_through_slots leaves
// them.
layout layout_of(const crf_model* m) {
  const size_t F = m->feature_count, A = m->attribute_count;
  // The dictionary's size is not a simple multiple of A, so it is measured by writing it out.
  std::vector<uint8_t> dict = bytes_written([m](FILE* f) { write_static_hash_string(f, m->attributes); });
  layout l;
  l.features = 8;
  // Each feature takes 28 bytes, three u32 and two f64. For 11 features the attribute count lies
  // at 8 + 308 = 316.
  l.attribute_count = 8 + 28 * F;
  l.counts = l.attribute_count + 4 + dict.size();
  l.offsets = l.counts + 4 * A;
  l.index = l.offsets + 4 * A;
  // The 8 bytes are the start and end counts, both 0 and therefore followed by no ids.
  l.labels_count = l.index + 4 * m->attribute_feature_count + 8;
  return l;
}

}  // namespace

TEST(CrfModel, MalformedFilesAreRefused) {
  scratch_dir dir;
  crf_model* m = assemble_through_slots();
  std::string good_path = dir.file("good.crf");
  ASSERT_EQ(save_crf_model(m, good_path.c_str()), 1);
  const std::vector<uint8_t> good = file_bytes(good_path);
  const layout at = layout_of(m);
  const size_t F = m->feature_count;
  ASSERT_EQ(good[at.labels_count], 3u);  // the layout is right: L sits there

  // tag is the number expected in the error message: the value read from the file, so it differs
  // only where the tag itself is patched.
  struct patch {
    const char* what;
    size_t offset;
    uint32_t value;
    int32_t tag;
  };
  // Kinds start at features, sources 4F bytes later and destinations 8F later; entry 6 is the
  // first transition and entry 10 the end feature. Attribute 0 has two features, so the offset of
  // attribute 1 should be 2 and is set to 1. With A = 5 the dictionary value 5 no longer fits. The
  // start count follows the six index ids directly.
  const std::vector<patch> patches = {
      {"wrong tag", 0, 12345, 12345},
      {"F = 2^31", 4, 0x80000000u, 84535234},
      {"state source = A", at.features + 4 * F, 6, 84535234},
      {"state destination = L", at.features + 8 * F, 3, 84535234},
      {"unknown kind", at.features, 5, 84535234},
      {"transition source = L", at.features + 4 * F + 4 * 6, 3, 84535234},
      {"end source = L", at.features + 4 * F + 4 * 10, 3, 84535234},
      {"A = 2^31", at.attribute_count, 0x80000000u, 84535234},
      {"A below a dictionary value", at.attribute_count, 5, 84535234},
      {"offset not the running sum", at.offsets + 4, 1, 84535234},
      {"count beyond the file", at.counts + 4 * 2, 0x40000000u, 84535234},
      {"index id = F", at.index, 11, 84535234},
      {"index id of an end feature", at.index, 10, 84535234},
      {"start list of 2^30", at.index + 4 * 6, 0x40000000u, 84535234},
      {"L = 2^32 - 1", at.labels_count, 0xFFFFFFFFu, 84535234},
      {"L = 2 (destinations beyond)", at.labels_count, 2, 84535234},
  };
  for (const patch& p : patches) {
    capture_errors errors;
    // Each case starts from a fresh copy, so exactly one word differs from the valid file.
    std::vector<uint8_t> bad = good;
    put_word(bad, p.offset, p.value);
    std::string path = dir.write("bad.crf", std::string(bad.begin(), bad.end()));
    EXPECT_EQ(load_crf_model(path.c_str()), nullptr) << p.what;
    // Must stop here when nothing was reported, since size() - 1 would wrap around on an empty
    // list.
    ASSERT_FALSE(errors.empty()) << p.what;
    EXPECT_EQ(errors[errors.size() - 1], std::make_pair(0u, std::to_string(p.tag) + ": incorrect file type"))
        << p.what;
  }

  // Cut at every length: every field of the file is needed.
  for (size_t n = 0; n < good.size(); n++) {
    capture_errors errors;
    std::string path = dir.write("cut.crf", std::string(good.begin(), good.begin() + n));
    EXPECT_EQ(load_crf_model(path.c_str()), nullptr) << n;
    ASSERT_FALSE(errors.empty()) << n;
    std::string tag = n < 4 ? "0" : "84535234";  // a cut tag reads as 0
    EXPECT_EQ(errors[errors.size() - 1].second, tag + ": incorrect file type") << n;
  }

  {
    capture_errors errors;
    std::string missing = dir.file("missing.crf");
    EXPECT_EQ(load_crf_model(missing.c_str()), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(0u, missing + ": cannot open file"));
  }
  free_crf_model(m);
}
