// The run-mode check through the entry table: every refusal is one report of
// its exact text with code 0 and result 0; every accepted line gives 1 and
// reports nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "counting_hooks.h"
#include "search/serve/tool_options/tool_line_test_util.h"
#include "search/serve/tool_options/tool_options.h"
#include "search/serve/tool_options/tool_options_internal.h"
#include "entry_fixture.h"
#include "base/dstrings/d_strings.h"
#include "test_support.h"

namespace {

using check_fn = decltype(&check_run_mode_qix);

// Takes the check from slot 2642 of the entry table instead of calling it by name, so the tests
// also cover the table entry. The pointer type comes from the declaration of check_run_mode_qix,
// so if its signature changes, the calls below are compiled against the new one.
check_fn check_slot() { return slot_fn<check_fn>(2642); }

// One command line that must be refused, with the one text it must produce. Both refusal tables
// use this type, so the same loops can run over refusals from the option scan and refusals from
// the run-mode rules.
struct refused_case {
  tool_line line;
  // Kept exactly as the message tables spell it, including any closing line feed. The test strips
  // trailing line feeds before it compares, so an entry can be set side by side with its format
  // string without mental editing.
  const char* message;
};

// The options every -build line needs, then the rest.
std::vector<std::string> build_line(std::initializer_list<const char*> rest) {
  // These nine words meet the whole required list of the -build base rule: -prefix, -tkzo, -fields
  // and -sent_tkzo, each with a one-letter value. With nothing added, the line therefore gets past
  // the base rule and fails on the missing document source.
  std::vector<std::string> w = {"-build", "-prefix", "p", "-tkzo", "t", "-fields", "f", "-sent_tkzo", "s"};
  // The extra words go behind the base options. Since strangers are looked for in command-line
  // order, the first unwanted word of rest is the one that the refusal names.
  w.insert(w.end(), rest.begin(), rest.end());
  return w;
}

// Lines that fail while the words are read, before any run-mode rule is applied. Many name no run
// mode at all, such as -port 0, yet the expected text is about the option and not about the
// missing mode, which pins the order of the two stages. A value that starts with a dash counts as
// missing for options such as -prefix: in -query -prefix -list l the complaint is about -prefix,
// and -list is not swallowed as its value. The option -default_type differs: -default_type -build
// reports an unrecognized value, not a missing one.
const std::vector<refused_case>& scan_refusals() {
  // Built on the first call and kept until the program ends, so pointers to the lines stay valid.
  // The numeric entries sit at the edges: -mmap takes 0 to 2, so 3 fails, as does 99999999999,
  // which does not fit 32 bits. The count 2147483647 for -multi_prefix is followed by two words,
  // so the check must hold without overflow when the announced count is the largest 32-bit signed
  // value. Pairs must be complete: -vsvr 2 h 80 h2 lacks the second port, and -ext txt txt htm
  // lacks the second filetype.
  static const std::vector<refused_case> cases = {
      {{"-prefix", "idx", "-frobnicate"}, "Error:  Unrecognized option \"-frobnicate\"."},
      // A word after an option that takes no value.
      {{"-query", "7"}, "Error:  Unrecognized option \"7\"."},
      {{"-query", ""}, "Error:  Unrecognized option \"\"."},
      {{"-Prefix", "p"}, "Error:  Unrecognized option \"-Prefix\"."},
      {{"-query", "-prefix"},
       "Error:  You must specify a value for the option \"-prefix\", the filename prefix of the index.\n"},
      {{"-query", "-prefix", "-list", "l"},
       "Error:  You must specify a value for the option \"-prefix\", the filename prefix of the index.\n"},
      {{"-query", "-mmap", "3"},
       "Error:  You must specify a value for the option \"-mmap\", the level of memory mapping which will be used "
       "when loading the index.  Supported levels are 0 (no memory mapping), 1 (most data but not the table of "
       "occurences), and 2 (include the table of occurences).\n"},
      {{"-query", "-mmap", "x"},
       "Error:  You must specify a value for the option \"-mmap\", the level of memory mapping which will be used "
       "when loading the index.  Supported levels are 0 (no memory mapping), 1 (most data but not the table of "
       "occurences), and 2 (include the table of occurences).\n"},
      {{"-query", "-mmap", "99999999999"},
       "Error:  You must specify a value for the option \"-mmap\", the level of memory mapping which will be used "
       "when loading the index.  Supported levels are 0 (no memory mapping), 1 (most data but not the table of "
       "occurences), and 2 (include the table of occurences).\n"},
      {{"-port", "0"},
       "Error:  You must specify a value for the option \"-port\", the TCP port number on which the index building "
       "or query server will listen.\n"},
      {{"-port", "abc"},
       "Error:  You must specify a value for the option \"-port\", the TCP port number on which the index building "
       "or query server will listen.\n"},
      {{"-thread", "-1"},
       "Error:  You must specify a value for the option \"-thread\", the number of query handler threads.\n"},
      {{"-acc_size", "x"},
       "Error:  You must specify a value for the option \"-acc_size\", 1000 or 0, which saysthe size of "
       "accumulator in the index, 0 means maxium size.\n"},
      {{"-ctx", "5"},
       "Error:  You must specify a value for the option \"-ctx\", 4, 3, 2, 1 or 0, which says whether the index "
       "should be built with context information to provide support for sentence and paragraph related query "
       "operators.\n"},
      {{"-max_info", "-1"},
       "Error:  You must specify a value for the option \"-max_info\", the maximum size of the info (arbitrary "
       "associated text) that is stored in the index for each document.  If you specify a value of 0, the size is "
       "unlimited.  The default size is 200 bytes.\n"},
      {{"-vyx_params"}, "Error: You must specify a value for the option \"-vyx_params\"\n"},
      {{"-max_index_size_byte_count"}, "Error:  You must specify a value for \"-max_index_size_byte_count\" \n"},
      {{"-bes_host"},
       "Error:  You must specify a value for the option \"-bes_host\", the TCP host number on which the backend "
       "index building server will listen.\n"},
      {{"-main_aux_prefix", "a", "-b"},
       "Error:  You must specify two values for the option \"-main_aux_prefix\", the filename prefixes of the main "
       "and auxiliary index segments, respectively.\n"},
      {{"-phrase_recognizer", "en"},
       "Error:  You must specify two values for the option \"-phrase_recognizer\", the language name and the name "
       "of the phrase recognition object file, respectively.\n"},
      {{"-date_start", "x"},
       "Error:  There is no option \"-date_start\".  The date field must always be in the form of an XML tag, and "
       "you only need to provide its name.  Use the \"-date_field\" option to do so.\n"},
      {{"-from_date_field"}, "Error:  There is no option \"-from_date_field\".  You probably meant \"-date_field\".\n"},
      {{"-protocol", "1"}, "Error:  The option \"-protocol\" is no longer supported.\n"},
      {{"-admin_port", "80"}, "Error:  There is no option \"-admin_port\".  You probably meant \"-admin-port\".\n"},
      {{"-default_type"},
       "Error:  You must specify a value for the option \"-default_type\", the filetype (\"txt\", \"sgml\", "
       "\"xml\", or \"html\") used for any document in the filesite file which does not specify its own filetype "
       "according to the \"-start_type\" and \"-end_type\" options.\n"},
      {{"-default_type", "pdf"},
       "Error:  You have specified an unrecognized value for the option \"-default_type\".  Only \"txt\", "
       "\"sgml\", \"xml\", and \"html\" are recognized at this time.\n"},
      {{"-default_type", "-build"},
       "Error:  You have specified an unrecognized value for the option \"-default_type\".  Only \"txt\", "
       "\"sgml\", \"xml\", and \"html\" are recognized at this time.\n"},
      {{"-boolean_term_separator", ";;"},
       "Error:  You must specify a value for the option \"-boolean_term_separator\", a single character used to "
       "separate multiple boolean terms in a single input field.\n"},
      {{"-boolean_term_separator", "-"},
       "Error:  You must specify a value for the option \"-boolean_term_separator\", a single character used to "
       "separate multiple boolean terms in a single input field.\n"},
      {{"-boolean_term_separator", ""},
       "Error:  You must specify a value for the option \"-boolean_term_separator\", a single character used to "
       "separate multiple boolean terms in a single input field.\n"},
      {{"-multi_prefix", "0"},
       "Error:  You must specify a value for the option \"-multi_prefix\", the number of index segments which will "
       "be used for querying.\n"},
      {{"-multi_prefix"},
       "Error:  You must specify a value for the option \"-multi_prefix\", the number of index segments which will "
       "be used for querying.\n"},
      {{"-multi_prefix", "2", "a", "-b"},
       "Error:  You must specify as many index filename prefixes as you said you would under the option "
       "\"-multi_prefix\".\n"},
      {{"-multi_prefix", "2147483647", "a", "b"},
       "Error:  You must specify as many index filename prefixes as you said you would under the option "
       "\"-multi_prefix\".\n"},
      {{"-vsvr", "-1"},
       "Error:  You must specify a value for the option \"-vsvr\", the number of remote query servers which will "
       "be used as index segments for a virtual query server.\n"},
      {{"-vsvr", "1", "host", "0"},
       "Error:  You must specify as many hostname and port pairs as you said you would under the option "
       "\"-vsvr\".\n"},
      {{"-vsvr", "1", "-host", "80"},
       "Error:  You must specify as many hostname and port pairs as you said you would under the option "
       "\"-vsvr\".\n"},
      {{"-vsvr", "2", "h", "80", "h2"},
       "Error:  You must specify as many hostname and port pairs as you said you would under the option "
       "\"-vsvr\".\n"},
      {{"-ext", ".txt", "html"},
       "Error:  Extensions specified for the option \"-ext\" should be in the form \"txt\", not \".txt\".\n"},
      {{"-ext", "txt", "odt"},
       "Error:  You have specified an unrecognized filetype for the option \"-ext\".  Only \"txt\", \"sgml\", "
       "\"xml\", and \"html\" are recognized at this time.\n"},
      // A document type the filters read: the refusal says where it is read.
      {{"-ext", "txt", "txt", "pdf", "pdf"},
       "Error:  You have specified an unrecognized filetype for the option \"-ext\".  Only \"txt\", \"sgml\", "
       "\"xml\", and \"html\" are recognized at this time.\n"
       "PDF, RTF and Word files are read by the directory-tree build (build_phrase_index_qix, entry slot 2748), "
       "which takes the text of every file of a directory through the document filters; see "
       "docs/document-filters.md.\n"},
      {{"-ext"},
       "Error:  You must specify a list of filename extension and filetype pairs for the option \"-ext\".\n"},
      {{"-ext", "-prefix", "p"},
       "Error:  You must specify a list of filename extension and filetype pairs for the option \"-ext\".\n"},
      {{"-ext", "txt", "txt", "htm"},
       "Error:  You must specify a list of filename extension and filetype pairs for the option \"-ext\".\n"},
      {{"-ext", "txt", "-html"},
       "Error:  You must specify a list of filename extension and filetype pairs for the option \"-ext\".\n"},
      {{"-preprocessor_plugin", "txt", ";"},
       "Error:  When using the option \"-preprocessor_plugin\", you must specify a command line for the plugin "
       "program.\n"},
      {{"-preprocessor_plugin", "txt", ";", "-c"},
       "Error:  When using the option \"-preprocessor_plugin\", you must specify a command line for the plugin "
       "program.\n"},
      {{"-preprocessor_plugin", ";", "cmd"},
       "Error:  When using the option \"-preprocessor_plugin\", you must specify a list of filename extensions "
       "terminated by a semicolon.\n"},
      {{"-preprocessor_plugin", "txt", "-x", ";", "cmd"},
       "Error:  When using the option \"-preprocessor_plugin\", you must specify a list of filename extensions "
       "terminated by a semicolon.\n"},
      {{"-preprocessor_plugin", "txt", "html"},
       "Error:  When using the option \"-preprocessor_plugin\", you must specify a list of filename extensions "
       "terminated by a semicolon.\n"},
      {{"-preprocessor_plugin", "txt", ".htm", ";", "cmd"},
       "Error:  Extensions specified for the option \"-preprocessor_plugin\" should be in the form \"txt\", not "
       "\".txt\".\n"},
      {tool_line(build_line({"-builder", "b", "-listen_address", "-x"})),
       "Error:  You must specify a value for the option \"-listen_address\", the network address on which the "
       "request server will listen.\n"},
      // -h does not spare the scan.
      {{"-frobnicate", "-h"}, "Error:  Unrecognized option \"-frobnicate\"."},
  };
  return cases;
}

// Lines whose words all scan well but break a rule of their run mode, or name no mode. The groups
// follow the steps of the rule check: no mode, base rule, the rule picked by a choice, then the
// extra steps of -query. For example, -check -prefix p -tkzo t passes the base rule of -check,
// which allows -tkzo, finds no -list, and is then refused by the rule for lines without -list, so
// the text says that -tkzo needs -list.
const std::vector<refused_case>& rule_refusals() {
  // The order of checks decides which text appears, so a reordered table or list shows up here.
  // With -list and -port both given to -build, -list is the earlier choice and -port becomes the
  // stranger. The line -query -port 7000 -log_level 1 -log_prefix q -log_resume r passes the base
  // rule and the -port rule, which both allow -log_resume, and is refused by the -log_level rule,
  // which does not. A repeated option is no fault in itself: -delete_doc accepts two -prefix
  // options and is refused for -mmap.
  static const std::vector<refused_case> cases = {
      {{}, "Error:  You must specify a run mode.  Use the option \"-h\" for help.\n"},
      {{"-prefix", "p", "-op"}, "Error:  You must specify a run mode.  Use the option \"-h\" for help.\n"},
      // -build comes first in the mode order: -query is one of its options.
      {tool_line(build_line({"-list", "l", "-ext", "txt", "txt", "-query"})),
       "Error:  The option \"-query\" is not valid for the run mode \"-build\".\n"},
      {{"-build", "-prefix", "p"}, "Error:  You must specify the option \"-tkzo\" for the run mode \"-build\".\n"},
      {tool_line(build_line({})),
       "Error:  You must specify the option \"-list\", \"-flatsite\", or \"-port\" for the run mode \"-build\".\n"},
      {tool_line(build_line({"-list", "l"})),
       "Error:  If you specify the option \"-list\" for the run mode \"-build\", you must also specify the option "
       "\"-ext\".\n"},
      {tool_line(build_line({"-list", "l", "-ext", "txt", "txt", "-port", "80"})),
       "Error:  If you specify the option \"-list\" for the run mode \"-build\", you must not specify the option "
       "\"-port\".\n"},
      {tool_line(build_line({"-flatsite", "f"})),
       "Error:  If you specify the option \"-flatsite\" for the run mode \"-build\", you must also specify the "
       "option \"-doc_start\".\n"},
      {tool_line(build_line({"-flatsite", "f", "-doc_start", "a", "-doc_end", "b", "-url_start", "c", "-url_end",
                             "d", "-type_start", "e", "-type_end", "g", "-default_type", "txt", "-date_field", "h",
                             "-ext", "txt", "txt", "-builder", "x"})),
       "Error:  If you specify the option \"-flatsite\" for the run mode \"-build\", you must not specify the "
       "option \"-builder\".\n"},
      {tool_line(build_line({"-port", "7000"})),
       "Error:  If you specify the option \"-port\" for the run mode \"-build\", you must also specify the option "
       "\"-ext\".\n"},
      {tool_line(build_line({"-port", "7000", "-ext", "txt", "txt", "-x_coord_field", "x"})),
       "Error:  If you specify the option \"-port\" for the run mode \"-build\", you must not specify the option "
       "\"-x_coord_field\".\n"},
      {tool_line(build_line({"-port", "7000", "-ext", "txt", "txt", "-listen_address", "127.0.0.1"})),
       "Error:  If you specify the option \"-port\" for the run mode \"-build\", you must not specify the option "
       "\"-listen_address\".\n"},
      {tool_line(build_line({"-builder", "b", "-connect_timeout", "5"})),
       "Error:  If you specify the option \"-builder\" for the run mode \"-build\", you must not specify the "
       "option \"-connect_timeout\".\n"},
      {{"-query", "-list", "l"}, "Error:  You must not specify the option \"-list\" for the run mode \"-query\".\n"},
      {{"-query", "-prefix", "p", "-tkzo", "t"},
       "Error:  If you specify the option \"-prefix\" for the run mode \"-query\", you must not specify the option "
       "\"-tkzo\".\n"},
      {{"-query", "-main_aux_prefix", "m", "a", "-max_qa_answer", "2"},
       "Error:  If you specify the option \"-main_aux_prefix\" for the run mode \"-query\", you must not specify "
       "the option \"-max_qa_answer\".\n"},
      {{"-query", "-multi_prefix", "1", "a", "-concept_types", "c"},
       "Error:  If you specify the option \"-multi_prefix\" for the run mode \"-query\", you must not specify the "
       "option \"-concept_types\".\n"},
      {{"-query", "-vsvr", "1", "h", "80", "-alph", "a"},
       "Error:  If you specify the option \"-vsvr\" for the run mode \"-query\", you must not specify the option "
       "\"-alph\".\n"},
      {{"-query", "-dynamic_vsvr"},
       "Error:  If you specify the option \"-dynamic_vsvr\" for the run mode \"-query\", you must also specify the "
       "option \"-port\".\n"},
      {{"-query", "-prefix", "p", "-alph", "a", "-salph", "s"},
       "Error:  You must not specify the options \"-alph\" and \"-salph\" together.\n"},
      {{"-query", "-prefix", "p", "-port", "7000", "-log_level", "1"},
       "Error:  You must specify the options \"-log_level\" and \"-log_prefix\" together.\n"},
      {{"-query", "-port", "7000", "-builder_prefix", "b"},
       "Error:  If you specify the option \"-port\" for the run mode \"-query\", you must not specify the option "
       "\"-builder_prefix\".\n"},
      {{"-query", "-port", "7000", "-log_level", "1", "-log_prefix", "q", "-log_resume", "r"},
       "Error:  If you specify the option \"-log_level\" for the run mode \"-query\", you must not specify the "
       "option \"-log_resume\".\n"},
      {{"-query", "-prefix", "p", "-port", "7000", "-log_prefix", "q"},
       "Error:  You can only specify the option \"-log_prefix\" for the run mode \"-query\" if you also specify "
       "\"-log_level\".\n"},
      {{"-query", "-prefix", "p", "-thread", "4"},
       "Error:  You can only specify the option \"-thread\" for the run mode \"-query\" if you also specify "
       "\"-port\".\n"},
      {{"-create_mmap"}, "Error:  You must specify the option \"-prefix\" for the run mode \"-create_mmap\".\n"},
      {{"-create_mmap", "-prefix", "p", "-new_prefix", "n"},
       "Error:  You can only specify the option \"-new_prefix\" for the run mode \"-create_mmap\" if you also "
       "specify \"-sort\".\n"},
      {{"-create_mmap", "-prefix", "p", "-sort"},
       "Error:  If you specify the option \"-sort\" for the run mode \"-create_mmap\", you must also specify the "
       "option \"-new_prefix\".\n"},
      {{"-check", "-port", "1"}, "Error:  The option \"-port\" is not valid for the run mode \"-check\".\n"},
      {{"-check", "-list", "l"},
       "Error:  If you specify the option \"-list\" for the run mode \"-check\", you must also specify the option "
       "\"-prefix\".\n"},
      {{"-check", "-prefix", "p", "-list", "l", "-ext", "txt", "txt", "-tkzo", "t", "-fields", "f", "-sent_tkzo",
        "s", "-salph", "a"},
       "Error:  If you specify the option \"-list\" for the run mode \"-check\", you must not specify the option "
       "\"-salph\".\n"},
      {{"-check", "-prefix", "p", "-tkzo", "t"},
       "Error:  You can only specify the option \"-tkzo\" for the run mode \"-check\" if you also specify "
       "\"-list\".\n"},
      {{"-build_patch", "-prefix", "p"},
       "Error:  You must specify the option \"-list\" or \"-bool\" for the run mode \"-build_patch\".\n"},
      {{"-build_patch", "-list", "l"},
       "Error:  You must specify the option \"-prefix\" for the run mode \"-build_patch\".\n"},
      {{"-list_words_in_alph"},
       "Error:  You must specify the option \"-alph\" for the run mode \"-list_words_in_alph\".\n"},
      {{"-callback_coll"}, "Error:  You must specify the option \"-prefix\" for the run mode \"-callback_colll\".\n"},
      {{"-create_parse_repository", "-prefix", "p"},
       "Error:  The option \"-prefix\" is not valid for the run mode \"-create_parse_repository\".\n"},
      {{"-union", "-prefix", "a"}, "Error:  You must specify the option \"-prefix2\" for the run mode \"-union\".\n"},
      // The first offending occurrence in command-line order is named.
      {{"-sort", "-prefix", "p", "-new_prefix", "n", "-xu", "-debug", "-check_sorted"},
       "Error:  The option \"-xu\" is not valid for the run mode \"-sort\".\n"},
      {{"-delete_doc", "-list", "l", "-prefix", "p", "-prefix", "q", "-mmap", "1", "-mmap", "2"},
       "Error:  The option \"-mmap\" is not valid for the run mode \"-delete_doc\".\n"},
  };
  return cases;
}

// Lines that must pass both stages. They mark how far the scan is lenient: -acc_size -5, -mmap 2x
// and -load_ccd with a leading blank are taken, and so is -thread abc, although -thread -1 is
// refused. The word after -vsvr_conf may begin with a dash. An option may also occur more than
// once, as -op and -bes do here.
const std::vector<tool_line>& accepted_lines() {
  // For the rules, the entries show lines near the border of a refusal. A bare -query needs no
  // index source. The options -builder_prefix, -tkzo and -fields pass for -query as long as
  // neither an index source nor -port is given. The line -xu -thread abc -ccd 1 passes because -xu
  // has no rules attached. In the last entry -build lacks -prefix and would be refused by its base
  // rule, but -h ends the check first.
  static const std::vector<tool_line> lines = {
      {"-query"},
      {"-query", "-op"},
      {"-op", "-query", "-op"},
      {"-query", "-multi_prefix", "2", "a", "b", "-acc_size", "10"},
      {"-query", "-prefix", "p", "-acc_size", "-5", "-mmap", "2x", "-load_ccd", " 1"},
      {"-query", "-prefix", "p", "-port", "7000", "-log_level", "1", "-log_prefix", "q", "-thread", "abc"},
      {"-query", "-prefix", "p", "-port", "7000", "-admin-port", "7001", "-max_qa_answer", "3"},
      {"-query", "-vsvr", "2", "h1", "1", "h2", "2", "-vsvr_conf", "-c", "-port", "80"},
      {"-query", "-dynamic_vsvr", "-port", "9", "-thread", "2"},
      {"-query", "-main_aux_prefix", "m", "a", "-qis_allow_inexact_matches", "-phrase_recognizer", "en", "f"},
      {"-query", "-builder_prefix", "b", "-tkzo", "t", "-fields", "f"},
      tool_line(build_line({"-flatsite", "f", "-doc_start", "a", "-doc_end", "b", "-url_start", "c", "-url_end",
                            "d", "-type_start", "e", "-type_end", "g", "-default_type", "html/xml", "-date_field",
                            "h", "-ext", "txt", "txt", "-int_sorter", "i", "-parse_repository", "r",
                            "-boolean_term_separator", "|", "-preserve_flatsite_tags", "1"})),
      tool_line(build_line({"-port", "7000", "-ext", "txt", "txt", "htm", "html", "-log_max_entries", "5",
                            "-parse_repository", "r"})),
      tool_line(build_line({"-list", "l", "-ext", "txt", "linetxt", "-preprocessor_plugin", "htm", "html", ";",
                            "conv %s", "-preprocessor_plugin", "doc", ";", "conv2", "-builder", "b"})),
      tool_line(build_line({"-builder", "b", "-listen_address", "127.0.0.1"})),
      tool_line(build_line({"-list", "l", "-ext", "txt", "txt", "-listen_address", "::1"})),
      {"-check"},
      {"-check", "-prefix", "p", "-builder_prefix", "b", "-salph", "s"},
      {"-create_mmap", "-prefix", "p", "-sort", "-new_prefix", "n"},
      {"-build_patch", "-prefix", "p", "-bool", "b"},
      {"-union", "-prefix", "a", "-prefix2", "b", "-new_prefix", "c", "-mmap", "1", "-mmap2", "0"},
      {"-virtual_builder_server", "-qbs_port", "x", "-bes", "-bes_host", "h", "-bes_qs_port", "1", "-bes", "-bes_bs_port", "2"},
      {"-builder_server", "-tkzo", "t", "-fields", "f", "-sent_tkzo", "s", "-ext", "xml", "XML", "-schemaless"},
      {"-union_wildcard_expander", "a", "b", "-prefix", "p"},
      {"-match_wildcard_expander", "-x_coord_field", "-list"},
      {"-xu", "-thread", "abc", "-ccd", "1"},
      {"-callback_coll", "-prefix", "p", "-list", "l", "-ext", "txt", "sgml", "-tkzo", "t", "-fields", "f",
       "-sent_tkzo", "s", "-chunk_size", "100"},
      // -h ends the check before the run-mode rules.
      {"-prefix", "p", "-h"},
      {"--help"},
      {"-build", "-query", "-thread", "2", "-h"},
  };
  return lines;
}

// Runs both refusal tables through the entry slot. A refused line has to return 0 and report
// exactly once, so a check that went on after its first finding and reported a second one would
// fail here even with the right first text.
TEST(RunModeCheck, EachRefusalReportsItsTextOnce) {
  check_fn check = check_slot();
  for (const auto* table : {&scan_refusals(), &rule_refusals()}) {
    for (const refused_case& c : *table) {
      SCOPED_TRACE(c.line.text());
      // A new capture for each line, so the count below belongs to this line alone and a report
      // left over from an earlier case cannot hide a missing one.
      capture_errors errors;
      EXPECT_EQ(check(c.line.argc, c.line.argv.get()), 0);
      // A hard assertion, because the next lines read errors[0]. With no report there would be
      // nothing to read, so the test stops here instead of going on.
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].first, ERR_ERROR);
      // The handler receives the text without the line feed the table keeps.
      std::string want = c.message;
      while (!want.empty() && want.back() == '\n') want.pop_back();
      // Only line feeds at the end are removed. The text for -max_index_size_byte_count ends in a
      // blank and a line feed, so the blank must still arrive at the handler, while the texts for
      // unrecognized options have no line feed and are compared as they stand.
      EXPECT_EQ(errors[0].second, want);
    }
  }
}

// The counterpart of the refusal test. Checking the result alone would not be enough, since a line
// could return 1 and still have reported something on the way.
TEST(RunModeCheck, AcceptedLinesReportNothing) {
  check_fn check = check_slot();
  for (const tool_line& line : accepted_lines()) {
    SCOPED_TRACE(line.text());
    capture_errors errors;
    EXPECT_EQ(check(line.argc, line.argv.get()), 1);
    // When this fails, the first captured text is printed with the failure, so the log shows which
    // rule turned the line down.
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].second);
  }
}

// Runs the refused and the accepted lines under counting hooks and expects nothing to stay
// allocated. Refusals matter most here, because they leave the check early, at many different
// points, and each of those exits has to release what was made before it.
TEST(RunModeCheck, EveryPathFreesWhatItMade) {
  check_fn check = check_slot();
  // Holds pointers, not copies. That works because the three tables are static and are not changed
  // after they are built, so their elements stay where they are.
  std::vector<const tool_line*> lines;
  for (const auto* table : {&scan_refusals(), &rule_refusals()})
    for (const refused_case& c : *table) lines.push_back(&c.line);
  for (const tool_line& line : accepted_lines()) lines.push_back(&line);
  for (const tool_line* line : lines) {
    SCOPED_TRACE(line->text());
    // Set up before the hooks and outside their block, so it outlives the counted part. It also
    // has to be there for the refused lines: with the default handler the first report would end
    // the test program.
    capture_errors errors;
    // Declared outside the block so that the number survives it. It is filled while the hooks are
    // still in place, and the expectation runs after they are gone, so the work of the test
    // framework is not part of the count.
    int64_t live;
    {
      counting_hooks_scope hooks;
      // The result is ignored on purpose, since the list mixes lines that give 0 with lines that
      // give 1 and the two tests above already check those values.
      check(line->argc, line->argv.get());
      live = counting_hooks::live;
    }
    EXPECT_EQ(live, 0);
  }
}

// Looks at the list that the scan hands to the rules. The rules see option names alone, so what is
// recorded, in which order and under which spelling decides how they behave.
TEST(RunModeCheck, TheScanRecordsNamesInCommandLineOrder) {
  // Twelve words that mix the special cases: -op twice, -prefix twice with different values, the
  // long and the short form of the help option, and -ext with two values.
  tool_line line{"-op", "-prefix", "a", "--help", "-prefix", "b", "-ext", "txt", "txt", "-op", "-dynamic_vsvr", "-h"};
  d_strings* given = new_d_strings(64);
  EXPECT_EQ(scan_options_qix(line.argc, line.argv.get(), given), 1);
  std::vector<std::string> names;
  for (uint32_t i = 0; i < given->count; i++) names.push_back(get_d_strings(nullptr, given, i));
  // Six names remain. Values such as a, b and txt are dropped, both -op words are dropped, and
  // --help is stored as -h, so the rules need to look for one spelling only. Repeated options keep
  // one entry for each occurrence.
  EXPECT_EQ(names, (std::vector<std::string>{"-prefix", "-h", "-prefix", "-ext", "-dynamic_vsvr", "-h"}));
  // The lookup gives the index of the first occurrence: -prefix stands at 0 and 2 and yields 0,
  // and -h stands at 1 and 5 and yields 1.
  EXPECT_EQ(get_option_qix(given, "-prefix"), 0u);
  EXPECT_EQ(get_option_qix(given, "-h"), 1u);
  EXPECT_EQ(get_option_qix(given, "-dynamic_vsvr"), 4u);
  // An absent name gives 100000000 and not a negative number, as the index is unsigned. For -op
  // this follows from the scan, which accepts the word but does not record it.
  EXPECT_EQ(get_option_qix(given, "-op"), 100000000u);
  // Names are compared whole, so -pre does not find -prefix. A lookup by leading characters would
  // also confuse pairs such as -prefix and -prefix2.
  EXPECT_EQ(get_option_qix(given, "-pre"), 100000000u);
  // The list belongs to the test, which made it, so the test frees it once the last lookup is
  // done.
  free_d_strings(given, 0);
}

// Calls the list check directly with made-up names and formats, so the reporting order is tested
// apart from the real rule tables. Required names are looked at before strangers, and each call
// stops at its first finding.
TEST(RunModeCheck, ListCheckNamesTheFirstMissingThenTheFirstStranger) {
  d_strings* given = new_d_strings(8);
  // The name -b is given twice, at index 1 and index 3, to show that a repeated stranger still
  // leads to a single report.
  for (const char* name : {"-a", "-b", "-c", "-b"}) append_d_strings(given, name);
  // All lists end with a null pointer, which is the only thing that tells the check where to stop.
  // The same holds for the three lists below.
  const char* required[] = {"-a", nullptr};
  const char* required_missing[] = {"-a", "-y", "-z", nullptr};
  const char* allowed[] = {"-b", "-c", nullptr};
  const char* allowed_short[] = {"-c", nullptr};
  capture_errors errors;
  // Passes because the two lists are taken together: -a is covered by the required list, -b and -c
  // by the allowed one. The required name does not have to be repeated among the allowed names.
  EXPECT_EQ(check_option_lists_qix(given, required, allowed, "missing %s", "stranger %s"), 1);
  // Both -y and -z are missing, but the report names -y alone, the first in the order of the
  // required list.
  EXPECT_EQ(check_option_lists_qix(given, required_missing, allowed, "missing %s", "stranger %s"), 0);
  // Here -b is the stranger. It is found at index 1, before -c is looked at, and the second -b at
  // index 3 is not reached.
  EXPECT_EQ(check_option_lists_qix(given, required, allowed_short, "missing %s", "stranger %s"), 0);
  // Two reports after three calls show that the accepted call stayed silent and that the two
  // refusals reported once each.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].first, ERR_ERROR);
  EXPECT_EQ(errors[0].second, "missing -y");
  EXPECT_EQ(errors[1].first, ERR_ERROR);
  EXPECT_EQ(errors[1].second, "stranger -b");
  free_d_strings(given, 0);
}

// Checks what a user of the tool sees when no test handler is installed: the report goes to the
// error stream and the process ends with status 1. The suite name ends in DeathTest, which makes
// GoogleTest run it ahead of the ordinary suites.
TEST(RunModeCheckDeathTest, TheDefaultHandlerEndsTheToolWithStatusOne) {
  check_fn check = check_slot();
  tool_line line{"-query", "-frobnicate"};
  // The statement runs in a child process, so putting back the default handler there does not
  // change the handler of the test process. The pattern is a regular expression, which is why the
  // final dot is escaped. The leading ERROR: comes from the handler, while Error: is part of the
  // message itself.
  EXPECT_EXIT(
      {
        restore_default_error_handler();
        check(line.argc, line.argv.get());
      },
      ::testing::ExitedWithCode(1), "ERROR: Error:  Unrecognized option \"-frobnicate\"\\.");
  // The same ending for a refusal from the rules instead of the scan: -prefix p reads well but
  // names no run mode. Here a piece of the message is enough, since the pattern may match anywhere
  // in the output.
  tool_line no_mode{"-prefix", "p"};
  EXPECT_EXIT(
      {
        restore_default_error_handler();
        check(no_mode.argc, no_mode.argv.get());
      },
      ::testing::ExitedWithCode(1), "You must specify a run mode");
}

}  // namespace
