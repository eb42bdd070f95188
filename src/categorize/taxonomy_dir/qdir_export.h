// Topic documents written out as per-topic directories under a base
// directory: a topic Top/Arts owns base/Top/Arts.
//   parse_xml_for_subcats: an RDF topic tree into "subcats.txt" files (the
//     directories made on the way);
//   parse_xml_for_rules: topics' rules into "rule.txt" files, and every
//     topic's keywords into "categ_keywords" in the working directory;
//   parse_xml_for_testbench: topics' test-bench sections into "testbench.txt".
// A topic identifier becomes directories only when it is relative and each
// "/"-separated component is non-empty, not "." or "..", and holds no "\" or
// control byte; any other topic is reported ("%s: can't create directory\n")
// and skipped, so a document never writes outside the base directory.
// Files that do not open are reported ("Unable to open %s.\n"); an unreadable
// input ends the operation, an unwritable output skips that file.
#pragma once
#include <stdint.h>

// Argument order as hosts call it: base directory first.
void parse_xml_for_subcats(const char* base_dir, const char* rdf_path);
void parse_xml_for_rules(const char* document_path, const char* output_dir);
void parse_xml_for_testbench(const char* document_path, const char* output_dir);

// 1 when id can name a directory below a base directory (see above), else 0.
int32_t is_safe_topic_id_qdir(const char* id);
