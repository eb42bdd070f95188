/*
 * Tests storing, reading, loading and releasing of rule-script programs. The helpers build a
 * program by hand with a repository in which every group is present, written turns it into bytes
 * through a temporary file, and read_text reads bytes back. The tests compare stored bytes, check
 * where reading stops, feed damaged and shortened copies while counting live allocations, and
 * check the header word that loading requires. Programs built here have owner 0 and a count of 0,
 * so one free_pli_program(p, 0) releases them.
 */
#include "rules/script_program/pli_program.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "counting_hooks.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"
#include "rules/rule_classifier/li_classifier_test_util.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "base/static_tables/static_int_lists.h"
#include "base/stream/stream.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using li_classifier_test::lists;
using li_classifier_test::words;

static_d_strings* strings(std::initializer_list<const char*> texts) {
  d_strings* l = new_d_strings((uint32_t)texts.size());
  for (const char* t : texts) append_d_strings(l, t);
  static_d_strings* s = new_static_d_strings((uint32_t)texts.size(), l);
  free_d_strings(l, 0);
  return s;
}

// Numbers the texts in the order given, so A and B get 0 and 1. An empty list gives an index
// without entries, which the empty repository below uses.
static_hash_string* names(std::initializer_list<const char*> texts) {
  hash_string* h = new_hash_string(7, 0);
  uint32_t i = 0;
  for (const char* t : texts) set_hash_string(h, t, i++);
  static_hash_string* s = new_static_hash_string(h);
  free_hash_string(h);
  return s;
}

uint8_t* byte_array(std::vector<uint8_t> v) {
  uint8_t* b = (uint8_t*)alloc_mem(v.size());
  memcpy(b, v.data(), v.size());
  return b;
}

// Two classes; every group present: two functions (one of kind 1, one with its
// text and flag), one flagged import, globals and one byte block.
pli_classes* full_classes() {
  pli_classes* c = (pli_classes*)alloc_zeroed_mem(sizeof(pli_classes));
  c->classes = 2;
  c->class_words = words({0, 1});
  c->class_index = names({"A", "B"});
  c->notes = 1;
  c->note_first = words({0, 100000000});
  c->note_texts = strings({"a note"});
  c->members = 1;
  c->member_first = words({0, 1});
  for (uint32_t*& a : c->member_words) a = words({7});
  c->methods = 1;
  c->method_first = words({0, 1});
  c->method_bytes = byte_array({3});
  for (uint32_t*& a : c->method_words) a = words({5});
  c->method_lists = lists({{1, 2}});
  c->fields = 1;
  c->field_first = words({0, 1});
  c->field_bytes = byte_array({1});
  c->field_names = strings({"f"});
  for (uint32_t*& a : c->field_words) a = words({2});
  for (static_int_lists*& l : c->field_lists) l = lists({{4}});
  for (uint32_t*& a : c->field_more) a = words({9});
  c->functions = 2;
  c->second_count = 1;
  c->function_first = words({0, 1});
  c->second_values = words({11});
  c->list_count = 1;
  c->function_entries = words({0, 1});
  c->function_kinds = byte_array({1, 0});
  c->function_names = strings({"g", "h"});
  c->function_words[0] = words({1, 2});
  c->function_words[1] = words({1, 1});  // function 0 has kind 1: no text
  // Slot 0 stays null because function 0 is of kind 1; slot 1 needs a text, as function 1 has kind
  // 0 and a second word of 1.
  c->function_texts = (static_d_strings**)alloc_zeroed_mem(2 * sizeof(void*));
  c->function_texts[1] = strings({"h text"});
  for (static_int_lists*& l : c->function_lists) l = lists({{1}, {2}});
  c->function_flags = words({0, 1});
  c->flagged_texts = (static_d_strings**)alloc_zeroed_mem(2 * sizeof(void*));
  c->flagged_texts[1] = strings({"flagged"});
  for (static_int_lists*& l : c->function_more_lists) l = lists({{3}});
  c->extra_lists = (static_int_lists**)alloc_zeroed_mem(sizeof(void*));
  c->extra_lists[0] = lists({{8, 9}});
  c->function_last = words({4, 4});
  c->function_last_lists = lists({{6}});
  c->imports = 1;
  c->import_names = strings({"lib"});
  c->import_flags = words({1});
  c->import_texts = (static_d_strings**)alloc_zeroed_mem(sizeof(void*));
  c->import_texts[0] = strings({"lib text"});
  c->import_words = words({12});
  c->has_globals = 1;
  for (static_d_strings*& t : c->globals) t = strings({"x"});
  c->blocks = 1;
  c->block_names = strings({"blk"});
  c->block_sizes = words({3});
  c->block_bytes = (uint8_t**)alloc_zeroed_mem(sizeof(void*));
  c->block_bytes[0] = byte_array({1, 2, 3});
  c->block_words = words({13});
  c->block_lists = lists({{14}});
  return c;
}

// Takes over classes, which is released with the program. Code word i holds 100 + i and the
// instruction words hold 42, so a test can tell by value which array a stored word came from.
pli_program* program(uint32_t code_words, pli_classes* classes) {
  pli_program* p = (pli_program*)alloc_zeroed_mem(sizeof(pli_program));
  p->has_strings = 1;
  p->first_strings = strings({"s1"});
  p->second_strings = strings({"s2", "s3"});
  p->data_size = 3;
  p->data = byte_array({9, 8, 7});
  p->code_size = code_words;
  std::vector<uint32_t> code(code_words);
  for (uint32_t i = 0; i < code_words; i++) code[i] = 100 + i;
  p->code = words(code);
  std::vector<uint32_t> steps(code_words / 7, 42);
  // Fewer than 7 code words give no instruction words, and the pointer stays null as it does after
  // a read.
  p->instructions = steps.empty() ? nullptr : words(steps);
  p->classes = classes;
  return p;
}

std::string written(pli_program* p) {
  FILE* f = tmpfile();
  write_pli_program(f, p);
  long n = ftell(f);
  rewind(f);
  std::string b((size_t)n, '\0');
  EXPECT_EQ(fread(&b[0], 1, b.size(), f), b.size());
  fclose(f);
  return b;
}

pli_program* read_text(const std::string& bytes) {
  FILE* f = tmpfile();
  fwrite(bytes.data(), 1, bytes.size(), f);
  rewind(f);
  pli_program* p = read_pli_program(f);
  fclose(f);
  return p;
}

// Copied with memcpy because the offset need not be a multiple of 4: the 3 data bytes shift all
// that follows them.
uint32_t word_at(const std::string& b, size_t at) {
  uint32_t w = 0;
  memcpy(&w, b.data() + at, 4);
  return w;
}

}  // namespace

TEST(PliProgram, InstructionWordsAndRoundTrip) {
  capture_errors errors;
  // 14 divides evenly into 2 instructions; 10 leaves 3 words over and must be stored with 1
  // instruction word.
  for (uint32_t w : {14u, 10u}) {
    pli_program* p = program(w, full_classes());
    std::string b = written(p);
    // After tag, version, flag, the two tables and the data: w, the words, w / 7 more.
    std::string tables;
    {
      FILE* f = tmpfile();
      write_static_d_strings(f, p->first_strings);
      write_static_d_strings(f, p->second_strings);
      tables.resize((size_t)ftell(f));
      fclose(f);
    }
    // 12 bytes of tag, version and flag, then the tables, 4 bytes of data size and the 3 data
    // bytes lead to the code count.
    size_t at = 12 + tables.size() + 4 + 3;
    ASSERT_EQ(word_at(b, at), w);
    // Skips the count and the w code words: for w = 10 this is 44 bytes past at, the single
    // instruction word, with the repository tag 4 bytes later.
    EXPECT_EQ(word_at(b, at + 4 * (1 + w)), 42u);
    EXPECT_EQ(word_at(b, at + 4 * (1 + w + w / 7)), PLI_CLASSES_TAG);  // 2 steps for 14, 1 for 10
    pli_program* back = read_text(b);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->code_size, w);
    EXPECT_EQ(back->code[w - 1], 100 + w - 1);
    EXPECT_EQ(back->classes->functions, 2u);
    ASSERT_NE(back->first_text, nullptr);
    EXPECT_EQ(back->first_text->len, 0u);
    EXPECT_EQ(written(back), b);  // byte for byte
    free_pli_program(back, 0);
    free_pli_program(p, 0);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(PliProgram, EmptyRepositoryEndsAfterBlockCount) {
  capture_errors errors;
  pli_classes* c = (pli_classes*)alloc_zeroed_mem(sizeof(pli_classes));
  c->class_index = names({});
  FILE* f = tmpfile();
  write_pli_classes(f, c);
  long n = ftell(f);
  // Tag, version, 0 classes, the index, then notes, members, methods, fields,
  // functions and second count, imports, globals flag and block count: all 0.
  FILE* g = tmpfile();
  write_static_hash_string(g, c->class_index);
  long index_bytes = ftell(g);
  fclose(g);
  EXPECT_EQ(n, 12 + index_bytes + 4 * 9);
  // The extra bytes show up a read that goes too far: the position afterwards must still be n.
  fputs("trailing", f);
  rewind(f);
  pli_classes* back = read_pli_classes(f);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(ftell(f), n);  // stopped right after the block count
  fclose(f);
  free_pli_classes(back);
  free_pli_classes(c);
  EXPECT_TRUE(errors.empty());
}

TEST(PliProgram, MalformedPrograms) {
  pli_program* p = program(14, full_classes());
  std::string good = written(p);
  free_pli_program(p, 0);
  auto patched = [&](size_t at, uint32_t v) {
    std::string b = good;
    memcpy(&b[at], &v, 4);
    return b;
  };
  // Takes the first place where the tag's bytes occur; the patches at +4 and +8 rely on the
  // version and class count following it.
  size_t classes_at = good.find(std::string((const char*)&PLI_CLASSES_TAG, 4));
  ASSERT_NE(classes_at, std::string::npos);
  struct bad {
    std::string what, bytes;
    const char* message;
  };
  std::vector<bad> cases = {{"wrong tag", patched(0, 2344358), "Incorrect file type"},
                            {"version 2", patched(4, 2), "Unknown version"},
                            {"classes tag", patched(classes_at, 1), "Incorrect file type"},
                            {"classes version", patched(classes_at + 4, 2), "Unknown version"},
                            {"huge class count", patched(classes_at + 8, 0x80000000u), "Incorrect file type"}};
  // Cuts at steps of 7 bytes, starting with an empty stream. No message is named because it
  // depends on the place: 0 bytes fail on the tag, 7 on the version.
  for (size_t cut = 0; cut < good.size(); cut += 7) cases.push_back({"cut", good.substr(0, cut), nullptr});
  for (const bad& c : cases) {
    capture_errors errors;
    counting_hooks_scope hooks;
    EXPECT_EQ(read_text(c.bytes), nullptr) << c.what << " " << c.bytes.size();
    // A failed read must have given back the record and all parts read before the failure.
    EXPECT_EQ(counting_hooks::live, 0) << c.what << " " << c.bytes.size();
    EXPECT_FALSE(errors.empty()) << c.what;
    if (c.message) {
      bool found = false;
      for (size_t i = 0; i < errors.size(); i++) found |= errors[i].second.find(c.message) != std::string::npos;
      EXPECT_TRUE(found) << c.what;
    }
  }
}

TEST(PliProgram, LoadRequiresTheProgramType) {
  capture_errors errors;
  scratch_dir dir;
  pli_program* p = program(7, full_classes());
  std::string body = written(p);
  free_pli_program(p, 0);
  // A loadable file has the tag twice: as the second header word, then as the first word of the
  // body.
  std::string good = dir.write("p.bin", le32_text(1) + le32_text(PLI_PROGRAM_TAG) + body);
  // Differs from the good file in the second header word alone, so the null result below comes
  // from the header check and not from the body.
  std::string other = dir.write("o.bin", le32_text(1) + le32_text(2093840) + body);
  pli_program* back = load_pli_program(good.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->code_size, 7u);
  free_pli_program(back, 0);
  EXPECT_EQ(load_pli_program(other.c_str()), nullptr);
  EXPECT_EQ(load_pli_program(dir.file("missing").c_str()), nullptr);
  EXPECT_TRUE(errors.empty());
}
