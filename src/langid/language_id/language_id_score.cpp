// language_id: the scorer.
//
// Two passes tokenize the text, first with the 8-bit tokenizer, then with the
// UTF-8 one. Each token not starting with a digit is mapped through the byte
// map and looked up; a word listing between 1 and the most languages counts
// for each of its languages that belongs to the pass (below 151 in the first,
// 152-306 in the second), and a word of at least 5 bytes that only one
// language (or one language in both of its forms) lists is exclusive to it.
// The six best counts are ranked; among the first three, a language's two
// forms merge into the one with the better share of its own pass. The top
// language U (count S, over V tokens of its pass, X of them recognized) is
// then weighed against the second, ch (count u), and the third, M (count J):
// too short, too little recognized, accepted outright or by threshold, or
// mixed. With the second-language switch on, an accepted English text (or
// text whose second language is English) is searched for a second language
// by sliding a window over the tokens' languages.
#include <string.h>

#include "langid/language_id/language_id.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

bool window_dominated_language_id(const uint32_t* window, bool first, uint32_t* top) {
  uint32_t total = 0, best = 100000000, c1 = 0, c2 = 0;
  for (uint32_t c = 0; c < LANGUAGE_ID_CODES; c++) {
    uint32_t k = window[c];
    if (!k) continue;
    total += k;
    if (k > c1) {
      c2 = c1;
      c1 = k;
      best = c;
    } else if (k > c2) {
      c2 = k;
    }
  }
  if (total < 5) return false;
  *top = best;
  if (first) return 2 * (uint64_t)c1 >= total && c1 >= 2 * (uint64_t)c2;
  return 2 * (uint64_t)c1 > total && c1 > 2 * (uint64_t)c2;
}

namespace {

constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t END_OF_ENTRY = 100000001;
constexpr uint32_t RANKED = 6;
constexpr uint32_t DEFAULT_TOKEN_LIMIT = 1000;

inline bool in_pass(uint32_t code, int pass) {
  return pass == 0 ? code < 151 : (code >= 152 && code <= 306);
}

bool in_script_set(uint32_t code) {
  switch (code) {
    case 15: case 21: case 22: case 28: case 123: case 141: case 142:
      return true;
    default:
      return false;
  }
}

bool in_latin_set(uint32_t code) {
  switch (code) {
    case 3: case 4: case 5: case 7: case 8: case 9: case 10: case 11: case 12: case 23: case 44:
    case 153: case 154: case 155: case 157: case 158: case 159: case 160: case 161: case 162: case 173: case 194:
      return true;
    default:
      return false;
  }
}

inline bool arabic_or_thai(uint32_t code) { return code == 28 || code == 123; }

// Per-call work: counters, the word buffer and, with the switch on, the
// per-token store (languages of each counted token, each entry ended by
// 100000001) with the index where each token's entry starts.
struct scorer {
  uint32_t count[LANGUAGE_ID_CODES];
  uint32_t exclusive[LANGUAGE_ID_CODES];
  uint32_t window[LANGUAGE_ID_CODES];
  uint32_t languages[LANGUAGE_ID_LIST_MAX];
  uint32_t tokens[2];
  uint32_t recognized[2];
  d_string* word;
  int_array* store;    // null with the switch off
  int_array* entries;  // token index -> start of its entry in store
  uint32_t entry_count;
  uint32_t store_length;  // values written to store (its size counts its room)
};

void append_store(scorer* s, uint32_t value) { set_int_array(s->store, s->store_length++, (int32_t)value); }

// Exclusive words of a pass: a word of at least 5 bytes that one language
// lists alone, or in both its forms (8-bit pass: only when a UTF-8 pass follows).
void count_exclusive(scorer* s, int pass, uint32_t n, bool utf8_pass_follows) {
  const uint32_t* L = s->languages;
  if (pass == 0) {
    if (n == 2 && utf8_pass_follows) {
      uint32_t b = L[0] < L[1] ? L[0] : L[1], v = L[0] < L[1] ? L[1] : L[0];
      if (b < 151 && v == b + 150) {
        s->exclusive[b]++;
        return;
      }
    }
    if (n == 1 && L[0] < 151) s->exclusive[L[0]]++;
    return;
  }
  if (n == 2) {
    uint32_t b = L[0] < L[1] ? L[0] : L[1], u = L[0] < L[1] ? L[1] : L[0];
    if (u >= 152 && u <= 306 && b == u - 150) s->exclusive[u]++;
  }
  if (n == 1 && L[0] >= 152 && L[0] <= 306) s->exclusive[L[0]]++;
}

// One pass over text; pass 0 is the 8-bit one.
void run_pass(scorer* s, int pass, const char* text, language_id* model, tokenizer_o* t, const uint8_t* map,
              uint32_t max_languages, uint32_t limit, bool second_switch, bool utf8_pass_follows,
              hash_long* allowed) {
  if (!t || !t->new_state || !t->first_token || !t->next_token) return;
  tkzo_state* state = t->new_state(t);
  if (!state) return;
  for (tkzo_state* st = t->first_token(t, state, text); st; st = t->next_token(t, state, text)) {
    const char* token = state->text && state->text->buf ? state->text->buf : "";
    if (token[0] >= '0' && token[0] <= '9') continue;
    if (!second_switch && s->tokens[pass] >= limit) break;
    uint64_t length = strlen(token);
    if (!set_n_d_string(s->word, token, length) || s->word->capacity <= length) break;
    char* w = s->word->buf;
    if (map)
      for (uint64_t i = 0; i < length; i++) w[i] = (char)map[(uint8_t)w[i]];
    uint64_t mapped_length = strlen(w);
    uint32_t n = lookup_word_language_id(s->languages, w, model, allowed);
    if (s->store) set_int_array(s->entries, s->entry_count++, (int32_t)s->store_length);
    if (n >= 1 && n <= max_languages) {
      for (uint32_t k = 0; k < n; k++) {
        uint32_t l = s->languages[k];
        if (!in_pass(l, pass)) continue;
        s->count[l]++;
        if (s->store) append_store(s, l);
      }
      s->recognized[pass]++;
    }
    if (s->store) append_store(s, END_OF_ENTRY);
    if (mapped_length >= 5) count_exclusive(s, pass, n, utf8_pass_follows);
    s->tokens[pass]++;
  }
  if (t->free_state) t->free_state(t, state, 0);
}

struct ranked {
  uint32_t code[RANKED];
  uint32_t count[RANKED];
  uint32_t n;  // positions taking part in the merge, then in the decision
};

// The six largest counts above 0 in descending order; a count equal to one
// already kept goes after it.
void rank(const uint32_t* count, ranked* r) {
  for (uint32_t i = 0; i < RANKED; i++) {
    r->code[i] = ABSENT;
    r->count[i] = 0;
  }
  for (uint32_t c = 0; c < LANGUAGE_ID_CODES; c++) {
    if (!count[c]) continue;
    uint32_t at = 0;
    while (at < RANKED && r->code[at] != ABSENT && r->count[at] >= count[c]) at++;
    if (at == RANKED) continue;
    for (uint32_t k = RANKED - 1; k > at; k--) {
      r->code[k] = r->code[k - 1];
      r->count[k] = r->count[k - 1];
    }
    r->code[at] = c;
    r->count[at] = count[c];
  }
  r->n = 3;
}

double share(uint32_t code, uint32_t count, const scorer* s) {
  uint32_t tokens = code >= 152 ? s->tokens[1] : s->tokens[0];
  return tokens ? (double)count / tokens : 0.0;
}

// Merges a language's two forms among the first n positions into the earlier
// one, which takes the later one's code and count when that has the better
// share of its pass (both passes having counted tokens).
void merge_forms(ranked* r, const scorer* s) {
  for (uint32_t i = 0; i < r->n; i++) {
    for (uint32_t j = i + 1; j < r->n; j++) {
      uint32_t a = r->code[i], b = r->code[j];
      if (a == ABSENT || b == ABSENT || (a > b ? a - b : b - a) != 150) continue;
      if (s->tokens[0] > 0 && s->tokens[1] > 0 && share(b, r->count[j], s) > share(a, r->count[i], s)) {
        r->code[i] = b;
        r->count[i] = r->count[j];
      }
      for (uint32_t k = j; k + 1 < RANKED; k++) {
        r->code[k] = r->code[k + 1];
        r->count[k] = r->count[k + 1];
      }
      r->code[RANKED - 1] = ABSENT;
      r->count[RANKED - 1] = 0;
      r->n--;
      j--;
    }
  }
}

// Adds (delta 1) or removes (delta -1) the languages of token entry i.
void window_entry(scorer* s, uint32_t i, int32_t delta) {
  uint32_t at = (uint32_t)get_int_array(s->entries, i);
  for (; at < s->store_length; at++) {
    uint32_t l = (uint32_t)get_int_array(s->store, at);
    if (l == END_OF_ENTRY) break;
    if (l < LANGUAGE_ID_CODES) s->window[l] += (uint32_t)delta;
  }
}

// Windows of w - 1 consecutive token entries, each step dropping the oldest
// and taking the next, until both U and ch have dominated a window or the
// entering entry reaches stop. True when both did.
bool windows_find_both(scorer* s, uint32_t U, uint32_t ch, uint32_t w, uint32_t stop) {
  if (!s->store) return false;
  if (stop > s->entry_count) stop = s->entry_count;
  memset(s->window, 0, sizeof s->window);
  uint32_t span = w > 0 ? w - 1 : 0;
  if (span > stop) span = stop;
  for (uint32_t i = 0; i < span; i++) window_entry(s, i, 1);
  bool a = false, b = false;
  uint32_t top = ABSENT;
  if (window_dominated_language_id(s->window, true, &top)) {
    a = a || top == U;
    b = b || top == ch;
  }
  for (uint32_t k = 0; !(a && b) && span + k < stop; k++) {
    window_entry(s, k, -1);
    window_entry(s, span + k, 1);
    if (window_dominated_language_id(s->window, false, &top)) {
      a = a || top == U;
      b = b || top == ch;
    }
  }
  return a && b;
}

}  // namespace

int32_t identify_language_id(const char* text, language_id* model, tokenizer_o* tokenizer8,
                             tokenizer_o* tokenizer_utf8, const uint8_t* byte_map, uint32_t max_languages,
                             uint32_t token_limit, float factor, int32_t* script_out, int32_t* status_out,
                             int32_t second_switch, uint32_t window, int32_t* second_flag, int32_t* second_code,
                             int_array* candidates, hash_long* allowed) {
  if (candidates) set_int_array(candidates, 0, 0);
  if (!text || !model) {
    if (status_out) *status_out = LANGUAGE_ID_NOTHING_RECOGNIZED;
    if (script_out) *script_out = 0;
    return 0;
  }
  scorer* s = (scorer*)alloc_zeroed_mem(sizeof(scorer));
  if (!s) return 0;
  s->word = new_d_string(64);
  bool on = second_switch != 0;
  if (on) {
    s->store = new_int_array(1000);
    s->entries = new_int_array(1000);
  }
  int32_t result = 0, status = LANGUAGE_ID_NOTHING_RECOGNIZED;
  bool script = false;
  if (!s->word || (on && (!s->store || !s->entries))) goto done;
  {
    // Step 1-2: the two passes.
    uint32_t max = tokenizer_utf8 ? 2 * max_languages : max_languages;
    uint32_t limit = token_limit == ABSENT ? DEFAULT_TOKEN_LIMIT : token_limit;
    run_pass(s, 0, text, model, tokenizer8, byte_map, max, limit, on, tokenizer_utf8 != nullptr, allowed);
    run_pass(s, 1, text, model, tokenizer_utf8, byte_map, max, limit, on, false, allowed);

    // Steps 3-6: ranking, the strongest exclusive language, the merge of forms.
    ranked r;
    rank(s->count, &r);
    uint32_t e = ABSENT, best_exclusive = 0;
    for (uint32_t c = 0; c < LANGUAGE_ID_CODES; c++)
      if (s->exclusive[c] > best_exclusive) {
        best_exclusive = s->exclusive[c];
        e = c;
      }
    merge_forms(&r, s);
    uint32_t U = r.code[0], S = r.count[0];
    uint32_t ch = r.n >= 2 ? r.code[1] : 0, u = r.n >= 2 ? r.count[1] : 0;
    uint32_t M = r.n == 3 ? r.code[2] : 0, J = r.n == 3 ? r.count[2] : 0;
    uint32_t V = U >= 152 ? s->tokens[1] : s->tokens[0];
    uint32_t X = U >= 152 ? s->recognized[1] : s->recognized[0];

    // Step 7: the candidates.
    if (candidates && U != 0 && U != ABSENT) {
      int32_t values[7] = {(int32_t)V, (int32_t)U, (int32_t)S, (int32_t)ch, (int32_t)u, (int32_t)M, (int32_t)J};
      uint32_t kept = 1;
      if (r.n >= 2 && u != 0) kept = 2;
      if (kept == 2 && r.n == 3 && J != 0) kept = 3;
      set_range_int_array(candidates, 1, 1 + 2 * kept, values);
      set_int_array(candidates, 0, (int32_t)kept);
    }

    // Step 8: a script language may own the text.
    if (S != 0 && in_script_set(U))
      script = (uint64_t)V < 20 * (uint64_t)S;
    else if (S != 0 && (u == S || U == 2) && in_script_set(ch))
      script = (uint64_t)V < 20 * (uint64_t)u;

    // Step 9: nothing recognized.
    if (S == 0 || U == ABSENT) {
      if (arabic_or_thai(U)) script = false;
      status = LANGUAGE_ID_NOTHING_RECOGNIZED;
      result = 0;
      goto done;
    }

    // Steps 10-12.
    uint32_t T1 = get_threshold_language_id(U, ch);
    if (U == 15 || U == 141 || U == 142) {
      uint32_t best = ABSENT, most = 0;
      for (uint32_t c = 0; c < LANGUAGE_ID_CODES; c++)
        if (c != 15 && c != 141 && c != 142 && s->count[c] > most) {
          most = s->count[c];
          best = c;
        }
      ch = best;
      u = most;
    }
    bool forced = (e == 5 && U == 5) || (e == 155 && U == 155);
    double f = factor;
    if (V <= 20.0 * f) {
      if (U == 2) forced = true;
      if (in_latin_set(U) && S > u + 1) forced = true;
    }

    bool requested = false, provisional = false;
    // J / u with u = 0 has no value: such a test fails.
    auto third_within = [&](uint32_t second, uint32_t third) {
      return u != 0 && 100.0 * f * J / u <= get_threshold_language_id(second, third);
    };
    if ((int64_t)V < (int64_t)(10.0 * f)) {
      // Step 13: very short text.
      status = LANGUAGE_ID_TOO_SHORT;
      result = 0;
      if (U != 23 && U != 24) {
        if (X > 3 && (int64_t)(0.33 * f * V) < (int64_t)X && (int64_t)S > (int64_t)(0.5 * f * X) &&
            S >= u + 3) {
          status = LANGUAGE_ID_IDENTIFIED;
          if (U == 2 || in_latin_set(U))
            result = (int32_t)U;
          else
            result = (double)u / S < 0.5 * f ? (int32_t)U : 0;
        } else if (X <= 3 && (int64_t)S >= (int64_t)(0.5 + 0.5 * f * X)) {
          if (S >= u + 1 && u <= 1) {
            status = LANGUAGE_ID_IDENTIFIED;
            result = (int32_t)U;
          } else if (U == 2 || ch == 2) {
            status = LANGUAGE_ID_IDENTIFIED;
            result = 2;
          }
        }
      }
    } else if ((double)S / V < 0.1 * f) {
      // Step 14.
      status = LANGUAGE_ID_TOO_LITTLE_RECOGNIZED;
      result = 0;
    } else if (forced || (T1 >= 100.0 * f * u / S && S > u + 1)) {
      // Step 15.
      status = LANGUAGE_ID_IDENTIFIED;
      result = (int32_t)U;
      if (on && (double)u / V >= 0.1 * f && third_within(ch, M)) requested = true;
    } else if (on && (U == 2 || ch == 2)) {
      // Step 16.
      if (third_within(ch, M)) {
        status = LANGUAGE_ID_IDENTIFIED;
        result = (int32_t)U;
        requested = provisional = true;
      } else {
        status = LANGUAGE_ID_MIXED;
        result = 0;
      }
    } else {
      // Step 17.
      status = LANGUAGE_ID_MIXED;
      result = 0;
    }

    // Step 18: a script language's flag does not stand for a text left undecided.
    if (status == LANGUAGE_ID_TOO_LITTLE_RECOGNIZED || (status == LANGUAGE_ID_MIXED && on)) {
      if (arabic_or_thai(U) || ((U == 2 || u == S) && arabic_or_thai(ch))) script = false;
    } else if (status == LANGUAGE_ID_MIXED) {
      if (arabic_or_thai(U)) script = false;
    }

    // Step 19: the second language.
    if (on && requested && (U == 2 || ch == 2)) {
      uint32_t K = ((U == 2 && ch == 3) || (U == 3 && ch == 2)) ? 7 : 10;
      bool found = false;
      if (u > K) {
        if (U == 3 || ch == 3)
          found = true;
        else
          found = windows_find_both(s, U, ch, window, U < 151 ? V : s->entry_count);
      }
      if (found) {
        if (second_flag) *second_flag = 1;
        if (second_code) *second_code = (int32_t)ch;
      } else if (provisional) {
        result = 0;
        status = LANGUAGE_ID_MIXED;
        if (arabic_or_thai(U)) script = false;
      }
    }
  }
done:
  if (script_out) *script_out = script ? 1 : 0;
  if (status_out) *status_out = status;
  free_d_string(s->word);
  if (s->store) free_array(s->store);
  if (s->entries) free_array(s->entries);
  free_mem(s);
  return result;
}
