// summarizer_input: the one document a summary is computed over, converted
// to the plain text sentence splitting works on. Formats: 0 plain text, 1
// HTML (converted to text), 2 the tagged format.
//
// The tagged conversion keeps every byte position of the document: the text
// is as long as the document, spaces everywhere but in the kept content. It
// cuts the trailing reference, bibliography and note sections (the first of
// the known headings, in list order, that occurs anywhere), keeps only the
// content of the chosen elements ("<body>" without a content tag) with a
// period over the "<" of each closing tag (none for BI) and each semicolon
// that ends no entity reference turned into a period, and puts a period at
// paragraph breaks (two line feeds before an uppercase letter, no sentence
// end just before).
//
// Release rule: nothing for another owner key; below a count of 2 the members
// and the record are freed; otherwise the count drops.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_strings;
struct summarizer_engine;

enum : uint32_t { SUMMARIZER_TEXT = 0, SUMMARIZER_HTML = 1, SUMMARIZER_TAGGED = 2 };

struct summarizer_input {
  uint32_t ref_count;
  uint32_t owner;
  d_string* text;            // the converted document
  uint32_t has_title;
  uint32_t pad0;
  d_string* title;
  uint32_t format;
  uint32_t has_content_tag;
  uint32_t content_tag_count;
  uint32_t pad1;
  d_strings* content_tags;
  uint8_t* html_options;     // html_text_options
  uint32_t encoding;         // encoding id of the text (3 at creation)
  uint32_t pad2;
};
static_assert(sizeof(summarizer_input) == 72);
static_assert(offsetof(summarizer_input, text) == 8);
static_assert(offsetof(summarizer_input, title) == 24);
static_assert(offsetof(summarizer_input, format) == 32);
static_assert(offsetof(summarizer_input, content_tags) == 48);
static_assert(offsetof(summarizer_input, html_options) == 56);
static_assert(offsetof(summarizer_input, encoding) == 64);

// A new empty summarizer input: text format, no text, no title, no content
// tag, encoding id 3 (Latin-1); count 0, owner key 0, released with
// free_summarizer_input. Null when no memory.
summarizer_input* new_summarizer_input(void);
// Releases the input: nothing for another owner; a count of 2 or more drops by one; else it is freed.
void free_summarizer_input(summarizer_input* in, uint32_t owner);
// Empties summarizer input in for the next document: its text and title
// become empty and it no longer has a title; its format and storage stay.
// Nothing for null.
void reset_summarizer_input(summarizer_input* in);
// The format of a name beginning (case aside) with "text" or "txt" (0),
// "html" (1) or "xml" (2); any other name reports "Illegal format.\n" and
// leaves the format.
void set_format_summarizer_input(summarizer_input* in, const char* name);
// Gives the document a title, a copy of title (null counts as ""): the
// concepts found in a non-empty title raise the weight of the sentences that
// share them. reset_summarizer_input removes it. Nothing for null input.
void set_title_summarizer_input(summarizer_input* in, const char* title);
// Makes name the only content tag of the summarizer input in and switches its format to the
// tagged one (2): the next set_text_summarizer_input keeps only the text inside "<name>" ...
// "</name>" elements. Nothing for a null in or name. Returns nothing.
void set_content_tag_summarizer_input(summarizer_input* in, const char* name);
// Replaces the text of the summarizer input in with the document text converted by in's format:
// plain text (0) is copied as it is; HTML (1) is converted to text; the tagged format (2) keeps
// every byte position, blanks everything outside the content elements ("<body>" without a
// content tag) and the trailing reference and note sections, and marks sentence ends at closing
// tags and paragraph breaks. A null text leaves in's text empty. e lends scratch strings and
// may be null. Nothing for a null in. Returns nothing.
void set_text_summarizer_input(summarizer_input* in, const char* text, summarizer_engine* e);
// Reads the bytes of the file at path as they are (up to a first NUL byte
// they count as the document) and converts them by the input's format into its
// text, replacing the text it held; the engine lends scratch strings (null
// allowed). 1, or 0 with nothing reported and the input unchanged for a null
// input or path, a file that cannot be opened, or no memory.
int32_t load_text_summarizer_input(summarizer_input* in, const char* path, summarizer_engine* e);
