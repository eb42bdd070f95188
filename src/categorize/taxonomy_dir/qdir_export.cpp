// Topic tree import and the rule and test-bench exports.
#include "categorize/taxonomy_dir/qdir_export.h"

#include <stdint.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/native_path.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/file/dirs.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"

namespace {

// Turns line-oriented topic documents into files kept in one directory per topic. There is no real
// XML parser here: each reader takes the input line by line, looks for known tags in the text and
// holds the current topic in local buffers. parse_xml_for_subcats makes the topic directories,
// while the other two readers make none, so their directories have to exist before they run. Every
// topic path goes through topic_file, which has is_safe_topic_id_qdir judge the identifier before
// a file name is added. The readers share no state in memory, only what lies on disk.
const char MODULE[] = "qbtcat.qdir.qdir_export";

// The format must hold exactly one %s, which takes a. If the message cannot be built, nothing is
// reported.
void report(const char* function, const char* format, const char* a) {
  d_string* m = new_printf_d_string(format, a);
  if (m) report_located_error(0, MODULE, 0, function, m);
}

// Matches only at the first byte, so an indented tag is not seen. The rules and test-bench readers
// work this way; the subcats reader uses strstr and finds its tags anywhere in the line.
bool begins(const char* line, const char* tag) { return strncmp(line, tag, strlen(tag)) == 0; }

// out := the text after the first `attribute"` of line up to the next '"' or
// the line end; null when the line lacks the attribute, else its closing quote
// (or the line end).
const char* attribute_value(d_string* out, const char* line, const char* attribute) {
  const char* a = strstr(line, attribute);
  if (!a) return nullptr;
  // The attribute text ends with the opening quote, so v is the first byte of the value. For
  // r:id="Top/Arts" the value is Top/Arts, n is 8 and the result points at the quote behind it.
  const char* v = a + strlen(attribute);
  const char* q = strchr(v, '"');
  uint64_t n = q ? (uint64_t)(q - v) : strlen(v);
  set_n_d_string(out, v, n);
  return v + n;
}

bool is_directory(const char* path) {
  struct stat st;
  // A plain file under that name gives false too, which is how make_topic_dirs notices that a
  // component is blocked.
  return stat_native(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Clearing the pointer lets the readers call this at every point where a file may be open, without
// closing one twice.
void close_if(FILE** f) {
  if (*f) close_file_cookies(*f);
  *f = nullptr;
}

// base/id/file into path; false (reported) when id may not name a directory.
bool topic_file(d_string* path, const char* base, const char* id, const char* file, const char* function) {
  // The path is set before the check because the report below names base/id even for a rejected
  // identifier. On false, path holds no file name and must not be opened.
  set_printf_d_string(path, "%s/%s", base, id);
  if (is_safe_topic_id_qdir(id)) {
    append_printf_d_string(path, "/%s", file);
    return true;
  }
  report(function, "%s: can't create directory\n", path->buf);
  return false;
}

// The failure is reported here, so callers only test for null. Mode "w" empties a file that exists
// already.
FILE* open_for_writing(const char* path, const char* function) {
  FILE* f = open_stream(path, "w");
  if (!f) report(function, "Unable to open %s.\n", path);
  return f;
}

// Creates base/id component by component; false when one cannot be made.
bool make_topic_dirs(d_string* dir, const char* base, const char* id) {
  // Expects an identifier that topic_file has accepted. For Top/Arts, dir grows from base to
  // base/Top and then base/Top/Arts, and on failure it is left at the component that could not be
  // made.
  set_d_string(dir, base);
  const char* p = id;
  while (*p) {
    const char* slash = strchr(p, '/');
    uint64_t n = slash ? (uint64_t)(slash - p) : strlen(p);
    append_char_d_string(dir, '/');
    append_bytes_d_string(dir, p, n);
    if (!is_directory(dir->buf)) {
      create_dirs_path(dir->buf, 0777, 0);
      // Success is judged by looking at the disk again, not by what the creating call returns.
      if (!is_directory(dir->buf)) return false;
    }
    p += n;
    if (*p == '/') ++p;
  }
  return true;
}

}  // namespace

// Null, empty and absolute identifiers fail at once. Then each component is checked in turn, so
// Top//A and Top/ both fail on a component of length 0.
int32_t is_safe_topic_id_qdir(const char* id) {
  if (!id || !*id || *id == '/') return 0;
  const char* p = id;
  for (;;) {
    const char* slash = strchr(p, '/');
    size_t n = slash ? (size_t)(slash - p) : strlen(p);
    if (n == 0 || (n == 1 && p[0] == '.') || (n == 2 && p[0] == '.' && p[1] == '.')) return 0;
    for (size_t i = 0; i < n; ++i) {
      // The unsigned cast keeps bytes from 0x80 up, as in UTF-8 names, from turning negative and
      // being taken for control bytes.
      unsigned char c = (unsigned char)p[i];
      if (c == '\\' || c < 0x20 || c == 0x7f) return 0;
    }
    if (!slash) return 1;
    p = slash + 1;
  }
}

void parse_xml_for_subcats(const char* base_dir, const char* rdf_path) {
  static const char FUNCTION[] = "parse_xml_for_subcats";
  // The input is opened before any buffer is allocated, so the early return has nothing to
  // release.
  FILE* in = rdf_path ? open_stream(rdf_path, "rb") : nullptr;
  if (!in) {
    report(FUNCTION, "Unable to open %s.\n", rdf_path ? rdf_path : "(null)");
    return;
  }
  if (!base_dir) base_dir = ".";
  d_string* line = new_d_string(256);
  d_string* id = new_d_string(64);
  d_string* value = new_d_string(64);
  d_string* text = new_d_string(256);
  d_string* path = new_d_string(256);
  // If one allocation failed, the loop does not run and control falls through to the cleanup.
  bool ok = line && id && value && text && path;
  while (ok && read_line_d_string(line, in)) {
    const char* l = line->buf;
    // The three tags are told apart by prefix: "<Topic" cannot match a closing tag because of its
    // slash, and numbered forms such as narrow1 and symbolic2 count as their plain kind.
    if (strstr(l, "<Topic")) {
      reset_d_string(text);
      // Without the attribute the previous topic's identifier stays in force.
      if (attribute_value(value, l, "r:id=\"")) {
        set_d_string(id, value->buf);
        append_printf_d_string(text, "TOPIC:%s\n", id->buf);
      }
    } else if (strstr(l, "<narrow") || strstr(l, "<symbolic")) {
      if (!attribute_value(value, l, "r:resource=\"")) continue;
      // The label is the part after the last slash: Top/Arts/Movies gives Movies:Top/Arts/Movies.
      // A resource without a slash is its own label, so Loose gives Loose:Loose.
      const char* last = strrchr(value->buf, '/');
      append_fast_d_string(text, last ? last + 1 : value->buf);
      if (strstr(l, "<symbolic")) append_char_d_string(text, '@');
      append_printf_d_string(text, ":%s\n", value->buf);
    } else if (strstr(l, "</Topic")) {
      // Output happens only at the end tag, once all children are gathered. A rejected identifier
      // skips just this topic.
      if (topic_file(path, base_dir, id->buf, "subcats.txt", FUNCTION)) {
        if (!make_topic_dirs(value, base_dir, id->buf)) {
          // make_topic_dirs used value as its scratch buffer and left a partial path there, so the
          // full topic directory is rebuilt for the report.
          set_printf_d_string(value, "%s/%s", base_dir, id->buf);
          report(FUNCTION, "%s: can't create directory\n", value->buf);
          // Leaves the whole read loop, so later topics are not tried; the buffers and the input
          // are still released below.
          break;
        }
        FILE* out = open_for_writing(path->buf, FUNCTION);
        if (out) {
          write_stream(text->buf, 1, text->len, out);
          close_file_cookies(out);
        }
      }
      reset_d_string(text);
    }
  }
  free_d_string(line);
  free_d_string(id);
  free_d_string(value);
  free_d_string(text);
  free_d_string(path);
  close_file_cookies(in);
}

void parse_xml_for_rules(const char* document_path, const char* output_dir) {
  static const char FUNCTION[] = "parse_xml_for_rules";
  FILE* in = document_path ? open_stream(document_path, "rb") : nullptr;
  if (!in) {
    report(FUNCTION, "Unable to open %s.\n", document_path ? document_path : "(null)");
    return;
  }
  if (!output_dir) output_dir = ".";
  // Opened once for the whole document and relative to the working directory, not output_dir. If
  // it fails, the rule files are still written.
  FILE* keywords = open_for_writing("categ_keywords", FUNCTION);
  FILE* rule_file = nullptr;
  d_string* line = new_d_string(256);
  d_string* id = new_d_string(64);
  d_string* rules = new_d_string(256);
  d_string* value = new_d_string(64);
  d_string* path = new_d_string(256);
  bool ok = line && id && rules && value && path;
  int32_t ratio = 0;
  bool in_rules = false;
  while (ok && read_line_d_string(line, in)) {
    const char* cursor = line->buf;
    if (!*cursor) continue;
    if (begins(cursor, "<Topic r:id=\"")) {
      reset_d_string(rules);
      // The default for each new topic. A BOOLEAN rules tag raises it to 100 and a ratio tag
      // replaces it, so whichever comes last before the end tag wins.
      ratio = 10;
      // The prefix test has already found the attribute, so this is not null. The cursor now
      // stands on the closing quote, and none of the tag tests below can match the rest of the
      // topic line.
      cursor = attribute_value(id, cursor, "r:id=\"");
      // A topic that never ended wrote nothing; its file is dropped as it is.
      close_if(&rule_file);
      // Opened at the topic tag, so a topic without rules still gets its header and end lines, and
      // a missing directory is reported even for such a topic.
      if (topic_file(path, output_dir, id->buf, "rule.txt", FUNCTION)) rule_file = open_for_writing(path->buf, FUNCTION);
    }
    if (begins(cursor, "<Keywords>")) {
      if (keywords) {
        // 10 is the length of the Keywords tag; without an end tag the text runs to the end of the
        // line.
        const char* k = cursor + 10;
        const char* e = strstr(k, "</Keywords>");
        set_n_d_string(value, k, e ? (uint64_t)(e - k) : strlen(k));
        printf_stream(keywords, "%s -- %s\n", id->buf, value->buf);
      }
    } else if (begins(cursor, "<Rules type=\"")) {
      in_rules = true;
      // 13 is the length of the matched prefix, so the comparison starts on the first byte of the
      // type value.
      if (strncmp(cursor + 13, "BOOLEAN", 7) == 0) ratio = 100;
    } else if (in_rules && begins(cursor, "</Rules>")) {
      in_rules = false;
    } else if (begins(cursor, "<ratio p=") || begins(cursor, "<Ratio p=")) {
      ratio = parse_int_string(cursor + 9);
    } else if (begins(cursor, "</Topic>")) {
      if (rule_file) {
        printf_stream(rule_file, "CATEGORY:%s\nRatio:%d\n", id->buf, ratio);
        write_stream(rules->buf, 1, rules->len, rule_file);
        puts_stream("ENDCATEGORY\n", rule_file);
        // With the file closed and null, a stray second end tag writes nothing.
        close_if(&rule_file);
      }
    } else if (in_rules) {
      append_fast_d_string(rules, cursor);
      append_char_d_string(rules, '\n');
    }
  }
  close_if(&rule_file);
  close_if(&keywords);
  free_d_string(line);
  free_d_string(id);
  free_d_string(rules);
  free_d_string(value);
  free_d_string(path);
  close_file_cookies(in);
}

void parse_xml_for_testbench(const char* document_path, const char* output_dir) {
  static const char FUNCTION[] = "parse_xml_for_testbench";
  FILE* in = document_path ? open_stream(document_path, "rb") : nullptr;
  if (!in) {
    report(FUNCTION, "Unable to open %s.\n", document_path ? document_path : "(null)");
    return;
  }
  if (!output_dir) output_dir = ".";
  d_string* line = new_d_string(256);
  d_string* id = new_d_string(64);
  d_string* path = new_d_string(256);
  bool ok = line && id && path;
  // Both flags matter: a section of a rejected topic is still entered, but out stays null and its
  // lines are dropped.
  bool have_path = false;  // the current topic may be written
  bool in_section = false;
  FILE* out = nullptr;
  while (ok && read_line_d_string(line, in)) {
    const char* l = line->buf;
    if (!*l) continue;
    if (begins(l, "<Topic r:id=\"")) {
      attribute_value(id, l, "r:id=\"");
      have_path = topic_file(path, output_dir, id->buf, "testbench.txt", FUNCTION);
    } else if (begins(l, "<Testbench>")) {
      // Closes a section that had no end tag. Text after the tag on this same line is not copied.
      close_if(&out);
      in_section = true;
      if (have_path) out = open_for_writing(path->buf, FUNCTION);
    } else if (in_section) {
      if (begins(l, "</Testbench>")) {
        close_if(&out);
        in_section = false;
      } else if (out) {
        printf_stream(out, "%s\n", l);
      }
    }
  }
  close_if(&out);
  free_d_string(line);
  free_d_string(id);
  free_d_string(path);
  close_file_cookies(in);
}
