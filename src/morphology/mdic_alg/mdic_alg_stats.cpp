// Rule morphology: the corpus evaluation of each rule's conflations.
#include <stdio.h>
#include <string.h>

#include "platform/native_path.h"
#include "containers/hash/hash_string.h"
#include "containers/external_sort/join_key_lines.h"
#include "containers/external_sort/t_sort.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "morphology/mdic/mdic.h"
#include "morphology/mdic_alg/mdic_alg.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// Measures for each rule how often the words it brings to one form share a lemma in the
// dictionary. The configuration supplies rules, dictionary, tokenizer and tags; the listed
// documents are then split into tokens, sorted and counted into a frequency list. For each rule
// that list is rewritten with the rule's output as key, sorted and joined into groups, and the
// lemmas inside a group are compared pair by pair. The steps hand their data on through files
// beside the list, so a file must be closed before the next step opens it.
constexpr uint32_t POS_BUCKETS = 1237;
constexpr uint32_t SORT_CHUNK = 10000000;

// Starts with null members. A member is still null after read_config if its line was absent or its
// file could not be loaded, and the run then stops as incomplete.
struct stats_config {
  mdic_alg* rules;
  mdic* dictionary;
  tokenizer_o* tokenizer;
  hash_string* tags;
};

void release_config(stats_config* c) {
  free_mdic_alg(c->rules, 0);
  free_mdic(c->dictionary, 0);
  if (c->tokenizer) free_tokenizer_o(c->tokenizer, 0);
  if (c->tags) release_hash_string(c->tags, 0);
}

hash_string* read_tags(const char* path) {
  FILE* f = fopen_native(path, "rb");
  if (!f) return nullptr;
  // The stored 1 has no meaning of its own: has_listed_tag only asks whether a tag is present.
  hash_string* t = new_hash_string(POS_BUCKETS, 0);
  d_string* line = new_d_string(64);
  while (t && line && read_line_d_string(line, f)) set_hash_string(t, line->buf, 1);
  free_d_string(line);
  close_file_cookies(f);
  return t;
}

// Reads the configuration; false (reported) when it cannot be opened.
bool read_config(const char* path, stats_config* c) {
  FILE* f = path ? fopen_native(path, "rb") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open configuration file\n", path ? path : "");
    return false;
  }
  d_string* line = new_d_string(256);
  while (line && read_line_d_string(line, f)) {
    const char* l = line->buf;
    // The keywords cannot be confused, since "MDIC_ALG:" and "MDIC:" differ at the fifth
    // character. If a keyword occurs twice, the earlier object is released and the later line
    // counts.
    if (strncmp(l, "MDIC_ALG:", 9) == 0) {
      free_mdic_alg(c->rules, 0);
      c->rules = build_mdic_alg(l + 9);
    } else if (strncmp(l, "MDIC:", 5) == 0) {
      free_mdic(c->dictionary, 0);
      c->dictionary = load_mdic(l + 5);
    } else if (strncmp(l, "TKZO:", 5) == 0) {
      if (c->tokenizer) free_tokenizer_o(c->tokenizer, 0);
      c->tokenizer = load_tokenizer_o(l + 5);
    } else if (strncmp(l, "POS:", 4) == 0) {
      if (c->tags) release_hash_string(c->tags, 0);
      c->tags = read_tags(l + 4);
    }
  }
  free_d_string(line);
  close_file_cookies(f);
  // True says only that the file was opened; the caller checks that the four parts are there.
  return true;
}

// Every token of every listed document, one per line.
void write_tokens(const char* list, FILE* out, tokenizer_o* t) {
  FILE* docs = fopen_native(list, "rb");
  if (!docs) return;
  // A tokenizer may bring its own state functions. The release below must follow the matching
  // kind.
  tkzo_state* state = t->new_state ? t->new_state(t) : new_tkzo_state();
  d_string* path = new_d_string(256);
  d_string* line = new_d_string(1024);
  while (state && path && line && read_line_d_string(path, docs)) {
    FILE* doc = fopen_native(path->buf, "rb");
    // A document that cannot be opened is left out, and the run goes on with the next.
    if (!doc) continue;
    while (read_line_d_string(line, doc)) {
      // Tokenizing starts anew on each line, so no token spans a line end.
      for (tkzo_state* s = t->first_token(t, state, line->buf); s; s = t->next_token(t, state, line->buf))
        fprintf(out, "%s\n", state->text->buf);
    }
    close_file_cookies(doc);
  }
  free_d_string(path);
  free_d_string(line);
  if (state) {
    if (t->free_state)
      t->free_state(t, state, 0);
    else
      free_tkzo_state(state, 0);
  }
  close_file_cookies(docs);
}

// True when an analysis of the string carries a tag of the list: a tag runs
// from a ":" to the next "." or "," or the end.
bool has_listed_tag(const char* analyses, hash_string* tags, d_string* scratch) {
  // A colon does not end a tag, and the search goes on just behind the last colon. "run:N.s,run:V"
  // tests "N" and "V"; "run:V:P" tests "V:P" and then "P".
  for (const char* p = strchr(analyses, ':'); p; p = strchr(p + 1, ':')) {
    const char* tag = p + 1;
    size_t n = strcspn(tag, ".,");
    set_n_d_string(scratch, tag, n);
    if (find_hash_string(scratch->buf, tags) != 100000000) return true;
  }
  return false;
}

// The frequency list: count and token of every retained distinct token.
void write_frequencies(const char* sorted, FILE* out, stats_config* c) {
  FILE* in = fopen_native(sorted, "rb");
  if (!in) return;
  d_string* line = new_d_string(256);
  d_string* run = new_d_string(256);
  d_string* analyses = new_d_string(256);
  d_string* scratch = new_d_string(64);
  uint32_t count = 0;
  // Ends the current run of equal tokens. A count of 0 means that no run has begun, so the call
  // made for the first token writes nothing.
  auto flush = [&] {
    if (!count) return;
    // A failed lookup counts as no analysis, so the token carries no listed tag and is dropped.
    if (!lookup_mdic(analyses, run->buf, c->dictionary)) set_d_string(analyses, "");
    if (has_listed_tag(analyses->buf, c->tags, scratch)) fprintf(out, "%d %s\n", (int)count, run->buf);
  };
  while (line && run && analyses && scratch && read_line_d_string(line, in)) {
    if (line->len == 0) continue;
    // Comparing with the run alone is enough because the input is sorted and equal tokens stand
    // together: "a", "a", "b" gives the runs 2 and 1.
    if (count && run->len == line->len && memcmp(run->buf, line->buf, line->len) == 0) {
      count++;
      continue;
    }
    flush();
    set_n_d_string(run, line->buf, line->len);
    count = 1;
  }
  // The last run has no following token to end it.
  if (line && run && analyses && scratch) flush();
  free_d_string(line);
  free_d_string(run);
  free_d_string(analyses);
  free_d_string(scratch);
  close_file_cookies(in);
}

// The lemma of a token: its first analysis up to ":" ("" when it has none).
void lemma_of(d_string* out, const char* token, mdic* d, d_string* analyses) {
  if (!lookup_mdic(analyses, token, d)) set_d_string(analyses, "");
  const char* colon = strchr(analyses->buf, ':');
  // With the analysis "run:V" the lemma is "run". Without a colon the whole text is taken.
  set_n_d_string(out, analyses->buf, colon ? (uint64_t)(colon - analyses->buf) : analyses->len);
}

// Conflations of one rule over the frequency list.
void evaluate_rule(uint32_t r, const char* list, stats_config* c, d_string* names) {
  // Each call overwrites the text of the one before, so a name must be copied or used before the
  // next call.
  auto name = [&](const char* suffix) {
    set_printf_d_string(names, "%s%s", list, suffix);
    return names->buf;
  };
  int32_t correct = 0, incorrect = 0;
  d_string* line = new_d_string(256);
  d_string* form = new_d_string(256);
  d_string* analyses = new_d_string(256);
  d_string* tmp2 = new_copy_d_string(name(".tmp2"));
  d_string* tmp5 = new_copy_d_string(name(".tmp5"));
  d_string* tmp6 = new_copy_d_string(name(".tmp6"));
  FILE* histo = fopen_native(name(".histo"), "rb");
  FILE* out = tmp2 ? fopen_native(tmp2->buf, "wb") : nullptr;
  bool ready = line && form && analyses && tmp5 && tmp6 && histo && out;
  while (ready && read_line_d_string(line, histo)) {
    char* space = strchr(line->buf, ' ');
    // A frequency line such as "12 walking" is split in place: line->buf then holds "12" and token
    // points at "walking".
    if (!space) continue;
    *space = 0;
    const char* token = space + 1;
    // The rule is applied alone to the original token, not after the rules before it. A token it
    // does not fit keeps its own form and can so meet the rewritten ones.
    apply_rule_mdic_alg(form, token, c->rules, r);
    // "SUF:ing" gives "walk,walking:12" for that line and "walk,walk:5" for "5 walk"; the shared
    // key "walk" brings the two together.
    fprintf(out, "%s,%s:%s\n", form->buf, token, line->buf);
  }
  if (histo) close_file_cookies(histo);
  if (out) close_file_cookies(out);
  // Sorting puts equal keys on neighbouring lines, which the join then merges. The loop below
  // expects one line per key with the items behind it, as in "walk,walk:5,walking:12".
  if (ready && t_sort(tmp2->buf, tmp5->buf, 0, 0, 0, SORT_CHUNK) == 0 && join_key_lines(tmp5->buf, tmp6->buf) == 0) {
    FILE* joined = fopen_native(tmp6->buf, "rb");
    d_string* lemmas = new_d_string(256);  // NUL-separated lemmas of one group
    while (joined && lemmas && read_line_d_string(line, joined)) {
      const char* items = strchr(line->buf, ',');
      if (!items) continue;
      // Lemmas of the group, one after another with their NULs.
      set_d_string(lemmas, "");
      uint32_t n = 0;
      for (const char* p = items + 1; *p;) {
        size_t len = strcspn(p, ",");
        // The item "walking:12" is 10 bytes long, of which the first 7 are the token. The
        // frequency is skipped, so each distinct token weighs the same.
        size_t token_len = strcspn(p, ":,");
        set_n_d_string(form, p, token_len < len ? token_len : len);
        // names serves as scratch here, which is possible because the three work file names were
        // copied earlier.
        lemma_of(analyses, form->buf, c->dictionary, names);
        // The extra byte is the NUL, so even an empty lemma takes up a place and the walk by
        // strlen + 1 below stays in step with n.
        append_bytes_d_string(lemmas, analyses->buf, analyses->len + 1);
        n++;
        p += len;
        if (*p == ',') p++;
      }
      // Every ordered pair of different positions.
      const char* a = lemmas->buf;
      // Both orders of a pair are counted, so n tokens give n * (n - 1) results. The lemmas
      // "walk", "walk" and "wall" add 2 correct and 4 incorrect; a group of one token adds
      // nothing.
      for (uint32_t j = 0; j < n; j++, a += strlen(a) + 1) {
        const char* b = lemmas->buf;
        for (uint32_t k = 0; k < n; k++, b += strlen(b) + 1) {
          if (j == k) continue;
          if (strcmp(a, b) == 0)
            correct++;
          else
            incorrect++;
        }
      }
    }
    free_d_string(lemmas);
    if (joined) close_file_cookies(joined);
  }
  // Printed even if a work file could not be made or sorted; both counts are then 0.
  printf("RESULTS FOR OPERATOR %d <%s>\n", (int)r, get_d_strings(nullptr, c->rules->lines, r));
  printf("%d correct conflations\n", (int)correct);
  printf("%d incorrect conflations\n", (int)incorrect);
  free_d_string(line);
  free_d_string(form);
  free_d_string(analyses);
  free_d_string(tmp2);
  free_d_string(tmp5);
  free_d_string(tmp6);
}

}  // namespace

uint32_t compute_stats_conf_mdic_alg(const char* config, const char* list) {
  stats_config c{};
  if (!read_config(config, &c)) return 0;
  // config is not null here, since read_config fails for a null path, so it can go into the
  // message.
  if (!c.rules || !c.dictionary || !c.tokenizer || !c.tags || !list) {
    REPORT_ERROR(ERR_ERROR, "Incomplete configuration %s.\n", config);
    release_config(&c);
    return 0;
  }
  d_string* names = new_d_string(256);
  d_string* tok = new_printf_d_string("%s.tok", list);
  d_string* sorted = new_printf_d_string("%s.sorted", list);
  d_string* histo = new_printf_d_string("%s.histo", list);
  if (names && tok && sorted && histo) {
    FILE* out = fopen_native(tok->buf, "wb");
    if (out) {
      write_tokens(list, out, c.tokenizer);
      // Closing writes out the remaining tokens before t_sort reads the file.
      close_file_cookies(out);
    }
    t_sort(tok->buf, sorted->buf, 0, 0, 0, SORT_CHUNK);
    out = fopen_native(histo->buf, "wb");
    if (out) {
      write_frequencies(sorted->buf, out, &c);
      close_file_cookies(out);
    }
    // The rules stay uncompiled, as evaluate_rule applies them singly by number. The ".tmp2" name
    // is the same for all rules, so after the run it holds the last rule's data.
    for (uint32_t r = 0; r < c.rules->count; r++) evaluate_rule(r, list, &c, names);
    fflush(stdout);
  }
  free_d_string(names);
  free_d_string(tok);
  free_d_string(sorted);
  free_d_string(histo);
  release_config(&c);
  return 0;
}
