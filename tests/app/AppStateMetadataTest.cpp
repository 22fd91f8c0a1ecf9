#include "InspectorFixture.h"

#include "app/text/L10n.h"
#include "core/ArchivedObjectStandIn.h"
#include "integration/S3TestBuckets.h"

#include <QSignalSpy>

#include <gmock/gmock.h>

#include <atomic>

using namespace std::chrono_literals;
using tarn::test::finishWithin;
using ::testing::ElementsAre;

namespace tarn {
namespace {

using Metadata = std::map<std::string, std::string>;

QString text(const char* key) { return L10n::t(QString::fromLatin1(key)); }

class AppStateMetadataTest : public test::InspectorFixture {
protected:
    // The object's head as the server has it now.
    ObjectDetails stored(const std::string& key) {
        return m_client.details(ObjectItem{key, 1}, m_made, test::credentialsOf(*m_server));
    }
    std::vector<std::string> draftKeys() const {
        std::vector<std::string> keys;
        for (const MetadataPair& row : m_app->metadataDraft()) keys.push_back(row.key);
        return keys;
    }
    MetadataPair row(std::string key, std::string value) { return {Uuid::random(), std::move(key), std::move(value)}; }
};

TEST_F(AppStateMetadataTest, ASavedDraftReplacesTheUserMetadataAndKeepsTheStandardHeaders) {
    openBucket("meta");
    put("doc.txt", "text",
        {{"Content-Type", "text/plain"}, {"Cache-Control", "max-age=60"}, {"x-amz-meta-zeta", "z"},
         {"x-amz-meta-owner", "ann"}});
    inspect("doc.txt");

    m_app->startEditMetadata();
    EXPECT_TRUE(m_app->showingEditMetadata());
    EXPECT_THAT(draftKeys(), ElementsAre("owner", "zeta"));
    EXPECT_EQ(m_app->metadataDraft().front().value, "ann");

    // Names are trimmed of spaces of every kind (no-break and ideographic ones too) and
    // tabs, blank ones dropped, the lower of two kept.
    m_app->setMetadataDraft({row(" \tteam ", "deep  blue"), row("   ", "dropped"), row("owner", "bob"),
                             row("\xC2\xA0owner", "carl"), row("\xE3\x80\x80tag\xE3\x80\x80", "x"),
                             row("\xE2\x80\x83\xE2\x80\xAF", "dropped too")});
    QSignalSpy toasts(m_app.get(), &AppState::toastRequested);
    m_app->saveMetadata();
    EXPECT_FALSE(m_app->showingEditMetadata());
    const Metadata expected{{"owner", "carl"}, {"tag", "x"}, {"team", "deep  blue"}};
    ASSERT_TRUE(waitFor([&] { return m_app->objectDetails() && m_app->objectDetails()->metadata == expected; }, 10s))
        << (toasts.empty() ? std::string() : toasts.front().front().value<ToastMessage>().text.toStdString());
    ASSERT_TRUE(waitUntilSettled());

    const ObjectDetails after = stored("doc.txt");
    EXPECT_EQ(after.metadata, expected);
    EXPECT_EQ(after.contentType, std::optional<std::string>("text/plain"));
    EXPECT_EQ(after.cacheControl, std::optional<std::string>("max-age=60"));
    m_app->flushHistory();
    ASSERT_FALSE(m_app->config().history.empty());
    EXPECT_EQ(m_app->config().history.front().action, text("edit_metadata").toStdString());
    EXPECT_EQ(m_app->config().history.front().detail, "doc.txt");
    EXPECT_TRUE(m_app->config().history.front().succeeded);

    // An emptied draft removes every name.
    m_app->startEditMetadata();
    m_app->setMetadataDraft({});
    m_app->saveMetadata();
    ASSERT_TRUE(waitFor([&] { return m_app->objectDetails() && m_app->objectDetails()->metadata.empty(); }));
    EXPECT_EQ(stored("doc.txt").contentType, std::optional<std::string>("text/plain"));
}

// S3 keeps a value that is not ASCII as encoded words: it is shown decoded, and an
// entry left as it was goes back exactly as stored while another is changed.
TEST_F(AppStateMetadataTest, EncodedValuesAreShownDecodedAndGoBackAsStoredWhenLeftAlone) {
    openBucket("meta-encoded");
    const std::string encoded = "=?UTF-8?B?5YyX5Lqs?=";
    put("city.txt", "text", {{"x-amz-meta-city", encoded}, {"x-amz-meta-note", "plain"}});
    inspect("city.txt");

    m_app->startEditMetadata();
    ASSERT_EQ(m_app->metadataDraft().size(), 2u);
    EXPECT_EQ(m_app->metadataDraft()[0].key, "city");
    EXPECT_EQ(m_app->metadataDraft()[0].value, "北京");
    m_app->setMetadataDraft({m_app->metadataDraft()[0], row("note", "changed")});
    QSignalSpy toasts(m_app.get(), &AppState::toastRequested);
    m_app->saveMetadata();
    const Metadata expected{{"city", encoded}, {"note", "changed"}};
    ASSERT_TRUE(waitFor([&] { return m_app->objectDetails() && m_app->objectDetails()->metadata == expected; }, 10s))
        << (toasts.empty() ? std::string() : toasts.front().front().value<ToastMessage>().text.toStdString());
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_EQ(stored("city.txt").metadata, expected);
}

// The edit is a copy of the object onto itself: it keeps the storage class.
TEST_F(AppStateMetadataTest, AnEditKeepsTheStorageClass) {
    TARN_REQUIRE_STORAGE_CLASS(*m_server, "STANDARD_IA");
    openBucket("meta-class");
    put("seldom.txt", "text", {{"x-amz-storage-class", "STANDARD_IA"}, {"x-amz-meta-owner", "ann"}});

    inspect("seldom.txt");
    m_app->startEditMetadata();
    m_app->setMetadataDraft({row("owner", "bob")});
    m_app->saveMetadata();
    ASSERT_TRUE(waitFor([&] {
        return m_app->objectDetails() && m_app->objectDetails()->metadata == Metadata{{"owner", "bob"}};
    }));
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_EQ(m_client.storageClass("seldom.txt", m_made, test::credentialsOf(*m_server)), "STANDARD_IA");
}

// An archived object that the server will not copy is left as it was, with a text
// that says why.
TEST_F(AppStateMetadataTest, AnEditLeavesAnArchivedObjectAlone) {
    test::ArchivedObjectStandIn standIn;
    m_bucket = addBucket(standIn.endpoint(), "cold");
    m_app->switchBucket(m_bucket.id, "");
    ASSERT_TRUE(waitUntilSettled());
    QSignalSpy toasts(m_app.get(), &AppState::toastRequested);

    inspect("cold.txt");
    ASSERT_TRUE(m_app->objectDetails());
    EXPECT_EQ(m_app->objectDetails()->metadata, (Metadata{{"owner", "ann"}}));
    m_app->startEditMetadata();
    m_app->setMetadataDraft({row("owner", "bob")});
    m_app->saveMetadata();
    ASSERT_TRUE(waitFor([&] { return !toasts.empty(); }));
    ASSERT_TRUE(waitUntilSettled());
    const ToastMessage toast = toasts.back().front().value<ToastMessage>();
    EXPECT_EQ(toast.kind, ToastKind::error);
    EXPECT_EQ(toast.text, L10n::t(QStringLiteral("archived_object_not_copied"), QStringLiteral("cold.txt"),
                                  QStringLiteral("GLACIER")));
    // The one copy the server refused, and nothing else.
    EXPECT_THAT(standIn.changes(), ElementsAre(::testing::StartsWith("PUT /cold/cold.txt")));
}

TEST_F(AppStateMetadataTest, NoSaveWritesADraftThatWasNotReadFromTheInspectedObject) {
    openBucket("guard");
    put("a.txt", "a", {{"x-amz-meta-keep", "yes"}});
    put("b.txt", "b", {{"x-amz-meta-mine", "b"}});
    QSignalSpy toasts(m_app.get(), &AppState::toastRequested);

    // Details not read yet (the inspector was not refreshed): the editor does not open.
    select("a.txt");
    m_app->startEditMetadata();
    EXPECT_FALSE(m_app->showingEditMetadata());
    ASSERT_EQ(toasts.count(), 1);
    EXPECT_EQ(toasts.takeFirst().front().value<ToastMessage>().text, text("metadata_not_loaded"));
    m_app->setMetadataDraft({row("other", "x")});
    m_app->saveMetadata();
    EXPECT_EQ(toasts.count(), 1);
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_EQ(stored("a.txt").metadata, (Metadata{{"keep", "yes"}}));

    // A draft read from a.txt is not written onto b.txt once b.txt is inspected.
    inspect("a.txt");
    m_app->startEditMetadata();
    ASSERT_TRUE(m_app->showingEditMetadata());
    inspect("b.txt");
    m_app->setMetadataDraft({row("other", "x")});
    m_app->saveMetadata();
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_EQ(stored("b.txt").metadata, (Metadata{{"mine", "b"}}));
    EXPECT_EQ(stored("a.txt").metadata, (Metadata{{"keep", "yes"}}));
    m_app->flushHistory();
    EXPECT_TRUE(m_app->config().history.empty());
}

// Saving the draft as it was read (Return in the sheet with nothing changed) sends no
// request: the rewrite would give the object a new date for nothing. A value S3 keeps
// as encoded words is edited as it is shown, not as it is stored: saved so, it is no
// change either, and beside a change of another entry it goes back exactly as stored.
// (Bytes that are no UTF-8 take the same path; a signed request cannot put them on a
// strict server, so UserMetadataTest tries them.)
TEST_F(AppStateMetadataTest, SavingWhatWasReadSendsNothing) {
    openBucket("meta-same");
    const std::string encoded = "=?UTF-8?B?5YyX5Lqs?=";
    put("same.txt", "text",
        {{"x-amz-meta-owner", "ann"}, {"x-amz-meta-team", "blue"}, {"x-amz-meta-city", encoded}});
    inspect("same.txt");
    const Metadata asRead{{"city", encoded}, {"owner", "ann"}, {"team", "blue"}};
    ASSERT_TRUE(m_app->objectDetails());
    ASSERT_EQ(m_app->objectDetails()->metadata, asRead);
    std::atomic<int> requests = 0;
    m_client.setLogger([&](std::string_view line) {
        if (line.starts_with("→ ")) ++requests;
    });

    const struct {
        const char* name;
        std::vector<MetadataPair> draft;  // empty: the draft as the editor made it
        bool sends;
    } cases[] = {
        {"untouched", {}, false},
        {"the same names with spaces around, a blank row",
         {row(" owner ", "ann"), row("team", "blue"), row("city ", "北京"), row(" ", "")},
         false},
        {"the values stored otherwise typed as shown, the others as stored",
         {row("owner", "ann"), row("team", "blue"), row("city", "北京")}, false},
        {"a value changed",
         {row("owner", "bob"), row("team", "blue"), row("city", "北京")}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_app->startEditMetadata();
        ASSERT_TRUE(m_app->showingEditMetadata());
        if (!c.draft.empty()) m_app->setMetadataDraft(c.draft);
        requests = 0;
        m_app->saveMetadata();
        EXPECT_FALSE(m_app->showingEditMetadata());
        Metadata shown = asRead;
        if (c.sends) shown["owner"] = "bob";
        ASSERT_TRUE(waitFor([&] { return m_app->objectDetails() && m_app->objectDetails()->metadata == shown; }));
        ASSERT_TRUE(waitUntilSettled());
        EXPECT_EQ(requests > 0, c.sends) << requests << " requests";
    }
    m_client.setLogger({});
    // Only the change was written, and recorded; what was left as it was, as stored.
    ASSERT_TRUE(waitFor([&] {
        m_app->flushHistory();
        return !m_app->config().history.empty();
    }));
    EXPECT_EQ(m_app->config().history.size(), 1u);
    Metadata written = asRead;
    written["owner"] = "bob";
    EXPECT_EQ(stored("same.txt").metadata, written);
}

}  // namespace
}  // namespace tarn
