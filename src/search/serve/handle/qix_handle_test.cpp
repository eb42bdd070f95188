/*
 * Exercises the handle operations from creation to deletion on index files in a scratch directory,
 * calling them through numbered slots instead of by name. The fixture starts the module, makes one
 * handle and one configuration for a test, and captures error reports, so a test can check the
 * handle's message as well as what was reported. Helpers build documents whose words and language
 * follow from their number, so the expected hits can be worked out by hand. Data goes from a
 * document list through update and merge to a search; a test has to merge before it searches,
 * since added documents are seen only then.
 */
#include "search/serve/handle/qix_handle.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "search/serve/handle/qix_doc.h"
#include "search/serve/handle/qix_index_config.h"
#include "search/serve/handle/qix_module.h"
#include "search/serve/handle/qix_result_set.h"
#include "search/serve/handle/qix_search_options.h"
#include "entry_fixture.h"
#include "containers/string_map/string_map.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// The handle operations as a host reaches them.
struct handle_slots {
  // The number and the function type are paired by hand in each initializer, so a change of
  // signature in the header has to be repeated here; the compiler cannot relate a slot number to
  // its type.
  int32_t (*init)() = slot_fn<int32_t (*)()>(2621);
  qix_handle* (*make)() = slot_fn<qix_handle* (*)()>(2630);
  void (*release)(qix_handle*) = slot_fn<void (*)(qix_handle*)>(2649);
  const char* (*reset)(qix_handle*) = slot_fn<const char* (*)(qix_handle*)>(2648);
  const char* (*message)(qix_handle*) = slot_fn<const char* (*)(qix_handle*)>(2851);
  int32_t (*create)(qix_handle*, const char*, qix_index_config*) =
      slot_fn<int32_t (*)(qix_handle*, const char*, qix_index_config*)>(2678);
  int32_t (*update)(qix_handle*, const char*, qix_doc_list*) =
      slot_fn<int32_t (*)(qix_handle*, const char*, qix_doc_list*)>(2676);
  int32_t (*remove)(qix_handle*, const char*, d_strings*, uint32_t) =
      slot_fn<int32_t (*)(qix_handle*, const char*, d_strings*, uint32_t)>(2675);
  int32_t (*remove_by_query)(qix_handle*, const char*, qix_search_options*) =
      slot_fn<int32_t (*)(qix_handle*, const char*, qix_search_options*)>(2677);
  int32_t (*unite)(qix_handle*, const char*) = slot_fn<int32_t (*)(qix_handle*, const char*)>(2674);
  int32_t (*drop)(qix_handle*, const char*) = slot_fn<int32_t (*)(qix_handle*, const char*)>(2673);
  int32_t (*search)(qix_result_set*, void*, const char*, qix_search_options*) =
      slot_fn<int32_t (*)(qix_result_set*, void*, const char*, qix_search_options*)>(2962);
};

const handle_slots& api() {
  // Built on the first call, so the slots are looked up once a test runs and not during static
  // initialization.
  static handle_slots s;
  return s;
}

// Writes a tokenizer cutting at blanks; its path.
std::string blank_tokenizer(const scratch_dir& dir) {
  std::string path = dir.file("blank.tkzo");
  // The set takes every character but blank, tab and line feed, so "common w4 v4" is cut into
  // three words.
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[^ \t\n]");
  // Saving gives 1 on success, unlike the handle operations, which give 0. EXPECT is used because
  // the ASSERT macros cannot stand in a function that returns a value.
  EXPECT_EQ(save_tokenizer_o(path.c_str(), t), 1);
  free_tokenizer_o(t, 0);
  return path;
}

// Fields title and body (text), lang (boolean); the blank tokenizer.
qix_index_config* make_config(const scratch_dir& dir) {
  qix_index_config* c = new_qix_index_config();
  add_field_qix_index_config(c, "title", QIX_FIELD_TEXT);
  add_field_qix_index_config(c, "body", QIX_FIELD_TEXT);
  add_field_qix_index_config(c, "lang", QIX_FIELD_BOOLEAN);
  // The tokenizer file has to be on disk before this call: the configuration refuses a path that
  // is not a regular file and would keep an empty tokenizer path.
  EXPECT_EQ(set_tokenizer_qix_index_config(c, blank_tokenizer(dir).c_str()), 0);
  return c;
}

// Document n: a title, words that depend on n (every one has "common") and
// a language among en, fr and de.
qix_doc* document(uint32_t n, const std::string& extra = "") {
  qix_doc* d = new_qix_doc();
  // The id serves as the URL, so building the same n twice gives two versions of one document, and
  // a later update replaces the earlier one.
  set_id_qix_doc(d, ("doc/" + std::to_string(n)).c_str());
  set_field_qix_doc(d, "title", ("title " + std::to_string(n)).c_str());
  // Document 4 gets "common w4 v4" and document 110 gets "common w0 v5". An extra word has to
  // bring its own leading blank, or it would be glued to the v word.
  std::string body = "common w" + std::to_string(n % 11) + " v" + std::to_string(n % 7) + extra;
  set_field_qix_doc(d, "body", body.c_str());
  static const char* langs[] = {"en", "fr", "de"};
  // The remainder picks the language: 0 is en, 1 is fr and 2 is de, so documents 2, 5 and 8 are
  // the first de ones.
  set_field_qix_doc(d, "lang", langs[n % 3]);
  return d;
}

// What a search found: total, the URLs of the returned hits and the facet counts.
struct found {
  // Neither 0 nor -1, so a result that was never filled in cannot pass for a success or a refusal.
  int32_t result = -2;
  uint32_t total = 0;
  std::set<std::string> urls;
  std::map<std::string, int64_t> facets;  // "facet=value" -> count
};

// Runs one search of the body field with fresh options and a fresh result set, and copies what it
// found into plain containers. The copies let two searches be compared after their records are
// gone, and a set makes the comparison independent of hit order.
found search(qix_handle* h, const std::string& prefix, const std::string& query) {
  found f;
  qix_search_options* o = new_qix_search_options();
  qix_result_set* r = new_qix_result_set();
  set_qix_search_options(o, "query.type", "fsearch");
  set_qix_search_options(o, "query.field", "body");
  set_qix_search_options(o, "query.string", query.c_str());
  // Lies above the 300 documents of the largest index built here.
  set_qix_search_options(o, "range.to", "999");
  add_qix_search_options(o, "label", "lang");
  // The handle goes into the parameter that the search does not read; the index is chosen by the
  // prefix alone.
  f.result = api().search(r, h, prefix.c_str(), o);
  f.total = r->hit_count;
  qix_doc_list* docs = get_documents_qix_result_set(r);
  for (uint64_t i = 0; i < get_count_qix_doc_list(docs); i++) f.urls.insert(get_id_qix_doc(get_qix_doc_list(docs, i)));
  qix_facets* facets = get_facets_qix_result_set(r);
  for (uint64_t i = 0; i < get_count_qix_facets(facets); i++) {
    qix_facet_values* t = get_values_qix_facets(facets, i);
    for (uint64_t j = 0; j < get_value_count_qix_facet_values(t); j++)
      f.facets[std::string(get_name_qix_facets(facets, i)) + "=" + get_value_qix_facet_values(t, j)] =
          get_count_qix_facet_values(t, j);
  }
  // The ids, names and values were copied into strings above, so nothing in f points into the
  // records freed here.
  free_qix_result_set(r);
  free_qix_search_options(o);
  return f;
}

// Names in dir starting with stem.
std::vector<std::string> files_of(const std::string& dir, const std::string& stem) {
  std::vector<std::string> out;
  DIR* d = opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d))
    if (std::string(e->d_name).rfind(stem, 0) == 0) out.push_back(e->d_name);
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

// The directory is declared before the other members and so outlives them, and TearDown releases
// the handle before any member is destroyed.
class HandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The module has to be started before a handle is made. A failed ASSERT here skips the test
    // body, yet TearDown still runs.
    ASSERT_EQ(api().init(), 0);
    h = api().make();
    ASSERT_NE(h, nullptr);
    config = make_config(dir);
  }
  void TearDown() override {
    // Both calls accept null, which is what the members hold when SetUp stopped early.
    api().release(h);
    free_qix_index_config(config);
  }
  // A created index at dir/name; its prefix.
  std::string created(const std::string& name) {
    std::string prefix = dir.file(name);
    // Only reports a failure and goes on, so after a failed creation the later steps of the test
    // fail as well.
    EXPECT_EQ(api().create(h, prefix.c_str(), config), 0) << api().message(h);
    return prefix;
  }
  scratch_dir dir;
  capture_errors errors;
  qix_handle* h = nullptr;
  qix_index_config* config = nullptr;
};

// Checks the two files that creation writes, comparing the field lines with the configuration's
// own writer and the settings with a complete map.
TEST_F(HandleTest, CreateWritesFieldLinesAndSixSettings) {
  std::string prefix = dir.file("made/deep/idx");
  ASSERT_EQ(api().create(h, prefix.c_str(), config), 0) << api().message(h);
  struct stat st;
  ASSERT_EQ(stat(dir.file("made/deep").c_str(), &st), 0);
  // The mask 0077 covers the permission bits of group and others; none may be set on the directory
  // made for the index.
  EXPECT_EQ(st.st_mode & 0077, 0u);

  FILE* expected = tmpfile();
  write_fields_qix_index_config(config, expected);
  // The writer leaves the position at the end of the file, so without this the expected text would
  // read as empty.
  rewind(expected);
  EXPECT_EQ(file_text(prefix + ".config"), read_rest(expected));
  fclose(expected);

  string_map* m = load_string_map((prefix + ".sb").c_str());
  ASSERT_NE(m, nullptr);
  std::map<std::string, std::string> got;
  d_string_holder k, v;
  // Ends at the first index that has no pair. Collecting into a sorted map makes the order of the
  // stored pairs irrelevant.
  for (uint32_t i = 0; get_pair_string_map(k.s, v.s, m, i); i++) got[k.text()] = v.text();
  release_string_map(m, 0);
  std::map<std::string, std::string> want = {{"-ext", "xml xml txt txt"},
                                             {"-ctx", "1"},
                                             {"-ccd", "1"},
                                             {"-tkzo", get_tokenizer_qix_index_config(config)},
                                             {"-sent_tkzo", ""},
                                             {"-fields", prefix + ".config"}};
  // Comparing whole maps also fails on a seventh setting, not just on a missing or different one.
  // The context and case settings are expected as "1" although the configuration never set them.
  EXPECT_EQ(got, want);
  EXPECT_TRUE(errors.empty());
}

TEST_F(HandleTest, CreateRefusesExistingIndexAndUnwritablePlaces) {
  // A regular file used below as if it were a directory, so no directory or configuration file can
  // be made under it.
  std::string blocker = dir.write("plain", "x");
  struct row {
    std::string prefix, existing, message;
  } rows[] = {
      {dir.file("a"), ".idx", "Older index exist in " + dir.file("a") + ", please delete it first."},
      {dir.file("b"), ".tkzo", "Older index exist in " + dir.file("b") + ", please delete it first."},
      {blocker + "/c", "", "Cann't open index configure file " + blocker + "/c.config to write."},
  };
  // One handle serves all rows, which also shows that a refused creation leaves it usable for the
  // next.
  for (const row& r : rows) {
    // The writer takes a name relative to the scratch directory, so the directory and its slash
    // are cut off: "<dir>/a" becomes "a", and "a.idx" is written.
    if (!r.existing.empty()) dir.write(r.prefix.substr(dir.path.size() + 1) + r.existing, "old");
    EXPECT_EQ(api().create(h, r.prefix.c_str(), config), -1) << r.prefix;
    EXPECT_EQ(api().message(h), r.message);
    // A refusal has to come before the settings are written; otherwise a later command would find
    // settings for an index that was never created.
    EXPECT_EQ(file_text(r.prefix + ".sb"), "");
    EXPECT_STREQ(api().reset(h), "");
  }
  // A directory given with the other separator is made as well.
  std::string windows = dir.path + "\\win\\idx";
  EXPECT_EQ(api().create(h, windows.c_str(), config), 0) << api().message(h);
  EXPECT_NE(file_text(dir.file("win/idx.sb")), "");
}

}  // namespace

namespace {

// Adds documents [first, last) to a new list, then the extra ones; the list.
qix_doc_list* doc_list(uint32_t first, uint32_t last, std::vector<qix_doc*> extra = {}) {
  qix_doc_list* l = new_qix_doc_list();
  for (uint32_t n = first; n < last; n++) add_qix_doc_list(l, document(n));
  // The list takes over the documents handed to it: the tests never free one themselves, only the
  // list.
  for (qix_doc* d : extra) add_qix_doc_list(l, d);
  return l;
}

// Runs adding, replacing, deleting by URL, deleting by search and merging on one index, then
// builds a second index from just the documents that should be left. Equal answers from both show
// that the steps leave no trace of removed or replaced documents.
TEST_F(HandleTest, LifecycleMatchesAnIndexBuiltFromTheFinalDocuments) {
  std::string prefix = created("life/idx");
  // 300 documents in three lists; the third replaces document 4 by its URL.
  for (uint32_t part = 0; part < 3; part++) {
    std::vector<qix_doc*> extra;
    // This list holds 101 documents: 200 to 299, and a second version of document 4, which the
    // first list already added.
    if (part == 2) extra.push_back(document(4, " replaced"));
    qix_doc_list* l = doc_list(part * 100, part * 100 + 100, extra);
    EXPECT_EQ(api().update(h, prefix.c_str(), l), 0) << api().message(h);
    free_qix_doc_list(l);
  }
  // The configuration names no sentence tokenizer: a successful update
  // reports nothing (a host's handler would take an error for a failure).
  EXPECT_TRUE(errors.empty()) << errors[0].second;
  // The entries are doc/100 to doc/119; the count passed to the deletion must not exceed what was
  // appended.
  d_strings* urls = new_d_strings(20);
  for (uint32_t n = 100; n < 120; n++) append_d_strings(urls, ("doc/" + std::to_string(n)).c_str());
  EXPECT_EQ(api().remove(h, prefix.c_str(), urls, 20), 0) << api().message(h);
  free_d_strings(urls, 0);
  qix_search_options* by_lang = new_qix_search_options();
  set_qix_search_options(by_lang, "query.type", "fsearch");
  set_qix_search_options(by_lang, "query.field", "body");
  set_qix_search_options(by_lang, "query.string", "common");
  set_qix_search_options(by_lang, "range.to", "999");
  // Every document has the word "common", so this facet alone decides which ones are deleted:
  // those with n % 3 equal to 2.
  add_qix_search_options(by_lang, "required_facet", "lang:^de^");
  EXPECT_EQ(api().remove_by_query(h, prefix.c_str(), by_lang), 0) << api().message(h);
  free_qix_search_options(by_lang);
  EXPECT_EQ(api().unite(h, prefix.c_str()), 0) << api().message(h);

  // The same final set in one list, in a fresh index.
  std::string fresh = created("fresh/idx");
  std::vector<qix_doc*> kept;
  // Leaves out the same documents as the two deletions, and gives document 4 its replaced text
  // from the start.
  for (uint32_t n = 0; n < 300; n++)
    if ((n < 100 || n >= 120) && n % 3 != 2) kept.push_back(document(n, n == 4 ? " replaced" : ""));
  // The range 0 to 0 is empty, so the list holds just the kept documents.
  qix_doc_list* all = doc_list(0, 0, kept);
  EXPECT_EQ(api().update(h, fresh.c_str(), all), 0) << api().message(h);
  free_qix_doc_list(all);
  EXPECT_EQ(api().unite(h, fresh.c_str()), 0) << api().message(h);

  for (const char* query : {"common", "w3", "replaced", "v6"}) {
    found a = search(h, prefix, query), b = search(h, fresh, query);
    EXPECT_EQ(a.result, 0) << query;
    EXPECT_EQ(a.total, b.total) << query;
    EXPECT_EQ(a.urls, b.urls) << query;
    EXPECT_EQ(a.facets, b.facets) << query;
  }
  // Of the 300 documents 100 are de, and 7 of those (101, 104, 107, 110, 113, 116, 119) were
  // already deleted by URL. The search therefore deletes 93 more: 300 - 20 - 93 = 187.
  found all_docs = search(h, prefix, "common");
  EXPECT_EQ(all_docs.total, 187u);  // 300 - 20 deleted by URL - the "de" ones left
  EXPECT_EQ(all_docs.urls.count("doc/110"), 0u);
  EXPECT_EQ(all_docs.urls.count("doc/2"), 0u);
  EXPECT_EQ(search(h, prefix, "replaced").urls, std::set<std::string>{"doc/4"});
  // Indexing the map gives 0 for a missing key, so the check holds whether the value is absent or
  // listed with count 0.
  EXPECT_EQ(all_docs.facets["lang=de"], 0);
  EXPECT_GT(all_docs.facets["lang=en"], 0);
}

// Takes the settings file away from one prefix and then switches prefixes, which shows when the
// handle reads settings and when it reuses its builder.
TEST_F(HandleTest, BuilderIsCachedPerPrefix) {
  std::string a = created("a/idx"), b = created("b/idx");
  qix_doc_list* l = doc_list(0, 3);
  ASSERT_EQ(api().update(h, a.c_str(), l), 0) << api().message(h);
  // Without its settings file the prefix can be served only by the cached builder.
  ASSERT_EQ(remove((a + ".sb").c_str()), 0);
  EXPECT_EQ(api().update(h, a.c_str(), l), 0) << api().message(h);
  // Naming another prefix replaces the builder made for a, so the next command on a needs the
  // settings file that is gone.
  EXPECT_EQ(api().update(h, b.c_str(), l), 0) << api().message(h);
  EXPECT_EQ(api().update(h, a.c_str(), l), -1);
  EXPECT_EQ(api().message(h), "Can't to find a valid index related to " + a + "\n");
  free_qix_doc_list(l);

  // A count of 0 is done before any settings are read: a corrupt file is not looked at.
  dir.write("bad.sb", "garbage");
  // Null is accepted for the URLs here because a count of 0 returns before the list is looked at.
  EXPECT_EQ(api().remove(h, dir.file("bad").c_str(), nullptr, 0), 0);
  d_strings* urls = new_d_strings(1);
  append_d_strings(urls, "doc/1");
  // With one URL to delete the settings are read, and unreadable ones give the same message as
  // missing ones.
  EXPECT_EQ(api().remove(h, dir.file("bad").c_str(), urls, 1), -1);
  EXPECT_EQ(api().message(h), "Can't to find a valid index related to " + dir.file("bad") + "\n");
  free_d_strings(urls, 0);
}

TEST_F(HandleTest, DeleteIndexRemovesEveryFile) {
  // An index that was never there counts as deleted: success, with an empty message.
  EXPECT_EQ(api().drop(h, dir.file("never/idx").c_str()), 0);
  EXPECT_STREQ(api().message(h), "");

  std::string prefix = created("gone/idx");
  qix_doc_list* l = doc_list(0, 10);
  ASSERT_EQ(api().update(h, prefix.c_str(), l), 0) << api().message(h);
  ASSERT_EQ(api().unite(h, prefix.c_str()), 0) << api().message(h);
  // Updating again after the merge leaves a main index and newly added documents side by side, so
  // the deletion has files of both kinds to remove.
  ASSERT_EQ(api().update(h, prefix.c_str(), l), 0) << api().message(h);
  free_qix_doc_list(l);
  // Makes sure there was something to delete, so that the check after the deletion means
  // something.
  EXPECT_FALSE(files_of(dir.file("gone"), "idx").empty());
  EXPECT_EQ(api().drop(h, prefix.c_str()), 0) << api().message(h);
  // The lock file stays: other processes may hold locks on it.
  EXPECT_EQ(files_of(dir.file("gone"), "idx"), std::vector<std::string>{"idx.lock"});
  // The index is gone for the handle as well.
  EXPECT_EQ(api().unite(h, prefix.c_str()), -1);

  // Index files without settings are left to the operator.
  dir.write("broken.idx", "x");
  EXPECT_EQ(api().drop(h, dir.file("broken").c_str()), -1);
  EXPECT_EQ(api().message(h), "The index related to " + dir.file("broken") + " is invalid, please delete it manually.");
  // The refused deletion must not have touched the file.
  EXPECT_EQ(file_text(dir.file("broken.idx")), "x");
}

// Offers deletions whose options are empty, do not parse or would change the shape of the request,
// and checks that each is refused and the index still answers as before.
TEST_F(HandleTest, HostileQueriesChangeNothing) {
  std::string prefix = created("safe/idx");
  qix_doc_list* l = doc_list(0, 30);
  ASSERT_EQ(api().update(h, prefix.c_str(), l), 0) << api().message(h);
  free_qix_doc_list(l);
  ASSERT_EQ(api().unite(h, prefix.c_str()), 0) << api().message(h);
  found before = search(h, prefix, "common");
  ASSERT_EQ(before.total, 30u);

  // The facet value carries a closing bracket and an OR group of its own, and one query carries a
  // line feed followed by a second setting. The last query opens a quotation and never closes it.
  struct row {
    const char* what;
    std::vector<std::pair<const char*, const char*>> options;
  } rows[] = {
      {"no query", {}},
      {"empty query", {{"query.string", ""}}},
      {"facet closing the constraint", {{"query.string", "w1"}, {"required_facet", "lang:^en^),(OR,_lang:^fr^"}}},
      {"query with a line feed", {{"query.string", "w1\nINDEX_PREFIX=/tmp/other"}}},
      {"request that does not parse", {{"query.string", "\"w1"}}},
  };
  for (const row& r : rows) {
    // A new handle has no builder, so finding it still null after the call shows that the refusal
    // came first. The shared handle already has one from the update above.
    qix_handle* fresh = api().make();
    qix_search_options* o = new_qix_search_options();
    for (auto& kv : r.options) add_qix_search_options(o, kv.first, kv.second);
    EXPECT_EQ(api().remove_by_query(fresh, prefix.c_str(), o), -1) << r.what;
    EXPECT_EQ(api().message(fresh), "Can't delete by an empty or invalid query on " + prefix + ".") << r.what;
    EXPECT_EQ(fresh->builder, nullptr) << r.what;  // refused before any builder work
    free_qix_search_options(o);
    api().release(fresh);
  }
  found after = search(h, prefix, "common");
  EXPECT_EQ(after.urls, before.urls);

  // A search with the same hostile facet is refused too.
  qix_search_options* o = new_qix_search_options();
  qix_result_set* r = new_qix_result_set();
  add_qix_search_options(o, "required_facet", "lang:^en^),(OR,_lang:^fr^");
  // Null for the handle is fine, as the search does not read that parameter.
  EXPECT_EQ(api().search(r, nullptr, prefix.c_str(), o), -1);
  EXPECT_EQ(r->hit_count, 0u);
  free_qix_result_set(r);
  free_qix_search_options(o);
}

// A search the engine refuses says why through the error handler (code 0),
// with the index prefix: a host tells a missing index from a damaged one and
// from a request that does not parse. The options' message says the same.
TEST_F(HandleTest, RefusedSearchReportsPrefixAndCause) {
  std::string prefix = created("kept/idx");
  qix_doc_list* l = doc_list(0, 10);
  ASSERT_EQ(api().update(h, prefix.c_str(), l), 0) << api().message(h);
  free_qix_doc_list(l);
  ASSERT_EQ(api().unite(h, prefix.c_str()), 0) << api().message(h);
  // Drops whatever was reported during the preparation, so the successful search is judged alone.
  errors.clear();
  EXPECT_EQ(search(h, prefix, "common").total, 10u);
  EXPECT_TRUE(errors.empty());

  std::string missing = dir.file("none/idx");
  // The report column holds only the start of the expected text, because the parser's own
  // explanation follows "Invalid search request: ".
  const struct {
    const char* what;
    std::string prefix;
    std::string query;
    std::string report;
  } rows[] = {
      {"no index", missing, "common",
       "No index at " + missing + ": " + missing + ".sidx: No such file or directory."},
      {"request that does not parse", prefix, "\"w1", "Invalid search request: "},
  };
  for (const auto& r : rows) {
    errors.clear();
    EXPECT_EQ(search(h, r.prefix, r.query).result, -1) << r.what;
    ASSERT_EQ(errors.size(), 1u) << r.what;
    EXPECT_EQ(errors[0].first, 0u) << r.what;
    // Finding the text at position 0 means that the report begins with it.
    EXPECT_EQ(errors[0].second.rfind(r.report, 0), 0u) << r.what << ": " << errors[0].second;
  }

  // The main index file overwritten: the index is there and cannot be read.
  dir.write("kept/idx.idx", "not an index");
  errors.clear();
  EXPECT_EQ(search(h, prefix, "common").result, -1);
  // Needed before back() is called, which is undefined on an empty log. The last report is the one
  // compared, as others may come before it.
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.log().back(),
            (std::pair<uint32_t, std::string>(0, "The index at " + prefix + " cannot be read: it is damaged or incomplete.")));
}

// A null record handed to an operation of the handle family is refused with a
// report naming the operation; nothing is read through it.
TEST_F(HandleTest, NullRecordsAreRefusedWithAReport) {
  // Calls without a return value simply yield true, so they are judged by their report alone. The
  // update and search rows pass several nulls and still expect one report: the first missing
  // argument ends the call.
  const struct {
    const char* what;
    std::function<bool()> call;  // true when the failure value came back
  } rows[] = {
      {"set_field_qix_doc", [] { set_field_qix_doc(nullptr, "title", "x"); return true; }},
      {"get_id_qix_doc", [] { return get_id_qix_doc(nullptr) == nullptr; }},
      {"get_field_count_qix_doc", [] { return get_field_count_qix_doc(nullptr) == 0; }},
      {"get_count_qix_doc_list", [] { return get_count_qix_doc_list(nullptr) == 0; }},
      {"get_documents_qix_result_set", [] { return get_documents_qix_result_set(nullptr) == nullptr; }},
      {"get_count_qix_facets", [] { return get_count_qix_facets(nullptr) == 0; }},
      {"get_count_qix_facet_values", [] { return get_count_qix_facet_values(nullptr, 0) == -1; }},
      {"set_qix_search_options", [] { set_qix_search_options(nullptr, "query.string", "x"); return true; }},
      {"add_field_qix_index_config", [] { add_field_qix_index_config(nullptr, "x", QIX_FIELD_TEXT); return true; }},
      {"update_docs_qix_handle", [] { return api().update(nullptr, "/nonexistent/idx", nullptr) == -1; }},
      {"search_qix_handle", [] { return api().search(nullptr, nullptr, "/nonexistent/idx", nullptr) == -1; }},
  };
  for (const auto& r : rows) {
    errors.clear();
    EXPECT_TRUE(r.call()) << r.what;
    ASSERT_EQ(errors.size(), 1u) << r.what;
    EXPECT_EQ(errors[0].first, 0u) << r.what;
    EXPECT_EQ(errors[0].second.rfind(std::string(r.what) + ": no ", 0), 0u) << errors[0].second;
  }
  // A list that is not there still takes the document it was handed: freed.
  errors.clear();
  // The document is not freed here, because ownership passes to the call even when it refuses the
  // list.
  add_qix_doc_list(nullptr, document(1));
  EXPECT_EQ(errors.size(), 1u);
}

// Every command of a live handle refuses a null prefix (and a null URL list
// with URLs to delete) with one report naming the command; no file is made.
TEST_F(HandleTest, NullPrefixIsRefusedWithAReport) {
  // The creation also makes the directory whose listing is compared below.
  std::string prefix = created("np/idx");
  qix_doc_list* l = doc_list(0, 2);
  qix_search_options* o = new_qix_search_options();
  set_qix_search_options(o, "query.string", "common");
  qix_result_set* r = new_qix_result_set();
  d_strings* urls = new_d_strings(1);
  append_d_strings(urls, "doc/1");
  // Each row leaves out exactly one argument and passes valid ones otherwise, so the report must
  // name that one. The lambdas capture by reference, so the records have to live until the loop is
  // done.
  const struct {
    const char* what;
    const char* missing;
    std::function<int32_t()> call;
  } rows[] = {
      {"create_index_qix_handle", "index prefix", [&] { return api().create(h, nullptr, config); }},
      {"update_docs_qix_handle", "index prefix", [&] { return api().update(h, nullptr, l); }},
      {"delete_docs_qix_handle", "index prefix", [&] { return api().remove(h, nullptr, urls, 1); }},
      {"delete_docs_qix_handle", "URL list", [&] { return api().remove(h, prefix.c_str(), nullptr, 1); }},
      {"delete_docs_by_query_qix_handle", "index prefix", [&] { return api().remove_by_query(h, nullptr, o); }},
      {"union_index_qix_handle", "index prefix", [&] { return api().unite(h, nullptr); }},
      {"delete_index_qix_handle", "index prefix", [&] { return api().drop(h, nullptr); }},
      {"search_qix_handle", "index prefix", [&] { return api().search(r, h, nullptr, o); }},
  };
  // The empty stem lists the whole directory, so a file made under any name would show up as a
  // difference.
  const std::vector<std::string> files = files_of(dir.file("np"), "");
  for (const auto& row : rows) {
    errors.clear();
    EXPECT_EQ(row.call(), -1) << row.what;
    ASSERT_EQ(errors.size(), 1u) << row.what;
    EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>(0, std::string(row.what) + ": no " + row.missing + " given.")));
  }
  EXPECT_EQ(files_of(dir.file("np"), ""), files);
  free_d_strings(urls, 0);
  free_qix_result_set(r);
  free_qix_search_options(o);
  free_qix_doc_list(l);
}

}  // namespace
