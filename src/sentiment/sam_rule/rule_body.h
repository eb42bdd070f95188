// The conversion of a project rule body into the rule language: references
// "_def{name}" become the concept name "SRTAOname", and the names of the
// argument markers ("_a{...}") are collected for a predicate rule's head.
#pragma once

struct d_string;

// Scans body once: "DIST_" is copied as it is (so "ORDDIST_" too); "_def{"
// and the white space after it become "SRTAO", the name is copied and its
// closing "}" is dropped, a space taking its place unless the end, a double
// quote, a space or another "}" follows; "_c{" is copied; any other "_" and
// the word after it (up to white space, "{", ":" or the end) are copied, and a
// word followed by "{" not seen before in this body is appended to arguments
// (after a "," when arguments is not empty). converted is set to the result.
// Nothing for a null string or body.
void convert_rule_body(d_string* arguments, d_string* converted, const char* body);
// Converts a sentiment project's rule body into the rule language for a host:
// "_def{name}" references become the concept name "SRTAOname" (the white
// space after "_def{" dropped, the closing "}" replaced by a space unless the
// end, a double quote, a space or another "}" follows); "DIST_" and "_c{" are
// copied; any other "_" word is copied, and a word followed by "{" not seen
// before in this body is appended to arguments (comma-separated), the names a
// predicate rule's head takes. converted is set to the result. Nothing for a
// null string or body.
void rewrite_definition_body_sam(d_string* arguments, d_string* converted, const char* body);
