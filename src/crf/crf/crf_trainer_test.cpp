/*
 * Exercises the CRF trainer with small label sequences, calling many of its operations through
 * numbered entry table slots instead of by name. Most tests follow one path: fill a trainer from
 * data, index it where lists, weights or a lattice are needed, compare the results with values
 * worked out from the same data, then free it. The file and image tests start from a ready trainer
 * built by a shared helper and read the bytes back. The last two tests need no training data and
 * check single operations and result records, where the order of calls decides what is allocated
 * and what is freed.
 */
#include "crf/crf/crf_trainer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "crf/crf/crf_lattice.h"
#include "crf/crf/crf_train_test_util.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "scratch_dir.h"
#include "test_support.h"

using namespace crf_train_test;

namespace {

typedef crf_trainer* (*new_trainer_fn)(void);
typedef void (*trainer_fn)(crf_trainer*);
typedef int32_t (*fill_fn)(crf_feature_extractor*, crf_list*, crf_list*, crf_trainer*);
typedef crf_feature_extractor* (*new_extractor_fn)(uint32_t);
typedef int32_t (*trainer_int_fn)(crf_trainer*);
typedef uint32_t (*trainer_count_fn)(crf_trainer*);
typedef crf_model* (*model_of_trainer_fn)(crf_trainer*);

constexpr uint32_t START = CRF_START, END = CRF_END, TRANS = CRF_TRANSITION, STATE = CRF_STATE;

// A trainer filled through the slots from label-only sequences (and the
// templates given), with the extractor's minimum frequency.
crf_trainer* fill_through_slots(const std::vector<sequence>& data,
                                const std::vector<std::vector<std::pair<int32_t, uint32_t>>>& templates,
                                uint32_t min_frequency) {
  crf_trainer* t = slot_fn<new_trainer_fn>(1679)();
  crf_feature_extractor* x = slot_fn<new_extractor_fn>(1740)(CRF_TRAINING);
  // Has to be set before the fill, because the fill both counts the features and drops those below
  // the minimum.
  x->min_frequency = min_frequency;
  crf_list* tables = table_list(data);
  crf_list* records = crf_test::make_templates(templates);
  testing::internal::CaptureStdout();
  EXPECT_EQ(slot_fn<fill_fn>(1717)(x, tables, records, t), 1);
  std::string out = testing::internal::GetCapturedStdout();
  // The count in the printed line is the one after the cut, since it must equal the trainer's own
  // feature_count.
  EXPECT_EQ(out, "num features=" + std::to_string(t->feature_count) + "\n");
  // The input lists and the extractor go before the trainer is handed back, so the tests also show
  // that a filled trainer does not depend on them. The caller frees the trainer.
  free_crf_token_table_list(tables);
  free_crf_template_list(records);
  typedef void (*free_extractor_fn)(crf_feature_extractor*);
  slot_fn<free_extractor_fn>(1716)(x);
  return t;
}

TEST(CrfTrainer, FeaturesOfTheData) {
  struct row {
    const char* what;
    std::vector<sequence> data;
    uint32_t min_frequency;
    std::vector<feature> features;
  };
  // L doubles as the index of the state outside a sequence: a start feature has source L and an
  // end feature has destination L.
  const uint32_t L = 2;  // A = 0, B = 1
  // In the first row, A B counts start A, A to B and end B, and the lone B then adds start B and
  // raises end B to 2. A never ends a sequence, so end A is appended with frequency 0. In the last
  // row the gap suppresses A to B. The missing edges are added label by label, so end A comes
  // before start B.
  const std::vector<row> rows = {
      {"A B and B", {{{"A"}, {"B"}}, {{"B"}}}, 0,
       {{START, L, 0, 1}, {TRANS, 0, 1, 1}, {END, 1, L, 2}, {START, L, 1, 1}, {END, 0, L, 0}}},
      {"the zero-frequency edges go at 1", {{{"A"}, {"B"}}, {{"B"}}}, 1,
       {{START, L, 0, 1}, {TRANS, 0, 1, 1}, {END, 1, L, 2}, {START, L, 1, 1}}},
      {"an unlabeled middle token breaks the chain", {{{"A"}, {""}, {"B"}}}, 0,
       {{START, L, 0, 1}, {END, 1, L, 1}, {END, 0, L, 0}, {START, L, 1, 0}}},
  };
  for (const row& r : rows) {
    crf_trainer* t = fill_through_slots(r.data, {}, r.min_frequency);
    EXPECT_EQ(t->label_count, L) << r.what;
    // The vectors are compared in order, so the numbering of the features is checked as well as
    // their content.
    EXPECT_EQ(features_of(t), r.features) << r.what;
    // These trainers were never indexed, so the free must also cope with one whose lists and
    // lattice were not built.
    slot_fn<trainer_fn>(1805)(t);
  }
}

TEST(CrfTrainer, MinimumFrequencyRenumbersStateFeaturesDensely) {
  // Words x, y, y, z: with a cut of 2 only y's state feature and the
  // transitions seen twice stay, numbered 0, 1, ... in order of creation.
  std::vector<sequence> data = {{{"x", "A"}, {"y", "B"}}, {{"y", "B"}, {"z", "A"}}};
  crf_trainer* all = fill_through_slots(data, {{{0, 0}}}, 0);
  crf_trainer* cut = fill_through_slots(data, {{{0, 0}}}, 2);
  std::vector<feature> kept;
  // Filtering the uncut run keeps its creation order, so the comparison below also proves that the
  // cut run renumbers without reordering.
  for (const feature& f : features_of(all))
    if (f.frequency >= 2) kept.push_back(f);
  EXPECT_EQ(features_of(cut), kept);
  // Each start, transition and end occurs once here: the sequences start with A and B, go A to B
  // and B to A, and end with B and A. Only y with B reaches 2.
  ASSERT_EQ(kept.size(), 1u);  // only y -> B
  EXPECT_EQ(kept[0].kind, STATE);
  // The cut removes features but not attributes: x and z keep their ids although no feature refers
  // to them.
  EXPECT_EQ(cut->attribute_count, all->attribute_count);
  slot_fn<trainer_fn>(1805)(all);
  slot_fn<trainer_fn>(1805)(cut);
}

TEST(CrfTrainer, IndexListsEveryFeatureByWhatItLinks) {
  std::vector<sequence> data = {{{"x", "A"}, {"y", "B"}, {"x", "B"}}, {{"y", "A"}}};
  crf_trainer* t = fill_through_slots(data, {{{0, 0}}, {{-1, 0}}}, 0);
  // The lists and the lattice read below exist only after this call.
  ASSERT_EQ(slot_fn<trainer_int_fn>(1811)(t), 1);
  const uint32_t L = t->label_count;
  // The expected lists are rebuilt from the feature arrays in ascending id, so each indexed list
  // must hold its ids in that order too. A transition belongs to two lists, one by source and one
  // by destination.
  std::vector<std::vector<uint32_t>> state(t->attribute_count), out(L), in(L);
  std::vector<uint32_t> start, end;
  for (uint32_t f = 0; f < t->feature_count; f++) {
    switch (t->kinds[f]) {
      case CRF_STATE: state[t->sources[f]].push_back(f); break;
      case CRF_TRANSITION:
        out[t->sources[f]].push_back(f);
        in[t->destinations[f]].push_back(f);
        break;
      case CRF_START: start.push_back(f); break;
      case CRF_END: end.push_back(f); break;
    }
  }
  auto ids = [](const crf_id_list& l) { return std::vector<uint32_t>(l.ids, l.ids + l.count); };
  for (uint32_t a = 0; a < t->attribute_count; a++) EXPECT_EQ(ids(t->state_lists[a]), state[a]) << a;
  for (uint32_t l = 0; l < L; l++) {
    EXPECT_EQ(ids(t->outgoing[l]), out[l]);
    EXPECT_EQ(ids(t->incoming[l]), in[l]);
  }
  EXPECT_EQ(ids(t->start), start);
  EXPECT_EQ(ids(t->end), end);
  // The first sequence has three items, and the lattice is sized for the longest one.
  EXPECT_EQ(t->lattice->capacity, 3u);
  EXPECT_EQ(slot_fn<trainer_count_fn>(1806)(t), 3u);
  EXPECT_EQ(slot_fn<trainer_count_fn>(1810)(t), t->feature_count);
  slot_fn<trainer_fn>(1805)(t);
}

TEST(CrfTrainer, ModelOfTheTrainerThroughItsSlot) {
  std::vector<sequence> data = {{{"x", "A"}, {"y", "B"}}, {{"y", "B"}}};
  for (bool templates : {true, false}) {
    crf_trainer* t = fill_through_slots(data, templates ? std::vector<std::vector<std::pair<int32_t, uint32_t>>>{{{0, 0}}}
                                                        : std::vector<std::vector<std::pair<int32_t, uint32_t>>>{},
                                        0);
    // Indexing creates the weights zeroed, so it has to come before the loop that sets them.
    slot_fn<trainer_int_fn>(1811)(t);
    // Each feature gets a different weight that is never 0, so a swapped weight or an untouched
    // matrix cell cannot pass. The values are exact in binary, which allows plain equality.
    for (uint32_t f = 0; f < t->feature_count; f++) t->weights[f] = 0.5 + f;
    crf_model* m = slot_fn<model_of_trainer_fn>(1804)(t);
    ASSERT_NE(m, nullptr);
    // The matrix has one extra row and column for the outside state. With L = 2 and side 3, A to B
    // is cell 0 * 3 + 1 = 1, start B is 2 * 3 + 1 = 7 and end B is 1 * 3 + 2 = 5.
    const uint32_t L = 2, side = L + 1;
    EXPECT_EQ(m->label_count, L);
    EXPECT_STREQ(get_label_crf_model(m, 0), "A");
    EXPECT_STREQ(get_label_crf_model(m, 1), "B");
    ASSERT_EQ(m->feature_count, t->feature_count);
    for (uint32_t f = 0; f < t->feature_count; f++) {
      EXPECT_EQ(m->kinds[f], t->kinds[f]);
      EXPECT_EQ(m->weights[f], 0.5 + f);
      EXPECT_EQ(m->frequencies[f], t->frequencies[f]);
      const uint32_t s = t->sources[f], d = t->destinations[f];
      if (t->kinds[f] == CRF_TRANSITION) {
        EXPECT_EQ(m->transitions[s * side + d], 0.5 + f);
      }
      if (t->kinds[f] == CRF_START) {
        EXPECT_EQ(m->transitions[L * side + d], 0.5 + f);
      }
      if (t->kinds[f] == CRF_END) {
        EXPECT_EQ(m->transitions[s * side + L], 0.5 + f);
      }
    }
    if (templates) {
      EXPECT_EQ(m->template_count, 1u);
      EXPECT_STREQ(get_static_d_strings(0, m->templates), "T0=[0,0]");
      uint32_t a = find_attribute_crf_model(m, "T0=y");
      ASSERT_NE(a, ABSENT);
      // The word y occurs twice, both times with B, which makes one state feature of frequency 2
      // and not two features.
      EXPECT_EQ(get_attribute_feature_count_crf_model(m, a), 1u);
      EXPECT_EQ(m->destinations[get_attribute_feature_crf_model(m, a, 0)], 1u);
    } else {
      // No templates: the single template line is one space.
      EXPECT_EQ(m->template_count, 0u);
      EXPECT_STREQ(get_static_d_strings(0, m->templates), " ");
    }
    free_crf_model(m);
    slot_fn<trainer_fn>(1805)(t);
  }
}

TEST(CrfTrainer, TrainerFileAndImageReadBack) {
  std::vector<sequence> data = chain_data(7, 6);
  crf_trainer* t = make_trainer(data, chain_template_parts());
  for (uint32_t f = 0; f < t->feature_count; f++) {
    // The two weight arrays get different values so that the file shows which one was written: it
    // must be the latest accepted weights, not the trainer's own.
    t->objective->latest[f] = 0.25 * f;
    t->weights[f] = -1.0 * f;
  }
  scratch_dir dir;
  std::string path = dir.file("t.trainer");
  ASSERT_EQ(save_crf_trainer(t, path.c_str()), 1);
  std::string bytes = file_text(path);
  trainer_image m = read_trainer_image(bytes);
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.tag, CRF_MODEL_TYPE);
  EXPECT_EQ(m.L, t->label_count);
  EXPECT_EQ(m.A, t->attribute_count);
  EXPECT_EQ(m.N, 6u);
  EXPECT_EQ(m.longest, t->longest);
  ASSERT_EQ(m.features.size(), t->feature_count);
  for (uint32_t f = 0; f < t->feature_count; f++) {
    EXPECT_EQ(m.weights[f], 0.25 * f);
    EXPECT_EQ(m.features[f][0], t->kinds[f]);
    // Frequencies are stored as whole u32 numbers, so the expected value is truncated the same
    // way.
    EXPECT_EQ(m.features[f][3], (uint32_t)t->frequencies[f]);
  }
  for (uint32_t n = 0; n < m.N; n++) EXPECT_EQ(m.sequences[n].size(), data[n].size());
  // Then the label names and the dictionary in their own forms.
  FILE* f = fopen(path.c_str(), "rb");
  // The image reader stops after the weights, and m.length is that offset. The names must be read
  // before the dictionary, because each read moves the stream on to the next part.
  fseek(f, (long)m.length, SEEK_SET);
  d_strings* names = read_into_d_strings(nullptr, f);
  hash_string* dictionary = read_hash_string(f);
  ASSERT_NE(names, nullptr);
  ASSERT_NE(dictionary, nullptr);
  EXPECT_EQ(names->count, t->label_count);
  EXPECT_STREQ(get_d_strings(nullptr, names, 0), get_d_strings(nullptr, t->label_names, 0));
  EXPECT_EQ(dictionary->count, t->attribute_count);
  // Nothing may follow the dictionary.
  EXPECT_EQ(fgetc(f), EOF);
  fclose(f);
  free_d_strings(names, 0);
  free_hash_string(dictionary);

  // The image: the same parts with the weights a reader sees, then zeros up to its size.
  uint64_t size = image_size_crf_trainer(t);
  // The buffer starts with non-zero bytes, so a field the writer left out would not pass for a
  // written 0.
  std::string image(size, '\x7f');
  uint64_t written = write_image_crf_trainer(t, (uint8_t*)&image[0]);
  EXPECT_LE(written, size);
  trainer_image i = read_trainer_image(image);
  ASSERT_TRUE(i.ok);
  // The reader must end exactly where the writer did, while the announced size may be larger.
  EXPECT_EQ(i.length, written);
  EXPECT_EQ(i.weights, m.weights);
  EXPECT_EQ(i.features, m.features);
  free_crf_trainer(t);
}

TEST(CrfTrainer, SavesRefuseALinkAndReportWhatTheyCannotOpen) {
  crf_trainer* t = make_trainer(chain_data(3, 2), {{{0, 0}}});
  scratch_dir dir;
  std::string target = dir.file("target"), link = dir.file("file.trainer");
  write_file_text(target, "keep");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  // The link is replaced by the new file; what it pointed to is untouched.
  ASSERT_EQ(save_crf_trainer(t, link.c_str()), 1);
  EXPECT_EQ(file_text(target), "keep");
  struct stat st;
  // lstat looks at the path itself. stat would follow a remaining link and report the regular file
  // behind it.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  testing::internal::CaptureStderr();
  // The parent directories do not exist, so the open fails. The message must name the requested
  // path, not a temporary one.
  std::string missing = dir.file("no/such/dir/x");
  EXPECT_EQ(save_crf_trainer(t, missing.c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot open file " + missing + " for writing\n");
  free_crf_trainer(t);
}

TEST(CrfTrainer, OtherOperationsThroughTheirSlots) {
  crf_trainer* t = slot_fn<new_trainer_fn>(1679)();
  EXPECT_STREQ(t->settings.algorithm, "lbfgs");
  EXPECT_EQ(t->settings.threads, 1u);
  EXPECT_EQ(t->settings.iterations, 100000000u);
  EXPECT_EQ(t->settings.line_search, 40u);
  EXPECT_EQ(t->settings.epsilon, 0.00001);
  EXPECT_EQ(t->settings.result_port, ABSENT);
  EXPECT_EQ(t->settings.control_port, ABSENT);
  EXPECT_EQ(t->slave_count, 0u);

  typedef void (*set_u32_fn)(crf_trainer*, uint32_t);
  typedef uint32_t (*get_u32_fn)(const crf_trainer*);
  slot_fn<set_u32_fn>(1814)(t, 3);
  EXPECT_EQ(slot_fn<get_u32_fn>(1803)(t), 3u);

  static int calls;
  static void* seen[2];
  // Statics outlive the test body, so the count is reset in case the test is repeated in one
  // process.
  calls = 0;
  typedef void (*set_callback_fn)(crf_trainer*, crf_host_callback);
  typedef void (*call_fn)(crf_trainer*, void*, void*);
  slot_fn<call_fn>(1815)(t, nullptr, nullptr);  // none set: nothing
  // A lambda converts to a plain function pointer only without captures, which is why it records
  // its arguments in statics.
  slot_fn<set_callback_fn>(1813)(t, [](void* a, void* b) {
    calls++;
    seen[0] = a;
    seen[1] = b;
  });
  int x, y;
  slot_fn<call_fn>(1815)(t, &x, &y);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen[0], &x);
  EXPECT_EQ(seen[1], &y);

  // The parts an evaluation needs, each created on its own.
  t->label_count = 2;
  // The counts are set by hand to give the allocators their sizes without any data: 3 latest
  // weights and a potential matrix of (2 + 1) * (2 + 1) = 9 doubles.
  t->feature_count = 3;
  EXPECT_EQ(slot_fn<trainer_int_fn>(1807)(t), 1);
  EXPECT_EQ(t->objective->l2, 1u);
  EXPECT_EQ(t->objective->coefficient, 0.01);
  EXPECT_EQ(t->objective->latest[2], 0.0);
  EXPECT_EQ(slot_fn<trainer_int_fn>(1808)(t), 1);
  typedef int32_t (*lattice_fn)(crf_trainer*, uint32_t);
  EXPECT_EQ(slot_fn<lattice_fn>(1812)(t, 7), 1);
  EXPECT_EQ(t->lattice->capacity, 7u);
  // The lattice already exists at this point, so this call must also point it at the new matrix,
  // as the next check confirms.
  EXPECT_EQ(slot_fn<trainer_int_fn>(1809)(t), 1);
  EXPECT_EQ(t->lattice->transitions, t->potentials);
  // Index 8 is the last of the 9 cells.
  EXPECT_EQ(t->potentials[8], 0.0);
  typedef void (*weights_fn)(crf_trainer*, const double*);
  const double w[3] = {1.5, -2.0, 3.0};
  // The trainer has no weights yet, so this call both creates the array and copies the three
  // values.
  slot_fn<weights_fn>(1816)(t, w);
  EXPECT_EQ(t->weights[1], -2.0);
  // The hand-set counts go back to 0 before the free, since the lists that would match them were
  // never built.
  t->feature_count = 0;
  t->label_count = 0;
  slot_fn<trainer_fn>(1805)(t);
}

TEST(CrfTrainer, ResultRecordsThroughTheirSlots) {
  typedef crf_train_result* (*new_result_fn)(void);
  typedef uint32_t (*result_u32_fn)(const crf_train_result*);
  typedef const char* (*result_text_fn)(const crf_train_result*);
  typedef crf_model* (*result_model_fn)(const crf_train_result*);
  typedef void (*set_kind_fn)(crf_train_result*, uint32_t);
  typedef void (*free_result_fn)(crf_train_result*);
  // Both slots must create the same kind of record: kind 0 with an empty message.
  for (uint32_t slot : {1674u, 1676u}) {
    crf_train_result* r = slot_fn<new_result_fn>(slot)();
    EXPECT_EQ(slot_fn<result_u32_fn>(1769)(r), 0u);
    EXPECT_STREQ(slot_fn<result_text_fn>(1766)(r), "");
    set_outcome_crf_train_result(r, 1, "LBFGS optimization failure");
    // The test keeps ownership of the model. Freeing the result leaves it alone, so it is freed
    // separately at the end of the loop.
    crf_model* m = new_crf_model();
    r->model = m;
    slot_fn<set_kind_fn>(1770)(r, 1);
    EXPECT_EQ(slot_fn<result_u32_fn>(1767)(r), 1u);
    EXPECT_STREQ(slot_fn<result_text_fn>(1766)(r), "LBFGS optimization failure");
    EXPECT_EQ(slot_fn<result_model_fn>(1765)(r), m);
    // Another kind answers nothing and is not freed.
    slot_fn<set_kind_fn>(1770)(r, 5);
    EXPECT_EQ(slot_fn<result_u32_fn>(1767)(r), 0u);
    EXPECT_EQ(slot_fn<result_text_fn>(1766)(r), nullptr);
    EXPECT_EQ(slot_fn<result_model_fn>(1765)(r), nullptr);
    // With kind 5 this free does nothing, so r is still valid for the next line. Setting the kind
    // back to 0 lets the second free release it.
    slot_fn<free_result_fn>(1768)(r);
    slot_fn<set_kind_fn>(1770)(r, 0);
    slot_fn<free_result_fn>(1768)(r);
    free_crf_model(m);
  }
}

}  // namespace
