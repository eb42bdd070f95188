// The compiled rule set's stored form: the layout of each date, both writers,
// the reader with its consistency checks, and the file loader.
#include <string.h>

#include "termlookup/clmatcher/clmatcher.h"
#include "containers/hash/hash_long.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "categorize/rule_match/mcat_fields.h"
#include "categorize/rule_match/mcatrules.h"
#include "categorize/rule_match/mcatrules_image.h"
#include "categorize/weighted/wcat.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "base/error/report_count.h"
#include "base/load/refused_file.h"

namespace {

// Writes and reads a compiled rule set in numbered layouts; the number follows from the
// compatibility date on writing and comes from the header on reading. write_rules and read_body
// pass through the same items in the same order under matching layout tests, so a change to one
// needs its counterpart in the other. Writing first refuses what cannot be stored. Reading fills a
// new record item by item, supplies defaults for arrays an old layout lacks, and accepts the
// record only after tables_hold, shared with the image rebuild, has checked its indexes. A failed
// read releases the whole record.
constexpr uint32_t ABSENT = 100000000;
// Closes programs and item lists. It differs from ABSENT because both can stand in one block, as
// among the link set items.
constexpr uint32_t END = 100000001;
// Program words from here on name rule terms and smaller ones are operator codes: 1003 is term 3.
constexpr uint32_t TERM_BASE = 1000;

// ---- writing

// n words of a, or n copies of fill when a is absent.
void write_words(FILE* f, const uint32_t* a, uint32_t n, uint32_t fill) {
  // An absent array is written as n fill words, so the stream has the same length either way and
  // the reader needs no flag.
  if (a) {
    write_uint32_block_stream(f, a, n);
    return;
  }
  for (uint32_t i = 0; i < n; i++) write_uint32_stream(f, fill);
}

void write_bytes(FILE* f, const uint8_t* a, uint32_t n, uint8_t fill) {
  if (a) {
    write_block_stream(a, 1, n, f);
    return;
  }
  for (uint32_t i = 0; i < n; i++) write_uint8_stream(f, fill);
}

// The slots a layout stores: before layout 10 the regular fields alone.
uint32_t stored_slots(const mcat_fields* t, uint32_t layout) {
  // If a table has 4 slots of which 3 are regular fields, layout 9 stores 3 entries per slot table
  // and layout 10 stores 4.
  return layout <= 9 ? t->count : get_slot_count_mcat_fields(t);
}

// The slots the writer stores: the field tables written before 20061115 keep no
// groups, so the reader will count the regular fields alone there too.
uint32_t written_slots(const mcat_fields* t, uint32_t layout) {
  int32_t d = get_compatibility_date();
  bool groups_kept = d == 0 || d >= 20061115;
  // Writing more slots than the reader will count would shift all later items in the stream, so
  // the regular fields alone are written when the groups are lost.
  return groups_kept ? stored_slots(t, layout) : t->count;
}

// A missing link is one ABSENT word. Otherwise the tag comes first, then the link in its full or
// compact form, and last the tokenizer's body, which read_link expects right behind the link.
// can_write has made sure that the tokenizer is there and has a writer.
void write_link(FILE* f, mcat_link_matcher* l, uint32_t tag, bool compact) {
  if (!l) {
    write_uint32_stream(f, ABSENT);
    return;
  }
  write_uint32_stream(f, tag);
  if (tag == MCAT_CONCEPTS_MATCHER_TAG) {
    if (compact)
      write_mcat_concepts_matcher_without_concepts(f, l);
    else
      write_mcat_concepts_matcher(f, l);
  } else {
    if (compact)
      write_mcat_ruxo_matcher_without_li(f, l);
    else
      write_mcat_ruxo_matcher(f, l);
  }
  write_body_tokenizer_o(l->tokenizer, f);
}

// Everything that would make the writer stop half way is refused up front.
bool can_write(const mcatrules* r, uint32_t layout) {
  if (!r || !r->fields) return false;
  uint32_t slots = written_slots(r->fields, layout);
  // Only slots that will be written are checked, so a matcher beyond them does not stop the write.
  for (uint32_t i = 0; r->matchers && i < slots; i++) {
    if (r->matchers[i] && !can_write_mcat_matcher(r->matchers[i])) {
      // The set is refused in both cases; this test only picks the report.
      if (!tokenizers_stored_mcat_matcher(r->matchers[i]))
        REPORT_ERROR(ERR_ERROR, "Term matcher with a tokenizer that has no stored form cannot be written.\n");
      else
        REPORT_ERROR(ERR_ERROR, "Term matcher without tokenizer cannot be written in layout %u.\n",
                     write_layout_mcat_matcher());
      return false;
    }
  }
  // A link's tokenizer goes after it; a kind without a stored form would write nothing there.
  if (layout >= 13 && r->concepts_link && (!r->concepts_link->tokenizer || !r->concepts_link->tokenizer->write))
    return false;
  // The ruxo link is stored in layout 18 alone, so for older layouts its tokenizer does not
  // matter.
  if (layout == 18 && r->ruxo_link && (!r->ruxo_link->tokenizer || !r->ruxo_link->tokenizer->write)) return false;
  return true;
}

int32_t write_rules(FILE* f, mcatrules* r, bool without_links) {
  uint32_t layout = write_layout_mcatrules();
  // Refused before the header, so a set that cannot be stored leaves the stream untouched.
  if (!can_write(r, layout)) return 0;
  uint32_t slots = written_slots(r->fields, layout);
  uint32_t e = r->term_count, n = r->rule_count;
  write_header_stream(f, MCATRULES_TYPE, layout);
  write_mcat_fields(f, r->fields);
  if (layout >= 6) {
    write_words(f, r->field_exists_sets, slots, ABSENT);
    write_words(f, r->field_absent_sets, slots, ABSENT);
  }
  write_uint32_stream(f, r->set_start_count);
  write_words(f, r->set_starts, r->set_start_count, 0);
  write_uint32_stream(f, r->set_item_count);
  write_words(f, r->set_items, r->set_item_count, END);
  write_uint32_stream(f, e);
  write_words(f, r->term_active, e, 1);
  write_words(f, r->term_rules, e, 0);
  // Layouts that always hold a table get zero words when the set has none.
  if (layout == 15) write_words(f, r->term_in_rule, e, 0);
  // From layout 16 a word of 1 or 0 says whether the table follows, so an absent table costs one
  // word instead of e zero words.
  if (layout >= 16) {
    write_uint32_stream(f, r->term_in_rule ? 1 : 0);
    if (r->term_in_rule) write_words(f, r->term_in_rule, e, 0);
  }
  if (layout >= 9 && layout <= 15) write_words(f, r->term_concept_flags, e, 0);
  if (layout >= 16) {
    write_uint32_stream(f, r->term_concept_flags ? 1 : 0);
    if (r->term_concept_flags) write_words(f, r->term_concept_flags, e, 0);
  }
  write_uint32_stream(f, n);
  write_words(f, r->program_starts, n, 0);
  write_uint32_stream(f, r->program_length);
  write_words(f, r->program_words, r->program_length, END);
  write_words(f, r->program_lengths, n, 0);
  // write_layout_mcatrules gives 5 or more, so the tests for layouts 2 to 5 in this function pass
  // on each write. They mirror those of read_body, which takes layouts from 1 on.
  if (layout >= 2) write_bytes(f, r->position_flags, n, 0);
  if (layout >= 3) write_bytes(f, r->only_or_flags, n, 0);
  if (layout >= 12) {
    write_uint32_stream(f, r->weight_count);
    if (r->weight_count) {
      for (uint32_t i = 0; i < r->weight_count; i++) write_float_stream(f, r->node_weights ? r->node_weights[i] : 0.0f);
      write_words(f, r->weight_types, r->weight_count, 0);
      write_words(f, r->weight_starts, n, 0);
    }
  }
  if (layout >= 3) {
    write_uint32_stream(f, r->level_count);
    // The reader makes the same test on level_count, so the macro arrays must be left out for 0 or
    // 1 even if the set has them.
    if (r->level_count > 1) {
      write_words(f, r->macro_levels, n, 0);
      write_words(f, r->macro_sets, n, ABSENT);
      if (layout >= 5) {
        write_words(f, r->dependency_starts, n, 0);
        write_uint32_stream(f, r->dependency_length);
        write_words(f, r->dependency_lists, r->dependency_length, END);
      }
    }
  }
  // Layouts 5 and 6 get the full matcher form whatever the caller asked for.
  bool compact_matchers = without_links && layout != 5 && layout != 6;
  for (uint32_t i = 0; i < slots; i++) {
    mcat_matcher* m = r->matchers ? r->matchers[i] : nullptr;
    if (!m) {
      write_uint32_stream(f, ABSENT);
      continue;
    }
    write_uint32_stream(f, MCAT_MATCHER_TAG);
    if (compact_matchers)
      write_mcat_matcher_compact(f, m);
    else
      write_mcat_matcher(f, m);
  }
  sentence_tkzo* splitters[2] = {r->sentence_splitter, r->paragraph_splitter};
  uint8_t uses[2] = {r->uses_sentences, r->uses_paragraphs};
  for (int k = 0; k < 2; k++) {
    // k = 0 is the sentence pair, stored from layout 2, and k = 1 the paragraph pair, stored from
    // layout 4.
    if (layout < (k == 0 ? 2u : 4u)) continue;
    write_uint32_stream(f, uses[k]);
    if (splitters[k]) {
      write_uint32_stream(f, MCATRULES_SPLITTER_TAG);
      write_sentence_tkzo(f, splitters[k]);
    } else {
      write_uint32_stream(f, ABSENT);
    }
  }
  if (layout >= 7) {
    write_words(f, r->term_metadata, e, ABSENT);
    write_bytes(f, r->term_marks, e, 1);
    write_bytes(f, r->term_has_text, e, 0);
    write_words(f, r->term_text_offsets, e, ABSENT);
    // The length written follows the block and not the field alone, so a set without texts does
    // not announce bytes that never come.
    uint32_t text_length = r->metadata_texts ? r->metadata_text_length : 0;
    write_uint32_stream(f, text_length);
    write_bytes(f, (const uint8_t*)r->metadata_texts, text_length, 0);
    write_words(f, r->rule_trailers, n, ABSENT);
  }
  if (layout >= 8) write_float_stream(f, r->threshold);
  if (layout >= 10) {
    write_uint32_stream(f, r->weighted ? 1 : 0);
    if (r->weighted) {
      if (layout >= 17)
        write_wcat_compact(f, r->weighted);
      else
        write_wcat(f, r->weighted);
    }
  }
  if (layout >= 11) write_uint32_stream(f, r->default_mode);
  if (layout >= 13) {
    write_link(f, r->concepts_link, MCAT_CONCEPTS_MATCHER_TAG, without_links);
    if (layout == 18) write_link(f, r->ruxo_link, MCAT_RUXO_MATCHER_TAG, without_links);
    // The link sets follow only when a link was written. The layout test matters for a set with
    // just a ruxo link: in layout 17 that link is not stored, so the reader sees none and would
    // take the count words for the next item.
    if (r->concepts_link || (layout == 18 && r->ruxo_link)) {
      write_uint32_stream(f, r->link_set_start_count);
      write_words(f, r->link_set_starts, r->link_set_start_count, 0);
      write_uint32_stream(f, r->link_set_item_count);
      write_words(f, r->link_set_items, r->link_set_item_count, END);
    }
  }
  if (layout >= 14) {
    // An empty table is stored like a missing one, as ABSENT in the place of the count.
    if (r->u_numbers && r->u_numbers->count) {
      write_uint32_stream(f, r->u_numbers->count);
      write_hash_long(f, r->u_numbers);
    } else {
      write_uint32_stream(f, ABSENT);
    }
  }
  if (layout >= 17) {
    write_uint32_stream(f, r->replacement ? 1 : 0);
    if (r->replacement) write_clmatcher_without_tokenizer(f, r->replacement);
  }
  return 1;
}

// ---- reading

// n little-endian words from the stream into a new array (none for n = 0);
// false on a short stream or no memory.
bool read_words(FILE* f, uint32_t n, uint32_t** out) {
  *out = nullptr;
  // An empty block succeeds with a null array, so callers must judge by the return value and not
  // by the pointer.
  if (n == 0) return true;
  uint8_t* bytes = (uint8_t*)read_alloc_stream(f, (uint64_t)n * 4, (uint64_t)n * 4);
  if (!bytes) return false;
  uint32_t* words = (uint32_t*)bytes;
  // The conversion runs in place: b covers the same four bytes as words[i], and all four are read
  // before the word is stored. The bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513 on a host of either
  // byte order.
  for (uint32_t i = 0; i < n; i++) {
    const uint8_t* b = bytes + 4 * (uint64_t)i;
    words[i] = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
  }
  *out = words;
  return true;
}

// A counted block: its count word, then that many words.
bool read_counted(FILE* f, uint32_t* n, uint32_t** out) {
  *out = nullptr;
  return read_uint32_checked_stream(f, n) && read_words(f, *n, out);
}

// n bytes (plus one zero byte, so that stored texts always end).
bool read_bytes(FILE* f, uint32_t n, uint8_t** out) {
  *out = (uint8_t*)read_alloc_stream(f, n, (uint64_t)n + 1);
  // The extra byte means there is an array even for n = 0, so null is a failure here, unlike in
  // read_words.
  return *out != nullptr;
}

// One word is allocated for n = 0, so that null means no memory and not an empty table.
uint32_t* filled_words(uint32_t n, uint32_t fill) {
  uint32_t* a = (uint32_t*)alloc_mem((uint64_t)(n ? n : 1) * 4);
  if (a)
    for (uint32_t i = 0; i < n; i++) a[i] = fill;
  return a;
}

uint8_t* filled_bytes(uint32_t n, uint8_t fill) {
  uint8_t* a = (uint8_t*)alloc_mem(n ? n : 1);
  if (a) memset(a, fill, n);
  return a;
}

// A flagged item's presence word: 1 present, 0 absent, anything else corrupt.
bool read_flag(FILE* f, bool* present) {
  uint32_t w = 0;
  if (!read_uint32_checked_stream(f, &w) || w > 1) return false;
  *present = w == 1;
  return true;
}

mcat_link_matcher* read_link(FILE* f, uint32_t tag) {
  mcat_link_matcher* l =
      tag == MCAT_CONCEPTS_MATCHER_TAG ? read_mcat_concepts_matcher(f) : read_mcat_ruxo_matcher(f);
  if (!l) return nullptr;
  // The rule set's reference to the link, counted before the tokenizer is read, so the failure
  // path below releases a link that has already been counted.
  l->count++;
  if (!(l->tokenizer = read_tokenizer_o(f))) {
    if (tag == MCAT_CONCEPTS_MATCHER_TAG)
      free_mcat_concepts_matcher(l, l->owner);
    else
      free_mcat_ruxo_matcher(l, l->owner);
    return nullptr;
  }
  l->tokenizer->ref_count++;
  return l;
}

// A link word: the tag and the link, or ABSENT; false when corrupt or unreadable.
bool read_link_item(FILE* f, uint32_t tag, mcat_link_matcher** out) {
  uint32_t w = 0;
  if (!read_uint32_checked_stream(f, &w)) return false;
  // Having no link is a valid outcome: the result is true and *out is left as it was. A word that
  // is neither ABSENT nor the expected tag is refused.
  if (w == ABSENT) return true;
  if (w != tag) return false;
  return (*out = read_link(f, tag)) != nullptr;
}

bool read_splitter(FILE* f, uint8_t* uses, sentence_tkzo** out) {
  uint32_t w = 0;
  // The first word is kept as a byte even when no splitter follows; the second is the splitter's
  // tag or ABSENT.
  if (!read_uint32_checked_stream(f, &w)) return false;
  *uses = (uint8_t)w;
  if (!read_uint32_checked_stream(f, &w)) return false;
  if (w == ABSENT) return true;
  if (w != MCATRULES_SPLITTER_TAG || !(*out = read_sentence_tkzo(f))) return false;
  (*out)->ref_count++;
  return true;
}

// Every operator code takes a parameter word when it is a numbered keyword.
bool has_parameter(uint32_t code) {
  switch (code) {
    // program_holds skips one more word after these codes, so this list decides where the next
    // node begins. A wrong entry would put the check out of step with the rest of the program.
    case 4: case 5: case 8: case 9: case 11: case 12: case 13: case 17: case 18: case 19: case 20: return true;
    default: return false;
  }
}

// The node program of [pos, end): one tree whose term words name rule terms below e
// and whose child counts fit the words.
bool program_holds(const uint32_t* words, uint64_t pos, uint64_t end, uint32_t e) {
  if (pos == end) return true;
  // pending counts the nodes still to be read, at first just the root. For the words 1, 2, 1000,
  // 1001 the operator takes it to 0, its child count raises it to 2, and the two terms bring it
  // back to 0. With e = 1 the word 1001 is refused, as 1 is not below 1.
  uint64_t pending = 1;
  while (pending) {
    if (pos >= end) return false;
    uint32_t w = words[pos++];
    pending--;
    if (w >= TERM_BASE) {
      if (w - TERM_BASE >= e) return false;
      continue;
    }
    if (w < 1 || w > 20) return false;
    if (has_parameter(w) && pos++ >= end) return false;
    // Code 3 has no count word: exactly one child follows directly.
    if (w == 3) {
      pending++;
      continue;
    }
    if (pos >= end) return false;
    uint32_t children = words[pos++];
    // Each child takes at least one word, so a count above the words left cannot hold. Refusing it
    // here also bounds the growth of pending.
    if (children > end - pos) return false;
    pending += children;
  }
  return true;
}

// Each start below the item count, and the items ending with END so that every
// walk from a start stops inside.
bool lists_hold(const uint32_t* starts, uint32_t n, const uint32_t* items, uint32_t item_count) {
  for (uint32_t i = 0; i < n; i++)
    if (starts[i] >= item_count) return false;
  // An empty item block passes only when there are no starts, since the loop refuses any start if
  // item_count is 0.
  return item_count == 0 || items[item_count - 1] == END;
}

bool below_or(const uint32_t* a, uint32_t n, uint32_t bound, uint32_t other, uint32_t other2) {
  // A null array passes, which lets optional tables through, so the presence of a required one
  // must be settled before.
  for (uint32_t i = 0; a && i < n; i++)
    if (a[i] >= bound && a[i] != other && a[i] != other2) return false;
  return true;
}

bool below(const uint32_t* a, uint32_t n, uint32_t bound) {
  for (uint32_t i = 0; a && i < n; i++)
    if (a[i] >= bound) return false;
  return true;
}

bool link_map_holds(const mcat_link_matcher* l, uint32_t sets) {
  if (!l) return true;
  // The bound is inclusive: with 2 sets the values 0, 1 and 2 pass and 3 is refused.
  for (uint32_t i = 0; i < l->map_size; i++)
    if (l->map[i] > sets) return false;
  return true;
}

}  // namespace

// The body holds together: every table indexes only what exists.
bool mcat_image::tables_hold(const mcatrules* r, uint32_t slots) {
  uint32_t e = r->term_count, n = r->rule_count, sets = r->set_start_count;
  for (uint32_t i = 0; i < n; i++) {
    // The sum is taken in 64 bits, so a large start and length cannot wrap back into range. The
    // word at end must exist and be END: start 5 and length 3 need END at word 8, hence at least 9
    // program words.
    uint64_t start = r->program_starts[i], end = start + r->program_lengths[i];
    if (end >= r->program_length || r->program_words[end] != END) return false;
    if (!program_holds(r->program_words, start, end, e)) return false;
  }
  if (!below(r->term_rules, e, n)) return false;
  // A walk from an accepted start meets END before the block runs out. The next line then bounds
  // the terms that the items name.
  if (!lists_hold(r->set_starts, sets, r->set_items, r->set_item_count)) return false;
  if (!below_or(r->set_items, r->set_item_count, e, END, END)) return false;
  if (!below_or(r->field_exists_sets, slots, sets, ABSENT, ABSENT)) return false;
  if (!below_or(r->field_absent_sets, slots, sets, ABSENT, ABSENT)) return false;
  // A start equal to weight_count is allowed besides ABSENT, hence the bound of weight_count + 1.
  if (r->weight_count && !below_or(r->weight_starts, n, r->weight_count + 1, ABSENT, ABSENT)) return false;
  if (r->macro_levels && !below(r->macro_levels, n, r->level_count)) return false;
  if (!below_or(r->macro_sets, n, sets, ABSENT, ABSENT)) return false;
  // The items of these lists are rule indexes, so they are held below n. Layouts 3 and 4 store
  // macro levels without the lists, which leaves nothing to check.
  if (r->dependency_starts) {
    if (!lists_hold(r->dependency_starts, n, r->dependency_lists, r->dependency_length)) return false;
    if (!below_or(r->dependency_lists, r->dependency_length, n, END, END)) return false;
  }
  if (!below_or(r->term_text_offsets, e, r->metadata_text_length, ABSENT, ABSENT)) return false;
  if (!lists_hold(r->link_set_starts, r->link_set_start_count, r->link_set_items, r->link_set_item_count))
    return false;
  // The items index set_starts, one step further than the action sets, whose items name terms.
  // ABSENT and END may both stand among them.
  if (!below_or(r->link_set_items, r->link_set_item_count, sets, ABSENT, END)) return false;
  if (!link_map_holds(r->concepts_link, r->link_set_start_count)) return false;
  if (!link_map_holds(r->ruxo_link, r->link_set_start_count)) return false;
  return true;
}

namespace {

// Reads the items of the layout into r; false at the first failure.
bool read_body(FILE* f, mcatrules* r, uint32_t layout, uint32_t* stored) {
  if (!(r->fields = read_mcat_fields(f))) return false;
  r->fields->refcount++;
  // all is what the tables in memory need, slots what this layout stored. Slots beyond the stored
  // ones keep ABSENT and a null matcher.
  uint32_t all = get_slot_count_mcat_fields(r->fields);
  uint32_t slots = stored_slots(r->fields, layout);
  *stored = slots;
  // The in-memory tables always cover every slot of the field table.
  r->matchers = (mcat_matcher**)alloc_zeroed_mem((uint64_t)(all ? all : 1) * sizeof(mcat_matcher*));
  if (!r->matchers) return false;
  if (!(r->field_exists_sets = filled_words(all, ABSENT)) || !(r->field_absent_sets = filled_words(all, ABSENT)))
    return false;
  if (layout >= 6) {
    uint32_t* block = nullptr;
    // The words pass through a block of their own, because the target arrays are sized for all
    // slots and may be longer than what the layout holds.
    uint32_t* targets[2] = {r->field_exists_sets, r->field_absent_sets};
    for (uint32_t* target : targets) {
      if (!read_words(f, slots, &block)) return false;
      if (block) memcpy(target, block, (uint64_t)slots * 4);
      free_mem(block);
    }
  }
  if (!read_counted(f, &r->set_start_count, &r->set_starts)) return false;
  if (!read_counted(f, &r->set_item_count, &r->set_items)) return false;
  uint32_t e = 0;
  if (!read_uint32_checked_stream(f, &e)) return false;
  r->term_count = e;
  if (!read_words(f, e, &r->term_active) || !read_words(f, e, &r->term_rules)) return false;
  // In-rule indexes: always in layout 15, flagged from 16; concept flags always in 9-15, flagged from 16.
  bool present = false;
  if (layout == 15 && !read_words(f, e, &r->term_in_rule)) return false;
  if (layout >= 16) {
    if (!read_flag(f, &present) || (present && !read_words(f, e, &r->term_in_rule))) return false;
  }
  if (layout >= 9 && layout <= 15 && !read_words(f, e, &r->term_concept_flags)) return false;
  if (layout >= 16) {
    if (!read_flag(f, &present) || (present && !read_words(f, e, &r->term_concept_flags))) return false;
  }
  uint32_t n = 0;
  if (!read_uint32_checked_stream(f, &n)) return false;
  r->rule_count = n;
  if (!read_words(f, n, &r->program_starts)) return false;
  if (!read_counted(f, &r->program_length, &r->program_words)) return false;
  if (!read_words(f, n, &r->program_lengths)) return false;
  // Layout 1 has no such flags, so zeros are supplied and later code finds an array in either
  // case.
  if (layout >= 2) {
    if (!read_bytes(f, n, &r->position_flags)) return false;
  } else if (!(r->position_flags = filled_bytes(n, 0))) {
    return false;
  }
  if (layout >= 3) {
    if (!read_bytes(f, n, &r->only_or_flags)) return false;
  } else if (!(r->only_or_flags = filled_bytes(n, 0))) {
    return false;
  }
  if (layout >= 12) {
    if (!read_uint32_checked_stream(f, &r->weight_count)) return false;
    if (r->weight_count) {
      uint32_t* raw = nullptr;
      if (!read_words(f, r->weight_count, &raw)) return false;
      r->node_weights = (float*)raw;  // same bytes, now in host order
      if (!read_words(f, r->weight_count, &r->weight_types) || !read_words(f, n, &r->weight_starts)) return false;
    }
  }
  if (layout >= 3) {
    if (!read_uint32_checked_stream(f, &r->level_count)) return false;
    if (r->level_count > 1) {
      if (!read_words(f, n, &r->macro_levels) || !read_words(f, n, &r->macro_sets)) return false;
      if (layout >= 5) {
        if (!read_words(f, n, &r->dependency_starts)) return false;
        if (!read_counted(f, &r->dependency_length, &r->dependency_lists)) return false;
      }
    }
  }
  // Each stored slot is either one ABSENT word, or the matcher's tag and the matcher, on which the
  // rule set then counts its reference.
  for (uint32_t i = 0; i < slots; i++) {
    uint32_t w = 0;
    if (!read_uint32_checked_stream(f, &w)) return false;
    if (w == ABSENT) continue;
    if (w != MCAT_MATCHER_TAG || !(r->matchers[i] = read_mcat_matcher(f))) return false;
    r->matchers[i]->count++;
  }
  if (layout >= 2 && !read_splitter(f, &r->uses_sentences, &r->sentence_splitter)) return false;
  if (layout >= 4 && !read_splitter(f, &r->uses_paragraphs, &r->paragraph_splitter)) return false;
  if (layout >= 7) {
    if (!read_words(f, e, &r->term_metadata) || !read_bytes(f, e, &r->term_marks) ||
        !read_bytes(f, e, &r->term_has_text) || !read_words(f, e, &r->term_text_offsets))
      return false;
    if (!read_uint32_checked_stream(f, &r->metadata_text_length)) return false;
    uint8_t* texts = nullptr;
    // read_bytes adds a zero byte behind the text, so the last one is ended even when the stored
    // bytes are not.
    if (!read_bytes(f, r->metadata_text_length, &texts)) return false;
    r->metadata_texts = (char*)texts;
    if (!read_words(f, n, &r->rule_trailers)) return false;
  } else {
    // These are the values write_rules puts in the place of missing arrays, so a set from an old
    // layout reads like one that was written without metadata.
    if (!(r->term_metadata = filled_words(e, ABSENT)) || !(r->term_marks = filled_bytes(e, 1)) ||
        !(r->term_has_text = filled_bytes(e, 0)) || !(r->term_text_offsets = filled_words(e, ABSENT)) ||
        !(r->rule_trailers = filled_words(n, ABSENT)))
      return false;
  }
  if (layout >= 8) {
    uint32_t w = 0;
    if (!read_uint32_checked_stream(f, &w)) return false;
    // read_uint32_checked_stream has delivered the word as a number, so its bits are copied into
    // the float; an assignment would convert the value instead.
    memcpy(&r->threshold, &w, 4);
  }
  if (layout >= 10) {
    if (!read_uint32_checked_stream(f, &r->wcat_present)) return false;
    // Here any word but 0 counts as present, whereas read_flag accepts only 0 and 1.
    if (r->wcat_present && !(r->weighted = read_wcat(f))) return false;
  }
  if (layout >= 11 && !read_uint32_checked_stream(f, &r->default_mode)) return false;
  if (layout >= 13) {
    if (!read_link_item(f, MCAT_CONCEPTS_MATCHER_TAG, &r->concepts_link)) return false;
    if (layout == 18 && !read_link_item(f, MCAT_RUXO_MATCHER_TAG, &r->ruxo_link)) return false;
    // This matches the condition in write_rules, because no ruxo link has been read below layout
    // 18.
    if (r->concepts_link || r->ruxo_link) {
      if (!read_counted(f, &r->link_set_start_count, &r->link_set_starts)) return false;
      if (!read_counted(f, &r->link_set_item_count, &r->link_set_items)) return false;
    }
  }
  if (layout >= 14) {
    uint32_t count = 0;
    if (!read_uint32_checked_stream(f, &count)) return false;
    // ABSENT in the place of the count means that no table follows.
    if (count != ABSENT) {
      if (!(r->u_numbers = read_hash_long(f))) return false;
      r->u_numbers->refcount++;
      r->u_number_count = count;
    }
  }
  if (layout >= 17) {
    if (!read_flag(f, &present)) return false;
    if (present) {
      if (!(r->replacement = read_clmatcher(f))) return false;
      r->replacement->refcount++;
    }
  }
  // all and not slots: the field set arrays were filled for every slot, and the check has to cover
  // them too.
  return mcat_image::tables_hold(r, all);
}

}  // namespace

uint32_t write_layout_mcatrules(void) {
  // The first test that matches decides, so they must stay in falling order. A test with > leaves
  // its own day to an older layout, one with >= includes it. A date of 0 gives the newest layout,
  // and days before the last test get 5.
  int32_t d = get_compatibility_date();
  if (d == 0 || d >= 20141230) return 18;
  if (d >= 20120329) return 17;
  if (d > 20090312) return 16;
  if (d > 20080918) return 15;
  if (d >= 20080703) return 14;
  if (d >= 20080610) return 13;
  if (d > 20080220) return 12;
  if (d >= 20070927) return 11;
  if (d >= 20061009) return 10;
  if (d > 20060628) return 9;
  if (d >= 20031204) return 8;
  if (d >= 20031124) return 7;
  if (d >= 20021104) return 6;
  return 5;
}

// Runs the check both writers begin with, including its reports, without writing anything.
bool can_write_mcatrules(const mcatrules* r) { return can_write(r, write_layout_mcatrules()); }

// Returns 0 when the set is refused and 1 once all items have been handed to the stream.
int32_t write_mcatrules(FILE* stream, mcatrules* r) { return write_rules(stream, r, false); }

int32_t write_mcatrules_without_link_objects(FILE* stream, mcatrules* r) { return write_rules(stream, r, true); }

mcatrules* read_mcatrules(FILE* stream) {
  uint32_t type = 0;
  uint32_t layout = read_header_stream(stream, &type);
  // Another type or an unknown layout is refused before a record is made, so there is nothing to
  // release.
  if (type != MCATRULES_TYPE || layout < 1 || layout > MCATRULES_NEWEST_LAYOUT) return nullptr;
  mcatrules* r = new_mcatrules();
  if (!r) return nullptr;
  uint32_t stored = 0;
  // A sub-object cut short may still come back: a read past the end fails the whole.
  if (!read_body(stream, r, layout, &stored) || feof(stream)) {
    // The record may be filled only in part at this point; whichever item failed, the parts
    // already read go with it.
    free_mcatrules(r, 0);
    return nullptr;
  }
  return r;
}

// Kept apart from load_mcatrules so that load_naming_file can call it with the path and add the
// report itself.
static mcatrules* load_mcatrules_unreported(const char* path) {
  return load_typed_file_stream(path, MCATRULES_TYPE, read_mcatrules, nullptr, nullptr);
}

// Every refusal is reported once, naming the file (whatever part of the
// reader found the fault).
mcatrules* load_mcatrules(const char* path) { return load_naming_file(path, load_mcatrules_unreported); }
