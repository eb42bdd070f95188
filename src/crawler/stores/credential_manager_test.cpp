/*
 * Checks a store of site logins through its public calls: lookup by site, writing to a stream and
 * reading back, dumping, and refusal of damaged input. The tests start from one fixed set of three
 * entries and turn it into bytes, which are then read back whole, cut short or with a changed
 * count. Two stores are compared by their written bytes, so order and passwords are covered as
 * well. Each test frees the stores it makes.
 */
#include "crawler/stores/credential_manager.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "crawler/stores/stores_test_util.h"
#include "base/dstrings/d_strings.h"
#include "test_support.h"

namespace {

// The third entry repeats the first site in another case. It is kept and counted, but a lookup
// stops at "ann", so "later" shows up only in the count, the stored form and the dump.
credential_manager* sample() {
  credential_manager* m = new_credential_manager();
  add_credential_manager(m, "Intra.Example", "ann", "s3cret");
  add_credential_manager(m, "other.example", "bob", "pw:2");
  add_credential_manager(m, "intra.example", "later", "unused");
  return m;
}

std::string stored(credential_manager* m) {
  return written_bytes([&](FILE* f) { write_credential_manager(m, f); });
}

// The stream is closed here whether or not reading worked; the caller frees the result, which is
// null when the bytes are refused.
credential_manager* read_back(const std::string& bytes) {
  FILE* f = stream_with_text(bytes);
  credential_manager* m = read_credential_manager(f);
  fclose(f);
  return m;
}

TEST(CredentialManager, FindsTheFirstEntryOfASiteInAnyCase) {
  credential_manager* m = sample();
  d_string_holder user, password;
  EXPECT_EQ(find_credential_manager(user.s, password.s, m, "INTRA.example"), 1);
  EXPECT_EQ(user.text(), "ann");
  EXPECT_EQ(password.text(), "s3cret");
  EXPECT_EQ(find_credential_manager(user.s, password.s, m, "other.example"), 1);
  EXPECT_EQ(password.text(), "pw:2");
  EXPECT_EQ(find_credential_manager(user.s, password.s, m, "intra.example.org"), 0);
  // A failed lookup must also empty both outputs, which still hold bob's login from the call
  // before.
  EXPECT_EQ(user.text(), "");
  EXPECT_EQ(password.text(), "");
  free_credential_manager(m);
}

TEST(CredentialManager, StoredFormRoundTripAndDump) {
  capture_errors errors;
  credential_manager* m = sample();
  const std::string once = stored(m);
  credential_manager* back = read_back(once);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->count, 3u);
  EXPECT_EQ(stored(back), once);
  d_string_holder user, password;
  EXPECT_EQ(find_credential_manager(user.s, password.s, back, "other.EXAMPLE"), 1);
  EXPECT_EQ(user.text(), "bob");

  // The dump never shows a password.
  const std::string dump = written_bytes([&](FILE* f) { dump_credential_manager(back, f); });
  EXPECT_EQ(dump,
            "************ CREDENTAL_MANAGER ************\nnumber of credentials = 3\n"
            "----Intra.Example ann:****\n----other.example bob:****\n----intra.example later:****\n"
            "************ CREDENTAL_MANAGER ************\n");
  free_credential_manager(back);
  free_credential_manager(m);

  // A store without entries must still write a form that reads back as an empty store, not as
  // null.
  credential_manager* empty = new_credential_manager();
  const std::string none = stored(empty);
  credential_manager* empty_back = read_back(none);
  ASSERT_NE(empty_back, nullptr);
  EXPECT_EQ(stored(empty_back), none);
  free_credential_manager(empty_back);
  free_credential_manager(empty);
  EXPECT_TRUE(errors.empty());
}

TEST(CredentialManager, MalformedFormsAreRefused) {
  capture_errors errors;
  credential_manager* m = sample();
  const std::string good = stored(m);
  free_credential_manager(m);
  std::string fewer = good;
  // The form starts with an 8-byte count, lowest byte first, so changing byte 0 turns 3 into 2 and
  // leaves the lists alone.
  fewer[0] = 2;  // the lists hold three
  std::string huge = good;
  huge.replace(0, 8, le64_text(1ull << 40));
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"count cut off", good.substr(0, 5)},
      {"no lists", good.substr(0, 8)},
      {"cut in the second list", good.substr(0, good.size() / 2)},
      {"cut before the end", good.substr(0, good.size() - 1)},
      {"count below the lists", fewer},
      {"huge count", huge},
      {"count the stream cannot hold", le64_text(1000000) + good.substr(8)},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so that the message checked below comes from this read and not from
    // an earlier one.
    errors.clear();
    EXPECT_EQ(read_back(c.bytes), nullptr) << c.name;
    ASSERT_FALSE(errors.empty()) << c.name;
    EXPECT_EQ(errors[errors.size() - 1], std::make_pair(0u, std::string("Incorrect file type"))) << c.name;
  }
}

}  // namespace
