// Index loading from file sets (levels 0, 1 and 2, builder indexes, sets,
// virtual servers), the global update, the index file and its malformed
// forms, serialized alphabets and the process byte table.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "search/index/load/qix_load.h"
#include "search/index/load/qix_load_fixture.h"
#include "search/index/core/qix_loader.h"
#include "search/index/core/qix_mmap.h"
#include "entry_fixture.h"
#include "encoding/byte_string_table/byte_string_table.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "tokenizers/lang_tokenizer/lang_tokenizer.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "test_support.h"

namespace {

using namespace qix_load_fixture;

// Signatures for calling functions by slot number through slot_fn: 2845 loads what a loader
// describes, 2905 writes the index file at a prefix, 2904 makes the serialized alphabet and
// returns its size. Each type has to match the function behind its slot, because calling through a
// mismatched pointer type is undefined.
typedef qix* (*load_fn)(loader_qix*, plmr*, plmr*);
typedef int32_t (*write_fn)(const char*, qix*);
typedef uint64_t (*salph_fn)(const char*);

// Passes null for both regions, so these loads run without regions of the caller's. The caller
// releases the index with rm_qix and the loader with free_loader_qix; the tests do this in either
// order, since an alphabet held by both is counted.
qix* load_slot(loader_qix* l) { return slot_fn<load_fn>(2845)(l, nullptr, nullptr); }

// Takes the process byte table out for the test and puts it back after.
struct no_byte_table {
  // Initialized before the constructor body runs, so it holds the table that was in place before
  // the body clears it.
  byte_string_table* saved = get_byte_string_table();
  no_byte_table() { set_byte_string_table(nullptr); }
  ~no_byte_table() {
    // A table found here was installed during the test, for instance by a load that read a .cn
    // file. It is detached before it is freed, so the process pointer does not refer to freed
    // memory in between.
    if (byte_string_table* t = get_byte_string_table()) {
      set_byte_string_table(nullptr);
      free_byte_string_table(t);
    }
    set_byte_string_table(saved);
  }
};

// The level is stored unchecked, which lets a test ask for level 3 and see the load itself refuse
// it.
loader_qix* loader_at(const std::string& prefix, uint32_t level) {
  loader_qix* l = new_loader_qix();
  set_prefix_loader_qix(l, prefix.c_str());
  l->mmap_level = level;
  return l;
}

// Compares n elements byte for byte, after requiring that both tables are null or both present. A
// fatal failure returns from this helper alone, so the caller carries on with its next table.
// Three u64 postings offsets, for example, compare 24 bytes.
template <class T>
void expect_items(const T* a, const T* b, uint64_t n, const char* what) {
  ASSERT_EQ(a == nullptr, b == nullptr) << what;
  if (a && n) {
    EXPECT_EQ(memcmp(a, b, n * sizeof(T)), 0) << what;
  }
}

// The loaded index holds the tables of the index it was written from.
void expect_same_tables(const qix* w, const qix* l) {
  // The kind and the lengths are asserted before the tables they govern, so a loaded index with
  // fewer terms ends the helper here instead of letting memcmp read beyond its tables.
  ASSERT_EQ(l->kind, (uint32_t)QIX_LOCAL);
  ASSERT_EQ(l->term_count, w->term_count);
  uint64_t n = w->term_count;
  expect_items(w->term_last_vdoc, l->term_last_vdoc, n, "last unit");
  expect_items(w->term_doc_freq, l->term_doc_freq, n, "frequency");
  expect_items(w->term_postings, l->term_postings, n, "postings");
  expect_items(w->term_skip_start, l->term_skip_start, n, "skip start");
  ASSERT_EQ(l->skip_length, w->skip_length);
  expect_items(w->skips, l->skips, w->skip_length, "skips");
  EXPECT_EQ(l->skip_interval, w->skip_interval);
  EXPECT_EQ(l->context_level, w->context_level);
  ASSERT_EQ(l->context_length, w->context_length);
  expect_items(w->contexts, l->contexts, w->context_length, "contexts");
  EXPECT_EQ(l->index_flag, w->index_flag);
  ASSERT_NE(l->docs, nullptr);
  EXPECT_EQ(l->docs->doc_count, w->docs->doc_count);
  // One u64 per unit, so the length comes from the document table and not from a count of its own.
  expect_items(w->vdoc_contexts, l->vdoc_contexts, w->docs->unit_count, "unit contexts");
  ASSERT_NE(l->field_names, nullptr);
  EXPECT_EQ(l->field_names->text_count, w->field_names->text_count);
  ASSERT_NE(l->tokenizer, nullptr);
  EXPECT_EQ(l->tokenizer->kind, w->tokenizer->kind);
}

std::string file_bytes(const std::string& path) { return file_text(path); }

// The directory must stay the first member: the initializers of a and b call it, and members are
// built in declaration order. The constructor writes both file sets, and write_index_file_qix adds
// a .cn when the process has a byte table, which is why the tests declare no_byte_table ahead of
// this.
struct two_prefixes {
  scratch_dir dir;
  std::string a = dir.file("a");  // 3 terms, gram tokenizer
  std::string b = dir.file("b");  // 5 terms
  two_prefixes() {
    write_prefix(a, 3, true);
    write_prefix(b, 5, false);
  }
};

TEST(QixLoad, LoadsAtLevelsZeroAndOneWithTheWrittenTables) {
  capture_errors errors;
  no_byte_table table;
  two_prefixes p;
  // The term count picks the prefix and the tokenizer together, so w is rebuilt with the same
  // arguments that write_prefix was given.
  for (uint32_t n : {3u, 5u}) {
    const std::string& prefix = n == 3 ? p.a : p.b;
    qix* w = small_index(n, n == 3);
    for (uint32_t level : {0u, 1u}) {
      loader_qix* l = loader_at(prefix, level);
      qix* x = load_slot(l);
      ASSERT_NE(x, nullptr) << prefix << " level " << level;
      expect_same_tables(w, x);
      EXPECT_EQ(x->mmap_level, level);
      EXPECT_STREQ(x->prefix->buf, prefix.c_str());
      // The sizes are those of the filler text from write_prefix: 64 bytes of postings and 48 of
      // context data. Both files are expected to be mapped at level 0 as well as level 1.
      EXPECT_NE(x->toc_map, nullptr);
      EXPECT_EQ(x->toc_size, 64u);
      EXPECT_NE(x->ctx_map, nullptr);
      EXPECT_EQ(x->ctx_size, 48u);
      EXPECT_NE(x->patch, nullptr);
      ASSERT_NE(x->alph, nullptr);
      EXPECT_EQ(x->alph->term_count, n);
      EXPECT_EQ(l->alph, x->alph);  // the loader shares what the index brought
      if (n == 3) {
        ASSERT_EQ(x->tokenizer->kind, GRAM_TOKENIZER_KIND);
        EXPECT_NE(((gram_tokenizer*)x->tokenizer->data)->glue_dashes, 0u);
      }
      rm_qix(x, 0);
      free_loader_qix(l, 0);
    }
    rm_qix(w, 0);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(QixLoad, WriteReadWriteGivesTheSameBytes) {
  capture_errors errors;
  no_byte_table table;
  two_prefixes p;
  // Level 0 rebuilds the index from the file, so a field that the reader dropped or the writer put
  // elsewhere would show as a difference in the second .idx.
  loader_qix* l = loader_at(p.b, 0);
  qix* x = load_slot(l);
  ASSERT_NE(x, nullptr);
  std::string again = p.dir.file("again");
  EXPECT_EQ(slot_fn<write_fn>(2905)(again.c_str(), x), 1);
  EXPECT_EQ(file_bytes(again + ".idx"), file_bytes(p.b + ".idx"));
  rm_qix(x, 0);
  free_loader_qix(l, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(QixLoad, LoadsTheImageWithASerializedAlphabet) {
  capture_errors errors;
  no_byte_table table;
  two_prefixes p;
  // The level 0 index is the source for the other files: the image comes from its tables and the
  // .tkzo from its tokenizer, while the .salph is made from the .alph on disk. All three have to
  // exist before the level 2 load below.
  loader_qix* l = loader_at(p.b, 0);
  qix* x = load_slot(l);
  ASSERT_NE(x, nullptr);
  create_mmapfile_qix(x, (p.b + ".sidx").c_str(), nullptr);
  ASSERT_EQ(save_tokenizer_o((p.b + ".tkzo").c_str(), x->tokenizer), 1);
  uint64_t size = slot_fn<salph_fn>(2904)(p.b.c_str());
  EXPECT_GT(size, 0u);
  struct stat st;
  ASSERT_EQ(stat((p.b + ".salph").c_str(), &st), 0);
  EXPECT_EQ((uint64_t)st.st_size, size);

  loader_qix* m = loader_at(p.b, 2);
  // At level 2 the alphabet is given to the loader before the load; the index then shares that
  // same object, as the pointer comparison below checks.
  ASSERT_NE(set_salph_loader_qix(m, (p.b + ".salph").c_str(), nullptr), nullptr);
  qix* y = load_slot(m);
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->mmap_level, 2u);
  EXPECT_NE(y->mapping, nullptr);
  ASSERT_EQ(y->term_count, 5u);
  EXPECT_EQ(memcmp(y->term_doc_freq, x->term_doc_freq, 5 * 4), 0);
  ASSERT_NE(y->alph, nullptr);
  EXPECT_EQ(y->alph, m->alph);
  EXPECT_EQ(y->alph->serialized, 1u);
  std::string term = "t4";
  // small_alph adds t0 to t4 in order and ids count from 0, so t4 must come back as 4 from the
  // serialized form too.
  EXPECT_EQ(lookup_term_qix_alph(y->alph, term.data(), 0, 0, 0, nullptr), 4u);
  ASSERT_NE(y->tokenizer, nullptr);
  EXPECT_STREQ(y->prefix->buf, p.b.c_str());
  EXPECT_NE(y->toc_map, nullptr);
  EXPECT_NE(y->ctx_map, nullptr);
  rm_qix(y, 0);
  free_loader_qix(m, 0);
  rm_qix(x, 0);
  free_loader_qix(l, 0);
  EXPECT_TRUE(errors.empty());
}

// Both members' global tables: terms 0-2 in both (10+t and 1+t), 3-4 in the 5-term one.
void expect_global_update(qix* s) {
  ASSERT_EQ(s->kind, (uint32_t)QIX_SET);
  // Term by term this is 10+1, 11+2, 12+3, then 4 and 5 from the five-term member alone. The
  // three-term member gets all five entries as well. Addition does not depend on member order, so
  // the same values serve for each set in the test below.
  const uint32_t want[5] = {11, 13, 15, 4, 5};
  for (uint32_t i = 0; i < s->member_count; i++) {
    qix* m = s->members[i];
    ASSERT_EQ(m->global_freq_length, 5u) << i;
    EXPECT_EQ(memcmp(m->global_freq, want, sizeof want), 0) << i;
  }
}

TEST(QixLoad, SetsLoadAndShareGlobalFrequencies) {
  capture_errors errors;
  no_byte_table table;
  two_prefixes p;
  {  // the list of both, over b's alphabet, which holds a's terms
    loader_qix* l = new_loader_qix();
    l->kind = LOADER_MULTI_PREFIX;
    append_d_strings(l->prefixes, p.a.c_str());
    append_d_strings(l->prefixes, p.b.c_str());
    l->prefix_count = 2;
    // The three-term prefix comes first in the list and its own alphabet lacks t3 and t4. Without
    // this line the set would take that alphabet and the five-term member would be refused.
    l->alph = load_qix_alph((p.b + ".alph").c_str());
    qix* s = load_slot(l);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->member_count, 2u);
    EXPECT_EQ(s->members[0]->term_count, 3u);
    EXPECT_EQ(s->members[1]->term_count, 5u);
    expect_global_update(s);
    EXPECT_EQ(s->members[0]->docs->reserved, 10u);  // units of both members
    // Loading a list rewrites the loader: it ends as a plain prefix loader on the last member.
    // Loading the same set again needs the kind and list set up anew.
    EXPECT_EQ(l->kind, (uint32_t)LOADER_PREFIX);
    EXPECT_STREQ(l->prefix->buf, p.b.c_str());
    rm_qix(s, 0);
    free_loader_qix(l, 0);
  }
  {  // main plus auxiliary: the auxiliary one is member 1
    loader_qix* l = new_loader_qix();
    l->kind = LOADER_MAIN_AUX;
    set_d_string(l->main_prefix, p.b.c_str());
    set_d_string(l->second_prefix, p.a.c_str());
    qix* s = load_slot(l);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->member_count, 2u);
    EXPECT_EQ(s->members[0]->term_count, 5u);
    EXPECT_EQ(s->members[1]->term_count, 3u);
    expect_global_update(s);
    // Unlike the list, a main plus auxiliary load leaves the loader with the kind it came with.
    EXPECT_EQ(l->kind, (uint32_t)LOADER_MAIN_AUX);
    rm_qix(s, 0);
    free_loader_qix(l, 0);
  }
  {  // main plus builder over the main prefix's serialized alphabet
    qix* w = small_index(5, false);
    create_mmapfile_qix(w, (p.b + ".sidx").c_str(), nullptr);
    rm_qix(w, 0);
    // The alphabet that the builder continues is expected below to be serialized, so the .salph
    // has to be on disk before the load.
    ASSERT_GT(slot_fn<salph_fn>(2904)(p.b.c_str()), 0u);
    std::string bp = p.dir.file("bld");
    // Three terms with a three-term alphabet, t0 to t2, which have the same ids in the main
    // prefix's alphabet. Their frequencies of 10, 11 and 12 then add up as they did for the
    // file-based member.
    write_builder_prefix(bp, 3, 3);
    loader_qix* l = new_loader_qix();
    l->kind = LOADER_MAIN_BUILDER;
    set_d_string(l->main_prefix, p.b.c_str());
    set_d_string(l->second_prefix, bp.c_str());
    qix* s = load_slot(l);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->member_count, 2u);
    EXPECT_EQ(s->members[0]->term_count, 5u);
    ASSERT_NE(s->members[1]->builder, nullptr);
    // A pointer comparison: the builder member uses the main member's tokenizer object itself, not
    // an equal one.
    EXPECT_EQ(s->members[1]->tokenizer, s->members[0]->tokenizer);
    // The builder's alphabet continues the main one.
    ASSERT_NE(l->alph, nullptr);
    ASSERT_NE(l->alph->older, nullptr);
    EXPECT_EQ(l->alph->older->serialized, 1u);
    expect_global_update(s);
    EXPECT_EQ(l->kind, (uint32_t)LOADER_PREFIX);
    EXPECT_STREQ(l->prefix->buf, p.b.c_str());
    rm_qix(s, 0);
    free_loader_qix(l, 0);
  }
  // The streamed message is evaluated only when the check fails, so errors[0] is read only when
  // there is an entry.
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

// A set adds its members' statistics by term id and looks terms up in one
// alphabet: a member built with other ids is refused, never read against
// the wrong alphabet.
TEST(QixLoad, SetMembersMustAgreeWithTheSetsAlphabet) {
  capture_errors errors;
  no_byte_table table;
  two_prefixes p;
  std::string other = p.dir.file("other");  // 3 terms of its own
  write_prefix(other, 3, false);
  // Differs from small_alph(3) in id 0 alone, with the same number of terms. A check that compared
  // just the counts would accept it. The file written from it replaces the .alph that write_prefix
  // made.
  qix_alph* own = new_qix_alph();
  for (const char* t : {"u0", "t1", "t2"}) {
    std::string s = t;
    lookup_term_qix_alph(own, s.data(), 1, 0, 1, nullptr);
  }
  write_qix_alph(own, (other + ".alph").c_str());
  release_qix_alph(own, 0);
  struct set_case {
    std::vector<std::string> prefixes;
    std::string alph;  // given to the loader, or none
    bool loads;
  };
  // With no alphabet given, the first prefix brings the one that later members are held against.
  // That is why the lists a, b and b, a come out differently although they name the same files.
  const set_case cases[] = {
      {{p.a, p.b}, "", false},          // b's terms t3, t4 are not in a's alphabet
      {{p.a, p.b}, p.b + ".alph", true},
      {{p.b, p.a}, "", true},           // a's alphabet begins b's
      {{p.a, other}, "", false},        // id 0 is u0 in one, t0 in the other
      {{p.b, other}, "", false},
      {{other}, p.b + ".alph", false},  // the alphabet given must agree too
  };
  for (const set_case& k : cases) {
    errors.clear();
    loader_qix* l = new_loader_qix();
    l->kind = LOADER_MULTI_PREFIX;
    for (const std::string& m : k.prefixes) append_d_strings(l->prefixes, m.c_str());
    l->prefix_count = (uint32_t)k.prefixes.size();
    if (!k.alph.empty()) l->alph = load_qix_alph(k.alph.c_str());
    // The mismatch text goes to standard error and not through the reporter, so it is caught here
    // and searched for the wording.
    testing::internal::CaptureStderr();
    qix* s = load_slot(l);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s != nullptr, k.loads) << k.prefixes.back() << " " << k.alph;
    if (!k.loads) {
      EXPECT_NE(said.find("alphabet mismatch"), std::string::npos) << said;
    }
    rm_qix(s, 0);
    free_loader_qix(l, 0);
  }
}

TEST(QixLoad, GlobalUpdateOfANonSetChangesNothing) {
  capture_errors errors;
  qix* x = small_index(3, false);
  // Captured to show that the refusal is reported through the reporter alone and prints nothing
  // itself.
  testing::internal::CaptureStderr();
  EXPECT_EQ(apply_global_update_qix(x, nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("I can only update a set of index")));
  EXPECT_EQ(x->global_freq, nullptr);
  rm_qix(x, 0);

  qix* s = new_qix();
  s->kind = QIX_SET;
  s->members = (qix**)alloc_zeroed_mem(2 * sizeof(qix*));
  s->member_count = 2;
  // The local member stands before the remote one on purpose. An update that changed members as it
  // walked the list would already have given this one a table by the time it met the remote
  // member; the null check at the end rules that out.
  s->members[0] = small_index(3, false);
  s->members[1] = new_qix();
  s->members[1]->kind = QIX_REMOTE;
  errors.clear();
  testing::internal::CaptureStderr();
  EXPECT_EQ(apply_global_update_qix(s, nullptr), 0);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "can't apply global update on non-local index");
  EXPECT_EQ(s->members[0]->global_freq, nullptr);
  rm_qix(s, 0);
}

TEST(QixLoad, VirtualServersGiveRemoteMembers) {
  capture_errors errors;
  loader_qix* l = new_loader_qix();
  l->kind = LOADER_VSVR;
  append_d_strings(l->server_names, "127.0.0.1");
  append_d_strings(l->server_names, "::1");
  set_int_array(l->server_ids, 0, 7001);
  set_int_array(l->server_ids, 1, 7002);
  l->server_count = 2;
  // Configuration ids belong to the set and not to its members: this 4 is read back from
  // vsvr_numbers below.
  set_int_array(l->conf_ids, 0, 4);
  append_d_strings(l->conf_names, "seg");
  l->conf_count = 1;
  qix* s = load_slot(l);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->kind, (uint32_t)QIX_SET);
  ASSERT_EQ(s->member_count, 2u);
  EXPECT_EQ(s->members[0]->kind, (uint32_t)QIX_REMOTE);
  EXPECT_STREQ(s->members[0]->host->buf, "127.0.0.1");
  EXPECT_EQ(s->members[0]->port, 7001u);
  EXPECT_STREQ(s->members[1]->host->buf, "::1");
  EXPECT_EQ(s->members[1]->port, 7002u);
  EXPECT_STREQ(s->members[1]->prefix->buf, "");
  ASSERT_EQ(s->vsvr_count, 1u);
  EXPECT_EQ(get_int_array(s->vsvr_numbers, 0), 4);
  rm_qix(s, 0);

  // The same loader is used again with its two servers still listed, yet the dynamic set starts
  // with no members. The flag is process state, so it is cleared right after the load and before
  // the assertions; a fatal one returns at once and would leave the flag on for later tests.
  set_dynamic_vsvr_qix(1);
  qix* d = load_slot(l);
  set_dynamic_vsvr_qix(0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->kind, (uint32_t)QIX_SET);
  EXPECT_EQ(d->member_count, 0u);
  EXPECT_EQ(d->skip_interval, 100000000u);
  EXPECT_NE(d->vsvr_numbers, nullptr);
  EXPECT_NE(d->vsvr_texts, nullptr);
  rm_qix(d, 0);
  free_loader_qix(l, 0);
  EXPECT_TRUE(errors.empty());
}

// Every failing load gives none, says why on standard error (or through the
// reporter), and leaves nothing behind (ASan checks the leaks and mappings).
TEST(QixLoad, FailuresGiveNone) {
  no_byte_table table;
  struct row {
    const char* name;
    std::function<loader_qix*(two_prefixes&)> setup;
    // Compared with the whole of what the load printed, so an extra line fails the row, and an
    // empty string requires silence.
    const char* stderr_text;
    // Null leaves the reporter's messages unchecked for that row.
    const char* reported;  // code 0
  };
  auto single = [](const std::string& prefix, uint32_t level) { return loader_at(prefix, level); };
  // Each setup runs on freshly written prefixes and spoils one thing, or asks for one thing that
  // is not there, so that the failure has a single cause. The rows for sets keep the first member
  // loadable, so the load fails with one index already made and has to release it.
  std::vector<row> rows = {
      {"missing toc", [&](two_prefixes& p) { remove((p.a + ".toc").c_str()); return single(p.a, 0); },
       "can't find toc file\n", nullptr},
      {"missing idx", [&](two_prefixes& p) { remove((p.a + ".idx").c_str()); return single(p.a, 0); },
       "can't find idx file\n", nullptr},
      {"level 2 without tkzo",
       [&](two_prefixes& p) {
         // The image is written so that the load gets as far as the tokenizer file, which is the
         // one missing.
         qix* w = small_index(3, false);
         create_mmapfile_qix(w, (p.a + ".sidx").c_str(), nullptr);
         rm_qix(w, 0);
         return single(p.a, 2);
       },
       "can't load tokenizer, check the prefix option, and the file prefix.tkzo\n", nullptr},
      {"level 3", [&](two_prefixes& p) { return single(p.a, 3); }, "unsupport mmap level\n", nullptr},
      {"list with a missing member",
       [&](two_prefixes& p) {
         loader_qix* l = new_loader_qix();
         l->kind = LOADER_MULTI_PREFIX;
         append_d_strings(l->prefixes, p.a.c_str());
         append_d_strings(l->prefixes, p.dir.file("none").c_str());
         l->prefix_count = 2;
         return l;
       },
       "can't find toc file\n", nullptr},
      {"main plus aux with a missing aux",
       [&](two_prefixes& p) {
         loader_qix* l = new_loader_qix();
         l->kind = LOADER_MAIN_AUX;
         set_d_string(l->main_prefix, p.a.c_str());
         set_d_string(l->second_prefix, p.dir.file("none").c_str());
         return l;
       },
       "can't find toc file\n", nullptr},
      {"builder without alph",
       [&](two_prefixes& p) {
         std::string bp = p.dir.file("bld");
         write_builder_prefix(bp, 3, 3);
         remove((bp + ".alph").c_str());
         loader_qix* l = single(bp, 0);
         l->kind = LOADER_BUILDER_PREFIX;
         return l;
       },
       "", nullptr},
      {"builder with a short alphabet",
       [&](two_prefixes& p) {
         std::string bp = p.dir.file("bld");
         // The builder state has five terms and the alphabet three, so terms 3 and 4 would have no
         // text.
         write_builder_prefix(bp, 5, 3);
         loader_qix* l = single(bp, 0);
         l->kind = LOADER_BUILDER_PREFIX;
         return l;
       },
       "alphabet mismatch with the index\n", nullptr},
      {"cut index file",
       [&](two_prefixes& p) {
         std::string bytes = file_bytes(p.a + ".idx");
         write_file_text(p.a + ".idx", bytes.substr(0, bytes.size() / 2));
         return single(p.a, 0);
       },
       "", "Incorrect file type"},
  };
  for (row& r : rows) {
    capture_errors errors;
    two_prefixes p;
    loader_qix* l = r.setup(p);
    // Capture begins after the setup, so just the load's own output is compared.
    testing::internal::CaptureStderr();
    qix* x = load_slot(l);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(x, nullptr) << r.name;
    EXPECT_EQ(said, r.stderr_text) << r.name;
    if (r.reported) {
      ASSERT_FALSE(errors.empty()) << r.name;
      EXPECT_EQ(errors[0], std::make_pair(0u, std::string(r.reported))) << r.name;
    }
    rm_qix(x, 0);
    free_loader_qix(l, 0);
  }
}

// The image's tokenizer file: a missing one is named by the load alone, one
// that is not a tokenizer file also by the reader.
TEST(QixLoad, ImageLoadRefusesAMissingOrForeignTokenizerFile) {
  no_byte_table table;
  struct row {
    const char* name;
    const char* tkzo;  // null: no file
    bool reported;
  };
  const row rows[] = {{"missing", nullptr, false}, {"foreign", "not a tokenizer file at all", true}};
  for (const row& r : rows) {
    capture_errors errors;
    two_prefixes p;
    qix* w = small_index(3, false);
    // The image itself is in order in both rows, which leaves the tokenizer file as the cause of
    // the refusal.
    create_mmapfile_qix(w, (p.a + ".sidx").c_str(), nullptr);
    rm_qix(w, 0);
    if (r.tkzo) write_file_text(p.a + ".tkzo", r.tkzo);
    loader_qix* l = loader_at(p.a, 2);
    testing::internal::CaptureStderr();
    qix* x = load_slot(l);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(x, nullptr) << r.name;
    EXPECT_EQ(said, "can't load tokenizer, check the prefix option, and the file prefix.tkzo\n") << r.name;
    if (r.reported) {
      ASSERT_EQ(errors.size(), 1u) << r.name;
      EXPECT_EQ(errors[0].first, 0u);
      // rfind with position 0 tests for a prefix: the message must begin with the path and this
      // wording, while what follows the parenthesis is left open.
      EXPECT_EQ(errors[0].second.rfind(p.a + ".tkzo: unrecognized file type (", 0), 0u) << errors[0].second;
    } else {
      EXPECT_TRUE(errors.empty()) << r.name;
    }
    rm_qix(x, 0);
    free_loader_qix(l, 0);
  }
}

// The tokenizer file is read through a stream buffer the load gives it: a
// file of several buffers' length comes back whole.
TEST(QixLoad, ImageLoadReadsATokenizerFileLongerThanItsStreamBuffer) {
  capture_errors errors;
  no_byte_table table;
  two_prefixes p;
  qix* w = small_index(3, false);
  create_mmapfile_qix(w, (p.a + ".sidx").c_str(), nullptr);
  rm_qix(w, 0);
  // The tokenizer lives in its own file beside the image, so a larger one can be put there without
  // rewriting the image.
  tokenizer_o* t = new_russian_lang_tokenizer_o();
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(save_tokenizer_o((p.a + ".tkzo").c_str(), t), 1);
  free_tokenizer_o(t, 0);
  std::string written = file_bytes(p.a + ".tkzo");
  // Guards the test itself: with 4096-byte fills, more than 8192 bytes need at least three. A
  // shorter file could pass without showing that refilling works.
  ASSERT_GT(written.size(), 2u * 4096u);

  loader_qix* l = loader_at(p.a, 2);
  qix* x = load_slot(l);
  ASSERT_NE(x, nullptr);
  ASSERT_NE(x->tokenizer, nullptr);
  // The tokenizer is checked by saving it again and comparing files, so content lost or repeated
  // between two fills would show up in the bytes.
  ASSERT_EQ(save_tokenizer_o((p.b + ".tkzo").c_str(), x->tokenizer), 1);
  EXPECT_EQ(file_bytes(p.b + ".tkzo"), written);
  // Only the missing serialized alphabet is reported.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("A serialized alphabet file (.salph) must be specified")));
  rm_qix(x, 0);
  free_loader_qix(l, 0);
}

// Every image load reads its tokenizer file through one stream buffer that
// the index mutex guards: loads from several threads at once each get the
// whole tokenizer and the alphabet's terms.
TEST(QixLoad, ImageLoadsFromSeveralThreadsEachReadTheirTokenizerWhole) {
  capture_errors errors;
  no_byte_table table;
  two_prefixes p;
  loader_qix* l = loader_at(p.b, 0);
  qix* x = load_slot(l);
  ASSERT_NE(x, nullptr);
  create_mmapfile_qix(x, (p.b + ".sidx").c_str(), nullptr);
  rm_qix(x, 0);
  free_loader_qix(l, 0);
  ASSERT_GT(make_serialized_alph_qix(p.b.c_str()), 0u);
  tokenizer_o* t = new_russian_lang_tokenizer_o();
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(save_tokenizer_o((p.b + ".tkzo").c_str(), t), 1);
  free_tokenizer_o(t, 0);
  const std::string written = file_bytes(p.b + ".tkzo");
  ASSERT_GT(written.size(), 2u * 4096u);

  constexpr uint32_t kThreads = 4, kLoads = 8;
  // One counter per thread, written by that thread alone and read after the joins, so no lock is
  // needed. Failures are counted here and turned into expectations on the main thread.
  uint32_t wrong[kThreads] = {};
  std::vector<std::thread> threads;
  for (uint32_t k = 0; k < kThreads; k++) {
    // k is captured by value because the loop goes on changing it. The other names are captured by
    // reference and outlive the threads, which are joined before the test ends.
    threads.emplace_back([&, k] {
      const std::string copy = p.dir.file("copy" + std::to_string(k) + ".tkzo");
      for (uint32_t i = 0; i < kLoads; i++) {
        // A load rewrites its loader, so each load gets one of its own; the threads share the
        // files and the process state, not a loader.
        loader_qix* m = loader_at(p.b, 2);
        set_salph_loader_qix(m, (p.b + ".salph").c_str(), nullptr);
        qix* y = load_slot(m);
        std::string term = "t4";
        // The order matters: the null checks come before the index, its tokenizer and its alphabet
        // are used, and the copy is saved before it is read back. Each thread saves to its own
        // copy file, so no thread reads another's.
        bool ok = y && y->tokenizer && y->alph && lookup_term_qix_alph(y->alph, term.data(), 0, 0, 0, nullptr) == 4 &&
                  save_tokenizer_o(copy.c_str(), y->tokenizer) == 1 && file_bytes(copy) == written;
        if (!ok) wrong[k]++;
        rm_qix(y, 0);
        free_loader_qix(m, 0);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (uint32_t k = 0; k < kThreads; k++) EXPECT_EQ(wrong[k], 0u) << "thread " << k;
  EXPECT_TRUE(errors.empty());
}

TEST(QixLoad, EmptyTocAndMissingSerializedAlphabetStillLoad) {
  capture_errors errors;
  no_byte_table table;
  two_prefixes p;
  // A mapping of length zero is refused by mmap, so an empty postings file has to be handled
  // apart: the load succeeds with a null map and size 0.
  write_file_text(p.a + ".toc", "");
  loader_qix* l = loader_at(p.a, 0);
  qix* x = load_slot(l);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->toc_map, nullptr);
  EXPECT_EQ(x->toc_size, 0u);
  create_mmapfile_qix(x, (p.a + ".sidx").c_str(), nullptr);
  ASSERT_EQ(save_tokenizer_o((p.a + ".tkzo").c_str(), x->tokenizer), 1);
  rm_qix(x, 0);
  free_loader_qix(l, 0);
  EXPECT_TRUE(errors.empty());

  loader_qix* m = loader_at(p.a, 2);
  qix* y = load_slot(m);
  ASSERT_NE(y, nullptr);
  // A missing serialized alphabet is reported but does not fail a level 2 load. The index comes
  // back with a null alph, which a caller has to check before looking up terms.
  EXPECT_EQ(y->alph, nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("A serialized alphabet file (.salph) must be specified")));
  rm_qix(y, 0);
  free_loader_qix(m, 0);
}

TEST(QixLoad, OneLoaderSharesItsAlphabetAndTheByteTableComesFromTheFirstIndex) {
  capture_errors errors;
  no_byte_table table;
  scratch_dir dir;
  std::string a = dir.file("a"), b = dir.file("b");
  // Each prefix's .cn written under its own process table.
  for (const std::string* prefix : {&a, &b}) {
    // The entry for q tells the two tables apart. The table is installed just around write_prefix,
    // because the .cn is written from the process's table, and it is detached before being freed.
    byte_string_table* t = new_byte_string_table();
    set_d_strings(t->strings, (uint32_t)'q', prefix == &a ? "A" : "B");
    set_byte_string_table(t);
    write_prefix(*prefix, 3, false);
    set_byte_string_table(nullptr);
    free_byte_string_table(t);
  }
  loader_qix* l = loader_at(a, 0);
  qix* x = load_slot(l);
  // The loader moves on to the second prefix but keeps the alphabet that the first load left in
  // it.
  set_prefix_loader_qix(l, b.c_str());
  qix* y = load_slot(l);
  ASSERT_NE(x, nullptr);
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(x->alph, y->alph);
  EXPECT_EQ(x->alph->refcount, 3u);  // both indexes and the loader
  byte_string_table* t = get_byte_string_table();
  ASSERT_NE(t, nullptr);
  d_string_holder entry;
  // Still A after loading b: the first load installed its table, and the second left the one in
  // place alone. This relies on the process having had no table at the start, which no_byte_table
  // provides.
  EXPECT_STREQ(get_d_strings(entry.s, t->strings, 'q'), "A");
  rm_qix(y, 0);
  rm_qix(x, 0);
  free_loader_qix(l, 0);

  // An index file that cannot be created: no .idx, the .cn still written.
  qix* w = small_index(3, false);
  std::string c = dir.file("c");
  // A directory with the index file's name makes opening it for writing fail whatever the user's
  // rights. The table installed by the first load is still in place, so there is one to write as
  // .cn.
  ASSERT_EQ(mkdir((c + ".idx").c_str(), 0700), 0);
  EXPECT_EQ(slot_fn<write_fn>(2905)(c.c_str(), w), 0);
  struct stat st;
  // The comma operator runs stat before st_mode is read, and the inner parentheses keep the pair a
  // single macro argument.
  EXPECT_TRUE(S_ISDIR((stat((c + ".idx").c_str(), &st), st.st_mode)));
  EXPECT_EQ(file_bytes(c + ".cn").substr(0, 4), std::string("\x82\x1b\x79\x0d", 4));
  rm_qix(w, 0);
  EXPECT_TRUE(errors.empty());
}

// Hostile index files: every cut, counts beyond the file, a bad tokenizer kind.
TEST(QixLoad, MalformedIndexFilesGiveNone) {
  capture_errors errors;
  no_byte_table table;
  two_prefixes p;
  const std::string good = file_bytes(p.a + ".idx");
  // Only the .idx is replaced; the prefix's other files stay as written, so the outcome depends on
  // the bytes passed in.
  auto load_bytes = [&](const std::string& bytes) {
    write_file_text(p.a + ".idx", bytes);
    loader_qix* l = loader_at(p.a, 0);
    qix* x = load_slot(l);
    free_loader_qix(l, 0);
    bool loaded = x != nullptr;
    rm_qix(x, 0);
    return loaded;
  };
  // The unchanged bytes must load first, or every refusal below could have another cause.
  ASSERT_TRUE(load_bytes(good));
  // Covers each length from the empty file up to one byte short of the whole. Clearing the errors
  // each time makes the second check speak for this cut and not for an earlier one.
  for (size_t n = 0; n < good.size(); n++) {
    errors.clear();
    EXPECT_FALSE(load_bytes(good.substr(0, n))) << n;
    EXPECT_FALSE(errors.empty()) << n;
  }
  // Overwrites width bytes at an offset, lowest byte first: 4 at offset 0 gives the bytes 4, 0, 0,
  // 0. The value is widened to 64 bits before shifting, so a width above 4 would write zeros and
  // not shift beyond the type.
  auto patched = [&](size_t at, uint32_t v, int width = 4) {
    std::string s = good;
    for (int k = 0; k < width; k++) s[at + k] = (char)((uint64_t)v >> (8 * k));
    return s;
  };
  // Offsets of the counts in a 3-term file: T at 0, M after 20 bytes a term,
  // the document table after the skips and the interval.
  size_t m_at = 4 + 3 * 20;
  EXPECT_FALSE(load_bytes(patched(0, 0xFFFFFFF0u))) << "T";
  // One term too many makes the tables take 80 bytes where the file holds 60, so every later count
  // is read from the wrong place.
  EXPECT_FALSE(load_bytes(patched(0, 4u))) << "T one more";
  // M lies at byte 64, after T and 20 bytes for each of three terms. This value asks for about 16
  // GiB of skips from a small file.
  EXPECT_FALSE(load_bytes(patched(m_at, 0x7FFFFFFFu))) << "M";
  // A skip start beyond the skip table.
  EXPECT_FALSE(load_bytes(patched(4 + 3 * 16, 99u))) << "skip start";
  // The context level sits after the document table: find K by rewriting the
  // words after the level.
  qix* w = small_index(3, true);
  // The document table has no fixed size, so its end is found by reading a copy of the same index
  // up to it. The index is built with the arguments used for prefix a, which makes the offset hold
  // for the good bytes as well.
  FILE* f = tmpfile();
  write_index_file_stream_qix(f, w);
  // Where the document table ends: the context level follows it.
  rewind(f);
  uint32_t t = read_uint32_stream(f);
  fseek(f, (long)t * 20, SEEK_CUR);
  uint32_t mm = read_uint32_stream(f);
  // Steps over M skips of 8 bytes and the 4-byte skip interval, to the start of the document
  // table.
  fseek(f, (long)mm * 8 + 4, SEEK_CUR);
  qix_docs* d = read_qix_docs(f);
  ASSERT_NE(d, nullptr);
  free_qix_docs(d, 0);
  long end_of_docs = ftell(f);
  fclose(f);
  rm_qix(w, 0);
  // The context level takes 4 bytes, then come five unit contexts of 8 bytes each, one per unit,
  // and after these 40 bytes the u64 K.
  size_t v_at = (size_t)end_of_docs + 4;
  size_t k_at = v_at + 5 * 8;
  std::string huge_k = patched(k_at, 0xFFFFFFFFu, 4);
  // K has eight bytes and patched filled the low four. Setting the fifth makes it 0x7FFFFFFFFF,
  // about 4 TiB of contexts, which also shows that the upper half of K is taken into account.
  huge_k[k_at + 4] = '\x7F';
  EXPECT_FALSE(load_bytes(huge_k)) << "K";
  // A tokenizer kind no reader knows.
  size_t tok_at = k_at + 8 + 3 * 8;
  // K takes 8 bytes and its three contexts 24, so the kind word lies 32 bytes after K begins.
  EXPECT_FALSE(load_bytes(patched(tok_at, 0xBADBADu))) << "tokenizer kind";
  // The good bytes load once more, which shows that the refused loads left nothing in the process
  // that spoils a later one.
  EXPECT_TRUE(load_bytes(good));
}

}  // namespace
