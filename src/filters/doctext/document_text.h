// Document text loader: one document file into its text, by the type its name
// gives (get_doc_type_filename): HTML through the HTML cleaner, XML flattened
// through the light XML reader, PDF, RTF and Word through their filters, and
// every other name as the file's bytes up to the first NUL.
//
// The caller's work string receives the raw bytes (two NULs after them) and is
// meant to be reused from file to file. Files whose size plus 10 does not fit
// 32 bits are not read.
#pragma once
#include <stdint.h>

struct d_string;
struct nxml_doc;
struct nxml_parser;
struct fso_scratch_pool;

// What load_document_text gives.
constexpr int32_t DOCUMENT_TEXT_NONE = 0;      // no text: out unchanged, or (a filter ran) empty or blank
constexpr int32_t DOCUMENT_TEXT_FILTERED = 1;  // the type's filter ran (txt: the bytes)
constexpr int32_t DOCUMENT_TEXT_RAW_XML = 2;   // XML bytes as they stand: no document or parser, or no parse
constexpr int32_t DOCUMENT_TEXT_RAW_HTML = 3;  // HTML bytes as they stand: no options or no pool

// Loads the file at path into work and its text into out; one of the codes
// above. 0 when the file cannot be opened, sized or wholly read, is empty or
// too large, or the PDF, RTF or Word filter reads no text from it: the filter
// has then reported why, as a warning ("Cross-reference streams unsupported.
// No text read.", "Not a Word document. No text read.", ...).
// xml_doc and xml_parser serve XML files, options and pool HTML files; each
// may be null.
int32_t load_document_text(d_string* out, const char* path, nxml_doc* xml_doc, nxml_parser* xml_parser,
                           uint8_t* options, fso_scratch_pool* pool, d_string* work);
