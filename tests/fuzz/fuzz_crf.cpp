// CRF: model files, training data files and feature templates.
//
// A model is read from a file made of the input after the selector, then used
// as a tagger would: its accessors, its attribute view, its template lines
// parsed into a workspace, a tagged token table; saved, loaded and saved again
// (both files must be equal). Training data and template lines are read from a
// stream of the input; the templates then extract a small token table in both
// modes.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "crf/crf/crf_test_util.h"
#include "harness.h"
#include "containers/pool/scratch_pool.h"
#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/static_tables/static_d_strings.h"

namespace {

// Feeds the CRF code with fuzz bytes as a model, as training data or as feature templates, chosen
// by the first input byte. Models are loaded by path, so load_model works through scratch files,
// while read_data and read_templates share a stream opened by LLVMFuzzerTestOneInput. A model that
// loads is first used as a tagger would use it and then saved, loaded and saved again. The other
// two paths run on a small training extractor and look for faults without comparing output. TOKENS
// is the shared table for tagging and for template extraction.
enum reader : uint32_t { MODEL, DATA, TEMPLATES, READERS };

// The rows differ in shape: row 3 has three empty cells and row 4 has two cells, so column 2 is
// absent there. With five rows, templates that look one or two rows away soon reach past either
// end.
const std::vector<std::vector<std::string>> TOKENS = {
    {"The", "DT", "B"}, {"cat", "NN", "I"}, {"sat", "VBD", "O"}, {"", "", ""}, {"down", "RP"}};

std::string scratch_file(const char* name) { return std::string(fuzz::scratch_dir()) + "/" + name; }

// A file that cannot be opened gives an empty string, the same as an empty file. load_model
// therefore checks that both saves succeeded before it compares contents.
std::string file_bytes(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  std::string s;
  if (!f) return s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  fclose(f);
  return s;
}

// A training-mode extractor with small dictionaries (the trainer's are sized for corpora).
crf_feature_extractor* small_training_extractor() {
  // The extractor is created in tagging mode and given its three training tables by hand. Callers
  // pass CRF_TRAINING themselves where they want training behaviour.
  crf_feature_extractor* x = new_crf_feature_extractor(CRF_TAGGING);
  if (!x) return nullptr;
  x->attributes = new_hash_string(101, 0);
  x->features = new_hash_string(101, 0);
  x->feature_records = new_ptr_array(16);
  if (!x->attributes || !x->features || !x->feature_records) {
    // Tables already attached go with the extractor, so a partly built one needs no separate
    // clean-up.
    free_crf_feature_extractor(x);
    return nullptr;
  }
  return x;
}

// The model's template lines as a text file, parsed into the workspace's extractor.
void parse_model_templates(const crf_model* m, crf_workspace* ws) {
  if (!m->templates) return;
  std::string text;
  // The limit of 256 keeps the work small even if a model claims a very large number of template
  // lines.
  for (uint32_t i = 0; i < m->templates->count && i < 256; i++) {
    const char* line = get_static_d_strings(i, m->templates);
    if (line) text.append(line).push_back('\n');
  }
  FILE* f = fuzz::open_bytes((const uint8_t*)text.data(), text.size(), false);
  parse_crf_templates(ws->extractor, f, nullptr);
  fuzz::close_bytes(f);
}

void use_model(crf_model* m) {
  d_string* text = new_d_string(16);
  // The loop includes label_count itself, so with 3 labels it asks for 0 to 3 and the last request
  // lies one past the end. The getter has to cope with that.
  for (uint32_t l = 0; l <= m->label_count && l < 256; l++) (void)get_label_crf_model(m, l);
  for (uint32_t a = 0; a < m->attribute_count && a < 256; a++) {
    get_attribute_text_crf_model(text, m, a);
    // With at most 256 attributes and 64 features for each, this makes no more than 16384 feature
    // lookups, whatever counts the model states.
    for (uint32_t k = 0; k < get_attribute_feature_count_crf_model(m, a) && k < 64; k++)
      (void)get_attribute_feature_crf_model(m, a, k);
  }
  for (uint32_t f = 0; f < m->feature_count && f < 4096; f++) {
    (void)get_feature_kind_crf_model(m, f);
    (void)get_feature_weight_crf_model(m, f);
    (void)get_feature_frequency_crf_model(m, f);
  }
  (void)find_attribute_crf_model(m, "U00=cat");
  free_d_string(text);
  crf_attribute_view* view = new_crf_attribute_view(m);
  // The test for a null view sits in the loop condition, so a view that could not be made simply
  // skips the loop.
  for (uint32_t a = 0; view && a < m->attribute_count && a < 256; a++) (void)get_crf_attribute_view(view, a);
  free_crf_attribute_view(view);
  crf_workspace* ws = new_crf_workspace(m);
  if (ws) {
    // The templates have to be in the workspace's extractor before tag_crf, because they decide
    // which attributes are drawn from the token table.
    parse_model_templates(m, ws);
    crf_token_table* table = crf_test::make_table(TOKENS);
    crf_tag_result* result = new_crf_tag_result(2);
    if (table && result) tag_crf(m, ws, table, nullptr, result);
    free_array(result);
    free_crf_token_table(table);
    free_crf_workspace(ws);
  }
}

void load_model(const uint8_t* data, size_t size) {
  std::string path = scratch_file("model"), first = scratch_file("saved"), second = scratch_file("saved_again");
  // A scratch file that cannot be written is a fault of the surroundings and not of the input, so
  // the run stops here instead of passing silently.
  if (!fuzz::write_file(path, data, size)) abort();
  crf_model* m = load_crf_model(path.c_str());
  if (!m) return;
  use_model(m);
  // A model that loaded saves to a file that loads and saves the same again.
  if (!save_crf_model(m, first.c_str())) abort();
  free_crf_model(m);
  crf_model* back = load_crf_model(first.c_str());
  // The input is never compared with a saved file, since it may hold the same model in another
  // form. The demand is that saving is stable: what the first save wrote must load, and saving
  // that must give equal bytes.
  if (!back || !save_crf_model(back, second.c_str()) || file_bytes(first) != file_bytes(second)) {
    fprintf(stderr, "fuzz: a model read back differently from what it saved\n");
    abort();
  }
  free_crf_model(back);
}

void read_data(FILE* f) {
  crf_feature_extractor* x = small_training_extractor();
  crf_list* sequences = new_crf_list();
  // Each pair is a row offset and a column. At "cat" after "The", the second template joins column
  // 0 of the previous and the current row to The/cat. The last one asks for column 5, which a row
  // of three fields does not have.
  crf_list* templates = crf_test::make_templates({{{0, 0}}, {{-1, 0}, {0, 0}}, {{1, 1}}, {{0, 5}}});
  if (x && sequences && templates) {
    // Templates come either from a stream or from a list, and the unused source is null. They must
    // be in place before the data is read, as the extractor is applied to the sequences during
    // reading.
    parse_crf_templates(x, nullptr, templates);
    read_crf_data_file(x, f, sequences, CRF_TRAINING);
  }
  // The list does not free its sequences, so they are released before it. The guard covers a list
  // that was never allocated.
  for (uint32_t i = 0; sequences && i < sequences->count; i++)
    free_crf_sequence((crf_sequence*)get_item_crf_list(sequences, i));
  free_crf_list(sequences);
  free_crf_template_list(templates);
  free_crf_feature_extractor(x);
}

// The rows of TOKENS as the extractor reads them.
ptr_array* token_rows() {
  // The caller owns both the array and the d_strings in it, and read_templates frees the rows
  // before the array.
  ptr_array* rows = new_ptr_array(8);
  for (uint32_t r = 0; r < TOKENS.size(); r++) {
    d_strings* fields = new_d_strings(4);
    for (const std::string& cell : TOKENS[r]) append_d_strings(fields, cell.c_str());
    set_ptr_array(rows, r, fields);
  }
  return rows;
}

void read_templates(FILE* f) {
  crf_feature_extractor* x = small_training_extractor();
  if (!x) return;
  parse_crf_templates(x, f, nullptr);
  ptr_array* rows = token_rows();
  crf_rows view = {rows, (uint32_t)TOKENS.size(), UINT32_MAX};
  scratch_pool* pool = new_scratch_pool();
  crf_sequence* s = new_crf_sequence(1, 1);
  if (pool && s) {
    extract_crf_sequence(x, pool, &view, s, CRF_TRAINING, nullptr);
    // Tagging looks attributes up in a fixed dictionary, which here holds a single entry. A
    // template U00=[0,0] finds it at the row "cat" and misses at the other rows, so both outcomes
    // are reached.
    hash_string* h = new_hash_string(11, 0);
    find_or_add_hash_string("U00=cat", h);
    static_hash_string* dictionary = new_static_hash_string(h);
    extract_crf_sequence(x, pool, &view, s, CRF_TAGGING, dictionary);
    release_static_hash_string(dictionary, 0);
    free_hash_string(h);
  }
  free_crf_sequence(s);
  release_scratch_pool(pool, 0);
  for (uint32_t r = 0; r < TOKENS.size(); r++) free_d_strings((d_strings*)get_ptr_array(rows, r), 0);
  free_array(rows);
  free_crf_feature_extractor(x);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t k = fuzz::pick(data[0], READERS);
  // A model needs a path and not a stream, so this case is finished before the stream is opened.
  if (k == MODEL) {
    load_model(data + 1, size - 1);
    return 0;
  }
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  if (k == DATA) read_data(f);
  else read_templates(f);
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using crf_test::state_weight;
  // The attribute names match the templates set below: U01=The/cat is what the second template
  // yields at "cat" after "The". The number after each name is an index into the labels, so 1
  // stands for I.
  crf_model* m = crf_test::make_model({"B", "I", "O"},
                                      {{"U00=The", 0, 1.5}, {"U00=cat", 1, 0.5}, {"U01=The/cat", 1, 2.0},
                                       {"U00=sat", 2, -1.0}},
                                      {0, 1, 0.5, 0, 0.2, 0, 1, 0, 0.1, 0.3, 0, 0.4, 1, 0, 0.5, 0});
  crf_workspace* ws = new_crf_workspace(m);
  crf_test::use_templates(m, ws, {{{0, 0}}, {{-1, 0}, {0, 0}}});
  free_crf_workspace(ws);
  std::string path = scratch_file("seed_model");
  save_crf_model(m, path.c_str());
  out.push_back(std::string(1, (char)MODEL) + file_bytes(path));
  free_crf_model(m);
  crf_model* empty = new_crf_model();
  // The same scratch path is used again, which works because the first model's bytes were already
  // copied into out.
  save_crf_model(empty, path.c_str());
  out.push_back(std::string(1, (char)MODEL) + file_bytes(path));
  free_crf_model(empty);
  // Fields are split by single blanks, a tab and runs of blanks, one line ends in CRLF, several
  // empty lines follow each other, and the last line starts with a blank and has no newline.
  fuzz::add_seed(out, DATA, "The DT B\ncat NN I\r\n\nsat\tVBD   O\n\n\n down RP O");
  fuzz::add_seed(out, DATA, "a b\n");
  // Besides well-formed lines there is a comment, an empty line, a name without an equals sign,
  // and brackets with one or both numbers left out.
  fuzz::add_seed(out, TEMPLATES, "# comment\nU00=[0,0]\nU01=[-1,0]/[0,0]\n\nB=[1,1]/[-2,2]\nX\nY=[,]/[3]/[]\n");
}
