// The full sentiment result XML of one document against libxml2's
// xmlTextWriter writing the same elements, attributes, numbers and CDATA
// sections to a memory buffer: a result of 50 highlights (distinct, so none
// is dropped as a repeat) and 5 products of 10 features each over a 4 KiB
// text. Throughput is results per second; both outputs are checked to hold the
// same number of keyword and feature elements once before timing.
#include <benchmark/benchmark.h>
#include <libxml/xmlwriter.h>
#include <string.h>

#include <string>

#include "sentiment/results/sam_result.h"
#include "sentiment/results/sam_result_test_util.h"
#include "sentiment/xml/sam_xml.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

// Both benchmarks turn one shared result object into XML, through write_xml_sam_result on one side
// and peer_write on the other, each into a buffer that is emptied and reused. document() and
// the_result() build their data once, and the highlight offsets in the result index into that
// text. same_shape() runs both writers once and compares how often certain element openings occur,
// not the bytes themselves.
constexpr uint32_t HIGHLIGHTS = 50, PRODUCTS = 5, FEATURES = 10;

const std::string& document() {
  static const std::string text = [] {
    std::string s;
    const char* words[] = {"great", "awful", "price", "seat", "engine", "quiet", "the", "and"};
    // Stepping by 7 through 8 words reaches each of them, in the order great, and, the, quiet and
    // so on. Every 13th word ends a sentence. The loop stops at the first word that brings the
    // size to 4096 or more, so highlight offsets below that are valid.
    for (uint32_t i = 0; s.size() < 4096; i++) s += std::string(words[(i * 7) % 8]) + (i % 13 == 12 ? ". " : " ");
    return s;
  }();
  return text;
}

// Built on the first call and kept for the whole process; callers borrow the pointer and must not
// free it.
sam_result* the_result() {
  static sam_result* r = [] {
    sam_result* x = new_sam_result();
    x->polarity = 1;
    x->probability = 0.6875f;
    x->confidence = 0.375f;
    // Starts lie 80 bytes apart and the inclusive ends 4 to 8 bytes further on, so no two overlap.
    // i = 3 covers 240 to 247, and the last, i = 49, covers 3920 to 3928, still inside the text.
    for (uint32_t i = 0; i < HIGHLIGHTS; i++)
      sam_result_test::add_highlight(x, (int32_t)(i * 80), (int32_t)(i * 80 + 4 + i % 5), 1.0f + (float)(i % 4),
                                     i % 2 ? 1.0f : 0.0f, i % 2 ? 0.0f : 1.0f, i % 2 ? 3 : 2);
    for (uint32_t p = 0; p < PRODUCTS; p++) {
      std::string name = "product" + std::to_string(p);
      sam_product_result* pr = sam_result_test::product(x, name.c_str());
      sam_result_test::set_product(pr, 1 + p % 3, 0.25f + 0.1f * (float)p, 0.5f);
      // Feature polarities run through 1 to 5 twice, so every case of polarity_word but 0 is met.
      // Features 3, 4, 8 and 9 get polarity 4 or 5 and are written without numbers.
      for (uint32_t f = 0; f < FEATURES; f++)
        sam_result_test::add_feature(pr, (name + "/feature" + std::to_string(f)).c_str(), 1 + (f % 5),
                                     0.125f * (float)(f % 8), 0.0625f * (float)f);
    }
    return x;
  }();
  return r;
}

const char* polarity_word(uint32_t polarity) {
  switch (polarity) {
    case 1: return "positive";
    case 2: return "negative";
    case 4: return "unclassified";
    case 5: return "";
    default: return "neutral";
  }
}

// Must be called while the element's start tag is still open, before any content, since it adds
// attributes.
void peer_polarity(xmlTextWriterPtr w, uint32_t polarity, float probability, float confidence) {
  xmlTextWriterWriteAttribute(w, BAD_CAST "polarity", BAD_CAST polarity_word(polarity));
  // These two polarities carry no probability or confidence attribute.
  if (polarity == 4 || polarity == 5) return;
  xmlTextWriterWriteFormatAttribute(w, BAD_CAST "probability", "%.4f", (double)probability);
  xmlTextWriterWriteFormatAttribute(w, BAD_CAST "confidence", "%.4f", (double)confidence);
}

// The same document through xmlTextWriter, into buf.
void peer_write(xmlBufferPtr buf, sam_result* r, const std::string& text, const char* file_name) {
  xmlTextWriterPtr w = xmlNewTextWriterMemory(buf, 0);
  // No xmlTextWriterStartDocument call comes first, so the output has no XML declaration.
  xmlTextWriterStartElement(w, BAD_CAST "document");
  xmlTextWriterWriteElement(w, BAD_CAST "filename", BAD_CAST file_name);
  xmlTextWriterStartElement(w, BAD_CAST "sentiment");
  xmlTextWriterStartElement(w, BAD_CAST "documentsentiment");
  peer_polarity(w, r->polarity, r->probability, r->confidence);
  // Writes a separate end tag even though the element is empty, where xmlTextWriterEndElement
  // would shorten it to a self-closing tag.
  xmlTextWriterFullEndElement(w);
  xmlTextWriterStartElement(w, BAD_CAST "productsentiment");
  for (uint32_t i = 0; i < r->product_count; i++) {
    sam_product_result* p = (sam_product_result*)get_ptr_array(r->products, i);
    xmlTextWriterStartElement(w, BAD_CAST "product");
    xmlTextWriterWriteAttribute(w, BAD_CAST "name", BAD_CAST p->name->buf);
    peer_polarity(w, p->polarity, p->probability, p->confidence);
    xmlTextWriterStartElement(w, BAD_CAST "featuresentiment");
    for (uint32_t j = 0; j < p->feature_count; j++) {
      float probability, confidence;
      // The feature arrays are parallel: entry j of each belongs to the same feature.
      get_float_array(p->feature_probabilities, j, &probability);
      get_float_array(p->feature_confidences, j, &confidence);
      xmlTextWriterStartElement(w, BAD_CAST "feature");
      xmlTextWriterWriteAttribute(w, BAD_CAST "path", BAD_CAST get_d_strings(nullptr, p->feature_paths, j));
      peer_polarity(w, (uint32_t)get_int_array(p->feature_polarities, j), probability, confidence);
      xmlTextWriterFullEndElement(w);
    }
    // Closes featuresentiment, and the next call closes product; after the loop, productsentiment
    // and sentiment are closed the same way.
    xmlTextWriterEndElement(w);
    xmlTextWriterEndElement(w);
  }
  xmlTextWriterEndElement(w);
  xmlTextWriterEndElement(w);
  xmlTextWriterStartElement(w, BAD_CAST "keywords");
  xmlTextWriterWriteFormatAttribute(w, BAD_CAST "num", "%d", (int)r->highlight_count);
  std::string bytes;
  for (uint32_t i = 0; i < r->highlight_count; i++) {
    float weight, positive, negative;
    get_float_array(r->highlight_weights, i, &weight);
    get_float_array(r->highlight_positive, i, &positive);
    get_float_array(r->highlight_negative, i, &negative);
    // Bounds are stored as pairs: highlight 3 has its start in entry 6 and its end in entry 7.
    int32_t start = get_int_array(r->highlight_bounds, 2 * i), end = get_int_array(r->highlight_bounds, 2 * i + 1);
    xmlTextWriterStartElement(w, BAD_CAST "keyword");
    xmlTextWriterWriteFormatAttribute(w, BAD_CAST "weight", "%.2f", (double)weight);
    xmlTextWriterWriteFormatAttribute(w, BAD_CAST "positive_probability", "%.2f", (double)positive);
    xmlTextWriterWriteFormatAttribute(w, BAD_CAST "negative_probability", "%.2f", (double)negative);
    xmlTextWriterWriteFormatAttribute(w, BAD_CAST "char_start", "%d", start);
    xmlTextWriterWriteFormatAttribute(w, BAD_CAST "char_end", "%d", end);
    // The end is inclusive, hence the + 1: 240 to 247 copies 8 bytes. The copy also supplies the
    // terminating zero that the CDATA call needs, and reusing one string saves an allocation per
    // highlight.
    bytes.assign(text, (size_t)start, (size_t)(end - start + 1));
    xmlTextWriterWriteCDATA(w, BAD_CAST bytes.c_str());
    xmlTextWriterEndElement(w);
  }
  xmlTextWriterEndElement(w);
  xmlTextWriterEndElement(w);
  xmlTextWriterEndDocument(w);
  // Freeing the writer flushes what it still holds into buf, so buf is read only after this
  // returns. The buffer itself stays with the caller.
  xmlFreeTextWriter(w);
}

size_t count_of(const char* s, size_t n, const char* what) {
  size_t k = 0;
  std::string t(s, n);
  // Moves on by one byte after each hit, so overlapping hits would count too.
  for (size_t at = 0; (at = t.find(what, at)) != std::string::npos; at++) k++;
  return k;
}

bool same_shape() {
  d_string* out = new_d_string(16384);
  write_xml_sam_result(out, the_result(), document().c_str(), "docs/a.txt");
  xmlBufferPtr buf = xmlBufferCreate();
  peer_write(buf, the_result(), document(), "docs/a.txt");
  // The pointer belongs to buf and is valid only until xmlBufferFree below.
  const char* peer = (const char*)xmlBufferContent(buf);
  size_t peer_len = (size_t)xmlBufferLength(buf);
  bool same = true;
  // The trailing blank matters: without it the keywords, featuresentiment and productsentiment
  // elements would be counted as well. The peer side should give 50, 50, 5 and 50.
  for (const char* what : {"<keyword ", "<feature ", "<product ", "CDATA["})
    same = same && count_of(out->buf, out->len, what) == count_of(peer, peer_len, what);
  free_d_string(out);
  xmlBufferFree(buf);
  return same;
}

void BM_write_xml_sam_result(benchmark::State& state) {
  if (!same_shape()) {
    state.SkipWithError("the two forms differ in shape");
    return;
  }
  sam_result* r = the_result();
  const char* text = document().c_str();
  d_string* out = new_d_string(16384);
  for (auto _ : state) {
    // One buffer serves all iterations and is reset before each result, so its memory is reused.
    reset_d_string(out);
    write_xml_sam_result(out, r, text, "docs/a.txt");
    benchmark::DoNotOptimize(out->buf);
  }
  state.SetItemsProcessed((int64_t)state.iterations());
  free_d_string(out);
}
BENCHMARK(BM_write_xml_sam_result);

void BM_libxml2_text_writer(benchmark::State& state) {
  sam_result* r = the_result();
  const std::string& text = document();
  // Starts at the same 16384 bytes as the other side's buffer.
  xmlBufferPtr buf = xmlBufferCreateSize(16384);
  for (auto _ : state) {
    xmlBufferEmpty(buf);
    // Creates and frees its own writer on each call, so that cost is part of the measured time.
    peer_write(buf, r, text, "docs/a.txt");
    benchmark::DoNotOptimize(xmlBufferContent(buf));
  }
  state.SetItemsProcessed((int64_t)state.iterations());
  xmlBufferFree(buf);
}
BENCHMARK(BM_libxml2_text_writer);

}  // namespace

BENCHMARK_MAIN();
