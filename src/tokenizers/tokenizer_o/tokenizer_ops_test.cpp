#include "tokenizers/tokenizer_o/tokenizer_ops.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "entry_fixture.h"
#include "scratch_dir.h"
#include "test_support.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"

namespace {

using save_fn = int32_t (*)(const char*, tokenizer_o*);
using load_fn = tokenizer_o* (*)(const char*);
using make_fn = tokenizer_o* (*)(void);
using from_expression_fn = tokenizer_o* (*)(const char*);

// The tokens of text, joined by '|'.
std::string tokens(tokenizer_o* t, const char* text) {
  tkzo_state* s = new_state_tokenizer_o(t);
  std::string out;
  for (tkzo_state* x = first_token_tokenizer_o(t, s, text); x; x = next_token_tokenizer_o(t, s, text))
    out += (out.empty() ? "" : "|") + std::string(x->text->buf, x->text->len);
  free_state_tokenizer_o(t, s, 0);
  return out;
}

// Empty protocol objects, as the kind table makes them before a reader fills
// them, hold no kind data: no file can bring one back, so none is made and
// the refusal is reported; embedded, nothing is written for them either.
TEST(TokenizerFileWriter, TokenizersWithoutKindDataAreNotWritten) {
  auto save = slot_fn<save_fn>(1520);
  const struct {
    const char* what;
    uint32_t slot;
    const char* message;
  } cases[] = {
      {"character-set tokenizer without its record", 62, "Tokenizer of kind 3837483 holds no data to write."},
      {"Chinese tokenizer without its record", 1841, "Tokenizer of kind 544590807 holds no data to write."},
  };
  scratch_dir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tokenizer_o* t = slot_fn<make_fn>(c.slot)();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->data, nullptr);
    capture_errors errors;
    const std::string path = dir.file("empty.tok");
    EXPECT_EQ(save(path.c_str(), t), 0);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, 0u);
    EXPECT_NE(errors[0].second.find(c.message), std::string::npos) << errors[0].second;
    errors.clear();
    FILE* f = tmpfile();
    write_body_tokenizer_o(t, f);
    write_tokenizer_o(f, t);
    EXPECT_EQ(ftell(f), 0);
    EXPECT_EQ(errors.size(), 2u);
    fclose(f);
    free_tokenizer_o(t, 0);
  }
}

TEST(TokenizerFileWriter, NullTokenizerOrKindWithoutWriterIsRefused) {
  auto save = slot_fn<save_fn>(1520);
  scratch_dir dir;
  tokenizer_o* t = slot_fn<from_expression_fn>(1535)("[a-z]");
  ASSERT_NE(t, nullptr);
  tokenizer_o no_writer = *t;
  no_writer.write = nullptr;
  const struct {
    tokenizer_o* t;
    const char* message;
  } cases[] = {{nullptr, "No tokenizer to write."},
               {&no_writer, "Tokenizer of kind 3837483 has no stored form."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    capture_errors errors;
    const std::string path = dir.file("none.tok");
    EXPECT_EQ(save(path.c_str(), c.t), 0);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, c.message);
  }
  free_tokenizer_o(t, 0);
}

// A character set that lists no byte is still a character set: its file loads
// back and cuts text the same way (only bytes of 128 or more make words).
TEST(TokenizerFileWriter, EmptyCharacterSetsComeBack) {
  auto save = slot_fn<save_fn>(1520);
  auto load = slot_fn<load_fn>(1533);
  scratch_dir dir;
  const char* text = "ab \xc3\xa9t\xc3\xa9 cd \xe2\x82\xac";
  for (const char* expression : {"", "[]", "[^\\x00-\\xff]"}) {
    SCOPED_TRACE(expression);
    capture_errors errors;
    tokenizer_o* t = slot_fn<from_expression_fn>(1535)(expression);
    ASSERT_NE(t, nullptr);
    const std::string path = dir.file("set.tok");
    ASSERT_EQ(save(path.c_str(), t), 1);
    tokenizer_o* back = load(path.c_str());
    ASSERT_NE(back, nullptr) << (errors.empty() ? "" : errors[0].second);
    EXPECT_EQ(tokens(back, text), tokens(t, text));
    EXPECT_TRUE(errors.empty()) << errors[0].second;
    free_tokenizer_o(back, 0);
    free_tokenizer_o(t, 0);
  }
}

}  // namespace
