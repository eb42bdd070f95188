// The extraction data reader on hand-laid streams: the layouts only the
// reader knows (versions 1-5), malformed streams and files.
#include <gtest/gtest.h>
#include <unistd.h>

#include "counting_hooks.h"
#include "cjk/chinese/c_mdic_kit.h"
#include "cjk/chinese/c_mdic_protocol.h"
#include "cjk/j_mdic/j_mdic_kit.h"
#include "cjk/japanese/j_utkzo.h"
#include "cjk/universal_tagger/uhtagger_kit.h"
#include "extract/extraction_data/qx_data.h"
#include "extract/extraction_data/qx_data_internal.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "extract/extraction_data/qx_data_test_util.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

using namespace qx_test;

namespace {

constexpr uint32_t A = 100000000;

// The pieces of a stream with one pattern ("x", kind 3, symbol 5), laid out
// for a version; fields may be changed before the bytes are taken.
struct layout {
  uint32_t version = 14;
  uint32_t tag = QX_DATA_TAG;
  uint32_t tagger = A;
  std::string tagger_body;  // what follows the tagger's tag
  uint32_t n = 1;
  uint32_t m = 1;
  uint32_t names_size = 2;
  uint32_t value_size = 2;
  uint32_t u_kind = A;      // versions 6-14
  std::string u_body;       // what follows the universal tokenizer's kind word
  uint32_t old_u_word = A;  // versions 4-5
  uint32_t categorizer = A;
  uint32_t normalizer = A;  // the word before the pattern's normalizer
  bool with_level = true;

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> b;
    auto w = [&](std::initializer_list<uint32_t> ws) { append_le_words(b, ws); };
    const uint32_t v = version;
    w({tag, v, tagger});
    b.insert(b.end(), tagger_body.begin(), tagger_body.end());
    w({A, A});
    if (v >= 13) w({A});
    if (v >= 14) w({A});
    w({n, m, QX_KIND_CLASSIFIER, 0});
    if (v >= 12) w({1, 0});
    w({names_size});
    b.push_back('x');
    b.push_back(0);
    w({5});
    if (v >= 3) w({1, 1, 7});
    w({A});
    b.push_back(0);
    w({0, 0});
    if (m) {
      if (with_level) {
        w({543});
        fsobject* a = words_automaton({"x"});
        std::vector<uint8_t> fso = member_bytes(a, write_fso);
        a->releaseFSO(a, 0);
        b.insert(b.end(), fso.begin(), fso.end());
        w({value_size, 0, 0, 2, 0, 100000001});
      } else {
        w({A});
      }
    }
    w({A});                  // semantic classifier
    if (v >= 4) w({A});      // the second one
    w({A});                  // CLASSIFIER slot
    if (v >= 10) w({A});     // ICLASSIFIER slot
    if (v >= 9) w({categorizer});
    if (v >= 4) w({A, A});   // precompiled classifier, name hash
    if (v >= 2) w({normalizer});  // normalizer of the pattern
    if (v >= 4) w({A});      // character map
    if (v == 4 || v == 5) {
      w({old_u_word});
      b.insert(b.end(), u_body.begin(), u_body.end());
    }
    if (v >= 6) {
      w({u_kind});
      b.insert(b.end(), u_body.begin(), u_body.end());
      w({A});
    }
    if (v >= 7) w({A});
    if (v >= 11) w({A});
    return b;
  }
};

}  // namespace

TEST(QxDataStream, EveryVersionReads) {
  capture_errors errors;
  for (uint32_t v = 1; v <= 14; v++) {
    SCOPED_TRACE(v);
    layout l;
    l.version = v;
    qx_data* d = read_from_bytes(l.bytes(), read_qx_data);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(leaf_names(d), std::vector<std::string>{"x"});
    EXPECT_EQ(items(d->pattern_symbols, 1), std::vector<uint32_t>{5});
    EXPECT_EQ(items(d->priorities, 1), v >= 3 ? std::vector<uint32_t>{7} : std::vector<uint32_t>{});
    EXPECT_EQ(get_full_name_qx_data(0, d), v >= 12 ? d->names : nullptr);
    ASSERT_EQ(d->nb_levels, 1u);
    EXPECT_NE(d->level_automata[0], nullptr);
    EXPECT_EQ(items(d->level_patterns[0], d->level_pattern_sizes[0]), (std::vector<uint32_t>{0, 100000001}));
    free_qx_data(d, 0);
  }
  // A level without automaton has empty lists.
  layout l;
  l.with_level = false;
  qx_data* d = read_from_bytes(l.bytes(), read_qx_data);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->level_automata[0], nullptr);
  EXPECT_EQ(d->level_value_sizes[0], 0u);
  EXPECT_EQ(d->level_pattern_sizes[0], 0u);
  free_qx_data(d, 0);
  // Before version 5 an H tagger's tag means no tagger, as any unexpected tag does.
  l = layout();
  l.version = 4;
  l.tagger = A + 5;
  d = read_from_bytes(l.bytes(), read_qx_data);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->htagger, nullptr);
  free_qx_data(d, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(QxDataStream, MalformedStreams) {
  layout sample_layout;
  const std::vector<uint8_t> good = sample_layout.bytes();
  auto with = [](auto change) {
    layout l;
    change(l);
    return l.bytes();
  };
  struct row {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<std::string> messages;
  } rows[] = {
      {"wrong tag", with([](layout& l) { l.tag = 7; }), {"Incorrect file type (7)"}},
      {"version 15", with([](layout& l) { l.version = 15; }), {"Unknown version (15)"}},
      {"version 0", with([](layout& l) { l.version = 0; }), {"Unknown version (0)"}},
      {"patterns beyond the stream", with([](layout& l) { l.n = 0x10000000; }), {"Incorrect file type"}},
      {"levels beyond the stream", with([](layout& l) { l.m = 0x40000000; }), {"Incorrect file type"}},
      {"name block past the end", with([](layout& l) { l.names_size = 0xFFFFFF00u; }), {"Incorrect file type"}},
      {"level values past the end", with([](layout& l) { l.value_size = 0x3FFFFFFFu; }), {"Incorrect file type"}},
      {"cut inside the level automaton", std::vector<uint8_t>(good.begin(), good.begin() + 100),
       {"Incorrect file type"}},
      {"cut before the last word", std::vector<uint8_t>(good.begin(), good.end() - 4), {"Incorrect file type"}},
      {"greedy-only universal kind word", with([](layout& l) { l.u_kind = 89134133; }),
       {"utkzo file is not supported"}},
      {"cut universal tokenizer",
       with([](layout& l) {
         l.u_kind = C_MDIC_KIND;
         l.u_body = c_mdic_kit::sample_stream_form(false).substr(0, c_mdic_kit::sample_stream_form(false).size() - 2);
       }),
       {"Incorrect file type"}},
      {"unknown universal kind", with([](layout& l) { l.u_kind = 5; }), {"utkzo file is not supported"}},
      {"universal tagger without a body", with([](layout& l) { l.tagger = 304543; }), {"Incorrect file type"}},
      {"cut categorizer", with([](layout& l) { l.categorizer = 34389; }), {"Incorrect file type"}},
  };
  for (const row& r : rows) {
    capture_errors errors;
    EXPECT_EQ(read_from_bytes(r.bytes, read_qx_data), nullptr) << r.name;
    ASSERT_GE(errors.size(), 1u) << r.name;
    // A member reader may add its own report before the last one.
    size_t n = r.messages.size();
    ASSERT_GE(errors.size(), n) << r.name;
    for (size_t i = 0; i < n; i++)
      EXPECT_EQ(errors[errors.size() - n + i], std::make_pair(0u, r.messages[i])) << r.name;
  }
}

TEST(QxDataStream, ChineseUniversalTokenizerReadsAndWritesBack) {
  capture_errors errors;
  c_mdic* dic = c_mdic_kit::sample();
  layout l;
  l.u_kind = C_MDIC_KIND;
  l.u_body = c_mdic_kit::stream_form(dic);  // the write slot repeats the kind word
  release_c_mdic(dic, 0);
  const std::vector<uint8_t> bytes = l.bytes();
  uint64_t frees_before;
  {
    counting_hooks_scope hooks;
    qx_data* d = read_from_bytes(bytes, read_qx_data);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->u_tokenizer, nullptr);
    EXPECT_EQ(d->u_tokenizer->ref_count, 1u);
    EXPECT_EQ(d->u_tokenizer->first_token, first_token_c_mdic);
    EXPECT_EQ(bytes_written([&](FILE* f) { write_qx_data(f, d); }), bytes);
    frees_before = counting_hooks::frees;
    free_qx_data(d, 0);
    EXPECT_GT(counting_hooks::frees, frees_before);
    EXPECT_EQ(counting_hooks::live, 0);  // released once, and wholly
  }
  EXPECT_TRUE(errors.empty());
}

TEST(QxDataStream, UniversalTaggerBundleReadsWritesAndGoes) {
  capture_errors errors;
  uhtagger* bundle = uhtagger_kit::kind0(uhtagger_kit::h_model(), uhtagger_kit::c_mdic_tokenizer());
  layout l;
  l.tagger = UHTAGGER_TAG;
  l.tagger_body = uhtagger_kit::stream_bytes(bundle);
  free_uhtagger(bundle, 0);
  const std::vector<uint8_t> bytes = l.bytes();
  {
    counting_hooks_scope hooks;
    qx_data* d = read_from_bytes(bytes, read_qx_data);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->uhtagger, nullptr);
    EXPECT_EQ(d->uhtagger->kind, 0u);
    EXPECT_EQ(d->uhtagger->ref_count, 1u);
    EXPECT_EQ(bytes_written([&](FILE* f) { write_qx_data(f, d); }), bytes);
    free_qx_data(d, 0);
    EXPECT_EQ(counting_hooks::live, 0);  // the bundle went with the data
  }
  EXPECT_TRUE(errors.empty());
}

TEST(QxDataStream, JapaneseUniversalTokenizersRead) {
  capture_errors errors;
  j_mdic* dic = j_mdic_kit::sample();
  // The write slot's output: the kind word again, then the dictionary.
  const std::string body = le32_text(J_MDIC_TAG) + j_mdic_kit::written(dic);
  release_j_mdic(dic);
  layout l;
  l.u_kind = J_MDIC_TAG;
  l.u_body = body;
  const std::vector<uint8_t> bytes = l.bytes();
  qx_data* d = read_from_bytes(bytes, read_qx_data);
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->u_tokenizer, nullptr);
  EXPECT_EQ(d->u_tokenizer->first_token, first_token_j_mdic);
  EXPECT_EQ(bytes_written([&](FILE* f) { write_qx_data(f, d); }), bytes);
  free_qx_data(d, 0);
  // Versions 4 and 5 hold the lattice kind behind its compiled-file word.
  l = layout();
  l.version = 5;
  l.old_u_word = J_MDIC_FILE_WORD;
  l.u_body = body;
  d = read_from_bytes(l.bytes(), read_qx_data);
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->u_tokenizer, nullptr);
  EXPECT_EQ(d->u_tokenizer->first_token, first_token_j_mdic);
  free_qx_data(d, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(QxDataStream, PerPatternMembersKeepTheirPatterns) {
  // Normalizers of patterns 0 and 2 around an absent one: each lands on its own
  // pattern, and the members after them are read in step.
  qx_data* d = sample(nullptr);
  release_case_mapping(d->case_mapping, 0);
  d->case_mapping = nullptr;
  d->normalizers[0] = normalizer_test::make_normalizer({{{"on", normalizer_test::EMPTY}}}, 1);
  d->normalizers[0]->ref_count++;
  std::vector<uint8_t> good = bytes_written([&](FILE* f) { write_qx_data(f, d); });
  free_qx_data(d, 0);
  capture_errors errors;
  qx_data* back = read_from_bytes(good, read_qx_data);
  ASSERT_NE(back, nullptr);
  EXPECT_NE(back->normalizers[0], nullptr);
  EXPECT_EQ(back->normalizers[1], nullptr);
  EXPECT_NE(back->normalizers[2], nullptr);
  EXPECT_NE(back->tokenizer, nullptr);  // read in step after them
  // Everything read, the normalizers' transducers included, writes back the same bytes.
  EXPECT_EQ(bytes_written([&](FILE* f) { write_qx_data(f, back); }), good);
  free_qx_data(back, 0);
  // A word that is neither the member's tag nor absent leaves the pattern without one.
  layout l;
  l.normalizer = 77;
  back = read_from_bytes(l.bytes(), read_qx_data);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->normalizers[0], nullptr);
  EXPECT_EQ(back->priorities[0], 7u);
  free_qx_data(back, 0);
  EXPECT_TRUE(errors.empty());
}

// A stream that is not a regular file cannot vouch for its counts: they are
// honoured only as the bytes arrive.
TEST(QxDataStream, CountsFromAPipe) {
  for (auto change : {+[](layout& l) { l.n = 0x10000000; }, +[](layout& l) { l.m = 0x40000000; },
                      +[](layout& l) { l.value_size = 0x3FFFFFFFu; }}) {
    layout l;
    change(l);
    std::vector<uint8_t> b = l.bytes();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], b.data(), b.size()), (ssize_t)b.size());  // well below a pipe's buffer
    close(fds[1]);
    FILE* f = fdopen(fds[0], "rb");
    capture_errors errors;
    EXPECT_EQ(read_qx_data(f), nullptr);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[errors.size() - 1], std::make_pair(0u, std::string("Incorrect file type")));
    fclose(f);
  }
}

// A regular file's data comes in one block: the record heads it and the
// arrays the counts size lie inside, while a list too long for what is left of
// the block is allocated apart. A pipe gives the same data array by array.
// Members replaced through the setters, and arrays replaced under the release
// rule, leave nothing behind and are freed once (the sanitizers check both).
TEST(QxDataStream, LoadedArraysShareOneBlock) {
  qx_data* d = sample(nullptr);
  release_case_mapping(d->case_mapping, 0);  // keeps the stream small enough for a pipe
  d->case_mapping = nullptr;
  free_mem(d->symbol_pairs[1]);
  d->symbol_pairs[1] = copy_of(std::vector<uint32_t>(3000, 7));
  d->symbol_pair_sizes[1] = 3000;
  std::vector<uint8_t> good = bytes_written([&](FILE* f) { write_qx_data(f, d); });
  free_qx_data(d, 0);
  ASSERT_LT(good.size(), 60000u);
  capture_errors errors;

  qx_data* x = read_from_bytes(good, read_qx_data);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->in_block, 1u);
  const void* inside[] = {x->pattern_kinds,     x->full_name_offsets,   x->leaf_name_offsets, x->names,
                          x->pattern_symbols,   x->priorities,          x->grammars,          x->is_grammar,
                          x->symbol_flag_sizes, x->symbol_flags,        x->symbol_pair_sizes, x->symbol_pairs,
                          x->normalizers,       x->level_automata,      x->level_value_sizes, x->level_value_index,
                          x->level_pattern_sizes, x->level_patterns};
  for (size_t i = 0; i < sizeof inside / sizeof *inside; i++) EXPECT_TRUE(qx_internal::in_block(x, inside[i])) << i;
  EXPECT_FALSE(qx_internal::in_block(x, x->symbol_pairs[1]));
  EXPECT_FALSE(qx_internal::in_block(x, x->tokenizer));
  EXPECT_EQ(bytes_written([&](FILE* f) { write_qx_data(f, x); }), good);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], good.data(), good.size()), (ssize_t)good.size());
  close(fds[1]);
  FILE* p = fdopen(fds[0], "rb");
  qx_data* y = read_qx_data(p);
  fclose(p);
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->in_block, 0u);
  EXPECT_EQ(bytes_written([&](FILE* f) { write_qx_data(f, y); }), good);

  for (qx_data* z : {x, y}) {
    set_tokenizer_qx_data(z, new_charset_from_str_tokenizer_o("[a-z]"));
    set_htagger_qx_data(z, nullptr);
    // One array from inside the block (for x), one list from outside it.
    qx_internal::free_array(z, z->priorities);
    z->priorities = copy_of<uint32_t>({9, 8, 7});
    qx_internal::free_array(z, z->symbol_pairs[1]);
    z->symbol_pairs[1] = copy_of<uint32_t>({5, 6});
    z->symbol_pair_sizes[1] = 2;
  }
  EXPECT_EQ(bytes_written([&](FILE* f) { write_qx_data(f, x); }),
            bytes_written([&](FILE* f) { write_qx_data(f, y); }));
  // A second holder keeps the block alive; the last release frees it.
  x->ref_count = 2;
  free_qx_data(x, 0);
  EXPECT_EQ(x->priorities[0], 9u);
  free_qx_data(x, 0);
  free_qx_data(y, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(QxDataStream, EveryCutOfAFullStreamFails) {
  qx_data* d = sample(nullptr);
  // Without the large case tables, so that every cut stays cheap.
  release_case_mapping(d->case_mapping, 0);
  d->case_mapping = nullptr;
  std::vector<uint8_t> good = bytes_written([&](FILE* f) { write_qx_data(f, d); });
  free_qx_data(d, 0);
  capture_errors errors;
  qx_data* whole = read_from_bytes(good, read_qx_data);
  ASSERT_NE(whole, nullptr);
  free_qx_data(whole, 0);
  for (size_t cut = 0; cut < good.size(); cut += (cut < 400 ? 1 : 7)) {
    errors.clear();
    std::vector<uint8_t> part(good.begin(), good.begin() + cut);
    EXPECT_EQ(read_from_bytes(part, read_qx_data), nullptr) << cut;
    EXPECT_FALSE(errors.empty()) << cut;
  }
}

TEST(QxDataStream, FileForm) {
  scratch_dir dir;
  {
    capture_errors errors;
    std::string missing = dir.file("missing.bin");
    EXPECT_EQ(load_qx_data(missing.c_str()), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(0u, missing + ": cannot open file"));
  }
  {
    capture_errors errors;
    std::vector<uint8_t> b;
    append_le_words(b, {1, 7});
    std::vector<uint8_t> body = layout().bytes();
    b.insert(b.end(), body.begin(), body.end());
    std::string path = dir.write("wrong.bin", std::string(b.begin(), b.end()));
    EXPECT_EQ(load_qx_data(path.c_str()), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(0u, path + ": unknown file type (7)"));
  }
  capture_errors errors;
  qx_data* empty = new_qx_data();
  EXPECT_EQ(save_qx_data(dir.file("no/such/dir.bin").c_str(), empty), 0u);
  EXPECT_TRUE(errors.empty());
  free_qx_data(empty, 0);
}
