// Memory-mapped index and alphabet images: writing, mapping, relocation,
// malformed images and releases.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "search/index/core/qix_mmap.h"
#include "search/index/core/qix_mmap_fixture.h"
#include "entry_fixture.h"
#include "base/regions/plmr.h"
#include "search/index/core/three_member_record.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "bitcodes/bit_vector/bit_vector.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using namespace qix_mmap_fixture;

// Both pointers must be null or both set; two nulls pass whatever n is, which is how absent
// optional arrays compare equal. n counts items, not bytes, and floats are compared bit by bit.
template <class T>
void expect_same_items(const T* a, const T* b, uint64_t n, const char* what) {
  ASSERT_EQ(a == nullptr, b == nullptr) << what;
  if (a) {
    EXPECT_EQ(memcmp(a, b, n * sizeof(T)), 0) << what;
  }
}

// Every answer the loaded index gives matches the index it was written from.
void expect_same_index(const qix* w, const qix* l) {
  EXPECT_EQ(l->kind, w->kind);
  EXPECT_EQ(l->context_level, w->context_level);
  EXPECT_EQ(l->index_flag, w->index_flag);
  // Counts are asserted, not just expected, because they serve as lengths below: a larger count on
  // one side would make memcmp read past the other's array. A failed ASSERT leaves only the
  // function it stands in, so the calling test goes on.
  ASSERT_EQ(l->term_count, w->term_count);
  uint64_t T = w->term_count;
  expect_same_items(w->term_last_vdoc, l->term_last_vdoc, T, "last unit");
  expect_same_items(w->term_doc_freq, l->term_doc_freq, T, "frequency");
  expect_same_items(w->term_postings, l->term_postings, T, "postings");
  expect_same_items(w->term_skip_start, l->term_skip_start, T, "skip start");
  ASSERT_EQ(l->skip_length, w->skip_length);
  EXPECT_EQ(l->skip_interval, w->skip_interval);
  expect_same_items(w->skips, l->skips, w->skip_length, "skips");
  ASSERT_EQ(l->context_length, w->context_length);
  expect_same_items(w->contexts, l->contexts, w->context_length, "contexts");
  // Nothing of the writing process survives.
  EXPECT_EQ(l->alph, nullptr);
  EXPECT_EQ(l->tokenizer, nullptr);
  EXPECT_EQ(l->prefix, nullptr);
  EXPECT_EQ(l->refcount, 0u);

  ASSERT_EQ(l->docs == nullptr, w->docs == nullptr);
  if (w->docs) {
    const qix_docs* a = w->docs;
    const qix_docs* b = l->docs;
    ASSERT_EQ(b->unit_count, a->unit_count);
    ASSERT_EQ(b->doc_count, a->doc_count);
    // The array hangs on the index, but its length is the unit count of the document table, so it
    // can be compared only here.
    expect_same_items(w->vdoc_contexts, l->vdoc_contexts, a->unit_count, "unit contexts");
    EXPECT_EQ(b->earliest_date, a->earliest_date);
    EXPECT_EQ(b->latest_date, a->latest_date);
    expect_same_items(a->unit_doc, b->unit_doc, a->unit_count, "unit docs");
    expect_same_items(a->unit_field, b->unit_field, a->unit_count, "unit fields");
    expect_same_items(a->dates, b->dates, a->doc_count, "dates");
    expect_same_items(a->to_dates, b->to_dates, a->doc_count, "to dates");
    expect_same_items(a->sort_values, b->sort_values, a->doc_count, "sort values");
    expect_same_items(a->doc_terms, b->doc_terms, a->doc_count, "doc terms");
    expect_same_items(a->x, b->x, a->doc_count, "x");
    expect_same_items(a->y, b->y, a->doc_count, "y");
    expect_same_items(a->z, b->z, a->doc_count, "z");
    expect_same_items(a->int_values, b->int_values, (uint64_t)a->doc_count * a->int_field_count, "int values");
    expect_same_items(a->auth_types, b->auth_types, a->doc_count, "auth types");
    for (uint32_t doc = 0; doc < a->doc_count; doc++) {
      EXPECT_STREQ(get_doc_url_qix_docs(b, doc), get_doc_url_qix_docs(a, doc));
      EXPECT_STREQ(get_doc_info_text_qix_docs(b, doc), get_doc_info_text_qix_docs(a, doc));
      const uint32_t *ia = nullptr, *ib = nullptr;
      uint32_t na = get_doc_bool_terms_qix_docs(&ia, a, doc);
      ASSERT_EQ(get_doc_bool_terms_qix_docs(&ib, b, doc), na);
      if (na) {
        EXPECT_EQ(memcmp(ia, ib, na * 4), 0);
      }
      if (a->has_auth) {
        EXPECT_STREQ(b->auth_text + b->auth_offsets[doc], a->auth_text + a->auth_offsets[doc]);
      }
    }
  }

  ASSERT_EQ(l->field_names == nullptr, w->field_names == nullptr);
  if (w->field_names) {
    EXPECT_EQ(l->field_names->text_count, w->field_names->text_count);
    EXPECT_EQ(l->field_names->int_count, w->field_names->int_count);
    // "title" is a text field, "year" an integer field and "none" neither, so the loop also
    // compares the answers for names that are not found.
    for (const char* name : {"title", "body", "year", "none"}) {
      EXPECT_EQ(find_text_field_qix(name, l->field_names), find_text_field_qix(name, w->field_names)) << name;
      EXPECT_EQ(find_int_field_qix(name, l->field_names), find_int_field_qix(name, w->field_names)) << name;
    }
  }

  ASSERT_EQ(l->coded_store == nullptr, w->coded_store == nullptr);
  if (w->coded_store) {
    const qix_ccd* a = w->coded_store;
    const qix_ccd* b = l->coded_store;
    ASSERT_EQ(b->unit_count, a->unit_count);
    expect_same_items(a->unit_offsets, b->unit_offsets, a->unit_count, "unit offsets");
    EXPECT_EQ(b->text, nullptr);
    EXPECT_EQ(b->file, nullptr);
    // Text coded with the writer's code decodes with the loaded one.
    const char* text = "tea in a tin";
    bit_vector* v = new_bit_vector(256);
    uint32_t pos = 0;
    // encode_bv_hf_ascii returns the bits it wrote, so pos ends as the length of the coded text,
    // and the decoder below steps by the length it gets back.
    for (const char* p = text; *p; p++) pos += encode_bv_hf_ascii(v, pos, (unsigned char)*p, a->code);
    std::string back;
    // The cap of 64 characters ends the loop even if a damaged code decodes with length 0 and at
    // stands still.
    for (uint32_t at = 0, len = 0; at < pos && back.size() < 64; at += len)
      back += (char)decode_bv_hf_ascii(b->code, v, at, &len);
    EXPECT_EQ(back, text);
    free_array(v);
  }
}

using create_fn = void (*)(qix*, const char*, uint64_t*);

TEST(QixImage, WrittenThroughTheEntryTableAndMappedTwiceAnswersLikeTheIndex) {
  capture_errors errors;
  scratch_dir dir;
  qix* w = index_with(true);
  std::string path = dir.file("i.sidx");
  uint64_t size = 0;
  slot_fn<create_fn>(2820)(w, path.c_str(), &size);
  EXPECT_EQ(size, file_text(path).size());
  EXPECT_EQ(size % 8, 0u);

  // Once with the caller's region, once on the heap with a region of its own.
  plmr* region = new_plmr(4096);
  qix* one = get_mmap_qix_with_plmr(path.c_str(), region);
  qix* two = get_mmap_qix_with_plmr(path.c_str(), nullptr);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_NE(one->mapping, two->mapping);
  EXPECT_EQ(one->mapping_size, size);
  EXPECT_EQ(one->image_region, nullptr);
  EXPECT_NE(two->image_region, nullptr);
  EXPECT_EQ(one->mmap_level, 2u);
  expect_same_index(w, one);
  expect_same_index(w, two);
  EXPECT_TRUE(errors.empty());

  // The record of one lies in region, so it is unmapped before the region goes.
  free_mmap_qix(one);
  free_plmr(region);
  rm_qix(two, 0);  // one holder: released, the heap record with it
  rm_qix(w, 0);
  EXPECT_TRUE(errors.empty());
}

// Pages of the n bytes at p that this process has mapped in; -1 when the
// page map cannot be read.
int64_t pages_in(const void* p, uint64_t n) {
  int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  // Page numbers of the first and last byte, both included: p = 8192 with n = 4097 gives pages 2
  // and 3. The arithmetic assumes pages of 4096 bytes.
  uint64_t first = (uintptr_t)p / 4096, last = ((uintptr_t)p + n - 1) / 4096;
  std::vector<uint64_t> entries(last - first + 1);
  ssize_t want = (ssize_t)(entries.size() * 8);
  // On Linux the page map holds one 64-bit entry for each virtual page, so the entry of page first
  // sits at byte first * 8. A short read counts as failure.
  bool read = pread(fd, entries.data(), (size_t)want, (off_t)(first * 8)) == want;
  close(fd);
  if (!read) return -1;
  int64_t in = 0;
  // Bit 63 of an entry is set when the page is present in memory, so the shift adds 1 or 0.
  for (uint64_t e : entries) in += (int64_t)(e >> 63);
  return in;
}

// Opening reads the records and the field names from the file: no page of
// the mapped image is touched until a request reads one of its arrays, and
// the field-name tables rebuilt from their block answer like the writer's,
// whether the concordance block follows them or the image ends there.
TEST(QixImage, OpeningTouchesNoPageOfTheImage) {
  capture_errors errors;
  scratch_dir dir;
  for (bool ccd : {true, false}) {
    SCOPED_TRACE(ccd ? "concordance after the field names" : "field names last");
    qix* w = index_with(true);
    // The store is taken off w for the second pass, so the image ends with the field names; kept
    // holds it until it is put back below, so that rm_qix releases it with w.
    qix_ccd* kept = w->coded_store;
    if (!ccd) w->coded_store = nullptr;
    std::string path = dir.file(ccd ? "c.sidx" : "n.sidx");
    create_mmapfile_qix(w, path.c_str(), nullptr);
    for (plmr* region : {new_plmr(4096), (plmr*)nullptr}) {
      qix* l = get_mmap_qix_with_plmr(path.c_str(), region);
      ASSERT_NE(l, nullptr);
      // Counted before anything reads through l, since the first read of an array brings its page
      // in. The count above zero after the comparison shows that pages_in does notice such reads.
      int64_t before = pages_in(l->mapping, l->mapping_size);
      if (before < 0) GTEST_SKIP() << "no page map";
      EXPECT_EQ(before, 0);
      expect_same_index(w, l);
      EXPECT_GT(pages_in(l->mapping, l->mapping_size), 0);
      // Release follows the way the index was made: free_mmap_qix and then the region when the
      // caller gave one, rm_qix alone when the index has its own.
      if (region) {
        free_mmap_qix(l);
        free_plmr(region);
      } else {
        rm_qix(l, 0);
      }
    }
    w->coded_store = kept;
    rm_qix(w, 0);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(QixImage, BareIndexAndRelocationInBothDirections) {
  capture_errors errors;
  // Only the header and the term arrays.
  qix* bare = index_with(false);
  uint64_t T = bare->term_count;
  // The size is the 400-byte header plus the arrays, each rounded up to 8 bytes. With four terms
  // and four skips: 400 + 3 * 16 + 32 + 32 = 512.
  EXPECT_EQ(get_serialized_size_mmap_qix(bare),
            400 + align8_size(T * 4) * 3 + T * 8 + align8_size((uint64_t)bare->skip_length * 8));

  for (bool full : {false, true}) {
    qix* w = full ? index_with(true) : index_with(false);
    uint64_t n = get_serialized_size_mmap_qix(w);
    // One image, copied below and above where it was laid out.
    char* buffer = (char*)alloc_zeroed_mem(3 * n + 8);
    char* base = (char*)align8_size((uintptr_t)buffer);
    char* written = base + n;
    ASSERT_EQ(serialize_mmap_qix(written, w), n);
    // The image holds absolute addresses of the place where it was laid out. In the lower copy
    // they are n too high, in the upper one n too low, so the two copies need shifts of opposite
    // sign while the middle one needs none.
    memcpy(base, written, n);
    memcpy(base + 2 * n, written, n);
    for (char* at : {base, written, base + 2 * n}) {
      plmr* region = new_plmr(4096);
      qix* l = rebuild_mmap_qix(at, n, region);
      ASSERT_NE(l, nullptr);
      expect_same_index(w, l);
      if (!full) {
        EXPECT_EQ(l->docs, nullptr);
        EXPECT_EQ(l->field_names, nullptr);
        EXPECT_EQ(l->coded_store, nullptr);
        EXPECT_EQ(l->vdoc_contexts, nullptr);
      }
      // The array must lie in the copy being rebuilt, not in the one its addresses were written
      // for; equal contents alone would not show the difference.
      EXPECT_TRUE(l->term_doc_freq >= (void*)at && l->term_doc_freq < (void*)(at + n));
      free_plmr(region);
    }
    free_mem(buffer);
    rm_qix(w, 0);
  }
  rm_qix(bare, 0);
  EXPECT_TRUE(errors.empty());
}

// Lays the image out at an aligned spot in a temporary buffer and returns just its n bytes. The
// addresses inside point into that buffer, which is gone on return, so the result is of use only
// as file contents or after subtracting the stored base.
std::vector<char> image_of(qix* x) {
  std::vector<char> bytes(get_serialized_size_mmap_qix(x) + 8);
  char* at = (char*)align8_size((uintptr_t)bytes.data());
  uint64_t n = serialize_mmap_qix(at, x);
  return std::vector<char>(at, at + n);
}

// T sets how many bytes are overwritten, so callers name it instead of letting the type of v
// decide. memcpy allows unaligned offsets, but the word must lie within s.
template <class T>
void put_word(std::string& s, size_t at, T v) {
  memcpy(&s[at], &v, sizeof(v));
}
template <class T>
T word_at(const std::string& s, size_t at) {
  T v;
  memcpy(&v, &s[at], sizeof(v));
  return v;
}

TEST(QixImage, MalformedImagesGiveNone) {
  qix* w = index_with(true);
  std::vector<char> v = image_of(w);
  const std::string good(v.begin(), v.end());
  // The word at 96 is the address the image was laid out at. Stored pointers minus this base are
  // offsets in the file, which is how the cases below find the blocks they damage.
  const uint64_t base = word_at<uint64_t>(good, 96);
  auto block_offset = [&](size_t member) { return word_at<uint64_t>(good, member) - base; };
  const uint64_t docs_at = block_offset(272), names_at = block_offset(280), ccd_at = block_offset(352);

  struct bad {
    const char* what;
    std::string bytes;
  };
  std::vector<bad> cases;
  cases.push_back({"empty file", ""});
  cases.push_back({"shorter than the header", good.substr(0, 399)});
  // Cut inside each block: the term arrays, the document table, the field names, the concordance.
  for (uint64_t cut : {(uint64_t)410, docs_at + 100, docs_at + 280, names_at + 10, names_at + 40, ccd_at + 20,
                       ccd_at + 60, (uint64_t)good.size() - 8})
    cases.push_back({"truncated", good.substr(0, cut)});
  {
    std::string s = good;  // last unit array one byte past the end
    // Four items of 4 bytes starting 15 bytes before the end reach one byte beyond it.
    put_word<uint64_t>(s, 152, base + s.size() - 4 * 4 + 1);
    cases.push_back({"pointer past the end", s});
  }
  {
    std::string s = good;
    // 2^31 items of 4 bytes are 2^33 bytes, which wraps to 0 in 32 bits, so a size check done in
    // 32 bits would let this count through.
    put_word<uint32_t>(s, 144, 1u << 31);
    cases.push_back({"term count 2^31", s});
  }
  // A null pointer is accepted for optional parts, as the bare image shows, but not for these four
  // while the term count is still 4.
  for (size_t table : {152, 160, 168, 176}) {
    std::string s = good;
    put_word<uint64_t>(s, table, 0);
    cases.push_back({"a per-term table missing", s});
  }
  {
    std::string s = good;
    put_word<uint32_t>(s, docs_at + 4, 1u << 31);
    cases.push_back({"document count 2^31", s});
  }
  {
    std::string s = good;
    put_word<uint32_t>(s, ccd_at + 8, 1u << 31);
    cases.push_back({"unit offsets 2^31", s});
  }
  {
    std::string s = good;  // the text-field table's image off its alignment
    // Moving back by 4 keeps the start of the table inside the image, so that its alignment is
    // what the loader has to notice.
    put_word<uint64_t>(s, names_at + 8, word_at<uint64_t>(s, names_at + 8) - 4);
    cases.push_back({"field table image misaligned", s});
  }
  {
    std::string s = good;  // the frozen table behind the text-field holder
    // The word at names_at + 8 leads to the holder; the first 24 steps over it to the frozen
    // table, the second reaches the bucket count.
    uint64_t table = word_at<uint64_t>(s, names_at + 8) - base;
    put_word<uint32_t>(s, table + 24 + 24, 1u << 31);
    cases.push_back({"hash table of 2^31 buckets", s});
  }
  {
    std::string s = good;
    put_word<uint64_t>(s, 216, word_at<uint64_t>(s, 216) + 4);
    cases.push_back({"misaligned unit contexts", s});
  }
  {
    std::string s = good;
    // The unit contexts stay set but have lost the unit count that gives their length.
    put_word<uint64_t>(s, 272, 0);
    cases.push_back({"unit contexts without a document table", s});
  }

  scratch_dir dir;
  // Each image is refused with and without a caller's region. Other errors may come first, so only
  // the last one is compared; after a refusal region still belongs to the test.
  for (const bad& c : cases) {
    SCOPED_TRACE(c.what);
    capture_errors errors;
    std::string path = dir.write("bad.sidx", c.bytes);
    plmr* region = new_plmr(4096);
    EXPECT_EQ(get_mmap_qix_with_plmr(path.c_str(), region), nullptr);
    EXPECT_EQ(get_mmap_qix_with_plmr(path.c_str(), nullptr), nullptr);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[errors.size() - 1], std::make_pair(0u, std::string("mmap() load error")));
    free_plmr(region);
  }

  capture_errors errors;
  EXPECT_EQ(get_mmap_qix_with_plmr(dir.file("absent.sidx").c_str(), nullptr), nullptr);
  std::string absent = dir.file("absent.sidx") + ": cannot open file";
  EXPECT_EQ(errors[0], std::make_pair(0u, absent));
  errors.clear();
  // The refusal must leave w whole: it is used again below and released by rm_qix.
  free_mmap_qix(w);  // a record read into memory, never mapped
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Not a valid mmap()'ed object")));
  errors.clear();
  // An image size is a multiple of 8, so 7 cannot come from a real write; finding it unchanged
  // shows that a failed create leaves size alone.
  uint64_t size = 7;
  create_mmapfile_qix(w, (dir.path + "/no/such/dir/i.sidx").c_str(), &size);
  EXPECT_EQ(errors[0], std::make_pair(0u, dir.path + "/no/such/dir/i.sidx: cannot open file for writing"));
  EXPECT_EQ(size, 7u);
  rm_qix(w, 0);
}

TEST(QixAlphImage, StaticAlphabetMapsAndFindsEveryTerm) {
  capture_errors errors;
  scratch_dir dir;
  const char* terms[] = {"alpha", "beta", "NOTE_", "xybt-Year 2001", "gamma"};
  qix_alph* a = static_alph({terms[0], terms[1], terms[2], terms[3], terms[4]});
  uint64_t n = get_serialized_size_qix_alph(a);
  ASSERT_GT(n, 112u);
  std::vector<char> buffer(n + 8);
  // This address is used again further down, for the dynamic alphabet and as the source of the
  // malformed images, so buffer must live to the end of the test.
  char* at = (char*)align8_size((uintptr_t)buffer.data());
  ASSERT_EQ(serialize_qix_alph(at, a), n);
  std::string path = dir.write("a.salph", std::string(at, n));

  plmr* region = new_plmr(4096);
  qix_alph* given = get_mmap_qix_alph_with_plmr(path.c_str(), region);
  qix_alph* own = get_mmap_qix_alph(path.c_str());
  ASSERT_NE(given, nullptr);
  ASSERT_NE(own, nullptr);
  // The parts are rebuilt from the file: no page of the image is in yet.
  int64_t paged = pages_in(own->mapping, own->mapping_size);
  if (paged >= 0) {
    EXPECT_EQ(paged, 0);
  }
  EXPECT_EQ(given->region, nullptr);
  EXPECT_NE(own->region, nullptr);
  EXPECT_EQ(own->owner, -1);
  EXPECT_EQ(own->mapping_size, n);
  for (qix_alph* l : {given, own}) {
    ASSERT_EQ(l->term_count, a->term_count);
    for (uint32_t id = 0; id < 5; id++) {
      std::string t = terms[id];
      // With these flags at 0 the lookup only searches; an unknown term gives 100000000, as
      // checked for "delta" below.
      EXPECT_EQ(lookup_term_qix_alph(l, t.data(), 0, 0, 0, nullptr), id) << t;
      EXPECT_STREQ(get_term_qix_alph(l, id), terms[id]);
      EXPECT_EQ(l->markers->buf[id], a->markers->buf[id]);
    }
    // Term 2 is "NOTE_". Its marker is checked against the fixed value too, since two alphabets
    // that both lost it would still compare equal.
    EXPECT_EQ(l->markers->buf[2], 1);
    std::string absent = "delta";
    EXPECT_EQ(lookup_term_qix_alph(l, absent.data(), 0, 0, 0, nullptr), 100000000u);
  }
  EXPECT_TRUE(errors.empty());
  free_mmap_qix_alph(given);
  free_plmr(region);
  release_qix_alph(own, 0);  // unmaps and frees its own region with the record
  EXPECT_TRUE(errors.empty());

  // A dynamic alphabet has no image.
  qix_alph* dynamic = new_qix_alph();
  std::string t = "one";
  lookup_term_qix_alph(dynamic, t.data(), 1, 0, 1, nullptr);
  EXPECT_EQ(get_serialized_size_qix_alph(dynamic), 0u);
  // Besides returning 0 this must leave the buffer alone, because good is copied from it right
  // after.
  EXPECT_EQ(serialize_qix_alph(at, dynamic), 0u);
  release_qix_alph(dynamic, 0);

  // Malformed alphabet images.
  std::string good(at, n);
  std::vector<std::string> bad = {"", good.substr(0, 111), good.substr(0, 200), good.substr(0, n - 8)};
  std::string s = good;
  put_word<uint32_t>(s, 48, 1000);  // more terms than marker bytes
  bad.push_back(s);
  s = good;
  put_word<uint64_t>(s, 88, word_at<uint64_t>(s, 88) + n);  // term table past the end
  bad.push_back(s);
  s = good;
  put_word<uint64_t>(s, 88, word_at<uint64_t>(s, 88) + 4);  // term table off its alignment
  bad.push_back(s);
  const uint64_t base = word_at<uint64_t>(good, 8);
  auto part = [&](size_t member) { return word_at<uint64_t>(good, member) - base; };
  s = good;
  put_word<uint32_t>(s, part(56) + 16, 1u << 30);  // text offsets past the end
  bad.push_back(s);
  s = good;
  // The length is set to the buffer size, which leaves no byte for the terminator.
  put_word<uint64_t>(s, part(72) + 16, word_at<uint64_t>(s, part(72) + 24));  // texts as long as their buffer
  bad.push_back(s);
  s = good;
  put_word<uint32_t>(s, 64, word_at<uint32_t>(s, 64) - 1);  // the last text without its NUL
  bad.push_back(s);
  s = good;
  put_word<uint32_t>(s, part(88) + 56, word_at<uint32_t>(s, part(88) + 56) - 1);  // term keys without their NUL
  bad.push_back(s);
  s = good;
  put_word<uint64_t>(s, part(96) + 8, 0);  // marker bytes counted without a buffer
  bad.push_back(s);
  for (const std::string& b : bad) {
    errors.clear();
    std::string p = dir.write("bad.salph", b);
    EXPECT_EQ(get_mmap_qix_alph(p.c_str()), nullptr);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[errors.size() - 1], std::make_pair(0u, std::string("mmap() load error")));
  }
  errors.clear();
  free_mmap_qix_alph(a);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Not a valid mmap()'ed object")));
  release_qix_alph(a, 0);
}

// An alphabet whose parts lie far apart in its image: the records opening
// reads from the file do not all come from its first bytes, and damage far
// from the head is still refused.
TEST(QixAlphImage, LargeStaticAlphabetMapsAndRefusesDamageFarFromTheHead) {
  capture_errors errors;
  scratch_dir dir;
  std::vector<std::string> terms;
  // 7919 has no factor in common with the prime 100003, so the 3000 remainders differ and term i
  // gets id i; i = 13 gives 102947 % 100003 = 2944.
  for (uint32_t i = 0; i < 3000; i++) terms.push_back("term-" + std::to_string(i * 7919u % 100003u));
  qix_alph* a = static_alph(terms);
  uint64_t n = get_serialized_size_qix_alph(a);
  std::vector<char> buffer(n + 8);
  char* at = (char*)align8_size((uintptr_t)buffer.data());
  ASSERT_EQ(serialize_qix_alph(at, a), n);
  const std::string good(at, n);
  const uint64_t base = word_at<uint64_t>(good, 8);
  auto part = [&](size_t member) { return word_at<uint64_t>(good, member) - base; };
  // Each part's record lies well past the first page.
  ASSERT_GT(part(72), 8192u);
  ASSERT_GT(part(96), part(88) + 8192u);

  qix_alph* own = get_mmap_qix_alph(dir.write("a.salph", good).c_str());
  ASSERT_NE(own, nullptr);
  for (uint32_t id = 0; id < terms.size(); id++) {
    EXPECT_EQ(lookup_term_qix_alph(own, terms[id].data(), 0, 0, 0, nullptr), id) << terms[id];
    EXPECT_EQ(get_term_qix_alph(own, id), terms[id]);
  }
  release_qix_alph(own, 0);
  EXPECT_TRUE(errors.empty());

  struct damage {
    const char* what;
    size_t at;
    // A change rather than a value, because the right values depend on the size of this alphabet;
    // the sum is cut back to 32 bits when stored.
    int64_t by;  // added to the 32-bit word at
  };
  const damage cases[] = {
      {"the last text without its NUL", 64, -1},
      {"term keys without their NUL", part(88) + 56, -1},
      {"text offsets past the end", part(56) + 16, 1 << 30},
  };
  for (const damage& d : cases) {
    errors.clear();
    std::string s = good;
    put_word<uint32_t>(s, d.at, (uint32_t)(word_at<uint32_t>(s, d.at) + d.by));
    EXPECT_EQ(get_mmap_qix_alph(dir.write("bad.salph", s).c_str()), nullptr) << d.what;
    ASSERT_FALSE(errors.empty()) << d.what;
    EXPECT_EQ(errors[errors.size() - 1], std::make_pair(0u, std::string("mmap() load error"))) << d.what;
  }
  // Cut anywhere past the head: the parts no longer fit.
  for (uint64_t cut : {n - 8, n - 4096, part(88) + 40, part(72) + 20}) {
    // The cuts lose the last 8 bytes, the last 4096, or the rest of the image from inside a part
    // record: 20 bytes into part(72) splits the eight-byte length at 16.
    errors.clear();
    EXPECT_EQ(get_mmap_qix_alph(dir.write("cut.salph", good.substr(0, cut)).c_str()), nullptr) << cut;
    EXPECT_FALSE(errors.empty()) << cut;
  }
  release_qix_alph(a, 0);
}

using free_parts_fn = void (*)(void*, int32_t);

TEST(QixParts, FreeReleasesEachMemberOnce) {
  capture_errors errors;
  qix* x = index_with(true);
  x->alph = static_alph({"a", "b"});
  qix_vocabulary* v = (qix_vocabulary*)new_three_member_record();
  v->alph = x->alph;
  v->field_names = x->field_names;
  // Counted by hand: v now holds both as a second user, and its release must take back just these
  // two references.
  x->alph->refcount++;
  x->field_names->refcount++;
  slot_fn<free_parts_fn>(2944)(v, 0);
  // Both counts are back where they stood before the increments, 1 and 0, so x still holds its
  // alphabet and field names.
  EXPECT_EQ(x->alph->refcount, 1u);
  EXPECT_EQ(x->field_names->refcount, 0u);
  slot_fn<free_parts_fn>(2944)(nullptr, 0);
  rm_qix(x, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
