// Test helpers of the request language: a deterministic dump of a parsed
// request and a generator of random valid request lines, shared by the tests,
// the fuzz target's seeds, the allocation sweep and the benchmark.
#pragma once
#include <stdint.h>

#include <random>
#include <string>
#include <vector>

#include "search/query/request/protocol_parsed.h"
#include "containers/attr_tree/attr_tree.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace request_test {

// One line per node, indented two spaces a level: the name, then each
// attribute as name="value" in the order set; children in order.
inline void dump_node(attr_tree* t, attr_node* n, uint32_t depth, std::string& out, d_string* a, d_string* b) {
  out.append(2 * depth, ' ');
  out += n->name->buf;
  uint32_t count = get_nb_attributes_node_attr_tree(n);
  for (uint32_t i = 0; i < count; i++) {
    // The value is looked up by the name just written to a, so these two calls must keep their
    // order. The whole recursion shares a and b, which works because a node's attributes are in
    // out before its first child is visited.
    get_attribute_name_attr_tree(a, n, i);
    get_attribute_attr_tree(b, a->buf, n);
    out.append(" ").append(a->buf, a->len).append("=\"").append(b->buf, b->len).append("\"");
  }
  out += "\n";
  for (uint32_t i = 0; i < n->child_count; i++)
    dump_node(t, get_node_attr_tree(get_child_id_attr_tree(n->id, i, t), t), depth + 1, out, a, b);
}

inline std::string list_text(const d_strings* l) {
  std::string s;
  for (uint32_t i = 0; i < l->count; i++) s += std::string(i ? "|" : "") + get_d_strings(nullptr, l, i);
  return s;
}

// The tree, then every field that differs from its value after clearing.
inline std::string dump(const qix_protocol_parsed_obj* p) {
  std::string out;
  out.reserve(1024);
  d_string* a = new_d_string(64);
  d_string* b = new_d_string(64);
  attr_node* root = get_root_attr_tree(p->tree);
  if (root) dump_node(p->tree, root, 0, out, a, b);
  free_d_string(a);
  free_d_string(b);
  // A field left at its usual value gives no line. The third argument has to match the value that
  // clearing gives the field, or a cleared field would show up in the dump.
  auto number = [&](const char* name, int32_t v, int32_t usual) {
    if (v != usual) out += std::string(name) + "=" + std::to_string(v) + "\n";
  };
  // The length decides whether there is a line, but the text is added as a C string, so it ends at
  // the first zero byte. Attribute values in dump_node are added by length instead.
  auto text = [&](const char* name, const d_string* s) {
    if (s->len) out += std::string(name) + "=\"" + s->buf + "\"\n";
  };
  auto list = [&](const char* name, const d_strings* l) {
    if (l->count) out += std::string(name) + "=[" + list_text(l) + "]\n";
  };
  number("more", p->more, 0);
  number("ping", p->ping, 0);
  number("getdoc", p->getdoc, 0);
  text("url", p->url);
  number("isearch", p->isearch, 0);
  text("isearch_terms", p->isearch_terms);
  number("csearch", p->csearch, 0);
  number("max_entities", p->max_entities, 100000000);
  number("max_concepts", p->max_concepts, 100000000);
  number("concept_query_kind", p->concept_query_kind, 0);
  text("concept_query", p->concept_query);
  list("concept_set", p->concept_set);
  number("reldoc", p->reldoc, 0);
  text("reldoc_index_prefix", p->reldoc_index_prefix);
  number("reldoc_from", p->reldoc_from, 0);
  number("reldoc_to", p->reldoc_to, 0);
  number("reldoc_fromdate", p->reldoc_fromdate, 0);
  number("reldoc_todate", p->reldoc_todate, 0);
  number("bool_field_count", p->bool_field_count, 0);
  list("bool_field_names", p->bool_field_names);
  // The numbers sit in an int array, which list cannot print, and bool_field_count bounds the
  // loop. The numbers 7 and 12 come out as bool_field_numbers=[7|12].
  if (p->bool_field_count > 0) {
    out += "bool_field_numbers=[";
    for (int32_t i = 0; i < p->bool_field_count; i++)
      out += (i ? "|" : "") + std::to_string(get_int_array(p->bool_field_numbers, (uint32_t)i));
    out += "]\n";
  }
  list("bool_field_third", p->bool_field_third);
  list("bool_field_fourth", p->bool_field_fourth);
  text("reldoc_query_field", p->reldoc_query_field);
  text("reldoc_query", p->reldoc_query);
  text("reldoc_constraints", p->reldoc_constraints);
  list("ignored_names", p->ignored_names);
  list("ignored_values", p->ignored_values);
  return out;
}

// Random valid request lines, each with the marks its dump must show: the
// node or attribute name of every clause it holds.
struct generator {
  // Each random choice draws from this one engine, so adding, removing or moving a draw changes
  // what a given seed produces from there on.
  std::mt19937 rng;
  explicit generator(uint32_t seed) : rng(seed) {}

  // Gives 0 to n - 1. n must not be 0, as the remainder would then divide by zero; the same holds
  // for words, which passes its max on.
  uint32_t below(uint32_t n) { return (uint32_t)(rng() % n); }
  bool chance(uint32_t percent) { return below(100) < percent; }
  std::string digits() { return std::to_string(below(100000)); }
  std::string word() {
    // The words hold no space, quote, comma, brace or slash, so callers can put them into a clause
    // unescaped. The bound in the return must match the number of entries.
    static const char* const words[] = {"alpha", "beta", "gamma", "delta", "x", "Title", "body", "f_1", "n42", "z"};
    return words[below(10)];
  }
  std::string words(uint32_t max) {
    std::string s = word();
    for (uint32_t n = below(max); n > 0; n--) s.append(" ").append(word());
    return s;
  }
  std::string bits() { return chance(50) ? "1" : "10"; }
  // Writes one to three values, each in its own quotes, as in BTERM="x","beta" and a closing
  // space. The key itself becomes the mark, so a caller whose clause appears in the dump under
  // another name passes a throwaway vector and pushes its own mark.
  std::string quoted_list(const std::string& key, std::vector<std::string>& marks) {
    marks.push_back(key);
    std::string s = key + "=\"" + word() + "\"";
    for (uint32_t n = below(3); n > 0; n--) s += ",\"" + word() + "\"";
    return s + " ";
  }
  // Nested brace text: words, escapes and one level of braces.
  std::string nested() {
    // Braces stay balanced: an inner pair is opened and closed in one step, and a lone closing
    // brace is written with a backslash. The caller's own closing brace therefore ends the text.
    std::string s = word();
    for (uint32_t n = below(4); n > 0; n--) {
      switch (below(4)) {
        case 0: s += " AND " + word(); break;
        case 1: s += " {" + word() + " " + word() + "}"; break;
        case 2: s += " \\} " + word(); break;
        default: s += " (" + word() + ")"; break;
      }
    }
    return s;
  }

  struct option {
    const char* key;
    char kind;  // q quoted, d digits, n non-space, b bits, c coordinate, s distance, a capitals, r brace
    bool fsearch, bsearch;
  };
  static const std::vector<option>& options() {
    static const std::vector<option> all = {
        {"CONCEPT_RETURN", 'q', true, false}, {"NB_CONCEPT_RETURN", 'd', true, false}, {"REL", 'n', true, true},
        {"REL_DISPLAY", 'b', true, false},    {"FIELD_WEIGHTS", 'q', true, true},      {"SESSION_KEY", 'q', true, true},
        {"GLOBAL_FT", 'q', true, false},      {"GLOBAL_NB_DOCS", 'd', true, false},    {"TYPE_QUERY_LOGIC", 'a', true, false},
        {"LOC_X", 'c', true, true},           {"LOC_Y", 'c', true, true},              {"LOC_Z", 'c', true, true},
        {"MAX_DIST_FROM_LOC", 's', true, true}, {"INDEX_PREFIX", 'q', true, true},     {"CCD_LINE_WIDTH", 'd', true, true},
        {"CCD_MAX_LINES", 'd', true, true},   {"CCD_MAX_LINES_PER_WORD", 'd', true, true}, {"CCD_DISP", 'd', true, true},
        {"CCD_PREV_WORDS", 'd', true, true},  {"CCD_NEXT_WORDS", 'd', true, true},     {"CCD_NB_SHOWN", 'd', true, true},
        {"CLUSTERING_FIELD", 'q', false, true}, {"INTCONSTR", 'r', true, true},        {"SORTEXPR", 'r', true, true},
    };
    return all;
  }
  std::string option_text(const option& o) {
    std::string k = std::string(o.key) + "=";
    // Samples of the forms: LOC_X=-12.345 for c, MAX_DIST_FROM_LOC=7.5 for s, INTCONSTR={beta >
    // 40} for r. A kind without a case of its own also gets the brace form, so a new letter needs
    // a case here.
    switch (o.kind) {
      case 'q': return k + "\"" + words(2) + "\" ";
      case 'd': return k + digits() + " ";
      case 'n': return k + word() + "-" + digits() + " ";
      case 'b': return k + bits() + " ";
      case 'c': return k + (chance(50) ? "-" : "") + digits() + "." + digits() + " ";
      case 's': return k + digits() + ".5 ";
      case 'a': return k + (chance(50) ? "AND" : "OR") + " ";
      default: return k + "{" + word() + " > " + digits() + "} ";
    }
  }
  std::string search_options(bool fsearch, std::vector<std::string>& marks) {
    std::string s;
    for (uint32_t n = below(4); n > 0; n--) {
      const option& o = options()[below((uint32_t)options().size())];
      // A row that does not fit the search is dropped without a new draw, so three draws may yield
      // fewer options. The test comes before the mark, which must not be pushed for a clause that
      // is left out. The same option may be drawn twice.
      if (fsearch ? !o.fsearch : !o.bsearch) continue;
      // The = ends the name, so that the mark for CCD_MAX_LINES is not found inside
      // CCD_MAX_LINES_PER_WORD.
      marks.push_back(std::string(o.key) + "=");
      s += option_text(o);
    }
    return s;
  }
  // Document range, date range, sort, boolean filter, boolean display.
  std::string common(bool* normbool, std::vector<std::string>& marks) {
    std::string s = "FROM=" + digits() + " TO=" + digits() + " FROMDATE=" + digits() + " TODATE=" + digits() +
                    " SORT=" + std::to_string(below(30)) + " ";
    marks.insert(marks.end(), {"docrange", "daterange", "sort"});
    if (chance(30)) {
      s += "STFD=" + word() + " ";
      marks.push_back("STFD=");
    }
    *normbool = chance(40);
    if (*normbool) {
      if (chance(50)) {
        s += "NORMBOOL=" + word();
        for (uint32_t n = below(4); n > 0; n--) s += (chance(50) ? "," : "|") + word();
        s += " ";
        marks.push_back("normbool");
      } else {
        s += "BLNCONSTR={" + word() + ":" + word() + (chance(30) ? " \\} " : "") + "} ";
        marks.push_back("boolean_constraints_expr");
      }
    }
    s += "BLNDISP=" + bits() + " ";
    marks.push_back("blndisp");
    // BLNSORT, BLNFBAL and MAXBLN are written just when BLNRTN is, and after it. The number of
    // BLNSORT values is drawn apart from the number of BLNRTN names, so the two can differ.
    if (chance(40)) {
      s += quoted_list("BLNRTN", marks);
      s += "BLNSORT=" + std::to_string(below(9));
      for (uint32_t n = below(3); n > 0; n--) s += "," + std::to_string(below(9));
      s += " ";
      marks.push_back("BLNSORT");
      if (chance(50)) {
        s += "BLNFBAL=0." + std::to_string(below(9)) + ",1 ";
        marks.push_back("BLNFBAL");
      }
      s += "MAXBLN=" + std::to_string(below(50)) + " ";
      marks.push_back("MAXBLN=");
    }
    return s;
  }
  std::string more(std::vector<std::string>& marks) {
    if (!chance(10)) return "";
    marks.push_back("more=1");
    return "MORE ";
  }

  std::string fsearch(std::vector<std::string>& marks) {
    std::string s = more(marks) + (chance(20) ? "_FSEARCH " : "FSEARCH ");
    // The mark spans a node name and its first attribute as dump_node writes them, so it depends
    // on TYPE being set first on the query node. The form with the leading underscore has the same
    // marks.
    marks.push_back("query TYPE=");
    s += search_options(true, marks);
    bool normbool;
    s += common(&normbool, marks);
    if (chance(30)) {
      std::vector<std::string> ignored;
      s += quoted_list("NBTERM", ignored);
      marks.push_back("nbterm");
    }
    for (uint32_t n = 1 + below(3); n > 0; n--) {
      marks.push_back("type_query");
      std::vector<std::string> ignored;
      s += quoted_list("TYPE", ignored);
      if (chance(50)) {
        s += "QUERY=\"" + words(3) + "\" ";
        marks.push_back("QUERY=");
      } else {
        s += "SQUERY={" + nested() + "} ";
        marks.push_back("SQUERY=");
      }
      if (chance(30)) s += quoted_list("BTERM", marks);
      if (chance(30)) {
        s += "WEIGHT=" + std::to_string(below(10)) + " ";
        marks.push_back("WEIGHT=");
      }
      s += "ENDTYPE ";
    }
    return s + "ENDRQ";
  }

  // The text starts with a space because it follows a closing brace or another trailing option.
  // The two bare keywords take no value in the request, yet their marks end in =, since the dump
  // shows each attribute with a value. The = also tells TIMESAMPLING from TIMESAMPLINGBYDAY.
  std::string trailing_option(std::vector<std::string>& marks) {
    switch (below(3)) {
      case 0: marks.push_back("TIMESAMPLING="); return " TIMESAMPLING";
      case 1: marks.push_back("TIMESAMPLINGBYDAY="); return " TIMESAMPLINGBYDAY";
      default:
        marks.insert(marks.end(), {"DUMP_FIELD=", "DUMP_TERM="});
        return " DUMP_FIELD=\"" + word() + "\" DUMP_TERM=\"" + words(2) + "\"";
    }
  }

  std::string bsearch(std::vector<std::string>& marks) {
    std::string s = more(marks) + (chance(20) ? "_BSEARCH " : "BSEARCH ");
    marks.push_back("query TYPE=");
    s += search_options(false, marks);
    bool normbool;
    s += common(&normbool, marks);
    bool bterm = chance(40), nbterm = chance(30);
    if (bterm) s += quoted_list("BTERM", marks);
    if (nbterm) {
      std::vector<std::string> ignored;
      s += quoted_list("NBTERM", ignored);
      marks.push_back("nbterm");
    }
    s += "QUERY={" + nested() + "}";
    marks.push_back("bsearch_query_expr");
    uint32_t trailing = below(3);
    // Two trailing options are kept just for a request with BTERM and with neither a boolean
    // filter nor NBTERM; otherwise a draw of 2 becomes 1. With BTERM and NBTERM both present, for
    // example, one option is written.
    if (trailing == 2 && !(bterm && !normbool && !nbterm)) trailing = 1;
    for (uint32_t n = 0; n < trailing; n++) s += trailing_option(marks);
    return s + " ENDRQ";
  }

  std::string qasearch(std::vector<std::string>& marks) {
    std::string s = more(marks) + (chance(20) ? "_QASEARCH " : "QASEARCH ");
    s += "FROM_A=" + digits() + " TO_A=" + digits() + " FROM_D=" + digits() + " TO_D=" + digits() + " FIELDS=\"" + word();
    for (uint32_t n = below(3); n > 0; n--) s.append(",").append(word());
    s += "\" QUERY={" + words(4) + "} ";
    marks.insert(marks.end(), {"query TYPE=", "FROM_A=", "field FIELD="});
    for (uint32_t n = below(4); n > 0; n--) {
      static const char* const keys[] = {"DATA_SOURCE", "CONCEPT_SET", "BSEARCH_AND", "OTHER_KEY"};
      uint32_t k = below(4);
      s += std::string(keys[k]) + "=\"" + words(2) + "\" ";
      marks.push_back(k < 3 ? std::string(keys[k]) + "=" : "option");
    }
    return s + "ENDRQ";
  }

  std::string csearch(std::vector<std::string>& marks) {
    static const char* const spaces[] = {" ", "\n", "\t ", "\r\n", "  "};
    auto ws = [&]() { return std::string(spaces[below(5)]); };
    auto eq = [&]() { return chance(30) ? ws() + "=" + ws() : std::string("="); };
    std::string s = more(marks) + (chance(20) ? "_CSEARCH" : "CSEARCH") + ws();
    marks.push_back("csearch=1");
    // Clauses may repeat, and BQUERY and SQUERY share one mark. Two of them push concept_query=
    // twice although dump writes that line once, so marks are to be looked for, not counted.
    for (uint32_t n = 1 + below(4); n > 0; n--) {
      switch (below(5)) {
        // digits stays below 100000, so the limit cannot equal the 100000000 that dump leaves out,
        // and the mark holds even for 0.
        case 0: s += "MAX_ENTITIES" + eq() + "\"" + digits() + "\""; marks.push_back("max_entities="); break;
        case 1: s += "MAX_CONCEPTS" + eq() + "\"" + digits() + "\""; marks.push_back("max_concepts="); break;
        case 2: s += "BQUERY" + eq() + "{" + words(3) + "}"; marks.push_back("concept_query="); break;
        case 3: s += "SQUERY" + eq() + "{" + words(3) + "}"; marks.push_back("concept_query="); break;
        default:
          s += "CONCEPT_SET" + eq() + "\"" + word();
          for (uint32_t k = below(3); k > 0; k--) s.append(",").append(word());
          s += "\"";
          marks.push_back("concept_set=");
          break;
      }
      s += ws();
    }
    return s + "ENDRQ";
  }

  std::string reldoc(std::vector<std::string>& marks) {
    std::string s = more(marks) + "RELDOC INDEX_PREFIX=\"" + word() + "\" FROM=" + digits() + " TO=" + digits() +
                    " FROMDATE=" + digits() + " TODATE=" + digits() + " BOOL_FIELD=\"";
    for (uint32_t n = 1 + below(3), i = 0; i < n; i++)
      s += (i ? "," : "") + word() + "/" + digits() + "/" + word() + "/" + word();
    s += "\" QUERY_FIELD=\"" + word() + "\" QUERY=\"" + words(3) + "\" ";
    // The ranges get no marks: digits may give 0, and dump leaves out a range field that is 0.
    marks.insert(marks.end(), {"reldoc=1", "bool_field_names=", "reldoc_query="});
    uint32_t options = below(3);
    for (uint32_t n = 0; n < options; n++) {
      if (chance(50)) {
        s += "BLNCONSTR={" + word() + "} ";
        marks.push_back("reldoc_constraints=");
      } else {
        // The first value carries an escaped quote, as in _beta:"gamma\"q", so the value goes on
        // past that quote to the next one.
        s += "TERMS_TO_IGNORE={_" + word() + (chance(50) ? ":" : "=") + "\"" + word() + "\\\"q\"";
        if (chance(50)) s += ",_" + word() + ":\"" + word() + "\"";
        s += "} ";
        marks.push_back("ignored_names=");
      }
    }
    // ENDRQ may be missing after an option, but a request without options gets it every time.
    if (options == 0 || chance(50)) s += "ENDRQ";
    return s;
  }

  // One request line and its marks.
  std::string next(std::vector<std::string>* marks_out = nullptr) {
    std::vector<std::string> marks;
    std::string s;
    // Out of 16 outcomes, fsearch and bsearch take five each and qasearch two; csearch, reldoc and
    // ISEARCH take one each, and PING and GETDOC share the last.
    switch (below(16)) {
      case 0: case 1: case 2: case 3: case 4: s = fsearch(marks); break;
      case 5: case 6: case 7: case 8: case 9: s = bsearch(marks); break;
      case 10: case 11: s = qasearch(marks); break;
      case 12: s = csearch(marks); break;
      case 13: s = reldoc(marks); break;
      case 14:
        s = more(marks) + "ISEARCH TERMS=\"" + words(3) + "\" ENDRQ";
        marks.insert(marks.end(), {"ISEARCH", "isearch_terms="});
        break;
      default:
        if (chance(50)) {
          s = more(marks) + "PING ENDRQ";
          marks.push_back("ping=1");
        } else {
          s = more(marks) + (chance(50) ? "GETDOC " : "_GETDOC ") + "/docs/" + words(2) + ".html";
          marks.push_back("url=");
        }
        break;
    }
    // Replaces what the caller's vector held, so one vector can serve many calls.
    if (marks_out) *marks_out = marks;
    return s;
  }
};

}  // namespace request_test
