#include "sentiment/xml/sam_xml.h"

#include <stdio.h>
#include <string.h>

#include "memory/mem/mem.h"
#include "sentiment/results/sam_result.h"
#include "sentiment/sam_rule/sam_rule.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"

namespace {

// Appends text with & < > " as entities.
void append_escaped(d_string* out, const char* text) {
  const char* run = text;
  for (const char* p = text;; p++) {
    const char* entity;
    switch (*p) {
      case 0: append_bytes_d_string(out, run, (uint64_t)(p - run)); return;
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      default: continue;
    }
    append_bytes_d_string(out, run, (uint64_t)(p - run));
    append_d_string(out, entity);
    run = p + 1;
  }
}

const char* polarity_word(uint32_t polarity) {
  switch (polarity) {
    case SAM_POSITIVE: return "positive";
    case SAM_NEGATIVE: return "negative";
    case SAM_UNCLASSIFIED: return "unclassified";
    case SAM_NO_POLARITY: return "";
    default: return "neutral";
  }
}

bool has_numbers(uint32_t polarity) { return polarity != SAM_UNCLASSIFIED && polarity != SAM_NO_POLARITY; }

// ' polarity="word"' and, unless the polarity is 4 or 5, the probability and confidence.
void append_polarity(d_string* out, uint32_t polarity, float probability, float confidence) {
  append_d_string(out, " polarity=\"");
  append_d_string(out, polarity_word(polarity));
  if (has_numbers(polarity))
    append_printf_d_string(out, "\" probability=\"%.4f\" confidence=\"%.4f\"", probability, confidence);
  else
    append_char_d_string(out, '"');
}

// The keyword line of highlight i.
void append_keyword(d_string* out, const sam_result* r, uint32_t i, const char* text, uint64_t text_len) {
  float w, pos, neg;
  get_float_array(r->highlight_weights, i, &w);
  get_float_array(r->highlight_positive, i, &pos);
  get_float_array(r->highlight_negative, i, &neg);
  int32_t start = get_int_array(r->highlight_bounds, 2 * i);
  int32_t end = get_int_array(r->highlight_bounds, 2 * i + 1);
  append_printf_d_string(out,
                         "\t\t<keyword weight=\"%.2f\" positive_probability=\"%.2f\" negative_probability=\"%.2f\" "
                         "char_start=\"%d\" char_end=\"%d\">",
                         (double)w, (double)pos, (double)neg, start, end);
  // Offsets come from the analysis of this text; any beyond it give no bytes.
  uint64_t first = (uint32_t)start, last = (uint32_t)end;
  if (last >= text_len) last = text_len ? text_len - 1 : 0;
  uint64_t n = text_len && first <= last && start >= 0 && end >= 0 ? last - first + 1 : 0;
  append_cdata_sam_xml(out, n ? text + first : "", n);
  append_bytes_d_string(out, "</keyword>\n", 11);
}

// The keywords block from "\t<keywords" to "\t</keywords>\n"; with dedup set a
// line equal to the last line kept is dropped, and num counts the lines kept.
void append_keywords(d_string* out, const sam_result* r, const char* text, bool dedup) {
  uint64_t text_len = text ? strlen(text) : 0;
  uint64_t block = out->len, prev = 0, prev_len = 0;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < r->highlight_count; i++) {
    uint64_t at = out->len;
    append_keyword(out, r, i, text, text_len);
    uint64_t len = out->len - at;
    if (dedup && kept && len == prev_len && memcmp(out->buf + prev, out->buf + at, len) == 0) {
      out->len = at;
      out->buf[at] = 0;
      continue;
    }
    prev = at;
    prev_len = len;
    kept++;
  }
  // The count leads the lines: insert it in front of them.
  char head[48];
  uint64_t head_len = (uint64_t)snprintf(head, sizeof head, "\t<keywords num=\"%d\">\n", (int32_t)kept);
  uint64_t lines = out->len - block;
  append_bytes_d_string(out, head, head_len);
  if (out->len == block + lines + head_len) {
    memmove(out->buf + block + head_len, out->buf + block, lines);
    memcpy(out->buf + block, head, head_len);
  }
  append_bytes_d_string(out, "\t</keywords>\n", 13);
}

void append_file_name(d_string* out, const char* file_name) {
  if (!file_name) return;
  append_d_string(out, "\t<filename>");
  append_escaped(out, file_name);
  append_d_string(out, "</filename>\n");
}

void write_out(FILE* file, const d_string* s) {
  if (s) write_block_stream(s->buf, 1, s->len, file);
}

}  // namespace

// Appends "<![CDATA[" bytes "]]>", splitting each "]]>" of the bytes between two sections.
void append_cdata_sam_xml(d_string* out, const char* bytes, uint64_t n) {
  append_bytes_d_string(out, "<![CDATA[", 9);
  uint64_t run = 0;
  for (uint64_t i = 0; i + 2 < n; i++) {
    if (bytes[i] == ']' && bytes[i + 1] == ']' && bytes[i + 2] == '>') {
      append_bytes_d_string(out, bytes + run, i + 2 - run);
      append_bytes_d_string(out, "]]><![CDATA[", 12);
      run = i + 2;
    }
  }
  append_bytes_d_string(out, bytes + run, n - run);
  append_bytes_d_string(out, "]]>", 3);
}

void write_xml_sam_result(d_string* out, sam_result* r, const char* text, const char* file_name) {
  append_d_string(out, "<document>\n");
  append_file_name(out, file_name);
  append_d_string(out, "\t<sentiment>\n\t\t<documentsentiment");
  append_polarity(out, r->polarity, r->probability, r->confidence);
  append_d_string(out, "></documentsentiment>\n\t\t<productsentiment>\n");
  for (uint32_t i = 0; i < r->product_count; i++) {
    const sam_product_result* p = (const sam_product_result*)get_ptr_array(r->products, i);
    if (!p) continue;
    append_d_string(out, "\t\t\t<product name=\"");
    append_escaped(out, p->name->buf);
    append_char_d_string(out, '"');
    append_polarity(out, p->polarity, p->probability, p->confidence);
    append_d_string(out, ">\n\t\t\t\t<featuresentiment>\n");
    for (uint32_t j = 0; j < p->feature_count; j++) {
      float probability, confidence;
      get_float_array(p->feature_probabilities, j, &probability);
      get_float_array(p->feature_confidences, j, &confidence);
      append_d_string(out, "\t\t\t\t\t<feature path=\"");
      append_escaped(out, get_d_strings(nullptr, p->feature_paths, j));
      append_char_d_string(out, '"');
      append_polarity(out, (uint32_t)get_int_array(p->feature_polarities, j), probability, confidence);
      append_d_string(out, "></feature>\n");
    }
    append_d_string(out, "\t\t\t\t</featuresentiment>\n\t\t\t</product>\n");
  }
  append_d_string(out, "\t\t</productsentiment>\n\t</sentiment>\n");
  append_keywords(out, r, text, true);
  append_bytes_d_string(out, r->match_info->buf, r->match_info->len);
  append_d_string(out, "</document>\n\n");
}

void print_xml_sam_result(FILE* file, sam_result* r, const char* text, const char* file_name) {
  if (!file) return;
  d_string* out = new_d_string(1024);
  if (!out) return;
  append_d_string(out, "<document>\n");
  append_file_name(out, file_name);
  const char* line;
  switch (r->polarity) {
    case SAM_UNCLASSIFIED: line = "\t<sentiment>Unclassified</sentiment>\n"; break;
    case SAM_NO_POLARITY: line = "\t<sentiment></sentiment>\n"; break;
    case SAM_POSITIVE: line = "\t<sentiment>Positive</sentiment>\n"; break;
    case SAM_NEGATIVE: line = "\t<sentiment>Negative</sentiment>\n"; break;
    default: line = "\t<sentiment>Neutral</sentiment>\n"; break;
  }
  append_d_string(out, line);
  append_keywords(out, r, text, false);
  append_bytes_d_string(out, r->match_info->buf, r->match_info->len);
  append_d_string(out, "</document>\n\n");
  write_out(file, out);
  free_d_string(out);
}

void print_xml_sam_summary(FILE* file, sam_summary* s) {
  if (!file) return;
  d_string* out = new_d_string(1024);
  if (!out) return;
  append_printf_d_string(out, "<sentiment_summary nb_docs=\"%d\" nb_pos_docs=\"%d\" nb_neg_docs=\"%d\" nb_products=\"%d\">\n",
                         (int32_t)s->document_count, (int32_t)s->positive_documents, (int32_t)s->negative_documents,
                         (int32_t)s->product_count);
  for (uint32_t i = 0; i < s->product_count; i++) {
    const sam_summary_product* p = (const sam_summary_product*)get_ptr_array(s->products, i);
    if (!p) continue;
    append_printf_d_string(out, "\t<product nb_features=\"%d\">\n\t\t<product_name>", (int32_t)p->feature_count);
    append_cdata_sam_xml(out, p->name->buf, p->name->len);
    append_d_string(out, "</product_name>\n\t\t<features>\n");
    for (uint32_t j = 0; j < p->feature_count; j++) {
      append_printf_d_string(out, "\t\t\t<feature nb_pos=\"%d\" nb_neg=\"%d\" nb_neu=\"%d\">",
                             get_int_array(p->feature_positive, j), get_int_array(p->feature_negative, j),
                             get_int_array(p->feature_neutral, j));
      const char* name = get_d_strings(nullptr, p->feature_names, j);
      append_cdata_sam_xml(out, name, strlen(name));
      append_d_string(out, "</feature>\n");
    }
    append_d_string(out, "\t\t</features>\n\t</product>\n");
  }
  append_d_string(out, "</sentiment_summary>\n");
  write_out(file, out);
  free_d_string(out);
}

int32_t write_product_features_sam_rule(d_string* out, sam_rule* m) {
  append_d_string(out, "<product_features>\n");
  uint32_t products = m->product_names ? m->product_names->count : 0;
  uint32_t features = m->feature_paths ? m->feature_paths->count : 0;
  // Features grouped by product: a counting pass, then each product's run.
  uint32_t* first = products ? (uint32_t*)alloc_zeroed_mem(((uint64_t)products + 1) * sizeof(uint32_t)) : nullptr;
  uint32_t* grouped = first && features ? (uint32_t*)alloc_mem((uint64_t)features * sizeof(uint32_t)) : nullptr;
  bool have_groups = first && (grouped || !features) && m->feature_products;
  if (have_groups) {
    for (uint32_t f = 0; f < features; f++) {
      uint32_t p = (uint32_t)get_int_array(m->feature_products, f);
      if (p < products) first[p + 1]++;
    }
    for (uint32_t p = 0; p < products; p++) first[p + 1] += first[p];
    uint32_t* next = (uint32_t*)alloc_mem(((uint64_t)products + 1) * sizeof(uint32_t));
    if (next) {
      memcpy(next, first, ((uint64_t)products + 1) * sizeof(uint32_t));
      for (uint32_t f = 0; f < features; f++) {
        uint32_t p = (uint32_t)get_int_array(m->feature_products, f);
        if (p < products) grouped[next[p]++] = f;
      }
      free_mem(next);
    } else {
      have_groups = false;
    }
  }
  for (uint32_t p = 0; p < products; p++) {
    append_d_string(out, "\r<product name=\"");
    append_escaped(out, get_d_strings(nullptr, m->product_names, p));
    uint32_t from = have_groups ? first[p] : 0, to = have_groups ? first[p + 1] : 0;
    if (from == to) {
      append_d_string(out, "\"/>\n");
      continue;
    }
    append_d_string(out, "\">\n");
    for (uint32_t k = from; k < to; k++) {
      append_d_string(out, "\r\r<feature path=\"");
      append_escaped(out, get_d_strings(nullptr, m->feature_paths, grouped[k]));
      append_d_string(out, "\"/>\n");
    }
    append_d_string(out, "\r</product>\n");
  }
  free_mem(first);
  free_mem(grouped);
  append_d_string(out, "</product_features>\n");
  return 0;
}
