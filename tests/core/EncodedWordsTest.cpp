#include "core/text/EncodedWords.h"

#include <gtest/gtest.h>

using namespace tarn;

TEST(EncodedWords, DecodesTheWordsThatHeaderValuesCarry) {
    const std::pair<std::string, std::string> cases[] = {
        {"=?UTF-8?B?5YyX5Lqs?=", "北京"},
        {"=?utf-8?b?5YyX5Lqs?=", "北京"},
        {"=?UTF-8?Q?caf=C3=A9_au_lait?=", "café au lait"},
        {"=?ISO-8859-1?Q?caf=E9?=", "café"},
        {"=?us-ascii?Q?plain?=", "plain"},
        // Space between two words goes with them; before other text it stays.
        {"=?UTF-8?B?5YyX?= =?UTF-8?B?5Lqs?=", "北京"},
        {"city: =?UTF-8?B?5YyX5Lqs?= (capital)", "city: 北京 (capital)"},
        // Unpadded base64.
        {"=?UTF-8?B?5YyX5Lqs5biC?=", "北京市"},
        {"=?UTF-8?B?YQ?=", "a"},
        // Adjacent words, and one that starts where a "=?" could not.
        {"=?UTF-8?Q?a?==?UTF-8?Q?b?=", "ab"},
        {"=?=?UTF-8?B?YQ==?=", "=?a"},
        {"=?UTF-8?Q?a?b?=", "a?b"},
    };
    for (const auto& [value, shown] : cases) EXPECT_EQ(EncodedWords::decoded(value), shown) << value;
}

TEST(EncodedWords, LeavesWhatIsNoWordAsItIs) {
    for (const std::string value : {
             "plain", "", "=?", "a=?b", "=?UTF-8?B?5YyX5Lqs", "=?UTF-8?X?abc?=", "=?KOI8-R?B?5YyX?=",
             "=?UTF-8?B?not base64!?=", "=?UTF-8?Q?bad=ZZ?=",
             // Bytes that are no UTF-8 once decoded.
             "=?UTF-8?B?/w==?=",
             // Padding before the end only; a word that never ends.
             "=?UTF-8?B?YQ==YQ==?=", "=?UTF-8?Q?abc?",
         }) {
        EXPECT_EQ(EncodedWords::decoded(value), value) << value;
    }
}

// A long value as a server writes it whole, in one word well past the 75 characters
// of the RFC, and a stranger's value of a hundred thousand "=?" that each start a
// word and never end one: decoded, and left as it is.
TEST(EncodedWords, LongWordsDecodeAndRunsOfWordStartsStayAsTheyAre) {
    std::string text;
    std::string base64;
    for (int i = 0; i < 2000; ++i) {
        text += "北京";
        base64 += "5YyX5Lqs";
    }
    EXPECT_EQ(EncodedWords::decoded("=?UTF-8?B?" + base64 + "?="), text);

    std::string unended;
    while (unended.size() < 100000) unended += "=?cs?Q?x";
    EXPECT_EQ(EncodedWords::decoded(unended), unended);
    std::string unsupported;
    while (unsupported.size() < 100000) unsupported += "=?UTF-8?Q?=?KOI8-R?B?";
    EXPECT_EQ(EncodedWords::decoded(unsupported + "YQ?="), unsupported + "YQ?=");
}
