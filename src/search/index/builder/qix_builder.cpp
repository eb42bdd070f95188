/*
 * Makes, configures and releases the in-memory state of an index under construction, and keeps its
 * per-document tables. new_qix_builder starts from a saved state or an empty builder and applies
 * the options in a set order, since later ones write into the field configuration that an earlier
 * one loads. During a run, open_collection_qix_builder picks the document source,
 * add_doc_record_qix_builder files a unit under its document, and unique_bool_terms_qix_builder
 * then tidies that document's boolean terms. Texts lie end to end in shared buffers and are
 * reached through offset tables indexed by document number.
 */
#include "search/index/builder/qix_builder.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "search/index/fields/coll_context.h"
#include "search/index/collections/doc_collection.h"
#include "search/index/collections/doc_reader.h"
#include "search/index/records/posting_record.h"
#include "search/index/records/qix_chunks.h"
#include "search/index/records/qix_context.h"
#include "search/index/core/qix_field_names.h"
#include "search/index/core/qix_lock.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/core/print_error_qix.h"
#include "containers/hash/hash_long.h"
#include "containers/frozen_hash/g_hash.h"
#include "containers/hash/hash_string.h"
#include "containers/string_map/string_map.h"
#include "encoding/byte_string_table/byte_string_table.h"
#include "tokenizers/gram_tokenizer/gram_tokenizer.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/array/u64_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/file/dirs.h"
#include "base/path/path.h"
#include "base/runtime/wrappers.h"
#include "base/static_tables/int_lists_map.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/xml/xml_reader.h"

namespace {

// Returned by find_field_qix_builder for an unknown name, and compared with hash lookups in
// delete_docs_qix_builder; a real field number has to stay below it.
constexpr uint32_t ABSENT = 100000000;

// One more holder of t: a count of 0 or 1 stands for one holder.
void take_tokenizer(tokenizer_o* t) { t->ref_count = t->ref_count ? t->ref_count + 1 : 2; }
// Same counting rule as for the word tokenizer: 0 and 1 both become 2, and 2 becomes 3.
void take_sentences(sentence_tkzo* t) { t->ref_count = t->ref_count ? t->ref_count + 1 : 2; }

// The kind is tested before the cast because data has the gram tokenizer's layout for that kind
// alone. Null is accepted, so new_qix_builder can call this for a builder that has no tokenizer.
void glue_dashes(tokenizer_o* t) {
  if (t && t->kind == GRAM_TOKENIZER_KIND && t->data) set_glue_dashes_gram_tokenizer((gram_tokenizer*)t->data);
}

// A missing option and a text without leading digits both give 0; parsing stops at the first other
// character, so "12k" gives 12.
uint32_t to_u32(const char* text) { return text ? (uint32_t)strtoul(text, nullptr, 10) : 0; }

// The builder's tables that only some configurations keep.
void make_coordinates(qix_builder* b) {
  // Tables that already exist are kept. All three are made even when one coordinate field is
  // configured, because start_document tests x alone before it writes to any of them.
  if (!b->x) b->x = new_float_array(10000);
  if (!b->y) b->y = new_float_array(10000);
  if (!b->z) b->z = new_float_array(10000);
}

// Refreshes the values cached from the configuration, so it has to run whenever fields is
// replaced. int_field_count is also the row width of int_values.
void update_from_fields(qix_builder* b) {
  b->int_field_count = b->fields ? b->fields->int_count : 0;
  b->auth_present = b->fields && has_auth_fields_coll_context(b->fields) ? 1 : 0;
}

// A coordinate field counts as configured when its name is not empty.
bool has_coordinates(const coll_context* c) {
  return c && (c->x_field->len || c->y_field->len || c->z_field->len);
}

// Appends text and its NUL to texts; its offset, or UINT64_MAX when no memory.
uint64_t append_text(d_string* texts, const char* text) {
  // Callers store offsets, not pointers, because the buffer can move when it grows. The length
  // includes the NULs: "ab" appended to an empty buffer returns 0 and leaves len at 3, where the
  // next text starts.
  uint64_t at = texts->len;
  uint64_t n = strlen(text) + 1;
  // Asks for twice the need so that repeated appends seldom reallocate; the extra byte is for the
  // NUL written after the last text, which len does not count.
  if (texts->len + n + 1 > texts->capacity && !reserve_d_string(texts, (texts->len + n + 1) * 2)) return UINT64_MAX;
  memcpy(texts->buf + texts->len, text, n);
  texts->len += n;
  texts->buf[texts->len] = 0;
  return at;
}

// Compares instead of subtracting, since the difference of two distant 32-bit values can overflow
// and give the wrong sign.
int compare_ints(const void* a, const void* b) {
  int32_t x = *(const int32_t*)a, y = *(const int32_t*)b;
  return x < y ? -1 : x > y;
}

// new_command also calls this on a half-made command, whose missing members are null because the
// block was zeroed.
void free_command(qix_builder_command* k) {
  if (!k) return;
  free_d_string(k->prefix);
  free_d_strings(k->urls, 0);
  free_d_strings(k->types, 0);
  free_d_strings(k->contents, 0);
  free_d_string(k->query);
  free_mem(k);
}

qix_builder_command* new_command(void) {
  qix_builder_command* k = (qix_builder_command*)alloc_zeroed_mem(sizeof(qix_builder_command));
  if (!k) return nullptr;
  k->prefix = new_d_string(100);
  k->urls = new_d_strings(10);
  k->types = new_d_strings(10);
  k->contents = new_d_strings(10);
  k->query = new_d_string(100);
  if (!k->prefix || !k->urls || !k->types || !k->contents || !k->query) {
    free_command(k);
    return nullptr;
  }
  return k;
}

}  // namespace

// The match is exact: "xml" and "XML" are separate rows that lead to different readers. For a null
// answer, add_doc_type_qix_builder still registers the type under its own name but binds no reader
// to it.
const char* reader_name_for_type_qix(const char* type) {
  static const char* const table[][2] = {
      {"txt", "txt"},   {"text/plain", "txt"}, {"linetxt", "linetxt"}, {"sgml", "sgml"},   {"text/sgml", "sgml"},
      {"xml", "xml"},   {"text/xml", "xml"},   {"XML", "XML"},         {"XML2", "XML2"},   {"html", "html"},
      {"html/xml", "html"}};
  for (auto& row : table)
    if (strcmp(type, row[0]) == 0) return row[1];
  return nullptr;
}

qix_builder* new_plain_qix_builder(uint32_t chunk_limit) {
  // Zeroed memory leaves the optional parts (fields, tokenizers, coordinates, doc_terms, alphabet,
  // log files) null until an option or a run sets them.
  qix_builder* b = (qix_builder*)alloc_zeroed_mem(sizeof(qix_builder));
  if (!b) return nullptr;
  b->prefix = new_d_string(100);
  b->slot_last_unit = new_int_array(1000);
  b->context_offsets = new_u64_array(10000);
  b->unit_first_context = new_u64_array(10000);
  b->slot_doc_freq = new_int_array(1000);
  b->deleted = new_d_string(100);
  b->url_offsets = new_int_array(10000);
  b->urls = new_d_string(100000);
  b->info_offsets = new_u64_array(10000);
  b->infos = new_d_string(100000);
  b->int_values = new_int_array(100);
  b->unit_doc = new_int_array(10000);
  b->unit_field = new_int_array(10000);
  b->doc_first_unit = new_int_array(10000);
  b->doc_date = new_int_array(10000);
  b->doc_to_date = new_int_array(10000);
  b->doc_sort = new_int_array(10000);
  b->doc_first_bool = new_int_array(10000);
  b->bool_terms = new_int_array(10000);
  b->auth_types = new_int_array(100);
  b->auth_offsets = new_u64_array(100);
  b->auth_texts = new_d_string(100);
  b->chunk_toc = new_int_lists_map(1000, 1);
  b->slot_of_term = new_hash_long(100000);
  b->term_of_slot = new_int_array(1000);
  b->log_prefix = new_d_string(100);
  b->chunks = new_qix_chunk_set(chunk_limit);
  b->tag_sets = new_ptr_array(10);
  b->names = new_hash_string(120, 0);
  b->record = new_d_string(100);
  b->work = new_d_string(100);
  b->term_work = new_int_array(100);
  b->command = new_command();
  b->skip_interval = 100;
  b->one_shot = 1;
  // The allocations above are tested together here, so a table added to the builder belongs in
  // this list as well as in free_tables.
  void* parts[] = {b->prefix, b->slot_last_unit, b->context_offsets, b->unit_first_context, b->slot_doc_freq,
                   b->deleted, b->url_offsets, b->urls, b->info_offsets, b->infos, b->int_values, b->unit_doc,
                   b->unit_field, b->doc_first_unit, b->doc_date, b->doc_to_date, b->doc_sort, b->doc_first_bool,
                   b->bool_terms, b->auth_types, b->auth_offsets, b->auth_texts, b->chunk_toc, b->slot_of_term,
                   b->term_of_slot, b->log_prefix, b->chunks, b->tag_sets, b->names, b->record, b->work,
                   b->term_work, b->command};
  for (void* p : parts)
    if (!p) {
      free_qix_builder(b, 0);
      return nullptr;
    }
  return b;
}

namespace {

// Releases everything the builder holds. With shared set, the field configuration and both
// tokenizers are left to the builder that lent them.
void free_tables(qix_builder* b, bool shared) {
  free_d_string(b->prefix);
  free_array(b->slot_last_unit);
  free_u64_array(b->context_offsets);
  free_u64_array(b->unit_first_context);
  free_array(b->slot_doc_freq);
  free_d_string(b->deleted);
  free_array(b->url_offsets);
  free_d_string(b->urls);
  free_u64_array(b->info_offsets);
  free_d_string(b->infos);
  free_array(b->int_values);
  int_array* per[] = {b->unit_doc, b->unit_field, b->doc_first_unit, b->doc_date, b->doc_to_date,
                      b->doc_sort, b->doc_first_bool, b->bool_terms, b->doc_terms, b->auth_types,
                      b->term_of_slot, b->term_work};
  for (int_array* a : per) free_array(a);
  free_array(b->x);
  free_array(b->y);
  free_array(b->z);
  free_u64_array(b->auth_offsets);
  free_d_string(b->auth_texts);
  free_int_lists_map(b->chunk_toc);
  free_hash_long(b->slot_of_term);
  free_d_string(b->log_prefix);
  free_qix_chunk_set(b->chunks, 0);
  if (b->tag_sets) {
    // The array holds plain pointers, so the filters are freed before it.
    for (uint32_t i = 0; i < b->tag_sets->size; i++) free_xml_tag_filter((xml_tag_filter*)b->tag_sets->items[i]);
    free_array(b->tag_sets);
  }
  free_hash_string(b->names);
  free_command(b->command);
  free_d_string(b->record);
  free_d_string(b->work);
  free_qix_term_occurrences(b->occurrences);
  if (b->vdoc_collection) b->vdoc_collection->release(b->vdoc_collection, 0);
  free_qix_context_cursor(b->cursor);
  free_qix_context(b->context);
  if (b->context_file) close_file_locked_qix(b->context_file);
  if (b->log) close_file_locked_qix(b->log);
  if (b->expansion_file) close_file_locked_qix(b->expansion_file);
  // The tokenizer that made the state must free it, so this has to come before the tokenizer's own
  // release below.
  if (b->expansion_state && b->tokenizer) b->tokenizer->free_state(b->tokenizer, b->expansion_state, 0);
  if (!shared) {
    if (b->fields) free_coll_context(b->fields, 0);
    if (b->tokenizer) b->tokenizer->free(b->tokenizer, 0);
    if (b->sentence_tokenizer) free_sentence_tkzo(b->sentence_tokenizer, 0);
  }
  // The alphabet is released in both modes, unlike the configuration and the tokenizers.
  release_qix_alph(b->alph, 0);
  free_mem(b);
}

}  // namespace

void free_qix_builder(qix_builder* b, int32_t) {
  if (b) free_tables(b, false);
}

// Meant for a builder whose configuration and tokenizers have another owner; used on one that owns
// them, it would leak them.
void free_shared_qix_builder(qix_builder* b, int32_t) {
  if (b) free_tables(b, true);
}

// ---- setters

int32_t add_doc_type_qix_builder(qix_builder* b, const char* extension, const char* type) {
  xml_tag_filter* tags = new_xml_tag_filter();
  if (!tags) return 1;
  // The builder reads documents whatever their first line: the filter only
  // names the elements the configuration knows.
  set_header_required_xml_tag_filter(tags, 0);
  // The builder takes the filter before the later returns, so free_tables releases it whichever
  // way this function ends.
  if (!set_ptr_array(b->tag_sets, b->tag_sets->size, tags)) {
    free_xml_tag_filter(tags);
    return 1;
  }
  coll_context* c = b->fields;
  if (!c) return 1;
  // A type registers under its reader's format name ("text/xml" reads as
  // "xml"), so that binding the reader reaches it.
  const char* reader = reader_name_for_type_qix(type);
  add_doc_type_coll_context(c, extension, reader ? reader : type);
  if (!c->schemaless) {
    // The builder's work string is overwritten by each subfield and integer field name, so it must
    // not hold anything needed across this block. A schemaless configuration skips the block and
    // leaves the filter without names.
    d_string* name = b->work;
    for (uint32_t i = 0; i < c->std_count; i++)
      for (uint32_t j = 0; j < get_nb_subfields_coll_context(c, i); j++) {
        get_subfield_coll_context(name, c, i, j);
        add_element_xml_tag_filter(tags, name->buf);
      }
    for (uint32_t i = 0; i < c->bol_count; i++) add_element_xml_tag_filter(tags, get_bool_field_name_coll_context(c, i));
    for (uint32_t i = 0; i < c->info_count; i++) add_element_xml_tag_filter(tags, get_info_field_name_coll_context(c, i));
    for (uint32_t i = 0; i < c->int_count; i++) add_element_xml_tag_filter(tags, get_d_strings(name, c->int_names, i));
    // The date fields are read from the document's own elements: a filter
    // that dropped them would store every document with date 0.
    d_string* singles[] = {c->url_field, c->authtype_field, c->auth_field, c->date_field, c->to_date_field};
    for (d_string* s : singles)
      if (s->len) add_element_xml_tag_filter(tags, s->buf);
  }
  // A type with no known reader stays registered in the configuration, but nothing is bound to it.
  if (!reader) return 1;
  // The default serves both "xml" and "sgml", which match none of the tests below.
  doc_type_reader fn = read_xml_doc;
  if (strcmp(reader, "txt") == 0) fn = read_txt_doc;
  else if (strcmp(reader, "linetxt") == 0) fn = read_linetxt_doc;
  else if (strcmp(reader, "XML") == 0) fn = read_xml_exact_doc;
  else if (strcmp(reader, "XML2") == 0) fn = read_xml2_doc;
  else if (strcmp(reader, "html") == 0) fn = read_html_doc;
  set_reader_coll_context(c, reader, fn, tags);
  return 1;
}

void set_converter_qix_builder(qix_builder* b, const char* key, void* converter, void* data) {
  if (b->fields) set_converter_coll_context(b->fields, key, (doc_type_converter)converter, data);
}

int32_t set_tokenizer_qix_builder(qix_builder* b, tokenizer_o* t) {
  if (!t) return 0;
  // The new reference is taken before the old tokenizer is released: if t is the one already held,
  // releasing first could destroy it.
  take_tokenizer(t);
  if (b->tokenizer) b->tokenizer->free(b->tokenizer, 0);
  b->tokenizer = t;
  glue_dashes(t);
  return 1;
}

// The old tokenizer is released only after the load has worked, so a failed load leaves the
// builder as it was. No count is added, because the builder becomes the holder of the loaded
// object.
int32_t load_tokenizer_qix_builder(qix_builder* b, const char* path) {
  tokenizer_o* t = load_tokenizer_locked_qix(path);
  if (!t) return 0;
  if (b->tokenizer) b->tokenizer->free(b->tokenizer, 0);
  b->tokenizer = t;
  glue_dashes(t);
  return 1;
}

int32_t set_sentence_tokenizer_qix_builder(qix_builder* b, sentence_tkzo* t) {
  if (!t) return 0;
  // Taken before the release below for the same reason as in set_tokenizer_qix_builder: t may be
  // the one already held.
  take_sentences(t);
  if (b->sentence_tokenizer) free_sentence_tkzo(b->sentence_tokenizer, 0);
  b->sentence_tokenizer = t;
  // A sentence tokenizer carries its own word tokenizer, which needs the same dash setting as the
  // builder's.
  glue_dashes(t->word_tokenizer);
  return 1;
}

int32_t load_sentence_tokenizer_qix_builder(qix_builder* b, const char* path) {
  sentence_tkzo* t = load_sentence_tokenizer_locked_qix(path);
  if (!t) return 0;
  if (b->sentence_tokenizer) free_sentence_tkzo(b->sentence_tokenizer, 0);
  b->sentence_tokenizer = t;
  glue_dashes(t->word_tokenizer);
  return 1;
}

// The prefix is kept twice, in the builder and in its chunk set, and the two must stay equal.
// Directories are not made here; make_prefix_dirs_qix_builder does that.
int32_t set_prefix_qix_builder(qix_builder* b, const char* prefix) {
  set_d_string(b->prefix, prefix);
  set_d_string(b->chunks->prefix, prefix);
  return 1;
}

int32_t load_fields_qix_builder(qix_builder* b, const char* path) {
  coll_context* c = load_config_coll_context(path);
  if (b->fields) free_coll_context(b->fields, 0);
  b->fields = c;
  update_from_fields(b);
  return 1;
}

// The path is stored in the field configuration, so one has to be set first, and replacing the
// configuration afterwards drops the path.
int32_t set_list_qix_builder(qix_builder* b, const char* path) {
  if (b->fields) set_d_string(b->fields->list_path, path);
  return 1;
}

void set_ctx_level_qix_builder(qix_builder* b, uint32_t level) { b->context_level = level; }
void set_ccd_qix_builder(qix_builder* b, uint32_t flag) { b->ccd = flag; }

// open_collection_qix_builder tries this callback ahead of the list file, flat file and port, but
// still needs a field configuration.
void attach_collection_qix_builder(qix_builder* b, void* callback, void* data) {
  b->host_callback = callback;
  b->host_data = data;
}

// ---- making from options

namespace {

// Registers the blank-separated extension and type pairs of value; a pair
// without its type is reported and the rest of the value skipped.
void add_ext_pairs(qix_builder* b, const char* value) {
  d_string* ext = new_d_string(32);
  d_string* type = new_d_string(32);
  if (!ext || !type) {
    free_d_string(ext);
    free_d_string(type);
    return;
  }
  // For "txt text/plain  htm html" the loop registers txt with text/plain, then htm with html;
  // repeated and trailing blanks are skipped. For "txt txt htm" it registers the first pair, then
  // reports the lone htm.
  const char* p = value;
  for (;;) {
    while (*p == ' ') p++;
    if (!*p) break;
    const char* e = p;
    while (*p && *p != ' ') p++;
    set_n_d_string(ext, e, (uint64_t)(p - e));
    while (*p == ' ') p++;
    if (!*p) {
      print_error_qix("can't parse the extension/type\n");
      break;
    }
    const char* t = p;
    while (*p && *p != ' ') p++;
    set_n_d_string(type, t, (uint64_t)(p - t));
    add_doc_type_qix_builder(b, ext->buf, type->buf);
  }
  free_d_string(ext);
  free_d_string(type);
}

// Reads numbered option keys. With number_of_preprocessor_plugins 1 and
// preprocessor_plugin_0_number_of_exts 2, it reads preprocessor_plugin_0_ext_0 and
// preprocessor_plugin_0_ext_1, then preprocessor_plugin_0_command_line. A plugin without
// extensions or without a command line is passed over.
void add_plugins(qix_builder* b, string_map* o) {
  uint32_t n = to_u32(find_value_string_map("number_of_preprocessor_plugins", o));
  if (!b->fields) return;
  d_string* key = new_d_string(64);
  d_strings* exts = new_d_strings(8);
  // Testing key and exts in the loop condition sends a failed allocation straight to the cleanup
  // below. The bound of 10000 limits the work a wrong count can cause.
  for (uint32_t i = 0; key && exts && i < n && i < 10000; i++) {
    set_printf_d_string(key, "preprocessor_plugin_%u_number_of_exts", i);
    uint32_t count = to_u32(find_value_string_map(key->buf, o));
    if (!count) continue;
    // The list is reused, so it is emptied to keep one plugin's extensions out of the next.
    clear_d_strings(exts);
    for (uint32_t j = 0; j < count && j < 10000; j++) {
      set_printf_d_string(key, "preprocessor_plugin_%u_ext_%u", i, j);
      const char* ext = find_value_string_map(key->buf, o);
      if (ext) append_d_strings(exts, ext);
    }
    set_printf_d_string(key, "preprocessor_plugin_%u_command_line", i);
    const char* command = find_value_string_map(key->buf, o);
    if (command) add_preprocessor_plugin_coll_context(b->fields, exts, command);
  }
  free_d_string(key);
  free_d_strings(exts, 0);
}

}  // namespace

qix_builder* new_qix_builder(void*, string_map* o) {
  if (!o) return nullptr;
  auto opt = [o](const char* key) { return find_value_string_map(key, o); };
  qix_builder* b = nullptr;
  if (const char* path = opt("-builder")) b = load_qix_builder(path);
  // Reached with no builder when "-builder" is missing or its file does not load; the run then
  // starts from an empty one. "-chunk_size" has no effect on a builder that was loaded.
  if (!b) {
    const char* size = opt("-chunk_size");
    b = new_plain_qix_builder(size ? to_u32(size) : 100000);
  }
  if (!b) return nullptr;
  const char* v;
  if (opt("-qqx")) b->qqx = 1;
  if (opt("-chunk_only")) b->chunk_only = 1;
  if ((v = opt("-fields"))) load_fields_qix_builder(b, v);
  // Taken after "-fields", which may replace the configuration. The options below write through c,
  // and those that need a configuration are ignored when it is null.
  coll_context* c = b->fields;
  if ((v = opt("-x_coord_field")) && c) set_x_coord_field_coll_context(c, v);
  if ((v = opt("-y_coord_field")) && c) set_y_coord_field_coll_context(c, v);
  if ((v = opt("-z_coord_field")) && c) set_z_coord_field_coll_context(c, v);
  // Follows the three coordinate options, so it sees names from the configuration file as well as
  // from the command line.
  if (has_coordinates(c)) make_coordinates(b);
  if ((v = opt("-log_prefix"))) set_d_string(b->log_prefix, v);
  if ((v = opt("-log_level"))) b->log_level = to_u32(v);
  if ((v = opt("-max_vdocs_in_builder"))) b->max_vdocs = to_u32(v);
  if ((v = opt("-max_index_size_byte_count"))) b->max_index_bytes = strtoull(v, nullptr, 10);
  if ((v = opt("-max_index_size_doc_count"))) b->max_index_docs = strtoull(v, nullptr, 10);
  if ((v = opt("-max_info")) && c) set_max_info_coll_context(c, to_u32(v));
  if ((v = opt("-prefix"))) {
    set_prefix_qix_builder(b, v);
    make_prefix_dirs_qix_builder(b);
  }
  if ((v = opt("-ctx"))) b->context_level = to_u32(v);
  if ((v = opt("-ccd"))) b->ccd = to_u32(v);
  if ((v = opt("-mmap"))) b->mmap_level = to_u32(v);
  if ((v = opt("-list"))) set_list_qix_builder(b, v);
  if ((v = opt("-port")) && c) {
    c->port = (int32_t)strtol(v, nullptr, 10);
    // A configured port also registers the xml type, so documents of that type have a reader.
    add_doc_type_qix_builder(b, "xml", "xml");
  }
  if ((v = opt("-listen_address")) && c) set_d_string(c->listen_address, v);
  if ((v = opt("-zov_port"))) b->server_port = to_u32(v);
  if ((v = opt("-connect_timeout")) && c) c->connect_timeout = to_u32(v);
  if ((v = opt("-reconnect_timeout")) && c) c->reconnect_timeout = to_u32(v);
  if ((v = opt("-int_sorter")) && c) {
    c->int_sorter_fn = (void*)int_sorter_from_info_text;
    // The key is stored with its equals sign: "price" becomes "price=". A key that is not empty is
    // also what makes start_document fill doc_sort.
    set_printf_d_string(c->int_sorter_key, "%s=", v);
  }
  if (opt("-save_nb_doc_terms")) {
    b->keep_doc_terms = 1;
    if (!b->doc_terms) b->doc_terms = new_int_array(10000);
  }
  if ((v = opt("-flatsite")) && c) {
    set_d_string(c->flat_path, v);
    // markers and targets run in parallel: the option at position i is stored in the string at
    // position i, so both lists must change together, along with the loop bound.
    const char* markers[][2] = {{"-doc_start", nullptr},  {"-doc_end", nullptr},      {"-url_start", nullptr},
                                {"-url_end", nullptr},    {"-type_start", nullptr},   {"-type_end", nullptr},
                                {"-default_type", nullptr}, {"-date_field", nullptr}, {"-to_date_field", nullptr}};
    d_string* targets[] = {c->doc_start, c->doc_end,      c->url_start,  c->url_end,      c->type_start,
                           c->type_end,  c->default_type, c->date_field, c->to_date_field};
    for (uint32_t i = 0; i < 9; i++)
      if ((markers[i][1] = opt(markers[i][0]))) set_d_string(targets[i], markers[i][1]);
    // start_document fills doc_to_date only when this flag is set.
    if (c->to_date_field->len && opt("-to_date_field")) c->to_date_flag = 1;
  }
  // An empty path is a setting left out (a handle's settings file keeps the
  // tokenizers it was not given as empty values), never a file to open.
  if ((v = opt("-tkzo")) && *v) load_tokenizer_qix_builder(b, v);
  if ((v = opt("-alph"))) {
    qix_alph* a = load_qix_alph(v);
    // An alphabet that does not load leaves the current one in place; a builder that still has
    // none gets a new one further down.
    if (a) {
      release_qix_alph(b->alph, 0);
      b->alph = a;
    }
  }
  if ((v = opt("-sent_tkzo")) && *v) load_sentence_tokenizer_qix_builder(b, v);
  if (opt("-schemaless") && c) c->schemaless = 1;
  // Has to follow "-schemaless" and the date field options, because add_doc_type_qix_builder reads
  // both when it fills the tag filter.
  if ((v = opt("-ext"))) add_ext_pairs(b, v);
  add_plugins(b, o);
  if (opt("-cleanup_index_dirs")) b->cleanup_dirs = 1;
  if (!b->alph) b->alph = new_qix_alph();
  if (!b->alph) {
    free_qix_builder(b, 0);
    return nullptr;
  }
  // A tokenizer that came with a loaded builder has not passed through the setters here, so the
  // dash setting is applied once more.
  glue_dashes(b->tokenizer);
  // The table is shared, not the builder's own: it is loaded only when none is set yet, so a later
  // builder naming another file keeps the first table.
  if ((v = opt("-character_normalizer")) && !get_byte_string_table()) {
    byte_string_table* t = new_byte_string_table();
    if (!t || load_byte_string_table(t, v) != 0) {
      if (t) free_byte_string_table(t);
      REPORT_ERROR(ERR_ERROR, "Error:  Cannot load character normalizer \"%s\".\n", v);
      free_qix_builder(b, 0);
      return nullptr;
    }
    set_byte_string_table(t);
  }
  c = b->fields;
  // Worked out last, once the list, flat file and port options have been applied. A host callback
  // attached later does not change it.
  b->no_source = !c || (!c->list_path->len && !c->flat_path->len && c->port == 0) ? 1 : 0;
  return b;
}

// ---- collections and per-unit records

doc_collection* open_collection_qix_builder(qix_builder* b) {
  // The first source that applies wins: host callback, list file, flat file, then the in-memory
  // list when the port is 0 or negative, and the socket server otherwise. With both a list file
  // and port 8080 set, the list file is read.
  coll_context* c = b->fields;
  if (!c) return nullptr;
  if (b->host_callback) return new_callback_collection(b);
  if (c->list_path->len) return new_list_file_collection(c, b->tokenizer, nullptr, b->alph, (int32_t)b->qqx);
  if (c->flat_path->len) return new_flat_file_collection(c, b->tokenizer, nullptr, b->alph, (int32_t)b->qqx);
  if (c->port <= 0) return new_memory_list_collection(b);
  return new_socket_collection_server(c, b->tokenizer, nullptr, b->alph);
}

namespace {

// Starts document d at unit u with the document object's values; false when no memory.
bool start_document(qix_builder* b, uint32_t d, uint32_t u, doc_object* o) {
  coll_context* c = b->fields;
  // The slot starts from 0 for the new document.
  if (b->doc_terms) set_int_array(b->doc_terms, d, 0);
  uint64_t at = append_text(b->urls, o->url(o));
  if (at == UINT64_MAX || !set_int_array(b->url_offsets, d, (int32_t)at)) return false;
  b->url_bytes = (uint32_t)b->urls->len;
  const char* info = o->info_text ? o->info_text(o) : "";
  at = append_text(b->infos, info ? info : "");
  if (at == UINT64_MAX || !set_u64_array(b->info_offsets, d, at)) return false;
  b->info_bytes = b->infos->len;
  set_int_array(b->doc_date, d, (int32_t)o->date(o));
  if (c && c->to_date_flag) set_int_array(b->doc_to_date, d, (int32_t)o->to_date(o));
  if (c && c->int_sorter_key->len) set_int_array(b->doc_sort, d, o->int_sorter(o));
  // The values form one flat table with int_field_count entries per document: with 3 integer
  // fields, field 1 of document 2 is at 2 * 3 + 1 = 7. A document object without int_value stores
  // 0, which keeps the rows the same width.
  for (uint32_t i = 0; i < b->int_field_count; i++)
    if (!set_int_array(b->int_values, d * b->int_field_count + i, o->int_value ? o->int_value(o, i) : 0)) return false;
  if (b->auth_present) {
    set_int_array(b->auth_types, d, o->auth_type ? o->auth_type(o) : 0);
    const char* text = o->auth_text ? o->auth_text(o) : "";
    at = append_text(b->auth_texts, text ? text : "");
    if (at == UINT64_MAX) return false;
    set_u64_array(b->auth_offsets, d, at);
    b->auth_bytes = b->auth_texts->len;
  }
  if (b->x && c) {
    if (c->x_field->len) set_float_array(b->x, d, o->x(o));
    if (c->y_field->len) set_float_array(b->y, d, o->y(o));
    if (c->z_field->len) set_float_array(b->z, d, o->z(o));
  }
  set_int_array(b->doc_first_unit, d, (int32_t)u);
  // The document's boolean terms start at the current end of bool_terms, so this must run before
  // they are added. No end is stored: the next document's start, or bool_count for the last
  // document, marks it.
  set_int_array(b->doc_first_bool, d, (int32_t)b->bool_count);
  // Raised last, so a document that failed halfway stays invisible to the accessors and its number
  // is used again.
  b->document_count = d + 1;
  return true;
}

}  // namespace

void add_doc_record_qix_builder(qix_builder* b, uint32_t u, doc_object* o) {
  // A URL that is not empty starts a new document; a unit without one joins the latest document.
  // Units with the URLs "a", "" and "b" go to documents 0, 0 and 1.
  const char* url = o->url(o);
  uint32_t d;
  if (url && *url) {
    d = b->document_count;
    if (!start_document(b, d, u, o)) return;
  } else {
    d = b->document_count ? b->document_count - 1 : 0;
  }
  set_int_array(b->unit_doc, u, (int32_t)d);
  set_int_array(b->unit_field, u, (int32_t)o->field_index(o));
  if (u >= b->unit_count) b->unit_count = u + 1;
}

void unique_bool_terms_qix_builder(qix_builder* b, uint32_t u, doc_object* o) {
  (void)o;
  // Acts only for the unit that opened the latest document. That document's run is then at the end
  // of bool_terms, so it can be shortened in place without moving another document's terms.
  if (!b->document_count || (uint32_t)get_int_array(b->doc_first_unit, b->document_count - 1) != u) return;
  uint32_t d = b->document_count - 1;
  uint32_t first = (uint32_t)get_int_array(b->doc_first_bool, d);
  if (first >= b->bool_count) return;
  int32_t* run = b->bool_terms->items + first;
  uint32_t n = b->bool_count - first;
  qsort(run, n, sizeof(int32_t), compare_ints);
  // The check above guarantees at least one term, so the first is kept without a test. With first
  // at 10 and terms 7 3 7 5, sorting gives 3 5 7 7, three are kept and bool_count becomes 13; the
  // next document starts there.
  uint32_t kept = 1;
  for (uint32_t i = 1; i < n; i++)
    if (run[i] != run[kept - 1]) run[kept++] = run[i];
  b->bool_count = first + kept;
}

// ---- getters

uint32_t find_field_qix_builder(qix_builder* b, const char* name) {
  coll_context* c = b->fields;
  if (!c || !name) return ABSENT;
  for (uint32_t i = 0; i < c->std_count; i++)
    if (strcmp(get_std_field_name_coll_context(c, i), name) == 0) return i;
  return ABSENT;
}

uint32_t count_fields_qix_builder(qix_builder* b) { return b->fields ? b->fields->std_count : 0; }
coll_context* get_fields_qix_builder(qix_builder* b) { return b->fields; }

// Passing the configuration already held frees nothing and just refreshes the cached values, which
// suits a configuration changed in place. Coordinate tables are not made here.
void set_fields_qix_builder(qix_builder* b, coll_context* fields) {
  if (b->fields && b->fields != fields) free_coll_context(b->fields, 0);
  b->fields = fields;
  update_from_fields(b);
}

tokenizer_o* get_tokenizer_qix_builder(qix_builder* b) { return b->tokenizer; }
sentence_tkzo* get_sentence_tokenizer_qix_builder(qix_builder* b) { return b->sentence_tokenizer; }

// Makes the directory part of the prefix, not the prefix itself. The answer is 0 when the prefix
// or its directory part is empty; otherwise it is what create_dirs returns.
int32_t make_prefix_dirs_qix_builder(qix_builder* b) {
  if (!b->prefix->len) return 0;
  d_string* dir = new_d_string(100);
  if (!dir) return 0;
  get_dirname_path(dir, b->prefix->buf);
  int32_t r = dir->len ? create_dirs(dir->buf, 1) : 0;
  free_d_string(dir);
  return r;
}

// This is one more than the highest term id, so ids 2 and 9 alone would give 10.
uint32_t get_term_count_qix_builder(qix_builder* b) { return b->term_bound; }

qix_field_names* new_field_names_qix_builder(qix_builder* b) {
  qix_field_names* f = new_field_names_qix();
  if (!f || !b->fields) return f;
  coll_context* c = b->fields;
  // Integer field names are read through the builder's work string, which each one overwrites.
  d_string* name = b->work;
  for (uint32_t i = 0; i < c->std_count; i++) set_g_hash_string(f->text_fields, get_std_field_name_coll_context(c, i), i);
  for (uint32_t i = 0; i < c->int_count; i++) set_g_hash_string(f->int_fields, get_d_strings(name, c->int_names, i), i);
  f->text_count = c->std_count;
  f->int_count = c->int_count;
  return f;
}

// ---- deletions

void delete_docs_qix_builder(qix_builder* b, const char* const* urls, uint32_t count, query_context*) {
  hash_string* wanted = new_hash_string(count * 2 + 10, 0);
  if (!wanted) return;
  for (uint32_t i = 0; i < count; i++) set_hash_string(wanted, urls[i], 1);
  // The whole document table is scanned, so each document that shares a listed URL is flagged.
  // Documents added after this call are not affected by it.
  for (uint32_t d = 0; d < b->document_count; d++) {
    if (find_hash_string(get_doc_url_qix_builder(b, d), wanted) == ABSENT) continue;
    // The flag string grows only as far as the highest flagged document. With 2 flags held and
    // document 5 to delete, positions 2 to 5 become '0', the length becomes 6, and position 5 is
    // then set to '1'. The d + 2 bytes cover the d + 1 flags and the NUL.
    if (d >= b->deleted->len) {
      if (!reserve_factor_d_string(b->deleted, (uint64_t)d + 2, 2.0f)) break;
      memset(b->deleted->buf + b->deleted->len, '0', d + 1 - b->deleted->len);
      b->deleted->len = d + 1;
      b->deleted->buf[b->deleted->len] = 0;
    }
    b->deleted->buf[d] = '1';
    // This is the highest flagged document plus one, not the number of deletions: deleting
    // document 5 alone gives 6.
    if (d + 1 > b->deleted_count) b->deleted_count = d + 1;
  }
  free_hash_string(wanted);
}

void write_deleted_urls_qix_builder(qix_builder* b, const char* path) {
  FILE* f = open_stream(path, "w");
  if (!f) return;
  for (uint32_t d = 0; d < b->deleted_count && d < b->document_count; d++)
    if (is_doc_deleted_qix_builder(b, d)) fprintf(f, "%s\n", get_doc_url_qix_builder(b, d));
  close_file_locked_qix(f);
}

uint32_t is_doc_deleted_qix_builder(qix_builder* b, uint32_t doc) {
  // Documents past the end of the flags, such as those added after the last deletion, count as not
  // deleted.
  return doc < b->deleted_count && doc < b->deleted->len && b->deleted->buf[doc] == '1' ? 1 : 0;
}

// ---- per-document accessors

const char* get_doc_url_qix_builder(qix_builder* b, uint32_t doc) {
  // An unknown document gives an empty text, not null. Otherwise the result points into the shared
  // urls buffer, so it may become invalid when another document is added.
  if (doc >= b->document_count) return "";
  uint32_t at = (uint32_t)get_int_array(b->url_offsets, doc);
  return at < b->urls->len ? b->urls->buf + at : "";
}

const char* get_doc_info_text_qix_builder(qix_builder* b, uint32_t doc) {
  if (doc >= b->document_count) return "";
  // Info offsets are 64-bit, unlike the URL offsets, and the text returned has the same limited
  // lifetime as a URL.
  uint64_t at = get_u64_array(b->info_offsets, doc);
  return at < b->infos->len ? b->infos->buf + at : "";
}

uint32_t get_doc_bool_terms_qix_builder(qix_builder* b, uint32_t doc, int_array* out) {
  if (doc >= b->document_count) return 0;
  uint32_t first = (uint32_t)get_int_array(b->doc_first_bool, doc);
  // A run ends where the next document's begins, and the last one ends at bool_count. The ids come
  // out sorted and distinct once unique_bool_terms_qix_builder has handled the document.
  uint32_t end = doc + 1 < b->document_count ? (uint32_t)get_int_array(b->doc_first_bool, doc + 1) : b->bool_count;
  uint32_t n = 0;
  // Writing starts at index 0 and nothing here shortens out, so callers must rely on the returned
  // number rather than on the array's size.
  for (uint32_t i = first; i < end && i < b->bool_count; i++) set_int_array(out, n++, get_int_array(b->bool_terms, i));
  return n;
}
