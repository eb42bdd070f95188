// The compiled rule set's stored form, read from a stream and loaded from a file;
// what reads is written, read back and written again to the same bytes.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness.h"
#include "record_check.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/stream/stream.h"
#include "categorize/rule_match/mcat_fields.h"
#include "categorize/rule_match/mcatrules.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// Reads a compiled rule set from a stream or loads it from a file, walks its index tables, then
// checks that it survives a round trip. The tables are flat arrays joined by offsets: a starts
// table says where a run begins in a shared list, END closes the run, and ABSENT marks an entry
// without a value. The walk has no bounds of its own on a run, so it depends on the reader
// accepting only runs that end. The seeds are one hand-built set written under a range of
// compatibility dates.
constexpr uint32_t ABSENT = 100000000;
// Differs from ABSENT so that a run can hold an absent item and still go on, as link_set_items
// does in the sample.
constexpr uint32_t END = 100000001;

// The two forms differ in framing: LOAD seeds carry two header words before the body, READ seeds
// have the body alone.
enum reader : uint32_t { READ, LOAD, READERS };

template <class T>
T* copy_of(std::initializer_list<T> v) {
  // The extra byte keeps the request above zero for an empty list. The memcpy limits T to plain
  // data.
  T* a = (T*)alloc_mem(v.size() * sizeof(T) + 1);
  memcpy(a, v.begin(), v.size() * sizeof(T));
  return a;
}

// Follows every table the way the rule evaluation does, then writes the set again.
void walk(mcatrules* r) {
  // The total means nothing; it only gives the values read a use, and unsigned wraparound does no
  // harm.
  uint64_t sum = 0;
  for (uint32_t i = 0; i < r->rule_count; i++) {
    // In the sample, rule 1 starts at word 5 and yields 5, 5, 1, 1002 before END at word 9.
    for (uint32_t k = r->program_starts[i]; r->program_words[k] != END; k++) sum += r->program_words[k];
    if (r->dependency_starts)
      for (uint32_t k = r->dependency_starts[i]; r->dependency_lists[k] != END; k++) sum += r->dependency_lists[k];
  }
  // Items are term numbers, which lead on to rules. Sample set 1 starts at item 2 and holds terms
  // 1 and 2, belonging to rules 0 and 1.
  for (uint32_t s = 0; s < r->set_start_count; s++)
    for (uint32_t k = r->set_starts[s]; r->set_items[k] != END; k++) sum += r->term_rules[r->set_items[k]];
  for (uint32_t t = 0; t < r->term_count; t++)
    if (r->term_text_offsets[t] != ABSENT) sum += strlen(r->metadata_texts + r->term_text_offsets[t]);
  (void)sum;
  FILE* sink = fopen("/dev/null", "wb");
  if (sink) {
    write_mcatrules(sink, r);
    fclose(sink);
  }
}

// Builds a link with a single name: the name is stored with the number 0, and slot 0 of the map
// holds the entry.
mcat_link_matcher* link_of(const char* name, uint32_t entry) {
  mcat_link_matcher* l = new_mcat_link_matcher();
  l->map_size = 1;
  l->map = (uint32_t*)alloc_mem(4);
  set_hash_string(l->names, name, 0);
  l->map[0] = entry;
  l->tokenizer = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  l->tokenizer->ref_count++;
  l->count = 1;
  return l;
}

// Three rules over four terms with macros, metadata, a term matcher, a splitter and both links.
mcatrules* sample_set() {
  mcatrules* r = new_mcatrules();
  r->fields = new_mcat_fields();
  r->fields->refcount = 1;
  add_name_mcat_fields(r->fields, "a");
  add_name_mcat_fields(r->fields, "b");
  // One element per field: "a" has set 0 for existing and none for absent, "b" has the reverse.
  r->field_exists_sets = copy_of<uint32_t>({0, ABSENT});
  r->field_absent_sets = copy_of<uint32_t>({ABSENT, 1});
  r->set_start_count = 2;
  r->set_starts = copy_of<uint32_t>({0, 2});
  r->set_item_count = 5;
  r->set_items = copy_of<uint32_t>({0, END, 1, 2, END});
  // Every term_ array below needs exactly this many elements.
  r->term_count = 4;
  r->term_active = copy_of<uint32_t>({1, 1, 1, 1});
  r->term_rules = copy_of<uint32_t>({0, 0, 1, 2});
  // Terms 0 and 1 share rule 0 and are numbered within it; terms 2 and 3 are each the first of
  // their own rule.
  r->term_in_rule = copy_of<uint32_t>({0, 1, 0, 0});
  r->term_concept_flags = copy_of<uint32_t>({0, 0, 1, 0});
  r->rule_count = 3;
  r->program_starts = copy_of<uint32_t>({0, 5, 10});
  // Counts the three END words too: 4 + 4 + 2 words plus 3 is 13. The program_lengths leave END
  // out.
  r->program_length = 13;
  r->program_words = copy_of<uint32_t>({1, 2, 1000, 1001, END, 5, 5, 1, 1002, END, 3, 1003, END});
  r->program_lengths = copy_of<uint32_t>({4, 4, 2});
  r->position_flags = copy_of<uint8_t>({1, 1, 0});
  r->only_or_flags = copy_of<uint8_t>({0, 0, 0});
  r->weight_count = 2;
  r->node_weights = copy_of<float>({0.5f, 2.0f});
  r->weight_types = copy_of<uint32_t>({1, 1});
  r->weight_starts = copy_of<uint32_t>({0, ABSENT, ABSENT});
  r->level_count = 2;
  // Rule 1 sits one level up because its dependency list names rule 0.
  r->macro_levels = copy_of<uint32_t>({0, 1, 0});
  r->macro_sets = copy_of<uint32_t>({1, ABSENT, ABSENT});
  r->dependency_starts = copy_of<uint32_t>({0, 1, 3});
  r->dependency_length = 4;
  // Starts 0, 1 and 3 give an empty run, a run holding rule 0, and another empty run.
  r->dependency_lists = copy_of<uint32_t>({END, 0, END, END});
  r->term_metadata = copy_of<uint32_t>({7, ABSENT, ABSENT, ABSENT});
  r->term_marks = copy_of<uint8_t>({1, 1, 0, 1});
  r->term_has_text = copy_of<uint8_t>({1, 0, 0, 0});
  r->term_text_offsets = copy_of<uint32_t>({0, ABSENT, ABSENT, ABSENT});
  // Four letters and the terminator, which strlen in the walk needs.
  r->metadata_text_length = 5;
  r->metadata_texts = copy_of<char>({'m', 'e', 't', 'a', 0});
  r->rule_trailers = copy_of<uint32_t>({ABSENT, 3, ABSENT});
  // One slot per field; the second stays null.
  r->matchers = (mcat_matcher**)alloc_zeroed_mem(2 * sizeof(mcat_matcher*));
  mcat_matcher* m = (mcat_matcher*)alloc_zeroed_mem(sizeof(mcat_matcher));
  m->count = 1;
  m->tokenizer = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  m->tokenizer->ref_count++;
  r->matchers[0] = m;
  r->uses_sentences = 1;
  r->sentence_splitter = build_from_config_str_sentence_tkzo(".", nullptr);
  if (r->sentence_splitter) r->sentence_splitter->ref_count = 1;
  r->threshold = 0.25f;
  r->concepts_link = link_of("PERSON", 1);
  r->ruxo_link = link_of("Company", 0);
  r->link_set_start_count = 1;
  r->link_set_starts = copy_of<uint32_t>({0});
  r->link_set_item_count = 3;
  r->link_set_items = copy_of<uint32_t>({0, ABSENT, END});
  r->u_numbers = new_hash_long(11);
  r->u_numbers->refcount = 1;
  // The key is a term number, so only term 2 has an entry.
  set_hash_long(r->u_numbers, 2, 44);
  r->u_number_count = 1;
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  uint32_t k = fuzz::pick(data[0], READERS);
  mcatrules* r = nullptr;
  if (k == READ) {
    FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
    r = read_mcatrules(f);
    fuzz::close_bytes(f);
  } else {
    std::string path = std::string(fuzz::scratch_dir()) + "/rules.bin";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data + 1, 1, size - 1, f);
    // Closing flushes the bytes to disk before the loader opens the path.
    fclose(f);
    r = load_mcatrules(path.c_str());
  }
  if (r) {
    walk(r);
    fuzz::check_record(
        r, read_mcatrules, [](FILE* f, mcatrules* x) { write_mcatrules(f, x); }, [](mcatrules* x) { free_mcatrules(x, 0); });
    free_mcatrules(r, 0);
  }
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using fuzz::add_seed;
  using fuzz::written;
  mcatrules* r = sample_set();
  int32_t saved = get_compatibility_date();
  // Ten dates, each giving a READ and a LOAD seed from the same body.
  for (int32_t date : {0, 20130101, 20100101, 20090101, 20080918, 20080620, 20070101, 20050101, 20030101, 20020101}) {
    set_compatibility_date(date);
    std::string body = written([&](FILE* f) { write_mcatrules(f, r); });
    add_seed(out, READ, body);
    std::string header = written([&](FILE* f) {
      write_uint32_stream(f, 1);
      write_uint32_stream(f, MCATRULES_TYPE);
    });
    add_seed(out, LOAD, header + body);
  }
  set_compatibility_date(saved);
  free_mcatrules(r, 0);
}
