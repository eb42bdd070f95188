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

// Reads the RDF topic tree at rdf_path line by line and, for each <Topic
// r:id="..."> element, creates base_dir/<id>/ (directories made as needed) and
// writes there "subcats.txt": a "TOPIC:<id>" line, then one "<last part>:<resource>"
// line per <narrow> child and "<last part>@:<resource>" per <symbolic> link.
// A null base_dir means ".". An unreadable input is reported ("Unable to open
// %s.\n", code 0) and nothing is written; a directory that cannot be made ends
// the run after its report. Returns nothing.
void parse_xml_for_subcats(const char* base_dir, const char* rdf_path);
// Reads the topic document at document_path and writes, for each topic, the
// lines of its <Rules> section into output_dir/<id>/rule.txt between
// "CATEGORY:<id>" and "Ratio:<n>" header lines and an "ENDCATEGORY" line (n from
// <ratio p=...>, 100 for BOOLEAN rules, else 10), and every <Keywords> text as
// "<id> -- <keywords>" into "categ_keywords" in the working directory. The
// topic directories must exist already (parse_xml_for_subcats makes them); a
// null output_dir means ".". Failures to open are reported ("Unable to open
// %s.\n", code 0): an unreadable input writes nothing, an unwritable file is skipped.
void parse_xml_for_rules(const char* document_path, const char* output_dir);
// Reads the topic document at document_path and copies the lines inside each
// topic's <Testbench> section, as they are, into output_dir/<id>/testbench.txt
// (the topic directories must exist already). A null output_dir means ".".
// Failures to open are reported ("Unable to open %s.\n", code 0): an unreadable
// input writes nothing, an unwritable file is skipped. Returns nothing.
void parse_xml_for_testbench(const char* document_path, const char* output_dir);

// 1 when id can name a directory below a base directory (see above), else 0.
int32_t is_safe_topic_id_qdir(const char* id);
