// XML texts in matching: the document is parsed into the text items, every
// field of the rule set becomes a list of XML ranges that rules can refer to,
// and the rule set's classifiers and concept sets run over the texts of its
// default fields and of fields bound to a field classifier; their matches
// become text items of each chunk.
//
// A field selector is an element name or an XML path expression, optionally
// followed by "\" and an attribute test attr="value".
#pragma once
#include <stdint.h>

struct int_array;
struct li;
struct li_classifier;
struct li_context;
struct li_match_state;
struct ti;

// 1 when the text parsed as an XML document into the state's text items, else 0.
int32_t parse_xml_text_li(const char* text, li_context* context, li_match_state* state, li* rules);
// Fills the text items' field ranges for every field of the rule set. 1.
int32_t compute_field_ranges_li(li_match_state* state, li_context* context, li* rules);
// Appends the ranges one selector gives to the text items' bounds from *bound
// on (advanced); *count receives their number. 1.
int32_t select_field_path_li(uint32_t* count, uint32_t* bound, li_match_state* state, uint32_t field,
                             const char* selector, uint32_t default_field, li_context* context, li* rules);
// Fills the XML-to-text map from the text-to-XML map of n entries. 1.
int32_t build_xml_offset_map_li(int_array* xml_to_text, uint32_t n, int_array* text_to_xml);
// Runs the classifiers (and concept sets) over the default fields and the
// fields bound to field classifiers; the runs stay in the match state. 1.
int32_t match_field_classifiers_li(li_match_state* state, li_context* context, li* rules);
// Runs the classifier (every classifier of the rule set for null) over a field
// text and keeps the run with its position map. 1.
int32_t classify_field_text_li(li_match_state* state, const char* text, uint32_t positions, int_array* map,
                               li_classifier* classifier, li* rules);
// Turns the field runs' matches into items of the current chunk (XML texts only). 1.
int32_t add_field_items_li(ti* t, li* rules, li_context* context, li_match_state* state);
