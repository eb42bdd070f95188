// Taxonomy directory documents: parsing and the import into a categorizer.
#include "categorize/taxonomy_dir/qdir.h"

#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "categorize/categorizer/mcatobj_build.h"

namespace {

const char MODULE[] = "qbtcat.qdir.qdir";
const char COLON[] = "__QB_COLON__";

// format must hold exactly one %s, because a is the only argument passed on. When the message
// itself can't be allocated, nothing is reported.
void report(const char* function, const char* format, const char* a) {
  d_string* m = new_printf_d_string(format, a);
  if (m) report_located_error(0, MODULE, 0, function, m);
}

// Biases are read with '.' decimals whatever the host's locale.
locale_t c_numeric() {
  // Created on the first call and then kept, so every later conversion shares it. Under a locale
  // with a decimal comma, plain strtod would read "0.5" as 0 and stop at the dot.
  static locale_t c = newlocale(LC_NUMERIC_MASK, "C", (locale_t)0);
  return c;
}

// Matches only at the very start of the line, so an indented tag doesn't count. Tags looked up
// with strstr elsewhere may stand anywhere in the line.
bool begins(const char* line, const char* tag) { return strncmp(line, tag, strlen(tag)) == 0; }

// The text from start up to end_tag, or to the line end without one.
void set_until(d_string* out, const char* start, const char* end_tag) {
  const char* e = strstr(start, end_tag);
  set_n_d_string(out, start, e ? (uint64_t)(e - start) : strlen(start));
}

// scratch is overwritten on each call. It lets the parser cut out number after number without a
// new string each time.
int32_t leading_int(const char* start, const char* end_tag, d_string* scratch) {
  set_until(scratch, start, end_tag);
  return parse_int_string(scratch->buf);
}

float leading_float(const char* start, const char* end_tag, d_string* scratch) {
  set_until(scratch, start, end_tag);
  // No end pointer is taken, so text that doesn't start with a number gives 0 rather than keeping
  // the topic's default.
  return (float)strtod_l(scratch->buf, nullptr, c_numeric());
}

// A name as the side files hold it: every ':' as "__QB_COLON__".
void set_name(d_string* name, const char* start, const char* end_tag) {
  // The end tag is searched before any replacement, and without one the whole rest of the line is
  // the name. For example, "a:b" becomes "a__QB_COLON__b", which stays a single field in a
  // "name:text" line.
  const char* e = strstr(start, end_tag);
  uint64_t n = e ? (uint64_t)(e - start) : strlen(start);
  reset_d_string(name);
  for (uint64_t i = 0; i < n; ++i) {
    if (start[i] == ':')
      append_fast_d_string(name, COLON);
    else
      append_char_d_string(name, start[i]);
  }
}

void free_topic(qdir_topic* t) {
  if (!t) return;
  free_d_string(t->name);
  free_d_string(t->rules);
  free_d_string(t->thesaurus);
  free_d_string(t->query);
  free_mem(t);
}

qdir_topic* new_topic() {
  qdir_topic* t = (qdir_topic*)alloc_zeroed_mem(sizeof(qdir_topic));
  if (!t) return nullptr;
  t->ratio = 10;
  t->relevancy_bias = 1.0f;
  t->category_bias = 0.0f;
  t->name = new_d_string(32);
  t->rules = new_d_string(64);
  t->thesaurus = new_d_string(16);
  t->query = new_d_string(16);
  // All four strings are tried before this check, so free_topic may be handed a topic in which
  // some of them are null.
  if (!t->name || !t->rules || !t->thesaurus || !t->query) {
    free_topic(t);
    return nullptr;
  }
  return t;
}

// One of a topic's three block texts while it is being read.
struct block {
  const char* start_tag;  // as searched on the line
  const char* end_tag;    // ends the text on the start line
  const char* end_prefix; // ends the block on a later line
  bool open;
  uint32_t pieces;        // pieces appended after the start line
};

// Starts the text afresh, so a second block of the same kind in one topic replaces the first. When
// the end tag is on the same line the block is complete at once; otherwise it stays open for
// continue_block.
void start_block(block* b, d_string* text, const char* from) {
  reset_d_string(text);
  const char* e = strstr(from, b->end_tag);
  append_n_d_string(text, from, e ? (uint64_t)(e - from) : strlen(from));
  b->open = !e;
  b->pieces = 0;
}

// A later line of an open block: a piece of text, the first one glued to the
// start line's text, the others after a newline.
void continue_block(block* b, d_string* text, const char* line) {
  // Text ahead of the closing tag still belongs to the block. With start text "x" and the later
  // lines "a", "b" and "c</Rules>", the result is "xa", "b" and "c" on three lines.
  const char* e = strstr(line, b->end_prefix);
  if (e) {
    b->open = false;
    // A closing tag at the start of the line adds no piece, so the text gets no trailing newline.
    if (e == line) return;
  }
  if (b->pieces++) append_char_d_string(text, '\n');
  append_n_d_string(text, line, e ? (uint64_t)(e - line) : strlen(line));
}

struct parser {
  qdir_tree* tree;
  // 1 until the V2 element is seen. It decides whether a topic takes its name from the r:id
  // attribute or from a StringID element.
  int32_t version;
  qdir_topic* topic;  // the topic being read, or null outside one
  // The version as it was when the topic started, so a V2 element met inside a topic changes only
  // the topics after it.
  int32_t topic_version;
  // The start tag has no '>' because the element may carry attributes; topic_line looks for the
  // '>' itself.
  block rules{"<Rules", "</Rules>", "</Rules", false, 0};
  block thesaurus{"<Thesaurus>", "</Thesaurus>", "</Thesaurus", false, 0};
  block query{"<Query>", "</Query>", "</Query", false, 0};
  d_string* scratch;
  // Set when memory runs out; it ends the read loop and makes the parse return 0.
  bool failed;
};

// Runs on each non-empty line, also inside topics and open blocks. The tests are independent and a
// repeated element overwrites the earlier value. The number added to line is the length of the tag
// just matched.
void directory_elements(parser* p, const char* line) {
  qdir_tree* t = p->tree;
  if (begins(line, "<QuenbrixDirectoryStructureV2>")) p->version = 2;
  if (begins(line, "<ParagraphFPAT>")) set_until(t->paragraph_fpat, line + 15, "</ParagraphFPAT>");
  if (begins(line, "<DefaultField>")) set_until(t->default_field, line + 14, "</DefaultField>");
  if (begins(line, "<DefaultCategoryBias>"))
    t->default_category_bias = leading_int(line + 21, "</DefaultCategoryBias>", p->scratch);
  if (begins(line, "<ConceptsFile>")) set_until(t->concepts_file, line + 14, "</ConceptsFile>");
  if (begins(line, "<CaseSensitiveConcepts/>")) t->case_sensitive_concepts = 1;
  if (begins(line, "<UseClassifier/>")) t->use_classifier = 1;
  // Topic values count only inside a topic.
  if (!p->topic) return;
  // Found anywhere in the line, in either spelling. Both are 10 characters long, so one offset
  // serves both: <Ratio p="25"/> sets the ratio to 25.
  const char* r = strstr(line, "<Ratio p=\"");
  if (!r) r = strstr(line, "<ratio p=\"");
  if (r) p->topic->ratio = leading_int(r + 10, "\"", p->scratch);
  if (begins(line, "<CategoryBias>")) p->topic->category_bias = leading_float(line + 14, "</CategoryBias>", p->scratch);
  if (begins(line, "<RelevancyBias>"))
    p->topic->relevancy_bias = leading_float(line + 15, "</RelevancyBias>", p->scratch);
}

void start_topic(parser* p, const char* line) {
  qdir_topic* t = new_topic();
  if (!t) {
    p->failed = true;
    return;
  }
  p->topic = t;
  p->topic_version = p->version;
  // A block left open by the previous topic would otherwise swallow lines of this one.
  p->rules.open = p->thesaurus.open = p->query.open = false;
  if (p->version == 1) {
    const char* id = strstr(line, "r:id=\"");
    // Without the attribute the name stays empty.
    if (id) set_name(t->name, id + 6, "\"");
  }
}

void end_topic(parser* p) {
  qdir_tree* tree = p->tree;
  // The topic goes in the slot just past the last one. From then on the tree owns it; if storing
  // fails it is freed here, and the count rises only on success.
  if (!set_ptr_array(tree->topics, tree->topic_count, p->topic)) {
    free_topic(p->topic);
    p->failed = true;
  } else {
    tree->topic_count++;
  }
  // Cleared on both paths, since the parser frees whatever topic is still set once reading ends.
  p->topic = nullptr;
}

// The order of the tests matters: the end of the topic comes first, then start tags, and only a
// line with none of these continues an open block. The StringID test stands outside that chain, so
// its line still goes through it.
void topic_line(parser* p, const char* line) {
  qdir_topic* t = p->topic;
  if (p->topic_version == 2 && begins(line, "<StringID>")) set_name(t->name, line + 10, "</StringID>");
  const char* s;
  if (strstr(line, "</Topic>")) {
    end_topic(p);
  } else if ((s = strstr(line, "<Rules"))) {
    // The search starts right after "<Rules", so it finds the '>' of a bare tag as well as one
    // that follows attributes.
    const char* gt = strchr(s + 6, '>');
    if (gt) {
      start_block(&p->rules, t->rules, gt + 1);
    } else {
      // No '>' to start the text from: the rule stays empty.
      reset_d_string(t->rules);
      p->rules.open = false;
    }
  } else if ((s = strstr(line, "<Thesaurus>"))) {
    start_block(&p->thesaurus, t->thesaurus, s + 11);
  } else if ((s = strstr(line, "<Query>"))) {
    start_block(&p->query, t->query, s + 7);
  } else if (p->rules.open) {
    continue_block(&p->rules, t->rules, line);
  } else if (p->thesaurus.open) {
    continue_block(&p->thesaurus, t->thesaurus, line);
  } else if (p->query.open) {
    continue_block(&p->query, t->query, line);
  }
}

void close_all(FILE** files, uint32_t n) {
  // A null slot was never opened here. The rules file's slot is always null, because the converter
  // opens and closes that file itself.
  for (uint32_t i = 0; i < n; ++i)
    if (files[i]) close_file_cookies(files[i]);
}

void write_text(FILE* f, const d_string* s) { write_stream(s->buf, 1, s->len, f); }

// Writes every topic's lines to the category, thesaurus, query and weights files.
void write_side_files(qdir_tree* tree, FILE* categories, FILE* thesaurus, FILE* query, FILE* weights,
                      d_string* line) {
  // The first line of the weights file is the directory-wide default; the lines after it belong to
  // topics.
  set_printf_d_string(line, "%d\n", tree->default_category_bias);
  write_text(weights, line);
  for (uint32_t i = 0; i < tree->topic_count; ++i) {
    qdir_topic* t = (qdir_topic*)get_ptr_array(tree->topics, i);
    // A topic without a rule gets neither a category nor a weights entry, but its thesaurus and
    // query lines are still written.
    if (t->rules->len) {
      set_printf_d_string(line, "CATEGORY:%s\nRatio:%d\n%s\nENDCATEGORY\n", t->name->buf, t->ratio, t->rules->buf);
      write_text(categories, line);
      set_printf_d_string(line, "%s:%f:%f\n", t->name->buf, (double)t->category_bias, (double)t->relevancy_bias);
      write_text(weights, line);
    }
    if (t->thesaurus->len) {
      set_printf_d_string(line, "%s:%s\n", t->name->buf, t->thesaurus->buf);
      write_text(thesaurus, line);
    }
    if (t->query->len) {
      set_printf_d_string(line, "%s:%s\n", t->name->buf, t->query->buf);
      write_text(query, line);
    }
  }
}

char* copy_if_set(const d_string* s) { return s->len ? strdup_mem(s->buf) : nullptr; }

}  // namespace

qdir_tree* new_qdir_tree(void) {
  qdir_tree* t = (qdir_tree*)alloc_zeroed_mem(sizeof(qdir_tree));
  if (!t) return nullptr;
  t->topics = new_ptr_array(16);
  t->paragraph_fpat = new_d_string(16);
  t->default_field = new_d_string(16);
  t->concepts_file = new_d_string(16);
  // The zeroed topic_count lets free_qdir_tree take a half-built tree.
  if (!t->topics || !t->paragraph_fpat || !t->default_field || !t->concepts_file) {
    free_qdir_tree(t);
    return nullptr;
  }
  return t;
}

void free_qdir_tree(qdir_tree* tree) {
  if (!tree) return;
  if (tree->topics) {
    // The topics are reached through the array, so they must be freed before it.
    for (uint32_t i = 0; i < tree->topic_count; ++i) free_topic((qdir_topic*)get_ptr_array(tree->topics, i));
    free_array(tree->topics);
  }
  free_d_string(tree->paragraph_fpat);
  free_d_string(tree->default_field);
  free_d_string(tree->concepts_file);
  free_mem(tree);
}

int32_t parse_xml_qdir_tree(qdir_tree* tree, const char* path) {
  FILE* f = path ? open_stream(path, "r") : nullptr;
  if (!f) {
    report("parse_xml_qdir_tree", "%s: cannot open file\n", path ? path : "(null)");
    return 0;
  }
  parser p{};
  p.tree = tree;
  p.version = 1;
  p.scratch = new_d_string(32);
  d_string* line = new_d_string(256);
  // A failed allocation skips the loop but still passes through the cleanup below.
  p.failed = !p.scratch || !line;
  while (!p.failed && read_line_d_string(line, f)) {
    // Empty lines are dropped even inside an open block, so they leave no gap in a rule's text.
    if (!line->buf[0]) continue;
    directory_elements(&p, line->buf);
    if (!p.topic) {
      if (strstr(line->buf, "<Topic")) start_topic(&p, line->buf);
      continue;
    }
    topic_line(&p, line->buf);
  }
  // A topic still open at the end was never complete.
  free_topic(p.topic);
  free_d_string(p.scratch);
  free_d_string(line);
  close_file_cookies(f);
  // On failure the topics already finished stay in the tree, which the caller still has to free.
  return p.failed ? 0 : 1;
}

int32_t convert_categories_to_rules_qdir(const char* category_path, const char* rules_path) {
  FILE* in = open_stream(category_path, "r");
  FILE* out = in ? open_stream(rules_path, "w") : nullptr;
  if (!in || !out) {
    if (in) close_file_cookies(in);
    return 0;
  }
  static const char* const skipped[] = {"Category", "CATEGORY", "category", "Ratio",      "RATIO",
                                        "ratio",    "Endcategory", "ENDCATEGORY", "endcategory"};
  d_string* line = new_d_string(256);
  d_string* name = new_d_string(64);
  d_string* text = new_d_string(256);
  // True from a category's header until its first rule line is written; later rule lines are then
  // ignored.
  bool pending = false;
  int32_t number = 0;
  while (line && name && text && read_line_d_string(line, in)) {
    const char* l = line->buf;
    if (begins(l, "Category:") || begins(l, "CATEGORY:") || begins(l, "category:")) {
      set_d_string(name, l + 9);
      pending = true;
      continue;
    }
    bool skip = false;
    for (const char* s : skipped) skip = skip || begins(l, s);
    if (skip || !pending) continue;
    // The number rises only with a written line, so a category without a rule leaves no gap.
    // "CATEGORY:news", "Ratio:10", "a", "b" and "ENDCATEGORY" give "0:news:a" if it is the first
    // category.
    set_printf_d_string(text, "%d:%s:%s\n", number++, name->buf, l);
    write_text(out, text);
    pending = false;
  }
  free_d_string(line);
  free_d_string(name);
  free_d_string(text);
  close_file_cookies(in);
  close_file_cookies(out);
  return 1;
}

mcatobj* build_categorizer_qdir(const char* document_path, const char* tokenizer_path, const char* cases_path,
                                const char* case_mapping_path, const char* sentence_path, mcat_name_list* names,
                                concepts* concept_set) {
  if (!document_path) return nullptr;
  // These values index suffixes, paths and files alike, so a new entry needs its suffix at the
  // same position.
  enum { CATEGORIES, RULES, THESAURUS, QUERY, WEIGHTS, FILE_COUNT };
  static const char* const suffixes[FILE_COUNT] = {".tmpdir1", ".tmpdir2", ".thsrs", ".query", ".tmpdir2.wt"};
  d_string* paths[FILE_COUNT] = {};
  bool ok = true;
  for (int i = 0; i < FILE_COUNT; ++i) {
    paths[i] = new_printf_d_string("%s%s", document_path, suffixes[i]);
    ok = ok && paths[i];
  }
  qdir_tree* tree = ok ? new_qdir_tree() : nullptr;
  ok = tree && parse_xml_qdir_tree(tree, document_path);

  FILE* files[FILE_COUNT] = {};
  if (ok) {
    static const int written[4] = {CATEGORIES, THESAURUS, QUERY, WEIGHTS};
    for (int i : written) {
      files[i] = open_stream(paths[i]->buf, "w");
      if (!files[i]) {
        report("build_categorizer_qdir", "Unable to open %s for writing.\n", paths[i]->buf);
        // The loop goes on after a failure, so each file that can't be opened is reported; those
        // that did open are closed below.
        ok = false;
      }
    }
  }
  d_string* line = ok ? new_d_string(256) : nullptr;
  if (line) write_side_files(tree, files[CATEGORIES], files[THESAURUS], files[QUERY], files[WEIGHTS], line);
  ok = ok && line;
  free_d_string(line);
  // The category file is read back next, so it has to be closed first or text still buffered could
  // be absent.
  close_all(files, FILE_COUNT);

  if (ok && !convert_categories_to_rules_qdir(paths[CATEGORIES]->buf, paths[RULES]->buf)) {
    report("build_categorizer_qdir", "Unable to open %s for writing.\n", paths[RULES]->buf);
    ok = false;
  }

  mcatobj* m = nullptr;
  if (ok) {
    // Copies, because the tree is freed before the build starts. A setting that is empty is passed
    // as null.
    char* concepts_file = copy_if_set(tree->concepts_file);
    char* paragraph_fpat = copy_if_set(tree->paragraph_fpat);
    char* default_field = copy_if_set(tree->default_field);
    // Inverted on the way: a document with the UseClassifier element passes 0, one without it
    // passes 1.
    int32_t classifier = tree->use_classifier ? 0 : 1;
    int32_t case_sensitive = tree->case_sensitive_concepts;
    free_qdir_tree(tree);
    tree = nullptr;
    m = build_simple_from_rules_mcatobj(paths[RULES]->buf, tokenizer_path, sentence_path, cases_path, concepts_file,
                                        paragraph_fpat, nullptr, default_field, nullptr, 0, 2, classifier, nullptr,
                                        nullptr, paths[THESAURUS]->buf, paths[QUERY]->buf, 1, case_mapping_path,
                                        names, concept_set, nullptr, case_sensitive, nullptr, nullptr, nullptr, 0,
                                        nullptr, nullptr, nullptr);
    free_mem(concepts_file);
    free_mem(paragraph_fpat);
    free_mem(default_field);
  }
  // Frees the tree on the failure paths; after a build attempt it is already null.
  free_qdir_tree(tree);
  for (int i = 0; i < FILE_COUNT; ++i) free_d_string(paths[i]);
  return m;
}
