// The request language's two texts, compiled at run time, and its builders.
#include "search/query/request/request_language.h"

#include "search/query/request/protocol_actions.h"
#include "parsekit/repository/qlex_text.h"
#include "parsekit/repository/qy_text.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/lr_parser/qy.h"

// Rows [state, pattern, token, next state]. State 0 reads the optional
// "MORE " and the keyword; each request kind then has its own chain of
// states, one clause after another: a key, its value and the separator after
// it (ignored tokens). Search keys are the plain token and their values the
// underscored one (FROM, _FROM); in options, QASEARCH options and RELDOC
// clauses the underscored token is the whole key with its "=" and opening
// quote or brace, and the value the plain one. The state with no rows ends a
// request: nothing may follow. The GETDOC URL row holds a line feed in its
// set, so it spans two lines.
const char* const REQUEST_LEXER_TABLE_QIX = R"TABLE([0,"MORE ","MORE",0]
[0,"FSEARCH","FSEARCH",1]
[0,"_FSEARCH","FSEARCH",1]
[0,"BSEARCH","BSEARCH",2]
[0,"_BSEARCH","BSEARCH",2]
[0,"QASEARCH","QASEARCH",3]
[0,"_QASEARCH","QASEARCH",3]
[0,"ISEARCH","ISEARCH",4]
[0,"CSEARCH","CSEARCH",5]
[0,"_CSEARCH","CSEARCH",5]
[0,"RELDOC","RELDOC",6]
[0,"PING","PING",7]
[0,"GETDOC","GETDOC",8]
[0,"_GETDOC","GETDOC",8]
[1," ","__ignore",9]
[2," ","__ignore",111]
[3," ","__ignore",200]
[4," ","__ignore",225]
[5,/[ \t\r\n]+/,"__ignore",230]
[6," ","__ignore",244]
[7," ","__ignore",277]
[8," ","__ignore",278]
[9,"CONCEPT_RETURN=\"","_CONCEPT_RETURN",10]
[9,"NB_CONCEPT_RETURN=","_NB_CONCEPT_RETURN",12]
[9,"REL=","_REL",14]
[9,"REL_DISPLAY=","_REL_DISPLAY",15]
[9,"FIELD_WEIGHTS=\"","_FIELD_WEIGHTS",16]
[9,"SESSION_KEY=\"","_SESSION_KEY",17]
[9,"GLOBAL_FT=\"","_GLOBAL_FT",18]
[9,"GLOBAL_NB_DOCS=","_GLOBAL_NB_DOCS",19]
[9,"TYPE_QUERY_LOGIC=","_TYPE_QUERY_LOGIC",20]
[9,"LOC_X=","_LOC_X",21]
[9,"LOC_Y=","_LOC_Y",22]
[9,"LOC_Z=","_LOC_Z",23]
[9,"MAX_DIST_FROM_LOC=","_MAX_DIST_FROM_LOC",24]
[9,"INDEX_PREFIX=\"","_INDEX_PREFIX",25]
[9,"CCD_LINE_WIDTH=","_CCD_LINE_WIDTH",26]
[9,"CCD_MAX_LINES=","_CCD_MAX_LINES",27]
[9,"CCD_MAX_LINES_PER_WORD=","_CCD_MAX_LINES_PER_WORD",28]
[9,"CCD_DISP=","_CCD_DISP",29]
[9,"CCD_PREV_WORDS=","_CCD_PREV_WORDS",30]
[9,"CCD_NEXT_WORDS=","_CCD_NEXT_WORDS",31]
[9,"CCD_NB_SHOWN=","_CCD_NB_SHOWN",32]
[9,"INTCONSTR={","_INTCONSTR",33]
[9,"SORTEXPR={","_SORTEXPR",35]
[9,"FROM","FROM",36]
[10,/[^"]+/,"CONCEPT_RETURN",11]
[11,"\" ","__ignore",9]
[12,/[0-9]+/,"NB_CONCEPT_RETURN",13]
[13," ","__ignore",9]
[14,/[^ ]+/,"REL",13]
[15,/[01]+/,"REL_DISPLAY",13]
[16,/[^"]+/,"FIELD_WEIGHTS",11]
[17,/[^"]+/,"SESSION_KEY",11]
[18,/[^"]+/,"GLOBAL_FT",11]
[19,/[0-9]+/,"GLOBAL_NB_DOCS",13]
[20,/[A-Z]+/,"TYPE_QUERY_LOGIC",13]
[21,/[0-9.\-]+/,"LOC_X",13]
[22,/[0-9.\-]+/,"LOC_Y",13]
[23,/[0-9.\-]+/,"LOC_Z",13]
[24,/[0-9.]+/,"MAX_DIST_FROM_LOC",13]
[25,/[^"]+/,"INDEX_PREFIX",11]
[26,/[0-9]+/,"CCD_LINE_WIDTH",13]
[27,/[0-9]+/,"CCD_MAX_LINES",13]
[28,/[0-9]+/,"CCD_MAX_LINES_PER_WORD",13]
[29,/[0-9]+/,"CCD_DISP",13]
[30,/[0-9]+/,"CCD_PREV_WORDS",13]
[31,/[0-9]+/,"CCD_NEXT_WORDS",13]
[32,/[0-9]+/,"CCD_NB_SHOWN",13]
[33,/[^}]+/,"INTCONSTR",34]
[34,"} ","__ignore",9]
[35,/[^}]+/,"SORTEXPR",34]
[36,"=","__ignore",37]
[37,/[0-9]+/,"_FROM",38]
[38," ","__ignore",39]
[39,"TO","TO",40]
[40,"=","__ignore",41]
[41,/[0-9]+/,"_TO",42]
[42," ","__ignore",43]
[43,"FROMDATE","FROMDATE",44]
[44,"=","__ignore",45]
[45,/[0-9]+/,"_FROMDATE",46]
[46," ","__ignore",47]
[47,"TODATE","TODATE",48]
[48,"=","__ignore",49]
[49,/[0-9]+/,"_TODATE",50]
[50," ","__ignore",51]
[51,"SORT","SORT",52]
[52,"=","__ignore",53]
[53,/[0-9]+/,"_SORT",54]
[54," ","__ignore",55]
[55,"STFD","STFD",56]
[55,"NORMBOOL","NORMBOOL",60]
[55,"BLNCONSTR={","BLNCONSTR",61]
[55,"BLNDISP","BLNDISP",62]
[56,"=","__ignore",57]
[57,/[^ ]+/,"_STFD",58]
[58," ","__ignore",59]
[59,"NORMBOOL","NORMBOOL",60]
[59,"BLNCONSTR={","BLNCONSTR",61]
[59,"BLNDISP","BLNDISP",62]
[60,"=","__ignore",63]
[61,/(?:\\\}|[^}])+/,"_BLNCONSTR",66]
[62,"=","__ignore",67]
[63,/[^|, ]+/,"_NORMBOOL",64]
[64,",","_NBOR",63]
[64,"|","_NBAND",63]
[64," ","__ignore",65]
[65,"BLNDISP","BLNDISP",62]
[66,"} ","__ignore",65]
[67,/[01]+/,"_BLNDISP",68]
[68," ","__ignore",69]
[69,"BLNRTN","BLNRTN",70]
[69,"NBTERM","NBTERM",85]
[69,"TYPE","TYPE",86]
[70,"=\"","__ignore",71]
[71,/[^"]+/,"_BLNRTN",72]
[72,"\",\"","__ignore",71]
[72,"\" ","__ignore",73]
[73,"BLNSORT","BLNSORT",74]
[74,"=","__ignore",75]
[75,/[0-9]+/,"_BLNSORT",76]
[76,",","__ignore",75]
[76," ","__ignore",77]
[77,"BLNFBAL=","BLNFBAL",78]
[77,"MAXBLN","MAXBLN",81]
[78,/[0-9.]+/,"_BLNFBAL",79]
[79,",","__ignore",78]
[79," ","__ignore",80]
[80,"MAXBLN","MAXBLN",81]
[81,"=","__ignore",82]
[82,/[0-9]+/,"_MAXBLN",83]
[83," ","__ignore",84]
[84,"NBTERM","NBTERM",85]
[84,"TYPE","TYPE",86]
[85,"=\"","__ignore",87]
[86,"=\"","__ignore",90]
[87,/[^"]+/,"_NBTERM",88]
[88,"\",\"","__ignore",87]
[88,"\" ","__ignore",89]
[89,"TYPE","TYPE",86]
[90,/[^"]+/,"_TYPE",91]
[91,"\",\"","__ignore",90]
[91,"\" ","__ignore",92]
[92,"QUERY","QUERY",93]
[92,"SQUERY","SQUERY",94]
[93,"=\"","__ignore",95]
[94,"={","__ignore",98]
[95,/[^"]+/,"_QUERY",96]
[96,"\" ","__ignore",97]
[97,"BTERM","BTERM",100]
[97,"WEIGHT","WEIGHT",104]
[97,"ENDTYPE","ENDTYPE",105]
[98,/(?:[^\\{}]|\\.|\{(?:[^\\{}]|\\.)*\})+/,"_SQUERY",99]
[99,"} ","__ignore",97]
[100,"=\"","__ignore",101]
[101,/[^"]+/,"_BTERM",102]
[102,"\",\"","__ignore",101]
[102,"\" ","__ignore",103]
[103,"WEIGHT","WEIGHT",104]
[103,"ENDTYPE","ENDTYPE",105]
[104,"=","__ignore",106]
[105," ","__ignore",109]
[106,/[0-9]+/,"_WEIGHT",107]
[107," ","__ignore",108]
[108,"ENDTYPE","ENDTYPE",105]
[109,"TYPE","TYPE",86]
[109,"ENDRQ","ENDRQ",110]
[111,"REL=","_REL",112]
[111,"FIELD_WEIGHTS=\"","_FIELD_WEIGHTS",114]
[111,"SESSION_KEY=\"","_SESSION_KEY",116]
[111,"LOC_X=","_LOC_X",117]
[111,"LOC_Y=","_LOC_Y",118]
[111,"LOC_Z=","_LOC_Z",119]
[111,"MAX_DIST_FROM_LOC=","_MAX_DIST_FROM_LOC",120]
[111,"INDEX_PREFIX=\"","_INDEX_PREFIX",121]
[111,"CCD_LINE_WIDTH=","_CCD_LINE_WIDTH",122]
[111,"CCD_MAX_LINES=","_CCD_MAX_LINES",123]
[111,"CCD_MAX_LINES_PER_WORD=","_CCD_MAX_LINES_PER_WORD",124]
[111,"CCD_DISP=","_CCD_DISP",125]
[111,"CCD_PREV_WORDS=","_CCD_PREV_WORDS",126]
[111,"CCD_NEXT_WORDS=","_CCD_NEXT_WORDS",127]
[111,"CCD_NB_SHOWN=","_CCD_NB_SHOWN",128]
[111,"CLUSTERING_FIELD=\"","_CLUSTERING_FIELD",129]
[111,"INTCONSTR={","_INTCONSTR",130]
[111,"SORTEXPR={","_SORTEXPR",132]
[111,"FROM","FROM",133]
[112,/[^ ]+/,"REL",113]
[113," ","__ignore",111]
[114,/[^"]+/,"FIELD_WEIGHTS",115]
[115,"\" ","__ignore",111]
[116,/[^"]+/,"SESSION_KEY",115]
[117,/[0-9.\-]+/,"LOC_X",113]
[118,/[0-9.\-]+/,"LOC_Y",113]
[119,/[0-9.\-]+/,"LOC_Z",113]
[120,/[0-9.]+/,"MAX_DIST_FROM_LOC",113]
[121,/[^"]+/,"INDEX_PREFIX",115]
[122,/[0-9]+/,"CCD_LINE_WIDTH",113]
[123,/[0-9]+/,"CCD_MAX_LINES",113]
[124,/[0-9]+/,"CCD_MAX_LINES_PER_WORD",113]
[125,/[0-9]+/,"CCD_DISP",113]
[126,/[0-9]+/,"CCD_PREV_WORDS",113]
[127,/[0-9]+/,"CCD_NEXT_WORDS",113]
[128,/[0-9]+/,"CCD_NB_SHOWN",113]
[129,/[^"]+/,"CLUSTERING_FIELD",115]
[130,/[^}]+/,"INTCONSTR",131]
[131,"} ","__ignore",111]
[132,/[^}]+/,"SORTEXPR",131]
[133,"=","__ignore",134]
[134,/[0-9]+/,"_FROM",135]
[135," ","__ignore",136]
[136,"TO","TO",137]
[137,"=","__ignore",138]
[138,/[0-9]+/,"_TO",139]
[139," ","__ignore",140]
[140,"FROMDATE","FROMDATE",141]
[141,"=","__ignore",142]
[142,/[0-9]+/,"_FROMDATE",143]
[143," ","__ignore",144]
[144,"TODATE","TODATE",145]
[145,"=","__ignore",146]
[146,/[0-9]+/,"_TODATE",147]
[147," ","__ignore",148]
[148,"SORT","SORT",149]
[149,"=","__ignore",150]
[150,/[0-9]+/,"_SORT",151]
[151," ","__ignore",152]
[152,"STFD","STFD",153]
[152,"NORMBOOL","NORMBOOL",157]
[152,"BLNCONSTR={","BLNCONSTR",158]
[152,"BLNDISP","BLNDISP",159]
[153,"=","__ignore",154]
[154,/[^ ]+/,"_STFD",155]
[155," ","__ignore",156]
[156,"NORMBOOL","NORMBOOL",157]
[156,"BLNCONSTR={","BLNCONSTR",158]
[156,"BLNDISP","BLNDISP",159]
[157,"=","__ignore",160]
[158,/(?:\\\}|[^}])+/,"_BLNCONSTR",163]
[159,"=","__ignore",164]
[160,/[^|, ]+/,"_NORMBOOL",161]
[161,",","_NBOR",160]
[161,"|","_NBAND",160]
[161," ","__ignore",162]
[162,"BLNDISP","BLNDISP",159]
[163,"} ","__ignore",162]
[164,/[01]+/,"_BLNDISP",165]
[165," ","__ignore",166]
[166,"BLNRTN","BLNRTN",167]
[166,"BTERM","BTERM",182]
[166,"NBTERM","NBTERM",183]
[166,"QUERY","QUERY",185]
[167,"=\"","__ignore",168]
[168,/[^"]+/,"_BLNRTN",169]
[169,"\",\"","__ignore",168]
[169,"\" ","__ignore",170]
[170,"BLNSORT","BLNSORT",171]
[171,"=","__ignore",172]
[172,/[0-9]+/,"_BLNSORT",173]
[173,",","__ignore",172]
[173," ","__ignore",174]
[174,"BLNFBAL=","BLNFBAL",175]
[174,"MAXBLN","MAXBLN",178]
[175,/[0-9.]+/,"_BLNFBAL",176]
[176,",","__ignore",175]
[176," ","__ignore",177]
[177,"MAXBLN","MAXBLN",178]
[178,"=","__ignore",179]
[179,/[0-9]+/,"_MAXBLN",180]
[180," ","__ignore",181]
[181,"BTERM","BTERM",182]
[181,"NBTERM","NBTERM",183]
[181,"QUERY","QUERY",185]
[182,"=\"","__ignore",187]
[183,"=\"","__ignore",189]
[184,"NBTERM","NBTERM",183]
[184,"QUERY","QUERY",185]
[185,"={","__ignore",191]
[186,"QUERY","QUERY",185]
[187,/[^"]+/,"_BTERM",188]
[188,"\",\"","__ignore",187]
[188,"\" ","__ignore",184]
[189,/[^"]+/,"_NBTERM",190]
[190,"\",\"","__ignore",189]
[190,"\" ","__ignore",186]
[191,/(?:[^\\{}]|\\.|\{(?:[^\\{}]|\\.)*\})+/,"_BSEARCH_QUERY",192]
[192,"}","__ignore",193]
[193," ","__ignore",194]
[194,"ENDRQ","ENDRQ",110]
[194,"TIMESAMPLING","TIMESAMPLING",193]
[194,"TIMESAMPLINGBYDAY","TIMESAMPLINGBYDAY",193]
[194,"DUMP_FIELD=\"","_DUMP_FIELD",195]
[195,/[^"]+/,"DUMP_FIELD",196]
[196,"\" ","__ignore",197]
[197,"DUMP_TERM=\"","_DUMP_TERM",198]
[198,/[^"]+/,"DUMP_TERM",199]
[199,"\"","__ignore",193]
[200,"FROM_A","FROM_A",201]
[201,"=","__ignore",202]
[202,/[0-9]+/,"_FROM_A",203]
[203," ","__ignore",204]
[204,"TO_A","TO_A",205]
[205,"=","__ignore",206]
[206,/[0-9]+/,"_TO_A",207]
[207," ","__ignore",208]
[208,"FROM_D","FROM_D",209]
[209,"=","__ignore",210]
[210,/[0-9]+/,"_FROM_D",211]
[211," ","__ignore",212]
[212,"TO_D","TO_D",213]
[213,"=","__ignore",214]
[214,/[0-9]+/,"_TO_D",215]
[215," ","__ignore",216]
[216,"FIELDS=\"","FIELDS",217]
[217,/[^,"]+/,"_FIELDS",218]
[218,",","__ignore",217]
[218,"\" ","__ignore",219]
[219,"QUERY={","QUERY",220]
[220,/[^}]+/,"_QUERY",221]
[221,"} ","__ignore",222]
[222,"ENDRQ","ENDRQ",110]
[222,/[^=]+="/,"_QASEARCH_OPT",223]
[223,/[^"]+/,"QASEARCH_OPT",224]
[224,"\" ","__ignore",222]
[225,"TERMS","TERMS",226]
[226,"=\"","__ignore",227]
[227,/[^"]+/,"_TERMS",228]
[228,"\" ","__ignore",229]
[229,"ENDRQ","ENDRQ",110]
[230,"MAX_ENTITIES","MAX_ENTITIES",231]
[230,"MAX_CONCEPTS","MAX_CONCEPTS",231]
[230,"BQUERY","BQUERY",232]
[230,"SQUERY","SQUERY",232]
[230,"CONCEPT_SET","CONCEPT_SET",233]
[230,"ENDRQ","ENDRQ",110]
[231,/[ \t\r\n]+/,"__ignore",231]
[231,"=","EQUALS",234]
[232,/[ \t\r\n]+/,"__ignore",232]
[232,"=","EQUALS",235]
[233,/[ \t\r\n]+/,"__ignore",233]
[233,"=","EQUALS",236]
[234,/[ \t\r\n]+/,"__ignore",234]
[234,"\"","QUOTE",237]
[235,/[ \t\r\n]+/,"__ignore",235]
[235,"{","LCURLY",240]
[236,/[ \t\r\n]+/,"__ignore",236]
[236,"\"","QUOTE",242]
[237,/[0-9]+/,"NUMBER",238]
[238,"\"","QUOTE",239]
[239,/[ \t\r\n]+/,"__ignore",230]
[240,/(?:\\\}|[^}])+/,"STRING",241]
[241,"}","RCURLY",239]
[242,/[^,"]+/,"STRING",243]
[243,",","COMMA",242]
[243,"\"","QUOTE",239]
[244,"INDEX_PREFIX=\"","_INDEX_PREFIX",245]
[245,/[^"]+/,"INDEX_PREFIX",246]
[246,"\" ","__ignore",247]
[247,"FROM=","_FROM",248]
[248,/[^ ]+/,"FROM",249]
[249," ","__ignore",250]
[250,"TO=","_TO",251]
[251,/[^ ]+/,"TO",252]
[252," ","__ignore",253]
[253,"FROMDATE=","_FROMDATE",254]
[254,/[^ ]+/,"FROMDATE",255]
[255," ","__ignore",256]
[256,"TODATE=","_TODATE",257]
[257,/[^ ]+/,"TODATE",258]
[258," ","__ignore",259]
[259,"BOOL_FIELD=\"","_BOOL_FIELD",260]
[260,/[^"]+/,"BOOL_FIELD",261]
[261,"\" ","__ignore",262]
[262,"QUERY_FIELD=\"","_QUERY_FIELD",263]
[263,/[^"]+/,"QUERY_FIELD",264]
[264,"\" ","__ignore",265]
[265,"QUERY=\"","_QUERY",266]
[266,/[^"]+/,"QUERY",267]
[267,"\" ","__ignore",268]
[268,"BLNCONSTR={","_BLNCONSTR",269]
[268,"TERMS_TO_IGNORE={","_TERMS_TO_IGNORE",271]
[268,"ENDRQ","ENDRQ",110]
[269,/(?:\\\}|[^}])+/,"BLNCONSTR",270]
[270,"} ","__ignore",268]
[271,"_","__ignore",272]
[272,/[^:=]+/,"FIELD_NAME_TO_IGNORE",273]
[273,":\"","__ignore",274]
[273,"=\"","__ignore",274]
[274,/(?:\\"|[^"])+/,"FIELD_VALUE_TO_IGNORE",275]
[275,"\"","__ignore",276]
[276,",","__ignore",271]
[276,"} ","__ignore",268]
[277,"ENDRQ","ENDRQ",110]
[278,/[^
]+/,"_URL",110]
)TABLE";

// One rule a line, in the order the actions are numbered by.
const char* const REQUEST_GRAMMAR_QIX =
    "#ROOT ::= all_query\n"
    "all_query ::= query\n"
    "all_query ::= MORE query {set_more_qix_protocol_parsed_obj}\n"
    "query ::= fsearch_query {set_top_qix_protocol_parsed_obj}\n"
    "query ::= bsearch_query {set_top_qix_protocol_parsed_obj}\n"
    "query ::= qasearch_query {set_top_qix_protocol_parsed_obj}\n"
    "query ::= csearch_query\n"
    "query ::= isearch_query {set_top_qix_protocol_parsed_obj}\n"
    "query ::= reldoc_query\n"
    "query ::= PING ENDRQ {set_ping_qix_protocol_parsed_obj}\n"
    "query ::= GETDOC _URL {set_get_doc_qix_protocol_parsed_obj}\n"
    "qasearch_query ::= QASEARCH FROM_A _FROM_A TO_A _TO_A FROM_D _FROM_D TO_D _TO_D FIELDS fields QUERY _QUERY ENDRQ {set_qasearch_qix_qasearch_protocol_parsed_obj}\n"
    "qasearch_query ::= QASEARCH FROM_A _FROM_A TO_A _TO_A FROM_D _FROM_D TO_D _TO_D FIELDS fields QUERY _QUERY qasearch_opt ENDRQ {set_qasearch_with_opt_qix_qasearch_protocol_parsed_obj}\n"
    "qasearch_opt ::= qasearch_opt_tok {set_opt_tok_qix_qasearch_protocol_parsed_obj}\n"
    "qasearch_opt ::= qasearch_opt_tok qasearch_opt {add_opt_tok_qix_qasearch_protocol_parsed_obj}\n"
    "qasearch_opt_tok ::= _QASEARCH_OPT QASEARCH_OPT {set_opt_val_qix_qasearch_protocol_parsed_obj}\n"
    "fsearch_query ::= FSEARCH docrange daterange sort normbool bool_disp nbterm type_query ENDRQ {set_fsearch_with_normbool_nbterm_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_query ::= FSEARCH docrange daterange sort normbool bool_disp type_query ENDRQ {set_fsearch_with_normbool_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_query ::= FSEARCH docrange daterange sort bool_disp nbterm type_query ENDRQ {set_fsearch_with_nbterm_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_query ::= FSEARCH docrange daterange sort bool_disp type_query ENDRQ {set_fsearch_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_query ::= FSEARCH fsearch_opt docrange daterange sort normbool bool_disp nbterm type_query ENDRQ {set_fsearch_with_opt_with_normbool_nbterm_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_query ::= FSEARCH fsearch_opt docrange daterange sort normbool bool_disp type_query ENDRQ {set_fsearch_with_opt_with_normbool_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_query ::= FSEARCH fsearch_opt docrange daterange sort bool_disp nbterm type_query ENDRQ {set_fsearch_with_opt_with_nbterm_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_query ::= FSEARCH fsearch_opt docrange daterange sort bool_disp type_query ENDRQ {set_fsearch_with_opt_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_opt_tok ::= _CONCEPT_RETURN CONCEPT_RETURN {set_opt_val_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_opt_tok ::= _NB_CONCEPT_RETURN NB_CONCEPT_RETURN {set_opt_val_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_opt_tok ::= _REL REL {set_opt_val_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_opt_tok ::= _REL_DISPLAY REL_DISPLAY {set_opt_val_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_opt_tok ::= _INDEX_PREFIX INDEX_PREFIX {set_opt_val_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_opt_tok ::= _FIELD_WEIGHTS FIELD_WEIGHTS {set_opt_val_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_opt_tok ::= _SESSION_KEY SESSION_KEY {set_opt_val_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_opt_tok ::= _GLOBAL_FT GLOBAL_FT {set_opt_val_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_opt_tok ::= _GLOBAL_NB_DOCS GLOBAL_NB_DOCS {set_opt_val_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_opt_tok ::= _LOC_X LOC_X {set_opt_val_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_opt_tok ::= _LOC_Y LOC_Y {set_opt_val_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_opt_tok ::= _LOC_Z LOC_Z {set_opt_val_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_opt_tok ::= _MAX_DIST_FROM_LOC MAX_DIST_FROM_LOC {set_opt_val_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_opt_tok ::= _CCD_LINE_WIDTH CCD_LINE_WIDTH {set_opt_val_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_opt_tok ::= _CCD_MAX_LINES CCD_MAX_LINES {set_opt_val_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_opt_tok ::= _CCD_MAX_LINES_PER_WORD CCD_MAX_LINES_PER_WORD {set_opt_val_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_opt_tok ::= _CCD_DISP CCD_DISP {set_opt_val_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_opt_tok ::= _CCD_PREV_WORDS CCD_PREV_WORDS {set_opt_val_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_opt_tok ::= _CCD_NEXT_WORDS CCD_NEXT_WORDS {set_opt_val_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_opt_tok ::= _CCD_NB_SHOWN CCD_NB_SHOWN {set_opt_val_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_opt_tok ::= _CLUSTERING_FIELD CLUSTERING_FIELD {set_opt_val_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_opt_tok ::= _INTCONSTR INTCONSTR {set_opt_val_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_opt_tok ::= _SORTEXPR SORTEXPR {set_opt_val_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_opt_tok ::= _TYPE_QUERY_LOGIC TYPE_QUERY_LOGIC {set_opt_val_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_opt ::= fsearch_opt_tok {set_opt_tok_qix_fsearch_protocol_parsed_obj}\n"
    "fsearch_opt ::= fsearch_opt_tok fsearch_opt {add_opt_tok_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH docrange daterange sort normbool bool_disp nbterm bsearch_query_expr ENDRQ {set_bsearch_with_normbool_nbterm_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH docrange daterange sort normbool bool_disp bsearch_query_expr ENDRQ {set_bsearch_with_normbool_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH docrange daterange sort bool_disp nbterm bsearch_query_expr ENDRQ {set_bsearch_with_nbterm_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH docrange daterange sort bool_disp bsearch_query_expr ENDRQ {set_bsearch_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH docrange daterange sort normbool bool_disp BTERM bterm nbterm bsearch_query_expr ENDRQ {set_bsearch_with_normbool_bterm_nbterm_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH docrange daterange sort normbool bool_disp BTERM bterm bsearch_query_expr ENDRQ {set_bsearch_with_normbool_bterm_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH docrange daterange sort bool_disp BTERM bterm nbterm bsearch_query_expr ENDRQ {set_bsearch_with_bterm_nbterm_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH docrange daterange sort bool_disp BTERM bterm bsearch_query_expr ENDRQ {set_bsearch_with_bterm_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH docrange daterange sort normbool bool_disp nbterm bsearch_query_expr opt ENDRQ {set_bsearch_opt_with_normbool_nbterm_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH docrange daterange sort normbool bool_disp bsearch_query_expr opt ENDRQ {set_bsearch_opt_with_normbool_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH docrange daterange sort bool_disp nbterm bsearch_query_expr opt ENDRQ {set_bsearch_opt_with_nbterm_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH docrange daterange sort bool_disp bsearch_query_expr opt ENDRQ {set_bsearch_opt_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH docrange daterange sort normbool bool_disp BTERM bterm nbterm bsearch_query_expr opt ENDRQ {set_bsearch_opt_with_normbool_bterm_nbterm_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH docrange daterange sort normbool bool_disp BTERM bterm bsearch_query_expr opt ENDRQ {set_bsearch_opt_with_normbool_bterm_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH docrange daterange sort bool_disp BTERM bterm nbterm bsearch_query_expr opt ENDRQ {set_bsearch_opt_with_bterm_nbterm_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH docrange daterange sort bool_disp BTERM bterm bsearch_query_expr opts ENDRQ {set_bsearch_opt_with_bterm_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH fsearch_opt docrange daterange sort normbool bool_disp nbterm bsearch_query_expr ENDRQ {set_bsearch_bopt_with_normbool_nbterm_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH fsearch_opt docrange daterange sort normbool bool_disp bsearch_query_expr ENDRQ {set_bsearch_bopt_with_normbool_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH fsearch_opt docrange daterange sort bool_disp nbterm bsearch_query_expr ENDRQ {set_bsearch_bopt_with_nbterm_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH fsearch_opt docrange daterange sort bool_disp bsearch_query_expr ENDRQ {set_bsearch_bopt_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH fsearch_opt docrange daterange sort normbool bool_disp BTERM bterm nbterm bsearch_query_expr ENDRQ {set_bsearch_bopt_with_normbool_bterm_nbterm_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH fsearch_opt docrange daterange sort normbool bool_disp BTERM bterm bsearch_query_expr ENDRQ {set_bsearch_bopt_with_normbool_bterm_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH fsearch_opt docrange daterange sort bool_disp BTERM bterm nbterm bsearch_query_expr ENDRQ {set_bsearch_bopt_with_bterm_nbterm_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH fsearch_opt docrange daterange sort bool_disp BTERM bterm bsearch_query_expr ENDRQ {set_bsearch_bopt_with_bterm_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH fsearch_opt docrange daterange sort normbool bool_disp nbterm bsearch_query_expr opt ENDRQ {set_bsearch_bopt_opt_with_normbool_nbterm_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH fsearch_opt docrange daterange sort normbool bool_disp bsearch_query_expr opt ENDRQ {set_bsearch_bopt_opt_with_normbool_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH fsearch_opt docrange daterange sort bool_disp nbterm bsearch_query_expr opt ENDRQ {set_bsearch_bopt_opt_with_nbterm_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH fsearch_opt docrange daterange sort bool_disp bsearch_query_expr opt ENDRQ {set_bsearch_bopt_opt_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH fsearch_opt docrange daterange sort normbool bool_disp BTERM bterm nbterm bsearch_query_expr opt ENDRQ {set_bsearch_bopt_opt_with_normbool_bterm_nbterm_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH fsearch_opt docrange daterange sort normbool bool_disp BTERM bterm bsearch_query_expr opt ENDRQ {set_bsearch_bopt_opt_with_normbool_bterm_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH fsearch_opt docrange daterange sort bool_disp BTERM bterm nbterm bsearch_query_expr opt ENDRQ {set_bsearch_bopt_opt_with_bterm_nbterm_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query ::= BSEARCH fsearch_opt docrange daterange sort bool_disp BTERM bterm bsearch_query_expr opts ENDRQ {set_bsearch_bopt_opt_with_bterm_qix_fsearch_protocol_parsed_obj}\n"
    "opts ::= opt {new_bsearch_opt_qix_fsearch_protocol_parsed_obj}\n"
    "opts ::= opt opt {add_bsearch_opt_qix_fsearch_protocol_parsed_obj}\n"
    "opt ::= TIMESAMPLING {set_time_sampling_qix_fsearch_protocol_parsed_obj}\n"
    "opt ::= TIMESAMPLINGBYDAY {set_time_sampling_by_day_qix_fsearch_protocol_parsed_obj}\n"
    "opt ::= _DUMP_FIELD DUMP_FIELD _DUMP_TERM DUMP_TERM {set_bsearch_dump_opt_qix_fsearch_protocol_parsed_obj}\n"
    "docrange ::= FROM _FROM TO _TO {set_doc_range_qix_fsearch_protocol_parsed_obj}\n"
    "daterange ::= FROMDATE _FROMDATE TODATE _TODATE {set_date_range_qix_fsearch_protocol_parsed_obj}\n"
    "sort ::= SORT _SORT STFD _STFD {set_sort_with_stfd_qix_fsearch_protocol_parsed_obj}\n"
    "sort ::= SORT _SORT {set_sort_qix_fsearch_protocol_parsed_obj}\n"
    "normbool ::= BLNCONSTR _BLNCONSTR {set_boolean_constraints_qix_fsearch_protocol_parsed_obj}\n"
    "normbool ::= NORMBOOL normbool_set {set_normbool_qix_fsearch_protocol_parsed_obj}\n"
    "normbool_set ::= _NORMBOOL {set_normbool_set_qix_fsearch_protocol_parsed_obj}\n"
    "normbool_set ::= normbool_set _NBOR normbool_set {set_or_normbool_set_qix_fsearch_protocol_parsed_obj}\n"
    "normbool_set ::= normbool_set _NBAND normbool_set {set_and_normbool_set_qix_fsearch_protocol_parsed_obj}\n"
    "bool_disp ::= BLNDISP _BLNDISP {set_blndisp_qix_fsearch_protocol_parsed_obj}\n"
    "bool_disp ::= BLNDISP _BLNDISP BLNRTN blnrtn BLNSORT blnsort MAXBLN _MAXBLN {set_blndisp_with_blnrtn_qix_fsearch_protocol_parsed_obj}\n"
    "bool_disp ::= BLNDISP _BLNDISP BLNRTN blnrtn BLNSORT blnsort BLNFBAL blnfbal MAXBLN _MAXBLN {set_blndisp_with_blnrtn_and_fbal_qix_fsearch_protocol_parsed_obj}\n"
    "blnrtn ::= _BLNRTN {set_blnrtn_qix_fsearch_protocol_parsed_obj}\n"
    "blnrtn ::= _BLNRTN blnrtn {set_multi_blnrtn_qix_fsearch_protocol_parsed_obj}\n"
    "blnsort ::= _BLNSORT {set_blnsort_qix_fsearch_protocol_parsed_obj}\n"
    "blnsort ::= _BLNSORT blnsort {set_multi_blnsort_qix_fsearch_protocol_parsed_obj}\n"
    "blnfbal ::= _BLNFBAL {set_blnfbal_qix_fsearch_protocol_parsed_obj}\n"
    "blnfbal ::= _BLNFBAL blnfbal {set_multi_blnfbal_qix_fsearch_protocol_parsed_obj}\n"
    "nbterm ::= NBTERM nbterm_set {set_nbterm_qix_fsearch_protocol_parsed_obj}\n"
    "nbterm_set ::= _NBTERM {set_nbterm_set_qix_fsearch_protocol_parsed_obj}\n"
    "nbterm_set ::= _NBTERM nbterm_set {set_multi_nbterm_set_qix_fsearch_protocol_parsed_obj}\n"
    "type_query ::= TYPE type QUERY _QUERY ENDTYPE {set_type_query_qix_fsearch_protocol_parsed_obj}\n"
    "type_query ::= TYPE type QUERY _QUERY BTERM bterm ENDTYPE {set_with_bterm_type_query_qix_fsearch_protocol_parsed_obj}\n"
    "type_query ::= TYPE type QUERY _QUERY BTERM bterm WEIGHT _WEIGHT ENDTYPE {set_with_bterm_weight_type_query_qix_fsearch_protocol_parsed_obj}\n"
    "type_query ::= TYPE type QUERY _QUERY WEIGHT _WEIGHT ENDTYPE {set_with_weight_type_query_qix_fsearch_protocol_parsed_obj}\n"
    "type_query ::= TYPE type SQUERY _SQUERY ENDTYPE {set_type_squery_qix_fsearch_protocol_parsed_obj}\n"
    "type_query ::= TYPE type SQUERY _SQUERY BTERM bterm ENDTYPE {set_with_bterm_type_squery_qix_fsearch_protocol_parsed_obj}\n"
    "type_query ::= TYPE type SQUERY _SQUERY BTERM bterm WEIGHT _WEIGHT ENDTYPE {set_with_bterm_weight_type_squery_qix_fsearch_protocol_parsed_obj}\n"
    "type_query ::= TYPE type SQUERY _SQUERY WEIGHT _WEIGHT ENDTYPE {set_with_weight_type_squery_qix_fsearch_protocol_parsed_obj}\n"
    "type_query ::= type_query type_query {set_multi_type_query_qix_fsearch_protocol_parsed_obj}\n"
    "type ::= _TYPE {set_type_type_query_qix_fsearch_protocol_parsed_obj}\n"
    "type ::= _TYPE type {set_multi_type_type_query_qix_fsearch_protocol_parsed_obj}\n"
    "bterm ::= _BTERM {set_bterm_type_query_qix_fsearch_protocol_parsed_obj}\n"
    "bterm ::= _BTERM bterm {set_multi_bterm_type_query_qix_fsearch_protocol_parsed_obj}\n"
    "bsearch_query_expr ::= QUERY _BSEARCH_QUERY {set_bsearch_query_expr_qix_fsearch_protocol_parsed_obj}\n"
    "fields ::= _FIELDS {set_fields_qix_qasearch_protocol_parsed_obj}\n"
    "fields ::= fields _FIELDS {add_fields_qix_qasearch_protocol_parsed_obj}\n"
    "isearch_query ::= ISEARCH TERMS _TERMS ENDRQ {set_terms_qix_isearch_protocol_parsed_obj}\n"
    "csearch_query ::= CSEARCH csearch_param_list ENDRQ {set_csearch_qix_csearch_protocol_parsed_obj}\n"
    "csearch_param_list ::= csearch_param\n"
    "csearch_param_list ::= csearch_param_list csearch_param\n"
    "csearch_param ::= MAX_ENTITIES EQUALS QUOTE NUMBER QUOTE {set_max_entities_qix_csearch_protocol_parsed_obj}\n"
    "csearch_param ::= MAX_CONCEPTS EQUALS QUOTE NUMBER QUOTE {set_max_concepts_qix_csearch_protocol_parsed_obj}\n"
    "csearch_param ::= BQUERY EQUALS LCURLY STRING RCURLY {set_bquery_qix_csearch_protocol_parsed_obj}\n"
    "csearch_param ::= SQUERY EQUALS LCURLY STRING RCURLY {set_squery_qix_csearch_protocol_parsed_obj}\n"
    "csearch_param ::= CONCEPT_SET EQUALS QUOTE csearch_concept_set QUOTE\n"
    "csearch_concept_set ::= STRING {start_concept_set_qix_csearch_protocol_parsed_obj}\n"
    "csearch_concept_set ::= csearch_concept_set COMMA STRING {add_to_concept_set_qix_csearch_protocol_parsed_obj}\n"
    "reldoc_query ::= RELDOC _INDEX_PREFIX INDEX_PREFIX _FROM FROM _TO TO _FROMDATE FROMDATE _TODATE TODATE _BOOL_FIELD BOOL_FIELD _QUERY_FIELD QUERY_FIELD _QUERY QUERY reldoc_option_list {set_qix_reldoc_protocol_parsed_obj}\n"
    "reldoc_option_list ::= reldoc_option_list reldoc_option\n"
    "reldoc_option_list ::= reldoc_option\n"
    "reldoc_option ::= _BLNCONSTR BLNCONSTR {set_boolean_constraints_qix_reldoc_protocol_parsed_obj}\n"
    "reldoc_option ::= _TERMS_TO_IGNORE reldoc_terms_to_ignore\n"
    "reldoc_option ::= ENDRQ\n"
    "reldoc_terms_to_ignore ::= reldoc_terms_to_ignore reldoc_term_to_ignore\n"
    "reldoc_terms_to_ignore ::= reldoc_term_to_ignore\n"
    "reldoc_term_to_ignore ::= FIELD_NAME_TO_IGNORE FIELD_VALUE_TO_IGNORE {add_term_to_ignore_qix_reldoc_protocol_parsed_obj}\n";

// Compiles the state table in the given context. For example, PING ENDRQ goes from state 0 to 7 on
// the keyword, to 277 on the ignored space and to 110 on ENDRQ, which has no rows, so further text
// finds no match. GETDOC reaches 110 straight from its URL and takes no ENDRQ. Value patterns end
// in +, so an empty value such as TERMS="" does not lex. Separators are exactly one space, except
// in CSEARCH, where runs of blanks, tabs and line ends are accepted.
qlex* new_protocol_lexer_qix(qy_context* context) { return build_from_str_qlex(REQUEST_LEXER_TABLE_QIX, context); }

// Joins the lexer, the grammar text and the action functions into one request parser. Pass the
// context the lexer was built in, as new_protocol_parser_qix does, because the grammar's terminals
// are the token names of the lexer table and the two have to meet there. Both texts are compiled
// at run time, so a mistake in either one shows up as a null result when the parser set is built
// and not when the program is compiled.
qy* new_request_parser_qix(qlex* lexer, qy_context* context) {
  // Lets the caller nest the two builders in one expression: a lexer table that failed to compile
  // arrives here as null and is passed on as a null parser.
  if (!lexer) return nullptr;
  // Token names and clause order must agree between the two texts. ISEARCH TERMS="red car" ENDRQ
  // lexes to ISEARCH, TERMS, _TERMS and ENDRQ; reducing isearch_query runs the terms action on it,
  // and only then does the query rule run set_top_qix_protocol_parsed_obj. Optional clauses are
  // written twice: as branches of a lexer state (55 goes on to STFD, NORMBOOL, BLNCONSTR or
  // BLNDISP) and as separate grammar rules with and without the clause. A new clause therefore
  // needs a change in both places.
  qy* parser = build_from_str_qy(REQUEST_GRAMMAR_QIX, lexer, context);
  // A parser object can come back without tables, so a non-null pointer alone does not prove the
  // grammar compiled. The loop below passes the tables on, so they have to be there first.
  if (!parser || !parser->tables) {
    // The condition above also holds when there is no parser at all; only the one that came back
    // without tables has something to release.
    if (parser) free_qy(parser, 0);
    // Null here stops the chain in new_protocol_parser_qix at its first link, so none of the
    // embedded language parsers is built and the caller gets no set.
    return nullptr;
  }
  // The grammar holds its actions only as names in braces; this loop ties each name to its
  // function and has to finish before the first line is parsed. One entry can serve several rules:
  // set_top_qix_protocol_parsed_obj, for instance, stands on the FSEARCH, BSEARCH, QASEARCH and
  // ISEARCH rules alike. Rules without braces, such as the one for csearch_query, need no entry.
  // To add an action, put its name in the grammar and the same spelling in REQUEST_ACTIONS_QIX,
  // since the name is the only link between them.
  for (uint32_t i = 0; i < REQUEST_ACTION_COUNT_QIX; i++)
    map_callback_to_name_qy_lri(parser->tables, REQUEST_ACTIONS_QIX[i].name, REQUEST_ACTIONS_QIX[i].fn);
  // From here on the parser has both its tables and its actions. It goes to the caller, which
  // releases it with free_qy, as free_protocol_parser_qix does for the set.
  return parser;
}
