/*
 * Checks template records, lists and token tables through numbered slots, then follows templates
 * from text to the attributes that extraction gives each token. Expected attribute texts are
 * compared by turning the ids in a sequence back into text with the extractor's dictionary.
 * Parsing must come before extraction, and an extractor used for several cases keeps its label and
 * attribute numbers, so expected label numbers depend on the order of the cases. The last tests
 * cover lookup in a fixed model and the splitting of data files into sequences.
 */
#include "crf/crf/crf_template.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "base/array/int_array.h"
#include "crf/crf/crf_extractor.h"
#include "crf/crf/crf_test_util.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "stream_bytes.h"
#include "test_support.h"

using namespace crf_test;

namespace {

typedef crf_template* (*new_template_fn)(uint32_t);
// A slot number carries no type, so each signature here must match the function behind the slot.
// This one and get_part_fn fit the magnitude, sign and column accessors alike.
typedef void (*set_part_fn)(crf_template*, uint32_t, uint32_t);
typedef uint32_t (*get_part_fn)(const crf_template*, uint32_t);
typedef char* (*format_fn)(const crf_template*, uint32_t, d_string*);
typedef crf_list* (*new_list_fn)(void);
typedef uint32_t (*push_fn)(crf_list*, void*);
typedef void* (*item_fn)(const crf_list*, uint32_t);
typedef crf_token_table* (*new_table_fn)(uint32_t, uint32_t);
typedef void (*set_cell_fn)(crf_token_table*, uint32_t, uint32_t, const char*);
typedef const char* (*get_cell_fn)(const crf_token_table*, uint32_t, uint32_t);
typedef int32_t (*get_row_fn)(const crf_token_table*, uint32_t, d_strings*);

// The attribute texts extraction gives each token, by the extractor's templates.
std::vector<std::vector<std::string>> attribute_texts(crf_feature_extractor* x, const crf_sequence* s) {
  // Indexed by attribute id, so the dictionary, which maps text to id, can be read the other way
  // round.
  std::vector<std::string> by_id(x->attribute_count);
  struct collect {
    static int32_t visit(const uint8_t* key, uint32_t length, uint32_t value, void* user) {
      auto* v = (std::vector<std::string>*)user;
      // The key length includes one closing byte, which is cut off: "W=a" arrives with length 4
      // and becomes three characters. The test for zero keeps the subtraction from wrapping.
      if (value < v->size()) (*v)[value] = std::string((const char*)key, length ? length - 1 : 0);
      return 1;
    }
  };
  foreach_hash_string(x->attributes, collect::visit, &by_id);
  std::vector<std::vector<std::string>> out;
  for (uint32_t t = 0; t < s->item_count; t++) {
    // An entry is added even for a token without attributes, so that entry t belongs to token t.
    out.emplace_back();
    for (uint32_t i = 0; i < s->items[t].attribute_count; i++) {
      EXPECT_EQ(s->items[t].attributes[i].value, 1.0);
      // The checked access throws for an id outside the dictionary, where plain indexing would
      // read past the vector.
      out.back().push_back(by_id.at(s->items[t].attributes[i].id));
    }
  }
  return out;
}

// Extracts the table's rows in training mode with the given template lines.
std::vector<std::vector<std::string>> training_texts(crf_feature_extractor* x, const std::string& template_text,
                                                     const std::vector<std::vector<std::string>>& rows,
                                                     std::vector<uint32_t>* labels = nullptr) {
  FILE* f = stream_with_text(template_text);
  // The null third argument means the templates come from the stream and not from a list of
  // records. They take the place of those the extractor had before.
  parse_crf_templates(x, f, nullptr);
  fclose(f);
  crf_token_table* table = make_table(rows);
  // The view refers to the table's own cell rows, so the table has to stay alive until extraction
  // is done.
  crf_rows view = {table->cells->rows, table->row_count, table->column_count};
  scratch_pool* pool = new_scratch_pool();
  crf_sequence* s = new_crf_sequence(0, 0);
  EXPECT_EQ(extract_crf_sequence(x, pool, &view, s, CRF_TRAINING, nullptr), 1);
  // The texts are copied into strings here, so they outlive the sequence freed below.
  auto texts = attribute_texts(x, s);
  if (labels) {
    labels->clear();
    for (uint32_t t = 0; t < s->item_count; t++) labels->push_back(s->items[t].label);
  }
  free_crf_sequence(s);
  release_scratch_pool(pool, 0);
  free_crf_token_table(table);
  return texts;
}

}  // namespace

TEST(CrfTemplate, RecordsThroughSlotsAndTheirText) {
  crf_template* t = slot_fn<new_template_fn>(1743)(2);
  // Part 0 gets magnitude 2, sign flag 1 and column 1; part 1 gets 1, 0 and 0. The text further
  // down shows them as [-2,1] and [1,0].
  slot_fn<set_part_fn>(1739)(t, 0, 2);
  slot_fn<set_part_fn>(1738)(t, 0, 1);
  slot_fn<set_part_fn>(1737)(t, 0, 1);
  slot_fn<set_part_fn>(1739)(t, 1, 1);
  slot_fn<set_part_fn>(1738)(t, 1, 0);
  slot_fn<set_part_fn>(1737)(t, 1, 0);
  slot_fn<set_part_fn>(1739)(t, 2, 7);  // beyond P: nothing
  EXPECT_EQ(slot_fn<get_part_fn>(1732)(t, 0), 2u);
  EXPECT_EQ(slot_fn<get_part_fn>(1736)(t, 0), 2u);
  EXPECT_EQ(slot_fn<get_part_fn>(1735)(t, 0), 1u);
  EXPECT_EQ(slot_fn<get_part_fn>(1734)(t, 1), 0u);
  // Index 2 is the first past the two parts, so the absent value comes back and not the 7 offered
  // above.
  EXPECT_EQ(slot_fn<get_part_fn>(1736)(t, 2), ABSENT);
  EXPECT_EQ(slot_fn<get_part_fn>(1735)(t, 2), ABSENT);
  EXPECT_EQ(slot_fn<get_part_fn>(1734)(t, 2), ABSENT);
  d_string_holder out;
  EXPECT_STREQ(slot_fn<format_fn>(1733)(t, 0, out.s), "T0=[-2,1]/[1,0]");
  crf_template* u = make_template({{-1, 0}, {0, 0}});
  // The number 3 only goes into the name and is not stored in the record. Reusing out also shows
  // that the earlier text is replaced, not extended.
  EXPECT_STREQ(slot_fn<format_fn>(1733)(u, 3, out.s), "T3=[-1,0]/[0,0]");

  // Two slots serve each list operation.
  crf_list* l = slot_fn<new_list_fn>(1678)();
  EXPECT_EQ(slot_fn<push_fn>(1713)(l, t), 1u);
  EXPECT_EQ(slot_fn<push_fn>(1802)(l, u), 2u);
  EXPECT_EQ(slot_fn<uint32_t (*)(const crf_list*)>(1711)(l), 2u);
  EXPECT_EQ(slot_fn<uint32_t (*)(const crf_list*)>(1800)(l), 2u);
  EXPECT_EQ(slot_fn<item_fn>(1801)(l, 1), u);
  // With two items, index 2 equals the count and is already outside.
  EXPECT_EQ(slot_fn<item_fn>(1712)(l, 2), nullptr);
  // The list owns t and u by now, so the test does not free them separately.
  slot_fn<void (*)(crf_list*)>(1799)(l);
}

TEST(CrfTemplate, TokenTablesThroughSlots) {
  crf_token_table* t = slot_fn<new_table_fn>(1742)(2, 2);
  slot_fn<set_cell_fn>(1730)(t, 0, 0, "the");
  slot_fn<set_cell_fn>(1730)(t, 0, 1, "DT");
  slot_fn<set_cell_fn>(1730)(t, 1, 0, "dog");
  EXPECT_STREQ(slot_fn<get_cell_fn>(1729)(t, 0, 1), "DT");
  // Row 1 holds only "dog". Its second cell was not set but lies inside the table, and is expected
  // to read as empty text, unlike the null for a position outside.
  EXPECT_STREQ(slot_fn<get_cell_fn>(1729)(t, 1, 1), "");
  EXPECT_EQ(slot_fn<get_cell_fn>(1729)(t, 2, 0), nullptr);
  EXPECT_EQ(slot_fn<get_cell_fn>(1729)(t, 0, 2), nullptr);
  d_strings* row = new_d_strings(4);
  EXPECT_EQ(slot_fn<get_row_fn>(1728)(t, 0, row), 1);
  // The room for 4 given at creation does not show in the count; the copy fills as many entries as
  // the table has columns.
  EXPECT_EQ(row->count, 2u);
  EXPECT_STREQ(get_d_strings(nullptr, row, 1), "DT");
  EXPECT_EQ(slot_fn<get_row_fn>(1728)(t, 5, row), 0);
  free_d_strings(row, 0);
  EXPECT_EQ(slot_fn<uint32_t (*)(const crf_token_table*)>(1726)(t), 2u);
  EXPECT_EQ(slot_fn<uint32_t (*)(const crf_token_table*)>(1725)(t), 2u);
  slot_fn<void (*)(crf_token_table*, uint32_t)>(1727)(t, 3);
  EXPECT_EQ(get_row_count_crf_token_table(t), 3u);
  crf_list* l = new_crf_list();
  // From here the list owns t, and the single call at the end frees both tables.
  push_crf_list(l, t);
  push_crf_list(l, make_table({{"a"}}));
  slot_fn<void (*)(crf_list*)>(1710)(l);
}

TEST(CrfTemplate, TemplateFilesKeepTheirTemplateLines) {
  crf_feature_extractor* x = slot_fn<crf_feature_extractor* (*)(uint32_t)>(1740)(CRF_TAGGING);
  // Of these lines only the last is a template: the comment and the empty line are not counted,
  // and the carriage return must not end up in the stored line.
  FILE* f = stream_with_text("# comment\n\nU00=[0,0]\r\n");
  EXPECT_EQ(parse_crf_templates(x, f, nullptr), 1u);
  fclose(f);
  EXPECT_STREQ(get_d_strings(nullptr, x->template_lines, 0), "U00=[0,0]");
  EXPECT_EQ(x->attributes, nullptr);  // tagging mode: no training dictionaries

  // Parts as offsets and columns, malformed ones read as what is there.
  struct parsed {
    const char* line;
    std::vector<int32_t> cells;  // offset, column per part
  };
  // The cells are flattened as offset, column, offset, column, so half their number is the
  // expected part count: six cells for the three parts of the second case.
  const std::vector<parsed> cases = {
      {"U02=[-1,0]/[0,0]", {-1, 0, 0, 0}},
      {"B=[-2,3]/[1,0]/[12,2]", {-2, 3, 1, 0, 12, 2}},
      {"N=[5]", {5, 0}},          // no ","
      {"N=-1,2]", {1, 2}},        // no "[": the first byte is dropped all the same
      {"N=[x,y]", {0, 0}},        // no digits
      {"N=", {0, 0}},             // nothing after "="
      {"N=[1,2]/", {1, 2, 0, 0}}, // an empty last part
      {"no-equals", {0, 0}},
  };
  for (const parsed& c : cases) {
    FILE* g = stream_with_text(std::string(c.line) + "\n");
    ASSERT_EQ(parse_crf_templates(x, g, nullptr), 1u) << c.line;
    fclose(g);
    ASSERT_EQ(get_int_array(x->part_counts, 0), (int32_t)c.cells.size() / 2) << c.line;
    // Part k sits at cells 2k and 2k + 1, so cell 3 is the column of part 1.
    for (uint32_t i = 0; i < c.cells.size(); i++)
      EXPECT_EQ(get_int_array_2d(x->template_parts, 0, i), c.cells[i]) << c.line << " cell " << i;
  }

  // From records: line i is record i's text.
  crf_list* records = make_templates({{{-1, 0}, {0, 0}}, {{-2, 1}, {1, 0}}});
  // With a null stream the templates come from the records, one line for each.
  EXPECT_EQ(parse_crf_templates(x, nullptr, records), 2u);
  EXPECT_STREQ(get_d_strings(nullptr, x->template_lines, 1), "T1=[-2,1]/[1,0]");
  // The sign flag and magnitude of the record have become one signed offset: flag 1 and magnitude
  // 2 give -2.
  EXPECT_EQ(get_int_array_2d(x->template_parts, 1, 0), -2);
  free_crf_template_list(records);
  slot_fn<void (*)(crf_feature_extractor*)>(1716)(x);
}

TEST(CrfTemplate, AttributeTextsOfTemplates) {
  struct text_case {
    const char* templates;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::vector<std::string>> texts;
  };
  // In the F case the part reads column 2 of the next token. The first token's neighbour has only
  // two cells, so no attribute arises. The second token has no neighbour at all, which counts as
  // an empty part and leaves "F=".
  const std::vector<text_case> cases = {
      {"U02=[-1,0]/[0,0]\n", {{"the", "L"}, {"dog", "L"}}, {{"U02=/the"}, {"U02=the/dog"}}},
      // At the first token: name, "=", "/", the next token's text.
      {"B=[-1,0]/[1,0]\n", {{"a", "L"}, {"b", "L"}}, {{"B=/b"}, {"B=a/"}}},
      // An addressed token without that column gives nothing there.
      {"C=[0,1]\nW=[0,0]\n", {{"a", "", "L"}, {"b", "x", "L"}}, {{"W=a"}, {"C=x", "W=b"}}},
      {"F=[1,2]\n", {{"a", "p", "L"}, {"b", "L"}}, {{}, {"F="}}},
  };
  // One extractor serves every case: its dictionaries only grow.
  crf_feature_extractor* x = new_crf_feature_extractor(CRF_TRAINING);
  // Comparing texts and not ids keeps a case independent of the numbers handed out by the earlier
  // ones.
  for (const text_case& c : cases) EXPECT_EQ(training_texts(x, c.templates, c.rows), c.texts) << c.templates;

  // Training mode: the last column is the label ("L" came first); an empty one
  // gives none and no attributes.
  std::vector<uint32_t> labels;
  auto texts = training_texts(x, "W=[0,0]\n", {{"a", "N"}, {"b", ""}, {"c", "V"}, {"d", "N"}}, &labels);
  // L took number 0 in the cases above, so N becomes 1 and V becomes 2, and the second N reuses 1.
  EXPECT_EQ(labels, (std::vector<uint32_t>{1, ABSENT, 2, 1}));
  EXPECT_EQ(texts, (std::vector<std::vector<std::string>>{{"W=a"}, {}, {"W=c"}, {"W=d"}}));
  // The maximum is kept across calls: the earlier cases had two tokens each, this one has four.
  EXPECT_EQ(x->longest, 4u);
  free_crf_feature_extractor(x);
}

TEST(CrfTemplate, TaggingModeDropsUnknownAttributes) {
  // The model numbers attributes by first appearance, so "W=dog" has id 0 and "P=DT/NN" has id 1,
  // the ids checked at the end.
  crf_model* m = make_model({"N", "V"}, {{"W=dog", 0, 1.0}, {"P=DT/NN", 1, 1.0}});
  crf_workspace* ws = new_crf_workspace(m);
  FILE* f = stream_with_text("W=[0,0]\nP=[-1,1]/[0,1]\n");
  parse_crf_templates(ws->extractor, f, nullptr);
  fclose(f);
  // No label column here: in tagging mode the last column is an ordinary field, which the P
  // template reads.
  crf_token_table* table = make_table({{"the", "DT"}, {"dog", "NN"}});
  crf_rows view = {table->cells->rows, table->row_count, table->column_count};
  crf_sequence* s = new_crf_sequence(0, 0);
  // The ids are looked up in the model's own dictionary, passed as the last argument.
  ASSERT_EQ(extract_crf_sequence(ws->extractor, ws->pool, &view, s, CRF_TAGGING, m->attributes), 1);
  ASSERT_EQ(s->item_count, 2u);
  // The first token yields "W=the" and, having no token before it, "P=/DT". The model knows
  // neither, so both are dropped.
  EXPECT_EQ(s->items[0].attribute_count, 0u);
  ASSERT_EQ(s->items[1].attribute_count, 2u);
  EXPECT_EQ(s->items[1].attributes[0].id, 0u);
  EXPECT_EQ(s->items[1].attributes[1].id, 1u);
  EXPECT_EQ(s->items[1].label, ABSENT);
  free_crf_sequence(s);
  free_crf_token_table(table);
  free_crf_workspace(ws);
  free_crf_model(m);
}

TEST(CrfTemplate, DataFilesSplitIntoSequences) {
  crf_feature_extractor* x = new_crf_feature_extractor(CRF_TRAINING);
  FILE* t = stream_with_text("W=[0,0]\nP=[-1,1]\n");
  parse_crf_templates(x, t, nullptr);
  fclose(t);

  struct data_case {
    const char* what;
    std::string text;
    std::vector<std::vector<uint32_t>> labels;  // per sequence
    // Two templates allow two attributes per token. The first token of a sequence can reach both,
    // because P reading before the start still gives "P=".
    std::vector<std::vector<uint32_t>> attribute_counts;
  };
  // Labels are numbered across the cases, in order of first appearance: N 0, V 1, D 2.
  const std::vector<data_case> cases = {
      {"two sequences", "a x N\nb y V\n\nc z N\n\n", {{0, 1}, {0}}, {{2, 2}, {2}}},
      {"empty label and trailing space", "a x N\nb y \n\n", {{0, ABSENT}}, {{2, 0}}},
      // The first field is empty, so W gives nothing; P reads outside the sequence.
      {"leading space: an empty first field", " a N\n\n", {{0}}, {{1}}},
      {"CRLF lines keep their labels", "a x D\r\nb y N\r\n\r\n", {{2, 0}}, {{2, 2}}},
      {"no final empty line", "a x N\n\nb y V", {{0}, {1}}, {{2}, {2}}},
      {"runs of empty lines", "\n\na x N\n\n\n\nb y V\n\n", {{0}, {1}}, {{2}, {2}}},
      {"empty file", "", {}, {}},
  };
  for (const data_case& c : cases) {
    crf_list* sequences = new_crf_list();
    FILE* f = stream_with_text(c.text);
    EXPECT_EQ(read_crf_data_file(x, f, sequences, CRF_TRAINING), c.labels.size()) << c.what;
    fclose(f);
    // The expected lists are indexed by sequence below, so a differing count has to end the test
    // here.
    ASSERT_EQ(sequences->count, c.labels.size()) << c.what;
    for (uint32_t i = 0; i < sequences->count; i++) {
      crf_sequence* s = (crf_sequence*)get_item_crf_list(sequences, i);
      std::vector<uint32_t> labels, counts;
      for (uint32_t k = 0; k < s->item_count; k++) {
        labels.push_back(s->items[k].label);
        counts.push_back(s->items[k].attribute_count);
      }
      EXPECT_EQ(labels, c.labels[i]) << c.what;
      EXPECT_EQ(counts, c.attribute_counts[i]) << c.what;
      free_crf_sequence(s);
    }
    // The sequences were freed one by one above, so only the list itself is left. The freeing
    // functions that also take the items expect templates or token tables.
    free_crf_list(sequences);
  }
  // No empty label name entered the dictionary.
  ASSERT_EQ(x->label_count, 3u);
  // D first appears in the CRLF case, after N and V, and so has number 2.
  EXPECT_STREQ(get_d_strings(nullptr, x->label_names, 2), "D");
  EXPECT_EQ(find_hash_string("", x->labels), ABSENT);
  // No sequence in the cases has more than two tokens.
  EXPECT_EQ(x->longest, 2u);
  free_crf_feature_extractor(x);
}
