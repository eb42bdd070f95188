// The document matcher (see mcat_document.h).
#include "categorize/rule_match/mcat_document.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "termlookup/clmatcher/clmatcher.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "parsekit/xml/nxml.h"
#include "parsekit/xml/nxml_text.h"
#include "parsekit/xml/nxml_xpath.h"
#include "tokenizers/sentence/light_scratch_pool.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "categorize/rule_match/mcat_context.h"
#include "categorize/rule_match/mcat_eval.h"
#include "categorize/rule_match/mcat_fields.h"
#include "categorize/rule_match/mcat_match.h"
#include "categorize/rule_match/mcat_matcher.h"
#include "categorize/rule_match/mcat_occurrences.h"
#include "categorize/rule_match/mcat_result.h"
#include "categorize/rule_match/mcatrules.h"
#include "categorize/weighted/wcat.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/xml/xml_tree.h"

namespace {

// The lookups' answer for a missing key. It also stands for "no term" in the link table and marks
// a held-back record that has already been passed on.
constexpr uint32_t ABSENT = 100000000;
// Closes a list of rule terms. Loops over such lists also stop at the end of the item table, so a
// list without this mark cannot run past it.
constexpr uint32_t END = 100000001;
// Fields longer than this are cut into sentences only.
constexpr uint64_t PARAGRAPH_LIMIT = 1000000;
// Words per segment in the engine's segment table.
constexpr uint32_t SEG_WORDS = 8;
// The order is that in which add_segment fills a segment's words, so both must change together.
enum { SEG_TEXT, SEG_LENGTH, SEG_START, SEG_SENTENCE, SEG_PARAGRAPH, SEG_FIELD_PARAGRAPH, SEG_RAW_START, SEG_RAW_END };

// strncmp stops at the end of p, so a text shorter than the word is simply no match.
bool starts_with(const char* p, const char* word) { return strncmp(p, word, strlen(word)) == 0; }

// The length of the first of the words that p begins with, else 0.
size_t starts_with_any(const char* p, const char* const* words) {
  // The word list must end with a null pointer, and the first word that fits decides the length.
  for (; *words; words++)
    if (starts_with(p, *words)) return strlen(*words);
  return 0;
}

// Overwrites instead of removing, so that byte offsets into the text stay valid.
void blank(char* p, size_t n) { memset(p, ' ', n); }

// The state of one document run.
struct run {
  mcat_result* result;
  mcat_input* input;
  mcatrules* r;
  mcatrules_context* ctx;
  mcat_engine* e;
  case_mapping* cases;
  int32_t variant;
  uni_punc_mapping* punct;
  static_hash_string* weights;
  // Borrowed from the engine and cleared at the start of each document, not owned by the run.
  mcat_occurrences* store;
  const mcat_fields* fields;
  const char* text;          // the document text (after replacements)
  // Ends in a dot: the engine's own prefix when it has one, otherwise two fixed bytes.
  d_string* prefix;          // the name prefix of qualified field texts
  d_string* html;            // the blanked HTML text, made once
  // Shared by weight_of and use_link_spans. Each resets it before filling it, so its content does
  // not survive the next call of weight_of.
  d_string* scratch;         // a lower-cased or collected stretch
  // tree is set only together with xml, and html_input only without it, so the branches that test
  // them cannot overlap.
  bool xml, tree, html_input;
  // Set by link_pre_pass. It tells the matcher that the links were already run and makes
  // match_segments pick up the waiting link spans.
  bool links_ran;
  uint32_t link_count;
  bool extraction_map;       // the field text came with a map to XML offsets
  // Once false it stays false for the rest of the document, and no unnormalised text is passed to
  // the matcher any more.
  bool stretch_ok;           // the byte map of tree texts still runs forward
  // Added to the token positions inside a field, which makes the positions in the store run
  // through the whole document.
  uint32_t doc_tokens;       // tokens before the current field
  uint32_t sentence;         // continues across groups
  uint32_t paragraph;        // continues across groups
  // Sum of what the weighted categorizer returned for the fields, handed to the evaluation at the
  // end.
  uint32_t wcat_entries;
  uint32_t segments;         // segments of the current field in the engine's table
  // Counts words, not records, so it is always a multiple of MCAT_OCCURRENCE_WORDS. It starts
  // again at 0 for each field.
  uint32_t held;             // words of held-back link records
};

// The rule terms of action set n, or null.
const uint32_t* action_set(const mcatrules* r, uint32_t n) {
  if (!r->set_starts || n >= r->set_start_count) return nullptr;
  uint32_t start = r->set_starts[n];
  // A start beyond the item table counts as no set, so callers may read the first item without
  // another check.
  if (start >= r->set_item_count) return nullptr;
  return r->set_items + start;
}

// Records one occurrence of every rule term of action set n (a list bounded by the item table).
void record_set(run& d, uint32_t n, const uint32_t* words) {
  const uint32_t* items = action_set(d.r, n);
  if (!items) return;
  const uint32_t* limit = d.r->set_items + d.r->set_item_count;
  uint32_t rec[MCAT_OCCURRENCE_WORDS];
  // Works on a copy, because words 0 and 7 are overwritten with each rule term while the caller's
  // record stays as it was.
  memcpy(rec, words, sizeof rec);
  for (; items < limit && *items != END; items++) {
    rec[0] = rec[7] = *items;
    add_mcat_occurrences(d.store, *items, 1, rec, d.ctx, d.r, d.e);
  }
}

// Element name, attribute name and value of a field name ("name\attr" or "name\attr=\"value\"").
struct field_name {
  char element[256];
  char attribute[256];
  char value[256];
};

// The name body\class="intro" gives element body, attribute class and value intro. Missing parts
// are left as empty strings, which or_null later turns into null for the lookups.
void split_field_name(field_name& f, const char* name) {
  f.element[0] = f.attribute[0] = f.value[0] = 0;
  const char* slash = strchr(name, '\\');
  size_t n = slash ? (size_t)(slash - name) : strlen(name);
  // Parts that do not fit are cut to 255 bytes, which keeps room for the terminating NUL.
  if (n >= sizeof f.element) n = sizeof f.element - 1;
  memcpy(f.element, name, n);
  f.element[n] = 0;
  if (!slash) return;
  const char* a = slash + 1;
  const char* eq = strchr(a, '=');
  n = eq ? (size_t)(eq - a) : strlen(a);
  if (n >= sizeof f.attribute) n = sizeof f.attribute - 1;
  memcpy(f.attribute, a, n);
  f.attribute[n] = 0;
  // A value counts only in double quotes; after an unquoted one the value stays empty and only the
  // attribute is used.
  if (eq && eq[1] == '"') {
    const char* v = eq + 2;
    const char* q = strchr(v, '"');
    // Without a closing quote the rest of the name is the value.
    n = q ? (size_t)(q - v) : strlen(v);
    if (n >= sizeof f.value) n = sizeof f.value - 1;
    memcpy(f.value, v, n);
    f.value[n] = 0;
  }
}

// The XML calls get null, not an empty string, for an attribute or value that the field name does
// not have.
const char* or_null(const char* s) { return s && *s ? s : nullptr; }

// Normalises a text taken from a filled XML tree into out, with map entry k the
// input offset of output byte k.
bool normalise_tree_text(d_string* out, int_array* map, const char* in, uint32_t keep_punctuation) {
  uint64_t n = strlen(in);
  // No case below writes more bytes than it reads, so n + 1 is enough for the text and its NUL.
  // The length limit keeps each offset within the signed 32-bit map entries.
  if (n >= 0x7FFFFFFF || !reserve_d_string(out, n + 1) || !reserve_doubling_int_array(map, (uint32_t)n + 1))
    return false;
  uint64_t o = 0;
  // Byte and origin are written at the same index, so text and map cannot drift apart.
  auto put = [&](char c, uint64_t from) {
    out->buf[o] = c;
    map->items[o] = (int32_t)from;
    o++;
  };
  for (uint64_t i = 0; i < n;) {
    const char* p = in + i;
    uint8_t b = (uint8_t)*p;
    // These two bytes are the UTF-8 no-break space. It becomes two spaces, each mapped to its own
    // input byte. Reading p[1] is possible because the text ends with a NUL.
    if (b == 0xC2 && (uint8_t)p[1] == 0xA0) {
      put(' ', i);
      put(' ', i + 1);
      i += 2;
    } else if (starts_with(p, "&amp;")) {
      put('&', i);
      // The whole entity is skipped for one output byte: the input a&amp;b becomes a&b with the
      // map 0, 1, 6.
      i += 5;
    } else if (starts_with(p, "&lt;")) {
      put('<', i);
      i += 4;
    } else if (starts_with(p, "&gt;")) {
      put('>', i);
      i += 4;
    } else if (starts_with(p, "&quot;")) {
      put('"', i);
      i += 6;
    } else if (starts_with(p, "&apos;")) {
      put(keep_punctuation ? '\'' : ' ', i);
      i += 6;
    } else if (b == '\'') {
      put(keep_punctuation ? '\'' : ' ', i++);
    } else if (b == ',' || b == '/') {
      put(' ', i++);
    } else if (b == '?') {
      // One byte replaces one byte here, so the mapping is not shifted; without keep_punctuation
      // the question mark turns into a full stop.
      put(keep_punctuation ? '?' : '.', i++);
    } else if (b == '&' && (p[1] == 'l' || p[1] == 'g' || p[1] == 'q')) {
      i++;  // a stray ampersand before an entity-like letter is dropped
    } else {
      put((char)b, i++);
    }
  }
  // The NUL takes the extra reserved byte and has no map entry, so only offsets below len may be
  // looked up in the map.
  out->buf[o] = 0;
  out->len = o;
  return true;
}

// Appends one segment to the engine's table; false when no memory.
bool add_segment(run& d, const char* text, uint64_t length, uint64_t start, uint32_t field_paragraph) {
  mcat_engine* e = d.e;
  uint32_t k = d.segments;
  // The text is kept as an offset and not as a pointer, because later appends may move the buffer.
  uint64_t at = e->segment_texts->len;
  append_bytes_d_string(e->segment_texts, text, length);
  // A failed append shows only in the length, which then has not grown by the full amount.
  if (e->segment_texts->len != at + length) return false;
  // Each stored text gets its own NUL, as the segments lie one after another and are read as C
  // strings.
  append_char_d_string(e->segment_texts, 0);
  int32_t w[SEG_WORDS] = {(int32_t)at, (int32_t)length, (int32_t)start, (int32_t)d.sentence, (int32_t)d.paragraph,
                          (int32_t)field_paragraph, 0, -1};
  // Segment 2 takes words 16 to 23. The count is raised only after this write succeeded, so
  // match_segments does not meet a half-written entry.
  if (!set_range_int_array(e->sentence_bounds, k * SEG_WORDS, SEG_WORDS, w)) return false;
  d.segments++;
  return true;
}

// Cuts a field text into segments in the engine's table; false when no memory.
bool segment_field(run& d, const char* text) {
  mcat_engine* e = d.e;
  // The table and text buffer are reused from field to field. Resetting the count and length drops
  // the old segments without giving the memory back.
  d.segments = 0;
  e->segment_texts->len = 0;
  uint64_t length = strlen(text);
  // A splitter is used only when some rule needs its unit; otherwise the larger piece stays whole.
  sentence_tkzo* paragraphs = d.r->uses_paragraphs ? d.r->paragraph_splitter : nullptr;
  sentence_tkzo* sentences = d.r->uses_sentences ? d.r->sentence_splitter : nullptr;
  if (length > PARAGRAPH_LIMIT) {
    paragraphs = nullptr;
    // A long field goes to sentences only; with no sentence splitter at all it is one segment.
    if (!sentences) sentences = d.r->sentence_splitter;
  }
  bool ok = true;
  // With nothing to cut by, the whole field is one segment at offset 0, and the sentence and
  // paragraph counters do not move.
  if (!paragraphs && !sentences) return add_segment(d, text, length, 0, 0);
  sentence_state* ps = paragraphs ? new_state_sentence_tkzo(paragraphs) : nullptr;
  sentence_state* ss = sentences ? new_state_sentence_tkzo(sentences) : nullptr;
  // A missing state stops the cutting but not the function, so that the other state is still freed
  // below.
  if ((paragraphs && !ps) || (sentences && !ss)) ok = false;
  // Cuts a piece into sentences (blank ones skipped) starting at offset base.
  auto cut_sentences = [&](const char* piece, uint64_t base, uint32_t field_paragraph) {
    // The same sentence state serves each paragraph in turn, since asking for the first token
    // restarts it on the new piece. A failed append ends the loop through ok.
    for (sentence_state* s = first_token_sentence_tkzo(ss, piece, sentences, e->light_pool); s && ok;
         s = next_token_sentence_tkzo(ss, piece, sentences, e->light_pool)) {
      const char* t = s->text ? s->text->buf : "";
      if (is_blank(t)) continue;
      // The start is relative to the piece. A sentence at 12 in a paragraph that begins at 40 is
      // stored with start 52, relative to the field.
      ok = add_segment(d, t, s->text->len, base + s->start, field_paragraph);
      // Raised after storing, so numbers begin at 0, and skipped blank sentences use up no number.
      d.sentence++;
    }
  };
  if (ok && paragraphs) {
    uint32_t field_paragraph = 0;
    for (sentence_state* p = first_token_sentence_tkzo(ps, text, paragraphs, e->light_pool); p && ok;
         p = next_token_sentence_tkzo(ps, text, paragraphs, e->light_pool)) {
      const char* t = p->text ? p->text->buf : "";
      if (sentences)
        cut_sentences(t, p->start, field_paragraph);
      else
        ok = add_segment(d, t, p->text ? p->text->len : 0, p->start, field_paragraph);
      // field_paragraph begins at 0 in each field, while d.paragraph runs on over the groups. Both
      // also count a paragraph that produced no sentence.
      field_paragraph++;
      d.paragraph++;
    }
  } else if (ok) {
    // Without paragraphs all sentences of the field share field paragraph 0.
    cut_sentences(text, 0, 0);
  }
  if (ps) free_state_sentence_tkzo(ps, paragraphs, 0);
  if (ss) free_state_sentence_tkzo(ss, sentences, 0);
  return ok;
}

// True when the element (with attribute value) exists in the light document,
// or, for a path query, selects at least one element.
bool element_exists(run& d, const field_name& f, const char* name, bool try_query) {
  nxml_doc* doc = d.input->doc;
  if (!doc) return false;
  if (find_element_nxml_doc(doc, f.element, or_null(f.attribute), or_null(f.value))) return true;
  // The name "all" is never read as a path query, and callers can rule the query out with
  // try_query.
  if (!try_query || strcmp(name, "all") == 0) return false;
  mcat_input* in = d.input;
  // The query object stays with the input and its context with the engine, so both are made once
  // and reused for later fields.
  if (!in->xpath) in->xpath = new_nxml_xpath();
  if (!d.e->xpath_context) d.e->xpath_context = new_context_nxml_xpath();
  if (!in->xpath || !d.e->xpath_context) return false;
  set_nxml_doc_nxml_xpath(in->xpath, doc);
  if (!parse_str_nxml_xpath(in->xpath, name, d.e->xpath_context)) return false;
  // The parsed query stays in the input. extract_xml_field depends on this, as it reads the text
  // from it right after a positive answer.
  return get_count_nxml_xpath(in->xpath) > 0;
}

// The field's text from the light XML document into the engine's field text,
// with its map to XML offsets.
void extract_xml_field(run& d, const field_name& f, const char* name, tokenizer_o* tokenizer) {
  mcat_engine* e = d.e;
  d_string* out = e->field_text;
  // The reset comes first because a field that is not found adds nothing, and match_field must
  // then see an empty text and not that of the previous field.
  reset_d_string(out);
  uint32_t tokens = 0, bytes = 0;
  hash_string* marked = d.ctx->use_marker_tags ? d.ctx->marker_tags : nullptr;
  nxml_doc* doc = d.input->doc;
  bool is_all = strcmp(f.element, "all") == 0;
  // "all" goes straight to the text extraction. Any other name is looked up as an element first,
  // and only a miss tries it as a path query.
  if (!is_all && !find_element_nxml_doc(doc, f.element, or_null(f.attribute), or_null(f.value))) {
    // This call is also what prepares the query from which the next call takes the text, so it
    // cannot be dropped or moved.
    if (element_exists(d, f, name, true))
      get_text_nxml_xpath(out, d.input->xpath, &tokens, e->match_ids, &bytes, e->paragraph_bounds, tokenizer, marked,
                          " . ");
  } else if (d.ctx->qualified_fields) {
    // Without an engine separator a fixed pair of bytes is used, as with the default prefix.
    const char* separator = e->separator ? e->separator : "\xBC\xBD";
    get_text_affixed_nxml_doc(out, doc, f.element, or_null(f.attribute), or_null(f.value), &tokens, e->match_ids,
                              &bytes, e->paragraph_bounds, tokenizer, marked, 1, d.prefix->buf, separator);
  } else {
    get_text_nxml_doc(out, doc, f.element, or_null(f.attribute), or_null(f.value), &tokens, e->match_ids, &bytes,
                      e->paragraph_bounds, tokenizer, marked, 1, ".");
  }
  // From here on paragraph_bounds holds the XML offset of each field byte, and to_document_offset
  // reads it.
  d.extraction_map = true;
}

// Maps a field-relative byte offset to the XML text when the field came with a map.
uint32_t to_document_offset(const run& d, uint32_t offset, uint64_t field_length) {
  // An offset beyond the field or the map comes back unchanged instead of reading outside the map.
  if (!d.extraction_map || offset >= field_length || offset >= d.e->paragraph_bounds->size) return offset;
  return (uint32_t)d.e->paragraph_bounds->items[offset];
}

// Collects the stretch [first, last] of segment text when it holds a space.
void collect(run& d, const char* seg, uint64_t seg_length, uint32_t first, uint32_t last) {
  // first and last are both inclusive, so last must lie strictly below the segment length.
  if (!d.ctx->collect_texts || first > last || last >= seg_length) return;
  // A stretch without a space, such as a single word, is not collected.
  if (!memchr(seg + first, ' ', last - first + 1)) return;
  // Spaces are left out: "New York" is stored as "NewYork" with a NUL behind it. The count tells
  // document_matcher how many such strings to read back.
  d_string* texts = d.store->matched_texts;
  for (uint32_t i = first; i <= last; i++)
    if (seg[i] != ' ') append_char_d_string(texts, seg[i]);
  append_char_d_string(texts, 0);
  d.store->matched_text_count++;
}

// The relevancy weight of a stretch of segment text: its lower-cased form's term weight, else 1.
uint32_t weight_of(run& d, const char* seg, uint64_t seg_length, uint32_t first, uint32_t last) {
  // Only mode 3 with a weight table looks anything up; a stretch outside the segment also weighs
  // 1.
  if (d.ctx->mode != 3 || !d.weights || first > last || last >= seg_length) return 1;
  reset_d_string(d.scratch);
  // The cast matters: tolower must not be given a negative value, which a byte above 127 could be
  // as plain char.
  for (uint32_t i = first; i <= last; i++) append_char_d_string(d.scratch, (char)tolower((uint8_t)seg[i]));
  uint32_t w = find_static_hash_string(d.scratch->buf, d.weights);
  return w == ABSENT ? 1 : w;
}

// Link occurrences of the pre-pass that fall inside the segment [seg_start, seg_end)
// of the field; cursor moves on from segment to segment.
void use_link_spans(run& d, uint32_t& cursor, uint32_t field_index, uint32_t slot, const char* seg,
                    uint64_t seg_length, uint64_t seg_start, uint64_t field_length, uint32_t tokens_before,
                    uint32_t sentence, uint32_t paragraph, uint32_t field_paragraph, uint32_t weight_index) {
  mcat_engine* e = d.e;
  uint64_t seg_end = seg_start + seg_length;  // exclusive, field-relative
  const char* info = e->link_infos->buf;
  // The info strings lie one after another, so the one that belongs to cursor is found by stepping
  // over those before it.
  for (uint32_t i = 0; i < cursor && i < d.link_count; i++) info += strlen(info) + 1;
  for (; cursor < d.link_count; cursor++, info += strlen(info) + 1) {
    // Entries 2k and 2k + 1 are the first and last byte of link k, both inclusive.
    uint32_t sb = (uint32_t)get_int_array(e->link_byte_list, 2 * cursor);
    uint32_t eb = (uint32_t)get_int_array(e->link_byte_list, 2 * cursor + 1);
    // Field-relative offsets of the segment, in the document's coordinates when mapped.
    uint32_t seg_first = to_document_offset(d, (uint32_t)seg_start, field_length);
    uint32_t seg_last = to_document_offset(d, (uint32_t)(seg_end ? seg_end - 1 : 0), field_length);
    if (!d.extraction_map) {
      seg_first = (uint32_t)seg_start;
      seg_last = (uint32_t)(seg_end ? seg_end - 1 : 0);
    }
    // This link began before the segment. If it also ends behind it, the walk stops and the cursor
    // stays; if it ends inside, it is passed over. With segments 0 to 49 and 50 to 99, a link from
    // 45 to 55 stops the first walk and is skipped in the second, so it is recorded in neither.
    if (sb < seg_first) {
      if (eb > seg_last) break;
      continue;
    }
    // The link may belong to a later segment, so the cursor stays on it for the next call. This
    // relies on links that come in text order.
    if (eb > seg_last) break;
    uint32_t link_id = (uint32_t)atoi(info);
    if (!d.r->link_set_starts || link_id >= d.r->link_set_start_count) continue;
    // Each link has a run of entries indexed by field slot: with start 12 and slot 3, item 15
    // names the action set. ABSENT or END there means that the link does nothing in this field.
    uint32_t at = d.r->link_set_starts[link_id] + slot;
    if (at >= d.r->link_set_item_count) continue;
    uint32_t term = d.r->link_set_items[at];
    if (term == ABSENT || term == END) continue;
    uint32_t first_tok = (uint32_t)get_int_array(e->link_token_list, 2 * cursor) + tokens_before;
    uint32_t last_tok = (uint32_t)get_int_array(e->link_token_list, 2 * cursor + 1) + tokens_before;
    set_int_array(d.store->byte_offsets, 2 * first_tok, (int32_t)sb);
    set_int_array(d.store->byte_offsets, 2 * last_tok + 1, (int32_t)eb);
    uint32_t rel_first = sb - seg_first, rel_last = eb - seg_first;
    collect(d, seg, seg_length, rel_first, rel_last);
    uint32_t weight = weight_of(d, seg, seg_length, rel_first, rel_last);
    const uint32_t* items = action_set(d.r, term);
    if (!items) continue;
    const uint32_t* limit = d.r->set_items + d.r->set_item_count;
    uint32_t rec[MCAT_OCCURRENCE_WORDS] = {0,      first_tok, last_tok, sentence,     paragraph,
                                           field_index, weight, 0,        weight_index, field_paragraph};
    for (; items < limit && *items != END; items++) {
      uint32_t t = *items;
      rec[0] = rec[7] = t;
      uint32_t minimum = d.r->u_numbers ? find_hash_long(t, d.r->u_numbers) : ABSENT;
      // Terms without a required number, or with one below 2, are recorded at once, since the
      // first text already satisfies them.
      if (minimum == ABSENT || minimum < 2) {
        add_mcat_occurrences(d.store, t, 1, rec, d.ctx, d.r, d.e);
        continue;
      }
      // The distinct text seen for this rule term in this document.
      uint64_t text_length = strlen(d.text);
      reset_d_string(d.scratch);
      if (sb <= eb && eb < text_length) append_n_padded_d_string(d.scratch, d.text + sb, eb - sb + 1);
      // The term number is part of the key, so the same text counts separately for each rule term,
      // as in "Paris#17".
      append_printf_d_string(d.scratch, "#%u", t);
      uint32_t before = e->distinct_texts ? find_hash_string(d.scratch->buf, e->distinct_texts) : ABSENT;
      uint32_t seen = find_hash_long(t, e->seen_terms);
      if (seen == ABSENT) seen = 0;
      // Only a text not met before for this term raises the count; a repeat leaves it as it is.
      if (before == ABSENT) {
        set_hash_string(e->distinct_texts, d.scratch->buf, 1);
        seen++;
        set_hash_long(e->seen_terms, t, seen);
      }
      // With a minimum of 2, the text A is held back, and so is a second A. When B arrives the
      // count reaches 2: both A records are added first, then B.
      if (seen < minimum) {
        if (set_range_int_array(e->held, d.held, MCAT_OCCURRENCE_WORDS, (const int32_t*)rec))
          d.held += MCAT_OCCURRENCE_WORDS;
        continue;
      }
      // Enough distinct texts: what was held back for this term goes first.
      for (uint32_t h = 0; h + MCAT_OCCURRENCE_WORDS <= d.held; h += MCAT_OCCURRENCE_WORDS) {
        if ((uint32_t)e->held->items[h] != t) continue;
        add_mcat_occurrences(d.store, t, 1, (const uint32_t*)e->held->items + h, d.ctx, d.r, d.e);
        // Marks the record as passed on, so that the next occurrence of this term does not add it
        // again. The array itself is not shortened.
        e->held->items[h] = (int32_t)ABSENT;
      }
      add_mcat_occurrences(d.store, t, 1, rec, d.ctx, d.r, d.e);
    }
  }
}

// atoi of one NUL-ended info string, with where the next one begins: the plain
// decimal numbers the matchers write are read in the pass that finds their end.
inline uint32_t info_number(const char* info, const char** next) {
  uint32_t v = 0, k = 0;
  // At most nine digits are read here, and 999999999 still fits in 32 bits, so v cannot overflow.
  for (; k < 9 && info[k] >= '0' && info[k] <= '9'; k++) v = v * 10 + (uint32_t)(info[k] - '0');
  // Taken only when the string is nothing but digits. A longer number or one followed by other
  // text goes through strlen and atoi instead.
  if (k > 0 && info[k] == 0) {
    *next = info + k + 1;
    return v;
  }
  *next = info + strlen(info) + 1;
  return (uint32_t)atoi(info);
}

// Matches the segments of one field.
void match_segments(run& d, uint32_t field_index, uint32_t slot, mcat_matcher* m, const char* raw_field,
                    uint64_t field_length, uint32_t weight_index, uint32_t& field_tokens) {
  mcat_engine* e = d.e;
  uint32_t count = d.segments;
  // An option in the context overrides the field's own one; with neither, the type is 0.
  uint32_t match_type = d.ctx->term_option ? 1
                        : (d.fields && d.fields->options_flag && d.fields->match_options)
                            ? (uint32_t)get_int_array(d.fields->match_options, slot)
                            : 0;
  // Lives across the segments, so that links already dealt with are not looked at again.
  uint32_t cursor = 0;
  d.held = 0;
  clear_hash_long(e->seen_terms);
  for (uint32_t s = 0; s < count; s++) {
    const int32_t* w = e->sentence_bounds->items + s * SEG_WORDS;
    // Taken as a pointer only now, when segment_field has finished appending and the buffer no
    // longer moves.
    const char* seg = e->segment_texts->buf + w[SEG_TEXT];
    uint64_t seg_length = (uint32_t)w[SEG_LENGTH];
    uint64_t seg_start = (uint32_t)w[SEG_START];
    uint32_t sentence = (uint32_t)w[SEG_SENTENCE], paragraph = (uint32_t)w[SEG_PARAGRAPH];
    uint32_t field_paragraph = (uint32_t)w[SEG_FIELD_PARAGRAPH];
    // Only the last segment's collected texts stay.
    reset_d_string(d.store->matched_texts);
    d.store->matched_text_count = 0;
    // The unnormalised stretch of a tree text that the segment came from.
    const char* raw = nullptr;
    if (raw_field && d.stretch_ok && seg_length) {
      // work_ints is the map from normalise_tree_text. For the input a&amp;b, field bytes 0 to 2
      // lead to raw bytes 0 and 6, so the raw stretch is 7 bytes long.
      uint32_t a = (uint32_t)get_int_array(e->work_ints, (uint32_t)seg_start);
      uint32_t b = (uint32_t)get_int_array(e->work_ints, (uint32_t)(seg_start + seg_length - 1));
      uint64_t raw_length = strlen(raw_field);
      // The mapped ends must be in order and inside the raw text. Otherwise this segment and the
      // later ones go to the matcher without a raw stretch.
      if (b < a || b >= raw_length) {
        d.stretch_ok = false;
      } else {
        reset_d_string(e->work_text);
        append_n_padded_d_string(e->work_text, raw_field + a, b - a + 1);
        raw = e->work_text->buf;
      }
    }
    uint32_t tokens = 0, words = 0;
    // The matcher learns whether this is the first or last segment of the field. It returns the
    // number of hits, whose positions count from the start of the segment.
    uint32_t n = match_mcat_matcher(e->token_spans, e->byte_spans, e->infos, &tokens, seg,
                                    raw, s == 0, s + 1 == count, (int32_t)match_type,
                                    m, e, d.cases, d.variant, d.ctx, d.punct, &words, nullptr, nullptr,
                                    d.links_ran ? 1 : 0);
    // With 100 tokens in earlier fields and 20 in earlier segments, a hit on token 3 gets the
    // document position 123.
    uint32_t before = d.doc_tokens + field_tokens;
    const char* info = e->infos->buf;
    for (uint32_t i = 0; i < n; i++) {
      const char* next_info;
      uint32_t term = info_number(info, &next_info);
      uint32_t first_tok = (uint32_t)get_int_array(e->token_spans, 2 * i) + before;
      uint32_t last_tok = (uint32_t)get_int_array(e->token_spans, 2 * i + 1) + before;
      uint32_t rel_first = (uint32_t)get_int_array(e->byte_spans, 2 * i);
      uint32_t rel_last = (uint32_t)get_int_array(e->byte_spans, 2 * i + 1);
      // Segment offsets become field offsets by adding seg_start, and only then can the map to the
      // XML text be applied.
      uint32_t sb = to_document_offset(d, (uint32_t)(rel_first + seg_start), field_length);
      uint32_t eb = to_document_offset(d, (uint32_t)(rel_last + seg_start), field_length);
      // Start and end share one array: a hit on tokens 123 to 125 writes its first byte at index
      // 246 and its last at 251.
      set_int_array(d.store->byte_offsets, 2 * first_tok, (int32_t)sb);
      set_int_array(d.store->byte_offsets, 2 * last_tok + 1, (int32_t)eb);
      collect(d, seg, seg_length, rel_first, rel_last);
      uint32_t weight = weight_of(d, seg, seg_length, rel_first, rel_last);
      // Words 0 and 7 are left at 0 because record_set puts the rule term there, once for each
      // term of the action set.
      uint32_t rec[MCAT_OCCURRENCE_WORDS] = {0,      first_tok, last_tok, sentence,     paragraph,
                                             field_index, weight, 0,        weight_index, field_paragraph};
      record_set(d, term, rec);
      info = next_info;
    }
    if (d.links_ran)
      use_link_spans(d, cursor, field_index, slot, seg, seg_length, seg_start, field_length, before, sentence,
                     paragraph, field_paragraph, weight_index);
    // Added after the link spans, which still need the count before this segment. Segments without
    // a hit count too, or later positions would shift.
    field_tokens += tokens;
  }
}

// Existence of a field whose text is empty (or that is only tested for existence).
void record_empty_field_existence(run& d, uint32_t index, bool is_group, bool has_matcher, const field_name& f,
                                  const char* name) {
  // Groups get no existence record, neither here nor for a text that is present.
  if (is_group) return;
  bool present = false;
  // Only the light XML document can show an element that exists without text. For plain, HTML and
  // tree input an empty text is recorded as absent. The path query is tried only for a field
  // without a matcher.
  if (d.xml && !d.tree && d.input->doc) present = element_exists(d, f, name, !has_matcher);
  record_existence(d.store, index, present ? 1 : 0, d.r, d.ctx, d.e);
}

// One field of the document: its text, existence, weighted categorizer and matches.
void match_field(run& d, uint32_t index, const char* name, bool is_group) {
  mcat_engine* e = d.e;
  field_name f;
  split_field_name(f, name);
  uint32_t weight_index = d.ctx->field_weight_index ? find_hash_string(name, d.ctx->field_weight_index) : ABSENT;
  // All groups share the one matcher at first_group, while index keeps them apart in the records.
  uint32_t slot = is_group ? d.fields->first_group : index;
  mcat_matcher* m = get_field_matcher(d.r, slot);
  bool existence_only = !is_group && d.fields && d.fields->existence_only &&
                        get_int_array(d.fields->existence_only, index) != 0;
  if (!is_group) {
    // Regular fields start numbering at 0; groups go on from the field before, so a second group
    // does not reuse the sentence numbers of the first.
    d.sentence = 0;
    d.paragraph = 0;
  }
  // Only extract_xml_field sets it, so a value left from the previous field would send offsets
  // through a map that does not belong to this text.
  d.extraction_map = false;
  const char* text = "";
  const char* raw_field = nullptr;
  if (d.xml && d.tree) {
    if (!existence_only) {
      reset_d_string(e->token_text);
      // The text is collected in token_text and normalised into field_text, because match_segments
      // needs both forms at once.
      get_text_sep_xml_tree(e->token_text, d.input->tree, f.element, " ");
      // If this fails, text stays empty and the field is handled like one without text.
      if (normalise_tree_text(e->field_text, e->work_ints, e->token_text->buf, d.ctx->keep_punctuation)) {
        text = e->field_text->buf;
        raw_field = e->token_text->buf;
      }
    }
  } else if (d.xml) {
    // Without a matcher nothing is extracted, so a light XML field then takes the path for empty
    // texts and the weighted categorizer does not read it either.
    if (!existence_only && m) {
      extract_xml_field(d, f, name, m->tokenizer);
      text = e->field_text->buf;
    }
  } else if (d.html_input) {
    text = d.html->buf;
  } else {
    text = d.text;
  }
  if (existence_only || !*text) {
    record_empty_field_existence(d, index, is_group, m != nullptr, f, name);
    if (existence_only || !d.r->weighted) return;
  }
  if (d.r->weighted && *text) {
    wcat_work* work = new_wcat_work();
    if (work) {
      // The categorizer is given the field matcher's tokenizer before it reads the text.
      if (m && m->tokenizer) attach_tokenizer_wcat(d.r->weighted, m->tokenizer);
      d.wcat_entries += categorize_wcat(d.result, text, d.xml ? 1 : 0, d.cases, d.r->weighted, work, e);
      free_wcat_work(work, 0);
    }
  }
  if (!*text) return;
  if (!is_group) record_existence(d.store, index, 1, d.r, d.ctx, d.e);
  if (!m) return;
  uint64_t field_length = strlen(text);
  uint32_t field_tokens = 0;
  // When segmenting fails there are no matches, but the field is still entered below with 0
  // tokens.
  if (segment_field(d, text)) match_segments(d, index, slot, m, raw_field, field_length, weight_index, field_tokens);
  uint32_t total = d.doc_tokens + field_tokens;
  // The last argument is the position of the last token so far, and the test for 0 keeps it from
  // wrapping around when there are no tokens at all.
  set_field_mcat_occurrences(d.store, index, field_tokens, d.doc_tokens, total ? total - 1 : 0);
  d.doc_tokens = total;
}

// Runs the rule set's links once over the whole document; their occurrences wait in the engine.
void link_pre_pass(run& d) {
  mcat_engine* e = d.e;
  // Texts counted as distinct belong to one document, so those of the previous one must go before
  // any link is recorded.
  clear_hash_string(e->distinct_texts);
  d.links_ran = true;
  const char* whole = d.text;
  d_string* extracted = nullptr;
  if (d.xml && d.tree) {
    extracted = new_d_string(strlen(d.text) + 1);
    if (extracted) get_text_sep_xml_tree(extracted, d.input->tree, nullptr, " ");
  } else if (d.xml && d.input->doc) {
    extracted = new_d_string(strlen(d.text) + 1);
    // The caller makes sure that at least one of the two links exists, so one of them can supply
    // the tokenizer.
    mcat_link_matcher* link = d.r->concepts_link ? d.r->concepts_link : d.r->ruxo_link;
    uint32_t tokens = 0, bytes = 0;
    if (extracted)
      get_text_nxml_doc(extracted, d.input->doc, "all", nullptr, nullptr, &tokens, e->match_ids, &bytes,
                        e->paragraph_bounds, link->tokenizer, d.ctx->use_marker_tags ? d.ctx->marker_tags : nullptr,
                        1, ".");
  } else if (d.html_input) {
    whole = d.html->buf;
  }
  if (extracted) whole = extracted->buf;
  uint32_t tokens = 0, words = 0;
  // The whole text goes in as a single segment, first and last at once, and without a field
  // matcher, so that only the two links run. Their results stay in the engine's link lists until
  // use_link_spans reads them.
  d.link_count = match_mcat_matcher(e->link_token_list, e->link_byte_list, e->link_infos, &tokens, whole, nullptr, 1,
                                    1, 0, nullptr, e, d.cases, d.variant, d.ctx, d.punct, &words, d.r->concepts_link,
                                    d.r->ruxo_link, 0);
  // Only now, since whole points into this buffer for XML input.
  free_d_string(extracted);
}

// Replaces the matches of the rule set's replacement matcher in the input
// text; the replaced text becomes the document text. Returns it, or null.
d_string* replace_text(run& d) {
  mcatrules* r = d.r;
  if (!r->replacement || !r->matchers || get_slot_count_mcat_fields(r->fields) == 0) return nullptr;
  mcat_matcher* m0 = r->matchers[0];
  if (!m0 || !m0->tokenizer) return nullptr;
  clmatcher* cl = r->replacement;
  // The replacement matcher must cut words as the field matcher does, so it takes over that
  // tokenizer: it gives up its own and raises the count of the shared one, as both now hold it.
  if (cl->tokenizer != m0->tokenizer) {
    if (cl->tokenizer) cl->tokenizer->free(cl->tokenizer, 0);
    m0->tokenizer->ref_count++;
    cl->tokenizer = m0->tokenizer;
  }
  d_string* out = new_d_string(strlen(d.text) + 100);
  int_array* offsets = new_int_array(100);
  hash_long* starts = new_hash_long(100);
  d_strings* texts = new_d_strings(100);
  // If one allocation failed, n is 0 and the same cleanup runs as for a text without a match.
  uint32_t n = (out && offsets && starts && texts) ? replace_matches_clmatcher(cl, d.text, out, offsets, nullptr,
                                                                              starts, texts)
                                                   : 0;
  free_array(offsets);
  // Null tells document_matcher to go on with the input text.
  if (n == 0) {
    free_d_string(out);
    free_hash_long(starts);
    free_d_strings(texts, 0);
    return nullptr;
  }
  // The store takes over the offsets and the texts, so those of the previous document are freed
  // first and the new ones are not freed here.
  free_hash_long(d.store->replacement_offsets);
  if (d.store->replaced_texts) free_d_strings(d.store->replaced_texts, d.store->replaced_texts->owner);
  d.store->replacement_offsets = starts;
  d.store->replaced_texts = texts;
  // The result gets its own copy; out goes to the caller, which reads from it and has to free it.
  set_d_string(d.result->rewritten_text, out->buf);
  return out;
}

uint32_t document_entry(mcat_result* result, const char* text, mcatrules* r, mcatrules_context* ctx,
                        mcat_engine* e, static_hash_string* weights, case_mapping* cases, int32_t variant) {
  if (!result || !text || !r || !ctx || !e || !e->input) return 0;
  clear_mcat_result(result);
  mcat_input* in = e->input;
  // A text that does not parse as XML is matched as plain text instead of being given up.
  if (in->xml && !parse_str_nxml_doc(in->doc, text, e->parser)) set_format_mcat_input(in, "txt");
  set_text_mcat_input(in, text);
  set_int_member_mcatrules_context(ctx, 1);
  if (result->rule_hash) clear_hash_long(result->rule_hash);
  // The rules that the requested ones depend on are added before matching; repeating this for each
  // document adds nothing new.
  close_rules_mcatrules_context(ctx, r);
  document_matcher(result, in, r, ctx, e, cases, variant, nullptr, weights);
  sort_spans_mcat_result(result);
  // Returns the number of spans in the result, not the value that document_matcher returns.
  return result->nb_spans;
}

}  // namespace

uint32_t is_blank(const char* text) {
  // Null counts as blank.
  if (!text) return 1;
  for (; *text; text++)
    if (!isspace((uint8_t)*text)) return 0;
  return 1;
}

mcat_matcher* get_field_matcher(const mcatrules* r, uint32_t index) {
  if (!r || !r->matchers || !r->fields) return nullptr;
  // All groups together have one extra slot. Five fields with three groups make 6 slots, so index
  // 6 gives null.
  uint32_t slots = r->fields->count + (r->fields->group_count ? 1 : 0);
  return index < slots ? r->matchers[index] : nullptr;
}

uint32_t record_existence(mcat_occurrences* store, uint32_t field, uint32_t present, const mcatrules* r,
                          const mcatrules_context* context, mcat_engine* engine) {
  // Returns 1 on every path, even when nothing could be recorded, so the result says nothing about
  // success.
  if (!store || !r || !r->fields) return 1;
  uint32_t slots = get_slot_count_mcat_fields(r->fields);
  // Presence and absence have separate tables, both indexed by field, so a rule can react to a
  // missing field as well.
  const uint32_t* sets = present ? r->field_exists_sets : r->field_absent_sets;
  if (!sets || field >= slots) return 1;
  const uint32_t* items = action_set(r, sets[field]);
  if (!items) return 1;
  const uint32_t* limit = r->set_items + r->set_item_count;
  for (; items < limit && *items != END; items++) {
    uint32_t t = *items;
    // Existence has no place in the text, so the token, sentence and paragraph words are 0; the
    // weight is 1 and there is no weight index.
    uint32_t rec[MCAT_OCCURRENCE_WORDS] = {t, 0, 0, 0, 0, field, 1, t, ABSENT, 0};
    add_mcat_occurrences(store, t, 1, rec, context, r, engine);
  }
  return 1;
}

void blank_markup_with_meta(char* text, int32_t keep_meta) {
  static const char* const script_open[] = {"script", "SCRIPT", "Script", nullptr};
  static const char* const script_close[] = {"</script>", "</SCRIPT>", "</Script>", nullptr};
  static const char* const meta[] = {"meta", "META", "Meta", nullptr};
  static const char* const name_open[] = {"name=\"", "NAME=\"", "Name=\"", nullptr};
  static const char* const wanted[] = {"keywords", "KEYWORDS",    "Keywords",    "KeyWords",
                                       "description", "DESCRIPTION", "Description", nullptr};
  static const char* const content_open[] = {"content=\"", "CONTENT=\"", "Content=\"", nullptr};
  // Works in place and turns each removed byte into a space. The length never changes, so an
  // offset in the blanked text is also valid in the original.
  if (!text) return;
  char* p = text;
  while (*p) {
    if (starts_with(p, "&nbsp;")) {
      blank(p, 6);
      p += 6;
      continue;
    }
    if (starts_with(p, "&amp;")) {
      blank(p, 5);
      p += 5;
      continue;
    }
    if (*p != '<') {
      p++;
      continue;
    }
    *p++ = ' ';
    // Script text is dropped as a whole, even where it contains brackets. Without a closing tag
    // everything up to the end of the text is blanked.
    if (starts_with_any(p, script_open)) {
      // Everything up to and including the closing script tag goes.
      while (*p) {
        size_t n = starts_with_any(p, script_close);
        if (n) {
          blank(p, n);
          p += n;
          break;
        }
        *p++ = ' ';
      }
      continue;
    }
    while (*p && *p != '>') {
      // Looked for at each position inside the tag, not just at its start, and only when keep_meta
      // is set.
      size_t n = keep_meta ? starts_with_any(p, meta) : 0;
      if (!n) {
        *p++ = ' ';
        continue;
      }
      blank(p, n);
      p += n;
      // The name has to come before the content: of meta name="keywords" content="red car" only
      // red car is left, while the reverse order leaves nothing.
      bool want_content = false;
      while (*p && *p != '>') {
        if ((n = starts_with_any(p, name_open)) != 0) {
          blank(p, n);
          p += n;
          // Compares only the beginning of the value, so a longer name that starts with one of the
          // words is accepted too.
          if ((n = starts_with_any(p, wanted)) != 0) {
            blank(p, n);
            p += n;
            want_content = true;
          }
          continue;
        }
        if (want_content && (n = starts_with_any(p, content_open)) != 0) {
          // The content text stays; its closing quote is blanked with the rest.
          blank(p, n);
          // The loop that follows stops only at a quote or the end of the text, so a closing
          // bracket inside the content does not end the tag.
          p += n;
          while (*p && *p != '"') p++;
          // One wanted name keeps one content; a second one needs its own name before it.
          want_content = false;
          continue;
        }
        *p++ = ' ';
      }
      // The inner loop has read up to the closing bracket or the end, so the tag is finished.
      break;
    }
    if (*p == '>') *p++ = ' ';
  }
}

void blank_markup(char* text) { blank_markup_with_meta(text, 1); }

uint32_t document_matcher(mcat_result* result, mcat_input* input, mcatrules* r, mcatrules_context* ctx,
                          mcat_engine* e, case_mapping* cases, int32_t concepts_variant,
                          uni_punc_mapping* punctuation, static_hash_string* term_weights) {
  if (!result || !input || !r || !ctx || !e) return 0;
  run d;
  // Zeroing gives null pointers, cleared flags and counters at 0, so only what differs is set
  // below.
  memset(&d, 0, sizeof d);
  d.result = result;
  d.input = input;
  d.r = r;
  d.ctx = ctx;
  d.e = e;
  d.cases = cases;
  d.variant = concepts_variant;
  d.punct = punctuation;
  d.weights = term_weights;
  d.store = e->occurrences;
  d.fields = r->fields;
  d.stretch_ok = true;
  d.text = input->text && input->text->buf ? input->text->buf : "";
  // Room for the prefix, the dot and the NUL.
  d.prefix = new_d_string(e->prefix_length + 4);
  d.scratch = new_d_string(100);
  if (!d.prefix || !d.scratch) {
    free_d_string(d.prefix);
    free_d_string(d.scratch);
    return 0;
  }
  // 1. Preparation.
  prepare_ruxo_mcat_engine(e, r);
  if (e->prefix) {
    append_n_padded_d_string(d.prefix, e->prefix, e->prefix_length);
    append_char_d_string(d.prefix, '.');
  } else {
    append_fast_d_string(d.prefix, "\xBD\xBC.");
  }
  // 2. Context set-up.
  if (d.fields && d.fields->marker_count && d.fields->marker_tags) {
    // Marker tags from the field table are added to the context and switched on before any text is
    // extracted, since extraction reads both.
    ctx->use_marker_tags = 1;
    for (uint32_t i = 0; i < d.fields->marker_count; i++)
      add_marker_tag_mcatrules_context(ctx, get_static_d_strings(i, d.fields->marker_tags));
  }
  // The rule set's default only fills a gap: a value already set in the context wins.
  if (!ctx->qualified_fields && d.fields) ctx->qualified_fields = d.fields->qualified_default;
  if (ctx->mode == 3) set_position_flags_mcatrules_context(ctx, 1);
  // Runs until the loaded flag is set, so the splitter's patterns are not walked again for each
  // document with the same context.
  if (r->paragraph_splitter && !ctx->marker_tags_loaded) set_paragraph_markers_to_ignore_tag_mcatrules_context(ctx, r);
  clear_mcat_occurrences(d.store, r);
  clear_mcat_result(result);
  d.xml = input->xml != 0;
  // A loaded tree takes precedence over the light document.
  d.tree = d.xml && input->tree && input->tree->loaded;
  d.html_input = !d.xml && input->html;
  d.store->xml = d.xml ? 1 : 0;
  d.store->xml_tree = d.tree ? 1 : 0;
  reset_d_string(d.store->matched_texts);
  d.store->matched_text_count = 0;
  // A document without replacements has no rewritten text: the previous
  // document's must not show through.
  result->rewritten_text->buf[0] = 0;
  set_len_d_string(result->rewritten_text, 0);
  // Replacement has to come before the HTML blanking and the link pre-pass, because both read
  // d.text.
  d_string* replaced = replace_text(d);
  if (replaced) d.text = replaced->buf;
  if (d.html_input) {
    // Blanking overwrites its text, so it gets a copy and d.text keeps the markup. If the copy
    // fails, the text is matched unblanked as plain text.
    d.html = new_copy_d_string(d.text);
    if (d.html)
      blank_markup(d.html->buf);
    else
      d.html_input = false;
  }
  // 3. Link pre-pass.
  if (r->concepts_link || r->ruxo_link) link_pre_pass(d);
  // 4. Fields.
  const mcat_fields* t = d.fields;
  uint32_t groups = t ? t->group_count : 0, regular = t ? t->count : 0;
  d_string* name = new_d_string(64);
  if (name && d.xml) {
    // Groups come first, so their tokens and sentences are numbered before those of the regular
    // fields.
    for (uint32_t k = 0; k < groups; k++) {
      const char* g = get_d_strings(name, t->group_names, k);
      // The first group takes the position first_group and the others follow the regular fields.
      // With 4 regular fields, first_group 2 and 3 groups, the groups get 2, 5 and 6.
      match_field(d, k == 0 ? t->first_group : k + regular, g, true);
    }
    for (uint32_t i = 0; i < regular; i++) {
      // Skips the position of the first group: in that example the regular fields get 0, 1, 3 and
      // 4.
      uint32_t index = (groups && i >= t->first_group) ? i + 1 : i;
      const char* n = get_field_name_mcat_fields(index, t);
      if (n) match_field(d, index, n, false);
    }
  } else if (name) {
    if (groups) {
      // Plain and HTML text has no elements to tell groups apart, so the first group stands for
      // the whole text, and without groups the field "all" does.
      match_field(d, t->first_group, get_d_strings(name, t->group_names, 0), true);
    } else {
      uint32_t all = t ? find_name_mcat_fields(t, "all") : ABSENT;
      if (all != ABSENT) {
        match_field(d, all, "all", false);
      } else if (r->weighted && *d.text) {
        // No field to match terms in: only the weighted categorizer reads the text.
        wcat_work* work = new_wcat_work();
        if (work) {
          d.wcat_entries += categorize_wcat(result, d.html_input && d.html ? d.html->buf : d.text, 0, cases,
                                            r->weighted, work, e);
          free_wcat_work(work, 0);
        }
      }
    }
  }
  // The names passed to match_field may point into this buffer, so it is freed only after the last
  // field.
  free_d_string(name);
  // 5. Evaluation.
  uint32_t reached = evaluate_rules_mcat(d.store, r, ctx, e, result, d.wcat_entries, d.doc_tokens);
  // 6. Collected texts.
  if (ctx->collect_texts) {
    // The store holds the texts as NUL-ended strings in a row; here they are joined with commas.
    reset_d_string(result->matched_texts);
    const char* p = d.store->matched_texts->buf;
    for (uint32_t i = 0; i < d.store->matched_text_count; i++, p += strlen(p) + 1) {
      if (i) append_fast_d_string(result->matched_texts, ",");
      append_fast_d_string(result->matched_texts, p);
    }
    result->matched_text_count = d.store->matched_text_count;
  }
  // d.text may point into the replaced text, so it can be freed only after the evaluation.
  free_d_string(replaced);
  free_d_string(d.html);
  free_d_string(d.prefix);
  free_d_string(d.scratch);
  return reached;
}

uint32_t match_document_mcatrules(mcat_result* result, const char* text, mcatrules* r, mcatrules_context* context,
                                  mcat_engine* engine, static_hash_string* term_weights, case_mapping* cases) {
  // Differs from the next function only in the last argument, the variant passed on to the
  // matchers.
  return document_entry(result, text, r, context, engine, term_weights, cases, 0);
}

uint32_t match_document_no_relations_mcatrules(mcat_result* result, const char* text, mcatrules* r,
                                               mcatrules_context* context, mcat_engine* engine,
                                               static_hash_string* term_weights, case_mapping* cases) {
  return document_entry(result, text, r, context, engine, term_weights, cases, 1);
}
