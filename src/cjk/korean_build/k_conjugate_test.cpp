// Korean stem and ending conjugation: the refusals, vowel harmony, each
// irregular class with its marker present and absent, and the composition
// of stem and ending; then whole lists.
#include "cjk/korean_build/k_conjugate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cjk/korean/k_mdic_kit.h"
#include "base/dstrings/d_ustring.h"
#include "stream_bytes.h"

namespace {

std::vector<uint16_t> z(const std::u16string& s) {
  std::vector<uint16_t> v(s.begin(), s.end());
  v.push_back(0);
  return v;
}

TEST(KoreanConjugation, PairsTable) {
  struct row {
    std::u16string stem, ending, form;  // form empty: refused
  } rows[] = {
      {u"가", u"고 \\PV1", u""},                 // the dictionary-form ending alone
      {u"가다", u" \\PV1", u""},                 // no Hangul in the ending
      {u"가다", u"고 \\PV2", u""},               // open, bright: \PV1 needed
      {u"가다", u"고 \\PV1", u"가고"},
      {u"먹다", u"어 \\PV4", u"먹어"},           // closed, other vowel
      {u"먹다", u"어 \\PV3", u""},
      {u"오다", u"ㅏ서 \\PV1", u"와서"},         // compatibility vowel merges
      {u"가다", u"ㄴ \\PV1", u"간"},             // compatibility consonant as final
      {u"가다", u"ㄳ다 \\PV1", u"가다"},         // compound: dropped, syllable kept
      {u"서다", u"어서 \\PV2", u"서서"},         // contraction absorbs 어
      {u"서다", u"어 \\PV2", u"서"},
      {u"짓다 IR1", u"어 \\PV4", u"지어"},
      {u"짓다 IR1", u"고 \\PV4", u"짓고"},
      {u"짓다 IR1", u"어 \\PV3", u""},
      {u"걷다 IR2", u"어 \\PV4", u"걸어"},
      {u"걷다 IR2", u"고 \\PV4", u"걷고"},
      {u"살다 IR3", u"는 \\PV3", u"사는"},
      {u"살다 IR3", u"고 \\PV3", u"살고"},
      {u"살다 IR3", u"으 \\PV3", u""},
      {u"바쁘다 IR4", u"아 \\PV1", u"바빠"},     // harmony by the syllable before
      {u"바쁘다 IR4", u"아 \\PV2", u""},
      {u"하다 IR5", u"여 \\PV5", u"혀"},
      {u"하다 IR5", u"고 \\PV1", u"하고"},
      {u"하다 IR5", u"아 \\PV1", u""},
      {u"낫다 IR6", u"아 \\PV6", u"나아"},
      {u"낫다 IR6", u"고 \\PV3", u"낫고"},
      {u"낫다 IR6", u"아 \\PV3", u""},
      {u"모르다 IR7", u"라 \\PV7", u"몰라"},
      {u"르다 IR7", u"라 \\PV7", u""},
      {u"모르다 IR7", u"고 \\PV2", u"모르고"},
      {u"모르다 IR7", u"어 \\PV2", u""},
      {u"푸다 IR8", u"퍼 \\PV8", u"퍼"},
      {u"푸다 IR8", u"고 \\PV1", u"푸고"},
      {u"푸다 IR8", u"고 \\PV2", u""},
      {u"푸다 IR8 IR1", u"고 \\PV1", u""},       // IR1 decides before IR8
  };
  d_ustring* out = new_d_ustring(10);
  for (const row& r : rows) {
    std::vector<uint16_t> s = z(r.stem), e = z(r.ending);
    const int32_t ok = conjugate_korean_stem(out, s.data(), e.data());
    EXPECT_EQ(ok, r.form.empty() ? 0 : 1) << (int)r.stem[0] << " " << (int)r.ending[0];
    if (ok) {
      EXPECT_EQ(std::u16string(out->units, out->units + out->length), r.form) << (int)r.stem[0];
    }
  }
  free_d_ustring(out);
}

TEST(KoreanConjugation, ListsKeepOrderAndByteOrder) {
  // Endings in little-endian with a mark: the outputs follow it.
  std::string stems = k_mdic_kit::utf16_lines({u"가다", u"", u"먹다"});
  std::string endings = "\xFF\xFE";
  for (char16_t u : std::u16string(u"고 \\PV1\\PV4\n어 \\PV4\n")) {
    endings.push_back((char)(u & 0xFF));
    endings.push_back((char)(u >> 8));
  }
  FILE* s = stream_with_text(stems);
  FILE* e = stream_with_text(endings);
  FILE* forms = tmpfile();
  FILE* pairs = tmpfile();
  int32_t order = 0;
  EXPECT_EQ(conjugate_stem_lists(forms, s, e, pairs, &order), 3u);
  EXPECT_NE(order, 0);
  rewind(forms);
  rewind(pairs);
  auto le = [](const std::u16string& t) {
    std::string b;
    for (char16_t u : t) {
      b.push_back((char)(u & 0xFF));
      b.push_back((char)(u >> 8));
    }
    return b;
  };
  EXPECT_TRUE(read_rest(forms) == le(u"가고\n먹고\n먹어\n"));
  EXPECT_TRUE(read_rest(pairs) == le(u"가고,가다\n먹고,먹다\n먹어,먹다\n"));
  for (FILE* f : {s, e, forms, pairs}) fclose(f);
}

}  // namespace
