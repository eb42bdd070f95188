// SAM projects: the XML file that describes a rule-based sentiment model in
// its author's terms, read into a sam_rule_builder.
//
// The root element may have any name; its children Evaluation, Tools,
// Polarity, Products and IntermediateEntities are read in document order, as
// often as they appear; anything else is ignored. A rule element (any name)
// has the attributes "state" (used only when not 0), "body", "type" and
// "weight"; each used rule takes the next serial number of the file.
//
// The file is parsed without network access, without entity substitution and
// without loading a DTD: a project names files but makes the parser fetch or
// expand nothing.
#pragma once
#include <stdint.h>

struct sam_rule;
struct sam_rule_builder;

// Reads the project at path into builder. 0; 1 after the error "Document not
// parsed successfully." (a file that cannot be read or parsed) or "Empty
// document." (no root element), the builder then keeping
// what it had; 1 also when memory failed during the read (the builder may then
// hold part of the project).
int32_t read_xml_sam_rule_builder(sam_rule_builder* builder, const char* path);
// A model built from the project at path (see build_from_sam_rule_builder);
// null when none is made.
sam_rule* build_from_project_sam_rule(const char* path);
