// Runs a tokenizer_o over a text and collects what each token left in the
// state, for tests that compare token lists.
#pragma once
#include <gtest/gtest.h>
#include <stdint.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/dstring/d_string.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

struct token_seen {
  uint32_t start;
  uint32_t end;
  std::string text;
  bool operator==(const token_seen& o) const { return start == o.start && end == o.end && text == o.text; }
};

inline std::ostream& operator<<(std::ostream& out, const token_seen& t) {
  return out << "(" << t.start << "," << t.end << ",\"" << t.text << "\")";
}

// Every token of text, through the tokenizer's own slots; state is used when
// given (and kept), else one is made and freed.
inline std::vector<token_seen> tokens_of(tokenizer_o* t, const char* text, tkzo_state* state = nullptr) {
  tkzo_state* s = state ? state : t->new_state(t);
  std::vector<token_seen> out;
  for (tkzo_state* r = t->first_token(t, s, text); r && out.size() < 100000; r = t->next_token(t, s, text))
    out.push_back({r->start, r->end, std::string(r->text->buf, r->text->len)});
  if (!state) t->free_state(t, s, 0);
  return out;
}

// The token texts only.
inline std::vector<std::string> token_texts(tokenizer_o* t, const char* text) {
  std::vector<std::string> out;
  for (const token_seen& k : tokens_of(t, text)) out.push_back(k.text);
  return out;
}

// Checks the release rule of the kinds that go below a count of 2 whatever the
// key: above it, only the owner drops a reference. Frees t (a leak shows when
// the last release keeps it).
inline void expect_lax_release(tokenizer_o* t) {
  t->ref_count = 2;
  t->owner = 3;
  t->free(t, 4);
  EXPECT_EQ(t->ref_count, 2u);
  t->free(t, 3);
  EXPECT_EQ(t->ref_count, 1u);
  t->free(t, 4);
}

#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/options/dided_info.h"

// The tokenizer that the tokenizer description spec names (no description
// when spec is null), as get_specified_tokenizer_o builds it from the
// parameters of a command line.
inline tokenizer_o* tokenizer_from_spec(const char* spec) {
  std::string cmd = "cmd", option = "-set_tkize_type", value = spec ? spec : "";
  char* argv[] = {cmd.data(), option.data(), value.data(), nullptr};
  dided_info* info = lingparg(spec ? 3 : 1, argv);
  tokenizer_o* t = get_specified_tokenizer_o(info);
  free_dided_info(info, 0);
  return t;
}

#include "tokenizers/charset/charset_tkize.h"

// A copy of charset tokenizer t behind slots of a host's own, which reach the
// same charset record but which a matcher cannot tell for the charset's: its
// tokens come through the tokenizer state, one at a time, never as spans.
namespace tokens_detail {
inline tkzo_state* charset_first(tokenizer_o* t, tkzo_state* s, const char* text) {
  return first_token_charset_tkize(s, (charset_tkize*)t->data, text);
}
inline tkzo_state* charset_next(tokenizer_o* t, tkzo_state* s, const char* text) {
  return next_token_charset_tkize(s, (charset_tkize*)t->data, text);
}
}  // namespace tokens_detail

inline tokenizer_o charset_behind_host_slots(const tokenizer_o* t) {
  tokenizer_o stepped = *t;
  stepped.first_token = tokens_detail::charset_first;
  stepped.next_token = tokens_detail::charset_next;
  return stepped;
}
