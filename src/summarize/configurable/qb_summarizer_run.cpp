/*
 * Scores the sentences of a split document in five passes and hands the totals to the selection
 * that builds the summary. The passes share one state: each reads the sentence scores, skips
 * sentences whose score is a marker, and adds to the rest, so their effects pile up. The concept
 * pass also leaves a list of recorded matches in the state, which the special pass merges with its
 * matcher's own matches; it therefore has to run first. Working strings, arrays and tables are
 * borrowed from the workspace's scratch pool and go back before a function returns, including when
 * some of them could not be had.
 */
#include "summarize/configurable/qb_summarizer_run.h"

#include <stdio.h>
#include <string.h>

#include "termlookup/clmatcher/clmatcher.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "containers/static_hash/static_hash_string.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/shared/shared_bodies.h"
#include "extract/concepts/concepts_extract.h"
#include "extract/concepts/concepts_result.h"
#include "tokenizers/case/accentuated_char.h"
#include "summarize/configurable/qb_summarizer.h"
#include "summarize/configurable/qb_summarizer_profile.h"
#include "summarize/configurable/qb_summarizer_result.h"
#include "summarize/configurable/qb_summarizer_state.h"

namespace {

using qbs::add_score;
using qbs::is_marker;
using qbs::score_at;
using qbs::set_score;

// Lookup result meaning "no entry"; it is compared with returned ids and must not be used as an
// index.
constexpr uint32_t ABSENT = 100000000;

// Two scratch strings of a pass: one for the text appended, one for annotate's work.
struct pass_strings {
  // Kept so that give_strings can return the strings without needing the workspace.
  scratch_pool* pool;
  d_string* note;
  d_string* work;
  bool ok() const { return note && work; }
};

// Either string may come back null. The caller still has to call give_strings, and must check ok()
// before writing a note.
pass_strings take_strings(qb_summarizer_workspace* w) {
  pass_strings x = {w->scratch, get_tmp_d_string(w->scratch), get_tmp_d_string(w->scratch)};
  return x;
}

// Tests each string by itself, so a half-successful take is returned correctly.
void give_strings(pass_strings* x) {
  if (x->note) release_tmp_d_string(x->pool, x->note);
  if (x->work) release_tmp_d_string(x->pool, x->work);
}

// Adds weight to sentence i and, when listing, annotates format with it.
void add_weight(qb_summarizer_state* st, uint32_t i, float weight, const char* format, pass_strings* x) {
  // The score changes before the listing checks, so a run gives the same score with listing off or
  // with no scratch string.
  add_score(st, i, weight);
  if (!st->listing || !x->ok()) return;
  // The format must hold exactly one floating-point conversion, matching the single double passed.
  set_printf_d_string(x->note, format, (double)weight);
  qbs::annotate(st, i, x->note->buf, x->work);
}

float float_at(const float_array* a, uint32_t i) {
  float v = 0;
  return get_float_array(a, i, &v);
}

// A sentence stores just its paragraph, so the section is found in two steps, sentence to
// paragraph to section.
uint32_t section_of(const qb_summarizer_state* st, uint32_t i) {
  return (uint32_t)get_int_array(st->paragraph_sections, (uint32_t)get_int_array(st->sentence_paragraphs, i));
}

// Subtracts the smaller from the larger, because an unsigned difference below zero would wrap to a
// huge distance.
inline uint32_t distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// Position weights over sentences [first, first + n): from the start (mode
// 0), the centre (1) or the end (2), weight w less step per sentence.
void rank_run(qb_summarizer_state* st, uint32_t first, uint32_t n, float w, float step, int32_t mode,
              const char* format, const char* end_format, pass_strings* x) {
  if (mode == 0) {
    float v = w;
    // With w 1 and step 0.3 the sentences get 1, 0.7, 0.4 and 0.1, and the loop ends when the next
    // value drops below 0. A marked sentence gets nothing but still uses up its step, so weights
    // depend on position alone.
    for (uint32_t k = first; k < first + n && v > 0; k++) {
      if (!is_marker(score_at(st, k))) add_weight(st, k, v, format, x);
      v -= step;
    }
  } else if (mode == 1) {
    // For an even count this is the later of the two middle sentences: 4 sentences from 0 give
    // centre 2, and with w 1 and step 0.4 the weights are 0.2, 0.6, 1 and 0.6.
    uint32_t centre = first + (uint32_t)(n * 0.5);
    for (uint32_t k = first; k < first + n; k++) {
      float v = w - step * (float)distance(k, centre);
      // Weights rise towards the centre and then fall, so a negative value skips one sentence and
      // cannot end the loop. A value of exactly 0 passes and leaves a note when listing, though
      // the score stays the same.
      if (v >= 0 && !is_marker(score_at(st, k))) add_weight(st, k, v, format, x);
    }
  } else if (mode == 2) {
    float v = w;
    // k stays one past the sentence being weighted, so the unsigned counter can stop at first,
    // even when first is 0, without wrapping.
    for (uint32_t k = first + n; k > first && v > 0; k--) {
      if (!is_marker(score_at(st, k - 1))) add_weight(st, k - 1, v, end_format, x);
      v -= step;
    }
  }
}

}  // namespace

void weight_sections_qb_summarizer(qb_summarizer_state* st, qb_summarizer_workspace* w) {
  if (!st || !w || !st->profile) return;
  pass_strings x = take_strings(w);
  for (uint32_t i = 0; i < st->sentence_count; i++) {
    // The weight table is indexed by section definition, not by section, so sections that matched
    // the same definition share a weight.
    float weight = float_at(st->profile->section_weights, qbs::sentence_definition(st, i));
    if (weight > 0 && !is_marker(score_at(st, i))) add_weight(st, i, weight, "; [SEC_WT: %.3f]", &x);
  }
  give_strings(&x);
}

void weight_section_ranks_qb_summarizer(qb_summarizer_state* st, qb_summarizer_workspace* w) {
  if (!st || !w || !st->profile) return;
  qb_summarizer_profile* p = st->profile;
  pass_strings x = take_strings(w);
  // No increment here: the body moves i on by one sentence or by a whole run.
  for (uint32_t i = 0; i < st->sentence_count;) {
    uint32_t d = qbs::sentence_definition(st, i);
    float weight = float_at(p->section_rank_weights, d);
    // Written as a negation so that a NaN weight is skipped along with zero and negative ones.
    if (!(weight > 0)) {
      i++;
      continue;
    }
    uint32_t section = section_of(st, i);
    // The run ends where the section index changes, even if the next section has the same
    // definition, so ranking restarts there. Sections 0, 0, 1, 1, 1 give the runs [0, 2) and [2,
    // 5).
    uint32_t end = i + 1;
    while (end < st->sentence_count && section_of(st, end) == section) end++;
    rank_run(st, i, end - i, weight, float_at(p->section_rank_steps, d), get_int_array(p->section_rank_modes, d),
             "; [SEC_RNK_WT: %.3f]", "; [SEC_RNK_WT: %.3f]", &x);
    i = end;
  }
  give_strings(&x);
}

void weight_document_rank_qb_summarizer(qb_summarizer_state* st, qb_summarizer_workspace* w) {
  if (!st || !w || !st->profile) return;
  qb_summarizer_profile* p = st->profile;
  pass_strings x = take_strings(w);
  // The whole document is treated as one run. Ranking from the end is listed under a tag of its
  // own, D_RNK_WT.
  rank_run(st, 0, st->sentence_count, p->rank_weight, p->rank_step, p->rank_mode, "; [DOC_RNK_WT: %.3f]",
           "; [D_RNK_WT: %.3f]", &x);
  give_strings(&x);
}

// ---- important concepts

namespace {

// Records a match for the special-concepts pass.
void record_special(qb_summarizer_state* st, uint32_t start, uint32_t end, const char* condition, const char* name,
                    const char* text) {
  // Match k takes entries 2k and 2k + 1 of the spans and entry k of the other lists. Matches must
  // be recorded by ascending start, because the special pass merges them in that order.
  uint32_t k = st->special_count++;
  set_int_array(st->special_spans, 2 * k, (int32_t)start);
  set_int_array(st->special_spans, 2 * k + 1, (int32_t)end);
  set_d_strings(st->special_conditions, k, condition);
  // Names and texts are stored just for listing; without it their entries do not belong to the
  // current matches.
  if (st->listing) {
    set_d_strings(st->special_names, k, name);
    set_d_strings(st->special_texts, k, text);
  }
}

// The first sentence from *cursor on whose end is not below offset; the
// sentence count when none. The cursor moves there.
uint32_t sentence_reaching(const qb_summarizer_state* st, uint32_t* cursor, uint32_t offset) {
  while (*cursor < st->sentence_count && qbs::span_at(st->sentence_spans, *cursor, 1) < offset) (*cursor)++;
  // The cursor never moves back, so a caller has to pass offsets in ascending order. An offset
  // equal to a sentence's end still belongs to that sentence: with ends 10 and 20, offset 10 gives
  // sentence 0 and offset 11 gives sentence 1.
  return *cursor;
}

// Appends "]" to every sentence opened in marks.
void close_marks(qb_summarizer_state* st, int_array* marks, pass_strings* x) {
  // The same test guards add_marked, so a bracket opened there is closed here.
  if (!st->listing || !x->ok()) return;
  for (uint32_t i = 0; i < st->sentence_count; i++)
    if (get_int_array(marks, i)) qbs::annotate(st, i, "]", x->work);
}

// Adds weight to sentence i with the opener the first time (marks[i] 0).
void add_marked(qb_summarizer_state* st, uint32_t i, const char* text, float shown, bool add, float weight,
                const char* opener, int_array* marks, pass_strings* x) {
  // The caller passes add as false when it has already changed the score itself and needs just the
  // note.
  if (add) add_score(st, i, weight);
  if (!st->listing || !x->ok()) return;
  bool first = get_int_array(marks, i) == 0;
  // Later matches continue the bracket that the first one opened, giving for example "; [IMP_WT:
  // (tax, 0.500); (law, 1.000)" until close_marks adds the "]".
  set_printf_d_string(x->note, first ? opener : "; (%s, %.3f)", text, (double)shown);
  set_int_array(marks, i, 1);
  qbs::annotate(st, i, x->note->buf, x->work);
}

// The entries are set to 0 because callers read a count or mark before they first write it.
// Returns null when the pool has no array; otherwise the caller must recycle it.
int_array* zeroed_marks(qb_summarizer_workspace* w, uint32_t n) {
  int_array* marks = take_int_array_scratch_pool(w->scratch);
  if (!marks) return nullptr;
  for (uint32_t i = 0; i < n; i++) set_int_array(marks, i, 0);
  return marks;
}

}  // namespace

void weight_important_concepts_qb_summarizer(qb_summarizer_state* st, qb_summarizer* s, qb_summarizer_workspace* w) {
  if (!st) return;
  // Cleared ahead of the other checks, so an early return cannot leave matches of a previous
  // document for the special pass.
  st->special_count = 0;
  if (!s || !w || !s->important_concepts || !st->profile) return;
  qb_summarizer_profile* p = st->profile;
  concepts* ic = s->important_concepts;
  concepts_result* res = w->matches;
  uint32_t n = extract_concepts(res, st->text->buf, ic, w->context, w->extraction);
  // Leaves before anything is borrowed, so there is nothing to give back.
  if (n == 0) return;
  pass_strings x = take_strings(w);
  d_string* matched = get_tmp_d_string(w->scratch);
  d_string* normal = get_tmp_d_string(w->scratch);
  d_string* name = get_tmp_d_string(w->scratch);
  d_string* condition = get_tmp_d_string(w->scratch);
  hash_string* ids = take_hash_string_scratch_pool(w->scratch);
  int_array* match_ids = take_int_array_scratch_pool(w->scratch);
  int_array* counts = zeroed_marks(w, n + 1);  // ids are below n, the empty text's is n
  int_array* marks = zeroed_marks(w, st->sentence_count);
  if (x.ok() && matched && normal && name && condition && ids && match_ids && counts && marks) {
    // The table must start empty, or leftover texts would push the ids past the n + 1 entries of
    // counts.
    clear_hash_string(ids);
    // Counts per normalised text; the empty text is the id past every other.
    uint32_t most = 0;
    // A separate first loop is needed because the weights below divide by the highest count, known
    // only after the last match.
    for (uint32_t m = 0; m < n; m++) {
      get_string_concepts_result(matched, m, res);
      qbs::normalise(normal, matched->buf ? matched->buf : "", matched->len);
      uint32_t id = normal->len ? find_or_add_hash_string(normal->buf, ids) : n;
      // A text that could not be added joins the empty-text group, which keeps the id inside
      // counts.
      if (id == ABSENT) id = n;
      set_int_array(match_ids, m, (int32_t)id);
      uint32_t c = (uint32_t)get_int_array(counts, id) + 1;
      set_int_array(counts, id, (int32_t)c);
      if (c > most) most = c;
    }
    uint32_t cursor = 0;
    for (uint32_t m = 0; m < n; m++) {
      uint32_t start = 0, end = 0;
      // A match without a position gets no weight, although it was counted above.
      if (!get_position_concepts_result(&start, &end, m, res)) continue;
      // Assigns the match to the sentence its end falls in; the special pass goes by the start
      // instead.
      uint32_t i = sentence_reaching(st, &cursor, end);
      // A match in a marked sentence is not recorded for the special pass either.
      if (i >= st->sentence_count || is_marker(score_at(st, i))) continue;
      get_string_concepts_result(matched, m, res);
      qbs::normalise(normal, matched->buf ? matched->buf : "", matched->len);
      uint32_t c = (uint32_t)get_int_array(counts, (uint32_t)get_int_array(match_ids, m));
      // With one text found 4 times, another twice and a profile weight of 0.5, each match of the
      // first adds 0.5 and each of the second 0.25. The divisor is at least 1, since n is not 0
      // here.
      float weight = (float)c / (float)most * p->important_concepts_weight;
      add_marked(st, i, normal->buf ? normal->buf : "", weight, true, weight, "; [IMP_WT: (%s, %.3f)", marks, &x);
      bool summarizer_codes = s->special_conditions && p->special_type != 0;
      if (!summarizer_codes && !p->special_conditions) continue;
      get_type_concepts_result(name, m, ic, res);
      const char* concept_name = name->buf ? name->buf : "";
      // The two lookups are independent: a concept named in both tables is recorded twice with the
      // same span, the summarizer's condition first.
      if (summarizer_codes &&
          get_svalue_static_hash_string(condition, concept_name, s->special_conditions) != ABSENT)
        record_special(st, start, end, condition->buf, concept_name, normal->buf ? normal->buf : "");
      if (p->special_conditions &&
          get_svalue_static_hash_string(condition, concept_name, p->special_conditions) != ABSENT)
        record_special(st, start, end, condition->buf, concept_name, normal->buf ? normal->buf : "");
    }
    // Waits until the last match, because a sentence can collect several entries in one bracket.
    close_marks(st, marks, &x);
  }
  give_strings(&x);
  d_string* strings[] = {matched, normal, name, condition};
  for (d_string* d : strings)
    if (d) release_tmp_d_string(w->scratch, d);
  if (ids) recycle_hash_string_scratch_pool(w->scratch, ids);
  int_array* arrays[] = {match_ids, counts, marks};
  for (int_array* a : arrays)
    if (a) recycle_int_array_scratch_pool(w->scratch, a);
}

// ---- special concepts

namespace {

// What a match's codes decide for its sentence.
struct code_reader {
  const qb_summarizer_state* st;
  uint32_t match_start;
  uint32_t sentence;
  d_string* sentence_text;  // the sentence's document text, made on first need
  // Starts false for each match, since sentence_text is one shared string that the next match
  // overwrites.
  bool have_text;
};

// Whether code applies to the match's sentence; text is the latest condition text.
bool applies(code_reader* r, uint32_t code, const char* text, uint64_t text_length, d_string* needle) {
  // These codes count only when the match begins exactly where its sentence begins.
  if (code == 1 || code == 3 || code == 6 || code == 8)
    return r->match_start == qbs::span_at(r->st->sentence_spans, r->sentence, 0);
  // The remaining codes need no test. Code 2 needs its text to occur in the sentence, and an empty
  // text never qualifies.
  if (code != 2) return true;
  if (text_length == 0) return false;
  if (!r->have_text) {
    qbs::span_text(r->sentence_text, r->st, qbs::span_at(r->st->sentence_spans, r->sentence, 0),
                   qbs::span_at(r->st->sentence_spans, r->sentence, 1));
    r->have_text = true;
  }
  set_n_d_string(needle, text, text_length);
  // A needle that was not copied in full is refused, as a shortened one could match too much. The
  // search after it is case-sensitive.
  if (!needle->buf || needle->len != text_length || !r->sentence_text->buf) return false;
  return strstr(r->sentence_text->buf, needle->buf) != nullptr;
}

// Folds the items of a condition string into one decision.
uint32_t decide(code_reader* r, const char* codes, d_string* needle) {
  uint32_t decision = 0;
  // Kept from item to item: in "1:tax|2" the second item has no text of its own and is tested with
  // "tax".
  const char* text = "";
  uint64_t text_length = 0;
  for (const char* item = codes;;) {
    const char* bar = strchr(item, '|');
    const char* item_end = bar ? bar : item + strlen(item);
    uint32_t code = 0;
    const char* q = item;
    // Digits stop counting once the value passes 1000, so a long run of them cannot overflow; such
    // a code falls to the default case. An item without leading digits is code 0.
    for (; q < item_end && *q >= '0' && *q <= '9'; q++) code = code > 1000 ? code : code * 10 + (uint32_t)(*q - '0');
    if (q < item_end && *q == ':') {
      text = q + 1;
      text_length = (uint64_t)(item_end - text);
    }
    // A code that does not apply becomes 0 and leaves the decision as it was.
    if (!applies(r, code, text, text_length, needle)) code = 0;
    bool stop = false;
    switch (code) {
      // Lowest rank: replaces an earlier code of this group but gives way to 2, 10, 6 and 7. With
      // all three codes applying, "4|2:tax|1" goes from 4 to 2 and stays 2.
      case 1: case 3: case 4:
        if (decision != 2 && decision != 6 && decision != 7 && decision != 10) decision = code;
        break;
      case 2: case 10:
        if (decision != 6 && decision != 7) decision = code;
        break;
      // Overrides every decision made so far, and of the later codes only 6, 7, 5, 8 or 9 can
      // replace it.
      case 6: case 7:
        decision = code;
        break;
      // Final: the items after it are not read, so "7|5|6" gives 5.
      case 5: case 8: case 9:
        decision = code;
        stop = true;
        break;
      default:
        break;
    }
    if (stop || !bar) break;
    item = bar + 1;
  }
  return decision;
}

// Adds v to a score, or makes the score v when v is itself a marker.
void add_or_mark(qb_summarizer_state* st, uint32_t i, float v) {
  // A marker is stored as it is, because adding it to a score would give an ordinary number. With
  // a weight of 1, code 5 passes -1, the excluded marker, and the sentence is excluded.
  if (is_marker(v))
    set_score(st, i, v);
  else
    add_score(st, i, v);
}

}  // namespace

void apply_special_matcher_qb_summarizer(qb_summarizer_state* st, clmatcher* matcher, qb_summarizer_workspace* w) {
  if (!st || !w || !st->profile) return;
  float weight = st->profile->important_concepts_weight;
  pass_strings x = take_strings(w);
  d_string* lowered = get_tmp_d_string(w->scratch);
  d_string* infos = get_tmp_d_string(w->scratch);
  d_string* sentence_text = get_tmp_d_string(w->scratch);
  d_string* needle = get_tmp_d_string(w->scratch);
  d_string* shown = get_tmp_d_string(w->scratch);
  int_array* pairs = take_int_array_scratch_pool(w->scratch);
  int_array* offsets = take_int_array_scratch_pool(w->scratch);
  int_array* info_at = take_int_array_scratch_pool(w->scratch);
  int_array* marks = zeroed_marks(w, st->sentence_count);
  if (x.ok() && lowered && infos && sentence_text && needle && shown && pairs && offsets && info_at && marks) {
    uint32_t found = 0;
    if (matcher) {
      tolower_d_string_case(lowered, st->text->buf);
      // The offsets found in the lowered copy are compared with the document's sentence spans, so
      // lowering has to keep byte positions unchanged.
      if (lowered->buf) found = match_clmatcher(pairs, offsets, infos, lowered->buf, 1, matcher);
      // Where each match's information string starts in infos.
      uint64_t at = 0;
      // infos holds one NUL-terminated string per match, back to back: "4" then "2:tax" start at 0
      // and 2, and a third would start at 8. If the strings run out first, found is cut to the
      // matches that have one.
      for (uint32_t k = 0; k < found; k++) {
        if (at >= infos->len) {
          found = k;
          break;
        }
        set_int_array(info_at, k, (int32_t)at);
        at += strlen(infos->buf + at) + 1;
      }
    }
    uint32_t cursor = 0;
    // Merged by start offset; at equal starts the recorded match goes first.
    for (uint32_t a = 0, b = 0; a < found || b < st->special_count;) {
      // The a >= found test comes first so that offsets is not read past its last match.
      bool recorded = b < st->special_count &&
                      (a >= found || qbs::span_at(st->special_spans, b, 0) <= qbs::span_at(offsets, a, 0));
      uint32_t start, end;
      const char* codes;
      if (recorded) {
        start = qbs::span_at(st->special_spans, b, 0);
        end = qbs::span_at(st->special_spans, b, 1);
        codes = get_d_strings(nullptr, st->special_conditions, b);
        // Advanced at once, because the code below can leave through continue and would otherwise
        // meet the same match again.
        b++;
      } else {
        start = qbs::span_at(offsets, a, 0);
        end = qbs::span_at(offsets, a, 1);
        codes = infos->buf + get_int_array(info_at, a);
        a++;
      }
      uint32_t i = sentence_reaching(st, &cursor, start);
      // Once a match has forced or excluded a sentence, later matches in it are ignored, so the
      // merge order can decide the result.
      if (i >= st->sentence_count || is_marker(score_at(st, i))) continue;
      code_reader reader = {st, start, i, sentence_text, false};
      uint32_t decision = decide(&reader, codes, needle);
      float g = 0;
      switch (decision) {
        case 1: case 2: case 10:
          g = weight;
          add_or_mark(st, i, weight);
          break;
        case 5:
          g = -weight;
          add_or_mark(st, i, -weight);
          break;
        case 3: case 4:
          // Codes 3 and 4 extend a forced sentence to the next one. As matches come in text order,
          // this can chain: with sentence 4 forced, a code 4 match in 5 forces it, and one in 6
          // then forces 6. Otherwise the match has no effect and is not listed.
          if (i == 0 || score_at(st, i - 1) != QB_SUMMARY_FORCED) continue;
          g = QB_SUMMARY_FORCED;
          set_score(st, i, g);
          break;
        case 6: case 7:
          g = QB_SUMMARY_FORCED;
          set_score(st, i, g);
          break;
        case 8: case 9:
          g = QB_SUMMARY_EXCLUDED;
          set_score(st, i, g);
          break;
        default:
          continue;
      }
      if (!st->listing) continue;
      // Reuses sentence_text, which is free again because the decision has been made.
      qbs::span_text(sentence_text, st, start, end);
      qbs::normalise(shown, sentence_text->buf ? sentence_text->buf : "", sentence_text->len);
      // The score was already set in the switch, so add is false and g is passed just to be shown.
      add_marked(st, i, shown->buf ? shown->buf : "", g, false, 0, "; [SPL_WT: (%s, %.3f)", marks, &x);
    }
    close_marks(st, marks, &x);
  }
  give_strings(&x);
  d_string* strings[] = {lowered, infos, sentence_text, needle, shown};
  for (d_string* d : strings)
    if (d) release_tmp_d_string(w->scratch, d);
  int_array* arrays[] = {pairs, offsets, info_at, marks};
  for (int_array* a : arrays)
    if (a) recycle_int_array_scratch_pool(w->scratch, a);
}

void weight_special_concepts_qb_summarizer(qb_summarizer_state* st, qb_summarizer* s, qb_summarizer_workspace* w) {
  if (!st || !s || !w || !st->profile) return;
  qb_summarizer_profile* p = st->profile;
  // Conditions alone are enough: with a null matcher the call works through the recorded matches.
  if (p->special_type == 1 && (s->special_matcher || s->special_conditions))
    apply_special_matcher_qb_summarizer(st, s->special_matcher, w);
  // Runs second, so a sentence the first application forced or excluded keeps that marker here.
  if (p->special_matcher || p->special_conditions) apply_special_matcher_qb_summarizer(st, p->special_matcher, w);
}

// ---- the run

namespace {

void print_list(const char* header, d_strings* list, uint32_t n) {
  fputs(header, stdout);
  // n limits the output to the latest listing, since entries of a longer earlier one can remain in
  // the table.
  for (uint32_t k = 0; k < n; k++) printf("[%s]\n", get_d_strings(nullptr, list, k));
}

}  // namespace

int32_t summarize_qb_summarizer(qb_summarizer_result* r, const char* text, const char* profile, qb_summarizer* s,
                                qb_summarizer_options* o, qb_summarizer_workspace* w) {
  if (!r || !s || !o || !w) return 0;
  // Borrowed before the profile is chosen, so the failure return below has to recycle it too. Null
  // is accepted and just turns printing off.
  d_strings* list = take_string_table_scratch_pool(w->scratch);
  qb_summarizer_state* st = r->state;
  reset_qb_summarizer_result(r);
  // Set on every run because the state is reused, and before the passes, which read it to decide
  // whether to annotate.
  st->listing = o->listing ? 1 : 0;
  int32_t found = profile ? select_profile_qb_summarizer_state(st, profile, s)
                          : select_profile_index_qb_summarizer_state(st, 0, s);
  if (!found) {
    if (list) recycle_string_table_scratch_pool(w->scratch, list);
    return 0;
  }
  split_document_qb_summarizer_state(st, text, s, o, w);
  // Without a table the state's flag stays on, so annotations are still written and just the
  // printing is dropped.
  bool listing = st->listing && list;
  if (listing) {
    // The listing call is an argument, so it fills the table before print_list starts reading it.
    print_list("\n\nAFTER SECTION EXTRACTION:\n", list, list_sections_qb_summarizer_state(list, 1, st, w));
    print_list("\n\nAFTER PARAGRAPH EXTRACTION:\n", list, list_paragraphs_qb_summarizer_state(list, 1, st, w));
    print_list("\n\nAFTER SENTENCE EXTRACTION:\n", list, list_sentences_qb_summarizer_state(list, 1, 0, st, w));
  }
  // Lists by decreasing score, so the printout after each pass shows the current ranking, unlike
  // the text-order listing above.
  auto step = [&](const char* header) {
    if (listing) print_list(header, list, list_sentences_qb_summarizer_state(list, 1, 1, st, w));
  };
  weight_sections_qb_summarizer(st, w);
  step("\n\nAFTER SECTION WEIGHTS:\n");
  weight_section_ranks_qb_summarizer(st, w);
  step("\n\nAFTER SECTION RANK WEIGHTS:\n");
  weight_document_rank_qb_summarizer(st, w);
  step("\n\nAFTER DOCUMENT RANK WEIGHTS:\n");
  if (s->important_concepts) weight_important_concepts_qb_summarizer(st, s, w);
  step("\n\nAFTER IMPORTANT CONCEPTS:\n");
  weight_special_concepts_qb_summarizer(st, s, w);
  step("\n\nAFTER SPECIAL CONCEPTS:\n");
  // Has to follow the last pass, because the choice is made from the final scores.
  select_sentences_qb_summarizer_result(r, o, w);
  if (list) recycle_string_table_scratch_pool(w->scratch, list);
  return 1;
}
