// Document deletion and boolean-field updates over a built, loaded index.
#include "search/index/rewrite/qix_rewrite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "search/index/core/field_terms.h"
#include "search/index/core/qix_patch.h"
#include "base/dstring/d_string.h"
#include "search/index/rewrite/qix_rewrite_fixture.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using namespace rewrite_fixture;

// The fixture index built once per directory at context level 2.
struct built {
  scratch_dir dir;
  std::string prefix = dir.file("idx/x");
  built(uint32_t level = 2) {
    mkdir(dir.file("idx").c_str(), 0755);
    testing::internal::CaptureStdout();
    int32_t done = rewrite_fixture::build(dir.path, prefix, level);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(done, 1);
  }
};

// The index file's bytes as the writer gives them (all its tables).
std::string tables(qix* x) {
  FILE* f = tmpfile();
  write_index_file_stream_qix(f, x);
  std::string out((size_t)ftell(f), '\0');
  rewind(f);
  if (!out.empty()) {
    EXPECT_EQ(fread(&out[0], 1, out.size(), f), out.size());
  }
  fclose(f);
  return out;
}

std::vector<std::string> urls(qix* x) {
  std::vector<std::string> out;
  for (uint32_t d = 0; d < x->docs->doc_count; d++) out.push_back(get_doc_url_qix_docs(x->docs, d));
  return out;
}

// The expected entries: the original's without the removed documents'.
std::map<std::string, std::vector<kept_entry>> without(std::map<std::string, std::vector<kept_entry>> all,
                                                       const std::set<std::string>& removed) {
  for (auto& [term, list] : all)
    list.erase(std::remove_if(list.begin(), list.end(), [&](const kept_entry& e) { return removed.count(e.who); }),
               list.end());
  return all;
}

// The info texts of the fixture's documents n.
std::set<std::string> who(qix* x, std::vector<uint32_t> docs) {
  std::set<std::string> out;
  for (uint32_t d : docs) out.insert(get_doc_info_text_qix_docs(x->docs, d));
  return out;
}

// The context bytes of each unit, by document and field.
std::map<std::pair<std::string, uint32_t>, std::string> unit_contexts(qix* x) {
  std::map<std::pair<std::string, uint32_t>, std::string> out;
  const qix_docs* d = x->docs;
  for (uint32_t u = 0; u < d->unit_count; u++) {
    uint64_t a = x->vdoc_contexts[u], b = u + 1 < d->unit_count ? x->vdoc_contexts[u + 1] : x->context_length;
    uint64_t from = a < x->context_length ? x->contexts[a] : x->ctx_size;
    uint64_t to = b < x->context_length ? x->contexts[b] : x->ctx_size;
    out[{get_doc_info_text_qix_docs(d, d->unit_doc[u]), d->unit_field[u]}] =
        to > from ? std::string((const char*)x->ctx_map + from, to - from) : "";
  }
  return out;
}

std::map<std::pair<std::string, uint32_t>, std::string> without_units(
    std::map<std::pair<std::string, uint32_t>, std::string> all, const std::set<std::string>& removed) {
  for (auto i = all.begin(); i != all.end();) i = removed.count(i->first.first) ? all.erase(i) : std::next(i);
  return all;
}

TEST(QixDelete, RemovedDocumentsLeaveEveryOtherEntryAsItWas) {
  struct row {
    const char* name;
    const char* list;
    int counted;  // -1: delete_docs_qix
    std::vector<uint32_t> removed;
    uint32_t skip_interval;  // 0: the index's own
  };
  const row rows[] = {
      {"no URL of the index", "zzz\n", -1, {}, 0},
      {"counted: the first two of three", "dup\ndup\n", 1, {1, 3}, 0},
      {"uncounted: all three", "dup\ndup\n", 0, {1, 3, 5}, 0},
      {"every document", "a\ndup\nb\nc\n", -1, {0, 1, 2, 3, 4, 5}, 0},
      {"skip interval 1", "b\n\n", -1, {2}, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    capture_errors errors;
    built b;
    qix* x = load(b.prefix);
    ASSERT_NE(x, nullptr);
    auto before = entries(x);
    std::set<std::string> who_removed = who(x, r.removed);
    auto expected = without(before, who_removed);
    auto contexts_before = unit_contexts(x);
    std::string old_toc = file_text(b.prefix + ".toc");
    if (r.skip_interval) x->skip_interval = r.skip_interval;
    std::string list = b.dir.write("list", r.list), out = b.dir.file("idx/y");
    int32_t done = r.counted < 0 ? delete_docs_qix(x, list.c_str(), out.c_str())
                                 : delete_docs_counted_qix(x, list.c_str(), out.c_str(), r.counted, 0);
    ASSERT_EQ(done, 1);
    ASSERT_EQ(write_index_file_qix(out.c_str(), x), 1);
    rm_qix(x, 0);
    qix* y = load(out);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(entries(y), expected);
    EXPECT_EQ(y->docs->doc_count, 6u - r.removed.size());
    std::vector<std::string> kept;
    for (uint32_t n = 0; n < 6; n++)
      if (std::find(r.removed.begin(), r.removed.end(), n) == r.removed.end()) kept.push_back(documents()[n].url);
    EXPECT_EQ(urls(y), kept);
    if (r.removed.empty()) {
      EXPECT_EQ(file_text(out + ".toc"), old_toc);
    }
    if (r.removed.size() == 6) {
      EXPECT_EQ(y->docs->unit_count, 0u);
      EXPECT_EQ(y->toc_size, 0u);
      EXPECT_EQ(y->skip_length, 0u);
    }
    uint32_t total = 0;
    for (uint32_t t = 0; t < y->term_count; t++) total += y->term_doc_freq[t];
    if (r.skip_interval == 1) {
      EXPECT_EQ(y->skip_length, 2 * total);
    }
    // Context records of the kept units come along in order.
    EXPECT_EQ(unit_contexts(y), without_units(contexts_before, who_removed));
    rm_qix(y, 0);
    EXPECT_TRUE(errors.empty()) << errors[0].second;
  }
}

TEST(QixDelete, CountedModeDetailsAndEmptyTerms) {
  capture_errors errors;
  built b;
  qix* x = load(b.prefix);
  ASSERT_NE(x, nullptr);
  // Nothing to delete: 0, no file written.
  std::string out = b.dir.file("idx/none");
  EXPECT_EQ(delete_docs_counted_qix(x, b.dir.write("list", "zzz\n").c_str(), out.c_str(), 1, 0), 0);
  EXPECT_NE(access((out + ".toc").c_str(), F_OK), 0);
  EXPECT_NE(access((out + ".alph").c_str(), F_OK), 0);
  // A term all of whose entries go keeps its id with no entries or pairs.
  char word[] = "dupword";
  uint32_t id = lookup_term_qix_alph(x->alph, word, 0, 1, 0, nullptr);
  ASSERT_LT(id, x->term_count);
  ASSERT_EQ(x->term_doc_freq[id], 3u);
  out = b.dir.file("idx/y");
  ASSERT_EQ(delete_docs_counted_qix(x, b.dir.write("list", "dup\n").c_str(), out.c_str(), 0, 0), 1);
  EXPECT_EQ(x->term_doc_freq[id], 0u);
  EXPECT_EQ(lookup_term_qix_alph(x->alph, word, 0, 1, 0, nullptr), id);
  uint32_t next = id + 1 < x->term_count ? x->term_skip_start[id + 1] : x->skip_length;
  EXPECT_EQ(x->term_skip_start[id], next);
  EXPECT_EQ(urls(x), (std::vector<std::string>{"a", "b", "c"}));
  rm_qix(x, 0);
  EXPECT_TRUE(errors.empty());
}

// Each document's boolean values decoded ("lang:fr"), joined by blanks.
std::vector<std::string> bool_lists(qix* x) {
  std::vector<std::string> out;
  d_string* text = new_d_string(64);
  for (uint32_t d = 0; d < x->docs->doc_count; d++) {
    const uint32_t* ids = nullptr;
    uint32_t n = get_doc_bool_terms_qix_docs(&ids, x->docs, d);
    std::vector<std::string> values;
    for (uint32_t i = 0; i < n; i++) {
      decode_field_term(text, get_term_qix_alph(x->alph, ids[i]));
      values.push_back(text->buf);
    }
    std::sort(values.begin(), values.end());
    std::string joined;
    for (const std::string& v : values) joined += (joined.empty() ? "" : " ") + v;
    out.push_back(joined);
  }
  free_d_string(text);
  return out;
}

// Units (by document number) of the fielded text term of field:value.
std::vector<uint32_t> text_term_docs(qix* x, const char* field, const char* value) {
  d_string* term = new_d_string(64);
  encode_text_field_term(term, field, value, (uint32_t)strlen(value));
  std::vector<uint32_t> out;
  auto all = entries(x);
  for (const kept_entry& e : all[term->buf])
    for (uint32_t d = 0; d < x->docs->doc_count; d++)
      if (e.who == get_doc_info_text_qix_docs(x->docs, d)) out.push_back(d);
  free_d_string(term);
  return out;
}

TEST(QixBoolUpdate, ValuesEndUpWithExactlyTheDocumentsTheLinesGive) {
  struct row {
    const char* name;
    const char* lines;
    std::vector<std::string> lists;      // per document after the update
    std::vector<uint32_t> fr_text_docs;  // documents of stbt-lang-fr's postings
  };
  // Before: a en, dup fr, b en, dup de, c (no lang), dup fr.
  const row rows[] = {
      {"a value moves to one document", "a <== lang:fr\n",
       {"lang:en lang:fr", "", "lang:en", "lang:de", "", ""}, {0}},
      {"a value without URL leaves every document", "lang:en\n",
       {"", "lang:fr", "", "lang:de", "", "lang:fr"}, {1, 5}},
      {"a repeated URL names its last document", "dup <== lang:de\n\nb <== lang:de\n",
       {"lang:en", "lang:fr", "lang:de lang:en", "", "", "lang:de lang:fr"}, {1, 5}},
      {"a new value", "b <== lang:it\r\n", {"lang:en", "lang:fr", "lang:en lang:it", "lang:de", "", "lang:fr"}, {1, 5}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    capture_errors errors;
    built b;
    qix* x = load(b.prefix);
    ASSERT_NE(x, nullptr);
    std::string out = b.dir.file("idx/y");
    ASSERT_EQ(update_bool_terms_qix(x, b.dir.write("upd", r.lines).c_str(), out.c_str(), nullptr), 1);
    ASSERT_EQ(write_index_file_qix(out.c_str(), x), 1);
    rm_qix(x, 0);
    qix* y = load(out);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(bool_lists(y), r.lists);
    EXPECT_EQ(text_term_docs(y, "lang", "fr"), r.fr_text_docs);
    // Terms no line names keep their postings.
    EXPECT_EQ(text_term_docs(y, "lang", "en"), (std::vector<uint32_t>{0, 2}));
    rm_qix(y, 0);
    EXPECT_TRUE(errors.empty()) << errors[0].second;
  }
}

TEST(QixBoolUpdate, LinesThatCannotApplyChangeNothing) {
  struct row {
    const char* lines;
    const char* message;
  };
  const row rows[] = {
      {"c <== lang:fr\n", "can't update boolean terms in the field which is not originally in the document"},
      {"a <== lang:fr\na <== lang:fr\n", "update boolean contains duplicated entries"},
      {nullptr, "can't open boolean update file"},
  };
  built b;
  for (const row& r : rows) {
    SCOPED_TRACE(r.message);
    capture_errors errors;
    qix* x = load(b.prefix);
    ASSERT_NE(x, nullptr);
    std::string before = tables(x);
    std::string path = r.lines ? b.dir.write("upd", r.lines) : b.dir.file("missing");
    std::string out = b.dir.file("idx/z");
    testing::internal::CaptureStderr();
    EXPECT_EQ(update_bool_terms_qix(x, path.c_str(), out.c_str(), nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, 0u);
    EXPECT_EQ(errors[0].second, r.message);
    EXPECT_EQ(tables(x), before);
    EXPECT_NE(access((out + ".toc").c_str(), F_OK), 0);
    rm_qix(x, 0);
  }
}

TEST(QixRewrite, RefusalsAndUnwritableFilesLeaveTheIndexAsItWas) {
  built b;
  std::string list = b.dir.write("list", "a\n");
  std::string upd = b.dir.write("upd", "a <== lang:de\n");
  {
    capture_errors errors;
    qix* set = new_qix();
    set->kind = QIX_SET;
    testing::internal::CaptureStderr();
    EXPECT_EQ(delete_docs_qix(set, list.c_str(), b.dir.file("s").c_str()), 0);
    EXPECT_EQ(update_bool_terms_qix(set, upd.c_str(), b.dir.file("s").c_str(), nullptr), 0);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(errors.size(), 2u);
    for (size_t i = 0; i < 2; i++) EXPECT_EQ(errors[i], (std::pair<uint32_t, std::string>{0, "can't delete documents on this index type"}));
    rm_qix(set, 0);
  }
  struct row {
    const char* name;
    const char* message;
    std::string blocked;  // a directory where this output goes
    bool mapped;
    bool patched;
  };
  std::string out = b.dir.file("idx/o");
  const row rows[] = {
      {"mapped", "can't do this operation with mmaped index", "", true, false},
      {"patched", "do not delete document from patched index, apply the patch first", "", false, true},
      {"contexts", "can't open context file", out + ".ctx", false, false},
      {"alphabet", "can't write alph file", out + ".alph", false, false},
      {"postings", "can't open toc file", out + ".toc", false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    capture_errors errors;
    qix* x = load(b.prefix);
    ASSERT_NE(x, nullptr);
    std::string before = tables(x);
    if (!r.blocked.empty()) mkdir(r.blocked.c_str(), 0755);
    if (r.mapped) x->mmap_level = 1;
    if (r.patched) x->patch = new_qix_patch();
    testing::internal::CaptureStderr();
    EXPECT_EQ(delete_docs_qix(x, list.c_str(), out.c_str()), 0);
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, r.message}));
    x->mmap_level = 0;
    EXPECT_EQ(tables(x), before);
    // Nothing under the output prefix but the blocking directory.
    for (const char* suffix : {".ctx", ".alph", ".toc"})
      if (out + suffix != r.blocked) {
        EXPECT_NE(access((out + suffix).c_str(), F_OK), 0) << suffix;
      }
    if (!r.blocked.empty()) rmdir(r.blocked.c_str());
    if (r.patched) {
      EXPECT_EQ(update_bool_terms_qix(x, upd.c_str(), out.c_str(), nullptr), 0);
      EXPECT_EQ(errors[errors.size() - 1].second,
                "do not update boolean terms from patched index, apply the patch first");
      EXPECT_NE(access((out + ".toc").c_str(), F_OK), 0);
    }
    rm_qix(x, 0);
  }
}

}  // namespace
