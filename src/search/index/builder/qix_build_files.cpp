// Whole indexes built from document files: from a list of XML documents, and
// from a directory tree of documents of any type with their concepts as
// phrases.
#include <string.h>
#include <sys/stat.h>

#include "search/index/load/qix_load.h"
#include "search/index/records/qix_chunks.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_lock.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/builder/qix_build_run.h"
#include "search/index/builder/qix_builder.h"
#include "filters/doctext/document_text.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "parsekit/xml/nxml.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/file/dirs.h"
#include "base/file/temp_file.h"
#include "base/runtime/wrappers.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_context.h"
#include "extract/concepts/concepts_extract.h"
#include "extract/concepts/concepts_result.h"
#include "unicode/html/html_text_options.h"
#include "unicode/xml/xml_writer.h"

namespace {

// The field configuration of a build from XML documents: a text field body
// and a boolean field phrase.
constexpr const char* LIST_FIELDS = "std:body:body\nbol:phrase\n";

// The configuration goes to a private temporary file, removed after the run:
// a fixed name in the current directory could be raced or clobber a user's file.
int32_t build_from_list(const char* prefix, const char* list_path, const char* tokenizer_path,
                        const char* sentence_tokenizer_path) {
  d_string* fields = new_d_string(64);
  FILE* f = nullptr;
  // On success fields holds the path of the new file and f is open on it. On failure there is no
  // file to remove, so only the string is freed.
  if (!fields || create_temp_file(fields, &f, nullptr) != 0) {
    free_d_string(fields);
    return 0;
  }
  // Buffered bytes may fail to reach the disk as late as the close, so both the count and the
  // close decide whether the configuration is usable.
  bool written = write_stream(LIST_FIELDS, 1, strlen(LIST_FIELDS), f) == strlen(LIST_FIELDS);
  if (close_stream(f) != 0) written = false;
  qix_builder* b = written ? new_plain_qix_builder(10000000) : nullptr;
  int32_t done = 0;
  if (b) {
    load_fields_qix_builder(b, fields->buf);
    set_prefix_qix_builder(b, prefix);
    set_list_qix_builder(b, list_path);
    add_doc_type_qix_builder(b, "xml", "xml");
    if (tokenizer_path) load_tokenizer_qix_builder(b, tokenizer_path);
    if (sentence_tokenizer_path) load_sentence_tokenizer_qix_builder(b, sentence_tokenizer_path);
    b->alph = new_qix_alph();
    // The build runs only if the field configuration was loaded and the alphabet was made. The
    // tokenizers are optional and not checked here.
    qix* x = b->fields && b->alph ? build_index_from_builder_qix(b, nullptr) : nullptr;
    if (x) {
      done = write_index_file_qix(prefix, x) ? 1 : 0;
      rm_qix(x, 0);
    }
    free_qix_builder(b, 0);
  }
  // Reached with or without a builder, so the temporary file goes in each case. Its path lives in
  // fields, which is therefore freed last.
  remove_file(fields->buf);
  free_d_string(fields);
  return done;
}

// The objects one walk of the input tree works with.
struct phrase_walk {
  // Set by the caller before make_walk, which needs it for the result, and freed by the caller
  // after release_walk.
  concepts* set;
  concepts_context* context;
  concepts_workspace* workspace;
  concepts_result* result;
  nxml_doc* xml_doc;
  nxml_parser* xml_parser;
  uint8_t* html_options;
  fso_scratch_pool* pool;
  d_string* text;
  d_string* raw;
  d_string* out;
  d_string* piece;
  // Receives the path of each document written, one per line. The caller opens and closes it.
  FILE* list;
  uint32_t written;
  // Levels below the input directory, which itself is at 0.
  uint32_t depth;
};

// Makes all the objects first and checks them together. On false some may exist; they stay in w
// for release_walk to free.
bool make_walk(phrase_walk* w) {
  w->context = new_concepts_context();
  w->workspace = new_concepts_workspace();
  w->result = new_concepts_result(w->set);
  w->xml_doc = new_nxml_doc();
  w->xml_parser = new_nxml_parser();
  w->html_options = new_html_text_options();
  w->pool = new_fso_scratch_pool();
  w->text = new_d_string(4096);
  w->raw = new_d_string(4096);
  w->out = new_d_string(4096);
  w->piece = new_d_string(256);
  if (!w->context || !w->workspace || !w->result || !w->xml_doc || !w->xml_parser || !w->html_options || !w->pool ||
      !w->text || !w->raw || !w->out || !w->piece)
    return false;
  set_format_concepts_context(w->context, "text");
  set_match_type_concepts_context(w->context, 0);
  return true;
}

// Copes with a walk that was made in part or not at all, as long as the struct started zeroed. It
// leaves set and list alone.
void release_walk(phrase_walk* w) {
  if (w->context) free_concepts_context(w->context, 0);
  if (w->workspace) free_concepts_workspace(w->workspace, 0);
  if (w->result) free_concepts_result(w->result, 0);
  if (w->xml_doc) free_nxml_doc(w->xml_doc, 0);
  if (w->xml_parser) free_nxml_parser(w->xml_parser, 0);
  free_mem(w->html_options);
  if (w->pool) release_fso_scratch_pool(w->pool, 0);
  free_d_string(w->text);
  free_d_string(w->raw);
  free_d_string(w->out);
  free_d_string(w->piece);
}

// Writes the XML document of the text at path; false when it cannot be written.
bool write_document(phrase_walk* w, const char* path) {
  d_string* o = w->out;
  set_d_string(o, "<xml>\n");
  // Each concept found in the text becomes a phrase element and the whole text the body element,
  // the two fields named in LIST_FIELDS. Both are escaped, since a raw "<" or "&" would break the
  // XML.
  uint32_t n = extract_concepts(w->result, w->text->buf, w->set, w->context, w->workspace);
  for (uint32_t i = 0; i < n; i++) {
    if (!get_string_concepts_result(w->piece, i, w->result)) continue;
    append_d_string(o, "  <phrase>");
    append_escaped_xml_d_string(w->piece->buf, -1, 0, o);
    append_d_string(o, "</phrase>\n");
  }
  append_d_string(o, "  <body>");
  append_escaped_xml_d_string(w->text->buf, (int32_t)strlen(w->text->buf), 0, o);
  append_d_string(o, "</body>\n</xml>\n");
  FILE* f = open_stream(path, "wb");
  if (!f) return false;
  // A short write or a failed close makes the document count as not written, so the walk does not
  // list it.
  bool ok = write_stream(o->buf, 1, o->len, f) == o->len;
  if (close_stream(f) != 0) ok = false;
  return ok;
}

// Joins dir and name into out; false when no memory.
bool join(d_string* out, const char* dir, const char* name) {
  return set_printf_d_string(out, "%s/%s", dir, name) != 0;
}

// A directory that is a symbolic link is not entered: it could loop or lead
// out of the tree.
bool is_link(const char* path) {
  // lstat describes the link itself, where stat would describe its target. A path that cannot be
  // examined counts as no link.
  struct stat st;
  return lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

// Turns the files of one directory into XML documents, then calls itself for each subdirectory,
// mirroring the tree: in/a/b.txt becomes out/a/b.txt.xml. A file or directory that fails is
// skipped and the rest goes on.
void walk(phrase_walk* w, const char* in, const char* out) {
  d_strings* dirs = new_d_strings(16);
  d_strings* files = new_d_strings(64);
  d_string* from = new_d_string(256);
  d_string* to = new_d_string(256);
  d_string* name = new_d_string(64);
  if (dirs && files && from && to && name && list_dir(in, dirs, files) == 0) {
    for (uint32_t i = 0; i < files->count; i++) {
      get_d_strings(name, files, i);
      // ".xml" is added to the full name, so a.txt and a.html in one directory do not end up in
      // the same output file.
      if (!join(from, in, name->buf) || !set_printf_d_string(to, "%s/%s.xml", out, name->buf)) continue;
      int32_t got = load_document_text(w->text, from->buf, w->xml_doc, w->xml_parser, w->html_options, w->pool, w->raw);
      if (got == DOCUMENT_TEXT_NONE) continue;
      if (!write_document(w, to->buf)) continue;
      // Listed only once the document is complete, because the index build reads its documents
      // from this list.
      fprintf(w->list, "%s\n", to->buf);
      w->written++;
    }
    // Directories nest at most as deep as a path can be long.
    for (uint32_t i = 0; i < dirs->count && w->depth < 256; i++) {
      get_d_strings(name, dirs, i);
      if (!join(from, in, name->buf) || !join(to, out, name->buf) || is_link(from->buf)) continue;
      create_dirs_path(to->buf, 0775, 0);
      d_string* sub_in = new_d_string(from->len + 1);
      d_string* sub_out = new_d_string(to->len + 1);
      if (sub_in && sub_out) {
        set_d_string(sub_in, from->buf);
        set_d_string(sub_out, to->buf);
        // Raised only around the nested call, so siblings see the same depth. At 256 the loop no
        // longer enters subdirectories.
        w->depth++;
        walk(w, sub_in->buf, sub_out->buf);
        w->depth--;
      }
      free_d_string(sub_in);
      free_d_string(sub_out);
    }
  }
  free_d_strings(dirs, 0);
  free_d_strings(files, 0);
  free_d_string(from);
  free_d_string(to);
  free_d_string(name);
}

}  // namespace

// Needs the prefix and the list; either tokenizer path may be null. Returns 1 when the index file
// was written, otherwise 0.
int32_t build_index_from_list_qix(const char* prefix, const char* list_path, const char* tokenizer_path,
                                  const char* sentence_tokenizer_path) {
  if (!prefix || !list_path) return 0;
  return build_from_list(prefix, list_path, tokenizer_path, sentence_tokenizer_path);
}

// Works in two stages: the walk writes one XML document per readable input file and lists them at
// list_path, then build_from_list indexes that list. Returns 0 if a required path is null, the
// concepts do not load or no document was written.
int32_t build_phrase_index_qix(const char* input_dir, const char* output_dir, const char* concepts_path,
                               const char* list_path, const char* tokenizer_path, const char* sentence_tokenizer_path,
                               const char* prefix) {
  if (!input_dir || !output_dir || !concepts_path || !list_path || !prefix) return 0;
  // Zeroed, because release_walk runs even when make_walk was never called and tells by null what
  // there is to free.
  phrase_walk w = {};
  w.set = load_concepts(concepts_path);
  if (!w.set) return 0;
  w.list = open_stream(list_path, "wb");
  struct stat st;
  // stat follows links, so the input directory may itself be a symbolic link, unlike the
  // directories below it.
  bool have_input = stat(input_dir, &st) == 0 && S_ISDIR(st.st_mode);
  create_dirs_path(output_dir, 0755, 0);
  if (w.list && have_input && make_walk(&w)) {
    create_dirs_path(output_dir, 0775, 0);
    walk(&w, input_dir, output_dir);
  }
  release_walk(&w);
  free_concepts(w.set, 0);
  // A failed close can leave the list incomplete, so it counts as if no document had been written.
  // The list must be closed before the build opens it.
  if (w.list && close_stream(w.list) != 0) w.written = 0;
  if (!w.written) return 0;
  return build_from_list(prefix, list_path, tokenizer_path, sentence_tokenizer_path);
}
