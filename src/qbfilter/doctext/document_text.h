// Document text loader: one document file into its text, by the type its name
// gives. This build reads plain-text documents; every other type gives no text.
#pragma once
#include <stdint.h>

struct d_string;
struct nxml_doc;
struct nxml_parser;
struct fso_scratch_pool;

// Loads the file at path into work (its bytes and two NULs) and its text into out;
// 1 for a text, 0 (out unchanged) when the file cannot be read, is empty, or its
// type has no filter in this build.
int32_t load_document_text(d_string* out, const char* path, nxml_doc* xml_doc, nxml_parser* xml_parser,
                           uint8_t* options, fso_scratch_pool* pool, d_string* work);
