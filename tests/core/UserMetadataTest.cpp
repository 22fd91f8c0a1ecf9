#include "core/storage/UserMetadata.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using Metadata = std::map<std::string, std::string>;

// Values another tool stored in a form the interface shows otherwise (encoded words,
// bytes that are no UTF-8) are unchanged when they come back as stored or as shown;
// a signed request cannot carry such bytes to a strict server, so only here are they
// tried whole.
TEST(UserMetadata, AnEntryComesBackUnchangedAsStoredOrAsShown)
{
    tarn::ObjectDetails stored;
    stored.metadata = {{"city", "=?UTF-8?B?5YyX5Lqs?="}, {"latin", "caf\xE9"}, {"owner", "ann"}};
    stored.shownMetadata = tarn::UserMetadata::shownValues(stored.metadata);
    ASSERT_EQ(stored.shownMetadata, (Metadata{{"city", "北京"}, {"latin", "caf\xEF\xBF\xBD"}, {"owner", "ann"}}));
    ASSERT_EQ(tarn::UserMetadata::shownValue("=?UTF-8?B?5YyX5Lqs?="), "北京");
    ASSERT_EQ(tarn::UserMetadata::shownValue("caf\xE9"), "caf\xEF\xBF\xBD");

    const struct {
        const char* name;
        Metadata edited;
        bool unchanged;
    } cases[] = {
        {"as stored", stored.metadata, true},
        {"as shown", {{"city", "北京"}, {"latin", "caf\xEF\xBF\xBD"}, {"owner", "ann"}}, true},
        {"a value changed", {{"city", "北京"}, {"latin", "caf\xEF\xBF\xBD"}, {"owner", "bob"}}, false},
        {"the shown value typed otherwise", {{"city", "北京"}, {"latin", "café"}, {"owner", "ann"}}, false},
        {"an entry gone", {{"city", "北京"}, {"owner", "ann"}}, false},
        {"an entry added", {{"city", "北京"}, {"latin", "caf\xE9"}, {"owner", "ann"}, {"team", "blue"}}, false},
        {"a name in another case", {{"City", "北京"}, {"latin", "caf\xE9"}, {"owner", "ann"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tarn::UserMetadata::isUnchanged(c.edited, stored), c.unchanged);
    }

    // What goes back when another entry changed: the untouched ones byte for byte.
    const Metadata sent =
        tarn::UserMetadata::toSend({{"city", "北京"}, {"latin", "caf\xEF\xBF\xBD"}, {"owner", "bob"}}, stored);
    EXPECT_EQ(sent, (Metadata{{"city", "=?UTF-8?B?5YyX5Lqs?="}, {"latin", "caf\xE9"}, {"owner", "bob"}}));
}

}  // namespace
