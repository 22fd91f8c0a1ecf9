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
    };
    for (const auto& [value, shown] : cases) EXPECT_EQ(EncodedWords::decoded(value), shown) << value;
}

TEST(EncodedWords, LeavesWhatIsNoWordAsItIs) {
    for (const std::string value : {
             "plain", "", "=?", "a=?b", "=?UTF-8?B?5YyX5Lqs", "=?UTF-8?X?abc?=", "=?KOI8-R?B?5YyX?=",
             "=?UTF-8?B?not base64!?=", "=?UTF-8?Q?bad=ZZ?=",
             // Bytes that are no UTF-8 once decoded.
             "=?UTF-8?B?/w==?=",
         }) {
        EXPECT_EQ(EncodedWords::decoded(value), value) << value;
    }
}
