// The XML forms of sentiment results, summaries and a rule-based model's
// products and features: what the host and the sentiment server hand on.
//
// Names, paths and file names are escaped (& < > " as entities); a "]]>" in a
// CDATA section is split across two sections. Texts without markup characters
// come out as they are. Numbers are printed in the C locale: probabilities and
// confidences "%.4f", highlight numbers "%.2f", offsets and counts "%d".
#pragma once
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct sam_result;
struct sam_rule;
struct sam_summary;

// Appends the full form of one document's result to out: the document,
// product and feature sentiment, the keywords (consecutive identical lines
// once), the match information. file_name may be null; text is the analysed
// document (highlight offsets beyond it give an empty keyword text).
void write_xml_sam_result(d_string* out, sam_result* result, const char* text, const char* file_name);
// Writes the short form (sentiment word and every keyword) to file; nothing
// when file is null.
void print_xml_sam_result(FILE* file, sam_result* result, const char* text, const char* file_name);
// Writes summary to file as an XML document: a <sentiment_summary> element with the
// document, positive, negative and product counts, and per product its name and its
// features with their positive, negative and neutral counts (names in CDATA). The text is
// built whole, then written; nothing when file is null or no memory. summary must not be
// null.
void print_xml_sam_summary(FILE* file, sam_summary* summary);
// Appends the model's products with their features (grouped by product, in
// feature index order within a product), indented by carriage returns. Returns 0.
int32_t write_product_features_sam_rule(d_string* out, sam_rule* model);
// Appends "<![CDATA[" the n bytes "]]>", each "]]>" of the bytes split between two sections.
void append_cdata_sam_xml(d_string* out, const char* bytes, uint64_t n);
