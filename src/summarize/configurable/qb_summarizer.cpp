/*
 * Builds a summarizer from a configuration file and manages what the record holds: two tokenizers,
 * important concepts, a special concepts matcher with its conditions, and named profiles.
 * build_from_config_qb_summarizer passes each line to handle_line, which either sets a member
 * directly, remembers a path in the build_state, or lets handle_block apply a block of items to
 * one profile. A profile has to be added before a block names it. The summarizer's special
 * concepts and the sections of text profiles are built after the last line, when the remembered
 * paths and document types are final. Callers can also fill the record through the setters.
 */
#include "summarize/configurable/qb_summarizer.h"

#include <string.h>

#include "termlookup/clmatcher/clmatcher.h"
#include "containers/static_hash/static_hash_string.h"
#include "parsekit/repository/parse_repository.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "extract/concepts/concepts.h"
#include "summarize/configurable/qb_summarizer_internal.h"
#include "summarize/configurable/qb_summarizer_profile.h"
#include "summarize/configurable/qb_summarizer_special.h"

namespace {

constexpr const char* kBuild = "build_from_config_qb_summarizer";

// Clears both pointers, so the record holds no special concepts until a later build fills them.
void drop_special(qb_summarizer* s) {
  free_clmatcher(s->special_matcher, 0);
  release_static_hash_string(s->special_conditions, 0);
  s->special_matcher = nullptr;
  s->special_conditions = nullptr;
}

// The slot takes t over without raising its count. Callers that pass on a tokenizer somebody else
// holds count it first; freshly loaded ones go in as they are.
void replace_tokenizer(sentence_tkzo** slot, sentence_tkzo* t) {
  free_sentence_tkzo(*slot, 0);
  *slot = t;
}

// ---- configuration lines

enum key_kind : uint32_t {
  // The values index kKeys, so both lists must keep the same order. Each key text has its "=" only
  // at the end, so no key is the beginning of another and a line can match just one.
  PARAGRAPH_CONFIG,
  PARAGRAPH_FILE,
  SENTENCE_CONFIG,
  SENTENCE_FILE,
  IMPORTANT_CONCEPTS,
  SPECIAL_CONCEPTS,
  TOKENIZER,
  ADD_PROFILE,
  DOCUMENT_TYPE,
  DOCUMENT_RANK,
  INITIAL_SECTION,
  ADD_SECTION,
  IGNORE_QUOTE,
  MIN_LENGTH,
  CONCEPTS_WEIGHT,
  PROFILE_SPECIAL,
  // Also the result of a key search that found nothing.
  KEY_COUNT,
};

// Compared in this order; the first key a line begins with handles it.
constexpr const char* kKeys[KEY_COUNT] = {
    "PARAGRAPH_TKZO_CONFIG=", "PARAGRAPH_TKZO=",      "SENTENCE_TKZO_CONFIG=",     "SENTENCE_TKZO=",
    "IMPORTANT_CONCEPTS=",    "SPECIAL_CONCEPTS=",    "TOKENIZER=",                "ADD_PROFILE=",
    "DOCUMENT_TYPE=",         "DOCUMENT_RANK=",       "INITIAL_SECTION=",          "ADD_SECTION=",
    "IGNORE_QUOTE_SENTENCE=", "MIN_SENTENCE_LENGTH=", "IMPORTANT_CONCEPTS_WEIGHT=", "PROFILE_SPECIAL_CONCEPTS=",
};

// Indexes both kItems and the items array of build_state, so a new item needs its place in the two
// lists here; ITEM_COUNT doubles as the end mark of the lists in block_items.
enum item_kind : uint32_t { PROFILE, TYPE, VALUE, STYPE, PATH, SECTION, MARKER, SWEIGHT, RWEIGHT, RGRAD, RTYPE, WEIGHT,
                            ITEM_COUNT };

constexpr const char* kItems[ITEM_COUNT] = {"PROFILE=", "TYPE=",    "VALUE=",   "STYPE=", "PATH=",   "SECTION=",
                                            "MARKER=",  "SWEIGHT=", "RWEIGHT=", "RGRAD=", "RTYPE=", "WEIGHT="};

// The items each block key reads, ended by ITEM_COUNT.
const uint32_t* block_items(uint32_t key) {
  static const uint32_t type[] = {PROFILE, TYPE, ITEM_COUNT};
  static const uint32_t rank[] = {PROFILE, RWEIGHT, RGRAD, RTYPE, ITEM_COUNT};
  static const uint32_t initial[] = {PROFILE, SECTION, SWEIGHT, RWEIGHT, RGRAD, RTYPE, ITEM_COUNT};
  static const uint32_t add[] = {PROFILE, SECTION, MARKER, SWEIGHT, RWEIGHT, RGRAD, RTYPE, ITEM_COUNT};
  static const uint32_t value[] = {PROFILE, VALUE, ITEM_COUNT};
  static const uint32_t weight[] = {PROFILE, WEIGHT, ITEM_COUNT};
  static const uint32_t special[] = {PROFILE, STYPE, PATH, ITEM_COUNT};
  switch (key) {
    case DOCUMENT_TYPE: return type;
    case DOCUMENT_RANK: return rank;
    case INITIAL_SECTION: return initial;
    case ADD_SECTION: return add;
    case IGNORE_QUOTE:
    case MIN_LENGTH: return value;
    case CONCEPTS_WEIGHT: return weight;
    // Left for PROFILE_SPECIAL, the one remaining key that handle_line passes to handle_block.
    default: return special;
  }
}

// What the build knows while it reads the file: the remembered paths, the
// values carried from line to line and the texts of the current block line.
struct build_state {
  // The summarizer being filled. It is the result of the build, so free_build_state leaves it
  // alone.
  qb_summarizer* s;
  d_string* special_path;
  d_string* tokenizer_path;
  d_string* items[ITEM_COUNT];  // PROFILE, TYPE and PATH carry over; the rest are per line
  int32_t value;                // VALUE, carried
  int32_t stype;                // STYPE, carried
};

// Reads the items of a block line (text after the key's "=" and one more
// byte) into the state; items not given keep what they held.
void read_block(build_state* b, const char* line, uint64_t length, uint64_t start, uint32_t key) {
  const uint32_t* items = block_items(key);
  uint64_t pos = start;
  // For "DOCUMENT_TYPE={PROFILE=a;TYPE=b}" the key has 14 bytes and start is 15, past the brace.
  // PROFILE gets byte 23, pos moves past ';' to 25, TYPE gets byte 30, and pos reaches the length,
  // 32. A line that ends with its key has start beyond length and reads nothing.
  while (pos < length) {
    bool matched = false;
    // Names are tried at each position the scan reaches, and a byte that begins none of them is
    // passed over singly. Blanks and items the key does not read therefore need no handling of
    // their own.
    for (const uint32_t* k = items; *k != ITEM_COUNT && !matched; k++) {
      const char* name = kItems[*k];
      uint64_t n = strlen(name);
      if (strncmp(line + pos, name, n) != 0) continue;
      matched = true;
      uint64_t v = pos + n, end = v;
      if (*k == PATH) {
        // The terminator stays in the text and is passed over as an ordinary byte.
        while (end < length && line[end] != ';' && line[end] != '}') end++;
        pos = end;
      } else if (v >= length) {
        // The line ends right after the name: the item becomes empty and the scan is over.
        pos = length;
      } else {
        // The first byte belongs to the value whatever it is, and terminators count from the
        // second on. A PATH is searched from its first byte, so "PATH=;" gives an empty path.
        end = v + 1;
        while (end < length && line[end] != ';' && line[end] != '}') end++;
        pos = end < length ? end + 1 : length;
      }
      set_n_d_string(b->items[*k], line + v, end - v);
      // The numbers change only when their item is present, which is how they carry over to later
      // lines.
      if (*k == VALUE) b->value = qbs::read_int(b->items[VALUE]->buf);
      if (*k == STYPE) b->stype = qbs::read_int(b->items[STYPE]->buf);
    }
    if (!matched) pos++;
  }
}

void handle_block(build_state* b, const char* line, uint64_t length, uint32_t key) {
  // Items read afresh by every block line.
  static const uint32_t per_line[] = {SECTION, MARKER, SWEIGHT, RWEIGHT, RGRAD, RTYPE, WEIGHT};
  // PROFILE is not among these, so a block without it applies to the profile named by an earlier
  // block.
  for (uint32_t k : per_line) reset_d_string(b->items[k]);
  read_block(b, line, length, strlen(kKeys[key]) + 1, key);
  const char* name = b->items[PROFILE]->buf;
  // The items are already stored at this point, so even a line with an unknown profile leaves its
  // carried values for the next one.
  qb_summarizer_profile* p = find_profile_qb_summarizer(name, b->s);
  if (!p) {
    QBS_REPORT(kBuild, "Bad profile name (%s)\n", name);
    return;
  }
  const char* section = b->items[SECTION]->buf;
  float sweight = qbs::read_float(b->items[SWEIGHT]->buf);
  float rweight = qbs::read_float(b->items[RWEIGHT]->buf);
  float rgrad = qbs::read_float(b->items[RGRAD]->buf);
  int32_t rtype = qbs::read_int(b->items[RTYPE]->buf);
  switch (key) {
    case DOCUMENT_TYPE:
      set_document_type_qb_summarizer_profile(p, b->items[TYPE]->buf);
      break;
    case DOCUMENT_RANK:
      set_document_rank_qb_summarizer_profile(p, rweight, rgrad, rtype);
      break;
    case INITIAL_SECTION:
      set_initial_section_qb_summarizer_profile(p, section, sweight, rweight, rgrad, rtype);
      break;
    case ADD_SECTION:
      // The two reports are notices: the section is still passed on to the profile.
      if (!section[0]) QBS_REPORT(kBuild, "Bad section name (%s)\n", section);
      if (!b->items[MARKER]->buf[0]) QBS_REPORT(kBuild, "No marker specified for section (%s)\n", section);
      add_section_qb_summarizer_profile(p, section, b->items[MARKER]->buf, sweight, rweight, rgrad, rtype);
      break;
    case IGNORE_QUOTE:
      set_ignore_quote_sentences_qb_summarizer_profile(p, b->value);
      break;
    case MIN_LENGTH:
      set_min_sentence_length_qb_summarizer_profile(p, (uint32_t)b->value);
      break;
    case CONCEPTS_WEIGHT:
      set_important_concepts_weight_qb_summarizer_profile(p, qbs::read_float(b->items[WEIGHT]->buf));
      break;
    default:
      // Uses the TOKENIZER= path remembered so far, so that line has to come before this block.
      // Without either path the block does nothing, and no report is made.
      if (b->items[PATH]->buf[0] && b->tokenizer_path->buf[0])
        set_special_concepts_qb_summarizer_profile(p, b->stype, b->items[PATH]->buf, b->tokenizer_path->buf);
      break;
  }
}

// Keys must start at the first byte of the line. Lines that begin with no key, such as blank ones,
// are skipped without a report.
void handle_line(build_state* b, const char* line) {
  uint32_t key = 0;
  while (key < KEY_COUNT && strncmp(line, kKeys[key], strlen(kKeys[key])) != 0) key++;
  if (key == KEY_COUNT) return;
  // Points into the line buffer, which the next read overwrites; paths needed later are copied
  // into the state.
  const char* value = line + strlen(kKeys[key]);
  qb_summarizer* s = b->s;
  switch (key) {
    case PARAGRAPH_CONFIG:
      if (!build_tokenizer_qb_summarizer(s, value, 1))
        QBS_REPORT(kBuild, "Couldn't build paragraph tokenizer from (%s)\n", value);
      return;
    case SENTENCE_CONFIG:
      if (!build_tokenizer_qb_summarizer(s, value, 2))
        QBS_REPORT(kBuild, "Couldn't build sentence tokenizer from (%s)\n", value);
      return;
    case PARAGRAPH_FILE:
    case SENTENCE_FILE: {
      // Loaded before the slot is touched, so a failed load reports and keeps the tokenizer
      // already set.
      sentence_tkzo* t = load_sentence_tkzo(value);
      bool paragraphs = key == PARAGRAPH_FILE;
      if (!t)
        QBS_REPORT(kBuild, paragraphs ? "Couldn't load paragraph tokenizer (%s)\n" : "Couldn't load sentence tokenizer (%s)\n",
                   value);
      else
        replace_tokenizer(paragraphs ? &s->paragraph_tokenizer : &s->sentence_tokenizer, t);
      return;
    }
    case IMPORTANT_CONCEPTS: {
      concepts* c = load_concepts(value);
      if (!c) {
        QBS_REPORT(kBuild, "Couldn't load important concepts (%s)\n", value);
        return;
      }
      // The old concepts go only after the new ones have loaded, so a bad path leaves them in
      // place. A repeated line replaces the earlier concepts.
      free_concepts(s->important_concepts, 0);
      s->important_concepts = c;
      return;
    }
    case SPECIAL_CONCEPTS:
      // Only remembered, because the build also needs the tokenizer path. The two lines may come
      // in either order, and the last of each kind counts for the summarizer.
      set_d_string(b->special_path, value);
      return;
    case TOKENIZER:
      set_d_string(b->tokenizer_path, value);
      return;
    case ADD_PROFILE:
      add_profile_qb_summarizer(s, value);
      return;
    default:
      handle_block(b, line, strlen(line), key);
      return;
  }
}

// The state starts zeroed, so the strings are null here when new_build_state was never reached.
void free_build_state(build_state* b) {
  free_d_string(b->special_path);
  free_d_string(b->tokenizer_path);
  for (d_string* d : b->items) free_d_string(d);
}

// ok stands last in each condition, so a failed allocation does not keep the following ones from
// being tried.
bool new_build_state(build_state* b) {
  bool ok = (b->special_path = new_d_string(100)) != nullptr;
  ok = (b->tokenizer_path = new_d_string(100)) != nullptr && ok;
  for (d_string*& d : b->items) ok = (d = new_d_string(50)) != nullptr && ok;
  return ok;
}

}  // namespace

// ---- the record and its members

qb_summarizer* new_qb_summarizer(void) {
  // Zeroed memory gives owner 0, count 0 and no profiles, so key 0 releases the record. Both
  // arrays must exist, since later code uses them without a test.
  qb_summarizer* s = (qb_summarizer*)alloc_zeroed_mem(sizeof(qb_summarizer));
  if (!s) return nullptr;
  s->profiles = new_ptr_array(10);
  s->profile_names = new_d_strings(10);
  if (!s->profiles || !s->profile_names) {
    if (s->profiles) free_array(s->profiles);
    if (s->profile_names) free_d_strings(s->profile_names, 0);
    free_mem(s);
    return nullptr;
  }
  return s;
}

void free_qb_summarizer(qb_summarizer* s, uint32_t owner) {
  if (!s || owner != s->owner) return;
  // Counts 0 and 1 both release the record, so one that was never counted goes at the first call.
  if (s->ref_count > 1) {
    s->ref_count--;
    return;
  }
  free_sentence_tkzo(s->paragraph_tokenizer, 0);
  free_sentence_tkzo(s->sentence_tokenizer, 0);
  free_concepts(s->important_concepts, 0);
  drop_special(s);
  for (uint32_t i = 0; i < s->profile_count; i++)
    free_qb_summarizer_profile((qb_summarizer_profile*)get_ptr_array(s->profiles, i), 0);
  free_array(s->profiles);
  // Released with the list's own key, so the key matches whatever it is.
  free_d_strings(s->profile_names, s->profile_names->owner);
  free_mem(s);
}

void set_paragraph_tkzo_qb_summarizer(qb_summarizer* s, sentence_tkzo* t) {
  // Counted before the old tokenizer is released, so setting the one already held does not give up
  // its last count.
  if (t) t->ref_count++;
  replace_tokenizer(&s->paragraph_tokenizer, t);
}

void set_sentence_tkzo_qb_summarizer(qb_summarizer* s, sentence_tkzo* t) {
  if (t) t->ref_count++;
  replace_tokenizer(&s->sentence_tokenizer, t);
}

void set_important_concepts_qb_summarizer(qb_summarizer* s, concepts* c) {
  // The same order as for the tokenizers, for the same reason. Null leaves the record without
  // important concepts.
  if (c) c->ref_count++;
  free_concepts(s->important_concepts, 0);
  s->important_concepts = c;
}

// The matcher still belongs to the record: setting special concepts again or freeing the
// summarizer ends its life. Null when none were built.
clmatcher* get_special_concepts_qb_summarizer(qb_summarizer* s) { return s->special_matcher; }

// Profile and name share the index i in two parallel arrays. The count is raised after both are
// stored, so a failure leaves the number of profiles as it was.
void add_profile_qb_summarizer(qb_summarizer* s, const char* name) {
  qb_summarizer_profile* p = new_qb_summarizer_profile();
  if (!p) return;
  uint32_t i = s->profile_count;
  if (!set_ptr_array(s->profiles, i, p)) {
    free_qb_summarizer_profile(p, 0);
    return;
  }
  if (!set_d_strings(s->profile_names, i, name)) {
    // Empties the slot so the array does not keep a pointer to the profile freed next.
    s->profiles->items[i] = nullptr;
    free_qb_summarizer_profile(p, 0);
    return;
  }
  s->profile_count = i + 1;
}

// Names are compared exactly, case included. Adding does not look for duplicates, so with two
// profiles of one name the first added is found.
qb_summarizer_profile* find_profile_qb_summarizer(const char* name, qb_summarizer* s) {
  for (uint32_t i = 0; i < s->profile_count; i++)
    if (strcmp(get_d_strings(nullptr, s->profile_names, i), name) == 0)
      return (qb_summarizer_profile*)get_ptr_array(s->profiles, i);
  return nullptr;
}

uint32_t get_profile_names_qb_summarizer(d_strings* out, qb_summarizer* s) {
  // Writes from index 0 upwards; entries of out beyond the returned count keep what they held.
  for (uint32_t i = 0; i < s->profile_count; i++) set_d_strings(out, i, get_d_strings(nullptr, s->profile_names, i));
  return s->profile_count;
}

int32_t build_tokenizer_qb_summarizer(qb_summarizer* s, const char* path, int32_t which) {
  int32_t status = 0;
  sentence_tkzo* t = make_tokenizer_qb_summarizer(path, which == 1, &status);
  // Only a negative status is a failure. A null tokenizer with another status still returns 1 and
  // leaves the current one in place.
  if (status < 0) return 0;
  if (t) replace_tokenizer(which == 1 ? &s->paragraph_tokenizer : &s->sentence_tokenizer, t);
  return 1;
}

int32_t set_special_concepts_qb_summarizer(qb_summarizer* s, const char* special_path, const char* tokenizer_path) {
  // The old special concepts go before the new ones are built, so they are lost even if the build
  // fails.
  drop_special(s);
  return build_special_concepts_qb_summarizer(&s->special_matcher, &s->special_conditions, special_path,
                                              tokenizer_path);
}

// ---- configuration

qb_summarizer* build_from_config_qb_summarizer(const char* path) {
  FILE* f = open_stream(path, "rb");
  if (!f) {
    QBS_REPORT(kBuild, "Couldn't open configuration file (%s)\n", path);
    return nullptr;
  }
  // Stays open until the special concepts and text sections below are built, and is released after
  // them.
  init_parse_repository();
  build_state b = {};
  b.s = new_qb_summarizer();
  d_string* line = new_d_string(200);
  // If an allocation fails here the file is not read, but a summarizer that could be made is still
  // returned, without profiles.
  if (b.s && line && new_build_state(&b)) {
    while (read_line_d_string(line, f)) handle_line(&b, line->buf);
  }
  close_stream(f);
  qb_summarizer* s = b.s;
  // Both paths are needed; with just one the summarizer has no matcher of its own. The pointers
  // are tested too, because the state may not have been made.
  if (s && b.special_path && b.tokenizer_path && b.special_path->buf[0] && b.tokenizer_path->buf[0])
    set_special_concepts_qb_summarizer(s, b.special_path->buf, b.tokenizer_path->buf);
  for (uint32_t i = 0; s && i < s->profile_count; i++) {
    qb_summarizer_profile* p = (qb_summarizer_profile*)get_ptr_array(s->profiles, i);
    // Left until the whole file is read, because a later DOCUMENT_TYPE= line can still change the
    // type that decides this.
    if (p->document_type == QB_DOCUMENT_TEXT) build_fpat_section_qb_summarizer_profile(p);
  }
  free_build_state(&b);
  free_d_string(line);
  release_parse_repository();
  return s;
}
