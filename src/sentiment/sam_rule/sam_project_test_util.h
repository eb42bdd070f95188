// SAM project texts for the tests, the fuzz target and the allocation sweeps.
#pragma once
#include <string>

namespace sam_project_test {

inline std::string rule(const std::string& body, int type = 1, int state = 1, const std::string& weight = "1") {
  return "<R state=\"" + std::to_string(state) + "\" type=\"" + std::to_string(type) + "\" weight=\"" + weight +
         "\" body=\"" + body + "\"/>";
}

// The project of the tests: two products (car with a two-level feature tree),
// keyword rules of the three polarities, two entities (one only with an unused
// rule), tools and an evaluation part; the root has an unknown name and child.
inline std::string project(const std::string& tools) {
  return "<?xml version=\"1.0\"?>\n<Anything>\n<Comments>ignored</Comments>\n"
         "<Tools>" + tools + "</Tools>\n"
         "<Polarity><Positive>" + rule("good", 1, 1, "2.5") + rule("unused", 1, 0) + "</Positive></Polarity>\n"
         "<Products>\n"
         " <P name=\"car\" weight=\"3\">\n"
         "  <Definitions>" + rule("auto") + "</Definitions>\n"
         "  <Positive>" + rule("smooth") + "</Positive>\n"
         "  <Features>\n"
         "   <F name=\"price\" parent=\"car\" weight=\"0.5\"><Definitions>" + rule("price") + "</Definitions>"
         "<Negative>" + rule("expensive") + "</Negative></F>\n"
         "   <F name=\"tax\" parent=\"car/price\" weight=\"2\"><Definitions>" + rule("tax") + "</Definitions></F>\n"
         "   <F name=\"price\" parent=\"car\" weight=\"9\"><Definitions>" + rule("cost") + "</Definitions></F>\n"
         "  </Features>\n"
         " </P>\n"
         " <P name=\"bike\" weight=\"1\"><Features><F name=\"seat\" parent=\"bike\" weight=\"4\">"
         "<Neutral>" + rule("saddle") + "</Neutral></F></Features></P>\n"
         "</Products>\n"
         "<Products><P name=\"car\" weight=\"5\"><Negative>" + rule("rusty") + "</Negative></P></Products>\n"
         "<Polarity><Negative>" + rule("bad") + "</Negative><Neutral>" + rule("okay") + "</Neutral></Polarity>\n"
         "<IntermediateEntities>\n"
         " <E name=\"dealer\" enable=\"1\"><Definitions>" + rule("shop", 1, 0) + rule("dealer") + "</Definitions></E>\n"
         " <E name=\"ghost\" enable=\"1\"><Definitions>" + rule("boo", 1, 0) + "</Definitions></E>\n"
         "</IntermediateEntities>\n"
         "</Anything>\n";
}

inline std::string tool(const char* name, const std::string& value) {
  return std::string("<") + name + " value=\"" + value + "\"/>";
}

}  // namespace sam_project_test
