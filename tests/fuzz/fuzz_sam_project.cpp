// SAM project files: read_xml_sam_rule_builder over any bytes written to a
// file (selector 0), and the rule-body conversion over any text (selector 1).
//
// A project read twice into one builder (cleared in between) must give the
// same builder both times; a body converted must give the same text again.
#include <string>
#include <vector>

#include <string.h>

#include "harness.h"
#include "sentiment/sam_rule/rule_body.h"
#include "sentiment/sam_rule/sam_project.h"
#include "sentiment/sam_rule/sam_project_test_util.h"
#include "sentiment/sam_rule/samrule_build.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "record_check.h"

namespace {

using sam_project_test::project;
using sam_project_test::rule;
using sam_project_test::tool;

// Appends the list as its count, then serial:type:body for each rule, in brackets. A single rule
// with serial 4, type 1 and body x gives "[1 4:1:x]". Bodies are not escaped, since the text is
// only compared, never parsed.
void describe_rules(std::string& out, const sam_rule_list& l) {
  out += "[" + std::to_string(l.count);
  for (uint32_t i = 0; i < l.count; i++) {
    // The count is kept apart from the pointer array, so a null entry below the count means that
    // the two disagree.
    const sam_project_rule* r = (const sam_project_rule*)get_ptr_array(l.rules, i);
    if (!r) fuzz::fault("a rule list shorter than its count");
    out += " " + std::to_string(r->serial) + ":" + std::to_string(r->type) + ":" + r->body->buf;
  }
  out += "]";
}

// Flattens the builder into one string, so that two reads can be compared with a plain string
// comparison. Only what is printed here is compared: a new builder field goes unchecked until it
// is added. The letters P, F and E mark where a product, a feature or an entity begins.
std::string describe(sam_rule_builder* b) {
  std::string out = std::to_string(b->expected_rule_count) + " " + std::to_string(b->evaluation_enable);
  for (d_string* s : {b->tokenizer, b->temp_file_prefix, b->pos_tagger, b->positive_files, b->result_file})
    out += " <" + std::string(s->buf) + ">";
  describe_rules(out, b->positive);
  describe_rules(out, b->negative);
  describe_rules(out, b->neutral);
  for (uint32_t m = 0; m < b->product_count; m++) {
    const sam_project_product* p = (const sam_project_product*)get_ptr_array(b->products, m);
    // The names are held in a list beside the products, so each product index must also lie within
    // product_names.
    if (!p || m >= b->product_names->count) fuzz::fault("a product missing");
    out += " P" + std::string(p->name->buf);
    describe_rules(out, p->definitions);
    describe_rules(out, p->positive);
    for (uint32_t i = 0; i < p->feature_count; i++) {
      const sam_project_feature* f = (const sam_project_feature*)get_ptr_array(p->features, i);
      if (!f) fuzz::fault("a feature missing");
      out += " F" + std::string(f->parent->buf) + "/" + f->name->buf;
      describe_rules(out, f->definitions);
    }
  }
  for (uint32_t e = 0; e < b->entity_count; e++) {
    const sam_project_entity* x = (const sam_project_entity*)get_ptr_array(b->entities, e);
    // An entity is expected to exist only together with at least one rule, so an empty rule list
    // counts as a fault.
    if (!x || x->rules.count == 0) fuzz::fault("an entity without rules");
    out += " E" + std::string(x->name->buf);
    describe_rules(out, x->rules);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  if (fuzz::pick(data[0], 2) == 1) {
    std::string body = fuzz::text_of(data + 1, size - 1);
    d_string* args = new_d_string(16);
    d_string* out = new_d_string(64);
    d_string* again = new_d_string(64);
    convert_rule_body(args, out, body.c_str());
    // Both runs must start from the same state, so what the first one left in args is dropped. The
    // second result goes to its own buffer because the first is still needed for the comparison.
    // Only the converted text is compared, not the arguments.
    reset_d_string(args);
    convert_rule_body(args, again, body.c_str());
    if (strcmp(out->buf, again->buf) != 0) fuzz::fault("a conversion that differs when repeated");
    free_d_string(args);
    free_d_string(out);
    free_d_string(again);
    return 0;
  }
  std::string path = std::string(fuzz::scratch_dir()) + "/project.xml";
  if (!fuzz::write_file(path, data + 1, size - 1)) return 0;
  sam_rule_builder* b = new_sam_rule_builder();
  if (!b) return 0;
  // A file that the reader refuses is a normal outcome and ends the check. Only a project that was
  // read once must be readable again.
  if (read_xml_sam_rule_builder(b, path.c_str()) == 0) {
    std::string first = describe(b);
    // The same builder is used again on purpose: anything the clear leaves behind, such as a rule
    // still counted in a list, shows up as a difference in the second description. That
    // description is taken only if the second read succeeds.
    clear_sam_rule_builder(b);
    if (read_xml_sam_rule_builder(b, path.c_str()) != 0 || describe(b) != first)
      fuzz::fault("a project read differently the second time");
  }
  free_sam_rule_builder(b, 0);
  return 0;
}

// The number given to add_seed chooses the path: 0 for a project file, 1 for a rule body.
void fuzz_seeds(std::vector<std::string>& out) {
  fuzz::add_seed(out, 0, project(tool("Tokenizer", "t.tok") + tool("POStagger", "x.htagger")));
  fuzz::add_seed(out, 0,
                 "<a><Evaluation>" + tool("Enable", "1") + tool("PositiveFiles", "p.lst") + "</Evaluation>"
                 "<IntermediateEntities><E name=\"n\" enable=\"0\"><Definitions>" + rule("_x{_def{p}}", 4) +
                 "</Definitions></E></IntermediateEntities></a>");
  // An internal entity used in an attribute value, so that the tokenizer name depends on how the
  // XML parser treats &e;, declared as x.
  fuzz::add_seed(out, 0, "<!DOCTYPE a [<!ENTITY e \"x\">]><a><Tools><Tokenizer value=\"&e;\"/></Tools></a>");
  fuzz::add_seed(out, 1, "_a{_def{ car}} near _b{_def{price/tax}}\" DIST_3 ORDDIST_2 _c{x} _:");
}
