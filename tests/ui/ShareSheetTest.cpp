/*
 * Exercises the share sheet: first its static helpers for whole-number parsing, lifetime capping
 * and duration text, then the sheet itself through a fixture. The fixture swaps in fake link
 * operations that return the test's preferred option, record each request, can hold requests
 * behind a gate, and fail for one chosen key. Tests drive the kind and domain pop-ups, fields and
 * buttons, then check visible rows, link text, clipboard, status, beeps, the accessible name and
 * rendered contrast. The last tests switch to the catalog's own factory, so links come from the
 * state and a stored token key.
 */
#include "ui/SheetFixture.h"
#include "ui/UiTestSupport.h"

#include "app/AppStateTestAccess.h"
#include "app/text/L10n.h"
#include "core/config/KeychainSecretStore.h"
#include "ui/sheets/SheetCatalog.h"
#include "ui/sheets/ShareSheet.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <coroutine>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarn::test {
namespace {

// wholeNumber takes an optional sign followed by digits only. Empty text, leading space, letters,
// a lone sign, a decimal, a value past the int64 range and a digit from another script all give
// nullopt. effectiveLifetime turns 0 into 604800 (7 × 86400), leaves 1 as is, and caps 604801 at
// 604800.
TEST(ShareSheetNumbers, WholeNumbersLifetimesAndDurations)
{
    struct Case {
        QString text;
        std::optional<std::int64_t> value;
    };
    // The twenty-digit text is above the int64 maximum of about 9.2e18, so it must be refused
    // rather than wrap around.
    const Case cases[] = {{QStringLiteral("3600"), 3600},  {QStringLiteral("+60"), 60},
                          {QStringLiteral("-5"), -5},      {QStringLiteral("0"), 0},
                          {QString(), std::nullopt},       {QStringLiteral(" 60"), std::nullopt},
                          {QStringLiteral("6o"), std::nullopt}, {QStringLiteral("+"), std::nullopt},
                          {QStringLiteral("1.5"), std::nullopt}, {QStringLiteral("99999999999999999999"), std::nullopt},
                          {QStringLiteral("٣"), std::nullopt}};
    for (const Case& c : cases) {
        // Streaming the text names the failing case in the gtest output.
        EXPECT_EQ(ShareSheet::wholeNumber(c.text), c.value) << c.text.toStdString();
    }
    EXPECT_EQ(ShareSheet::effectiveLifetime(0), 604800);
    EXPECT_EQ(ShareSheet::effectiveLifetime(1), 1);
    EXPECT_EQ(ShareSheet::effectiveLifetime(604801), 604800);

    // The language code is global, so it is saved here and restored at the end to keep other tests
    // in the language they expect.
    const QString previous = L10n::languageCode();
    L10n::setLanguageCode(QStringLiteral("en"));
    // 604800 is exactly seven days, so the text shows days alone.
    EXPECT_EQ(ShareSheet::durationText(604800), QStringLiteral("7 d"));
    // 5430 = 3600 + 1800 + 30, which gives one hour, thirty minutes and thirty seconds.
    EXPECT_EQ(ShareSheet::durationText(5430), QStringLiteral("1 h 30 min 30 s"));
    EXPECT_EQ(ShareSheet::durationText(1), QStringLiteral("1 s"));
    L10n::setLanguageCode(QStringLiteral("zh"));
    EXPECT_EQ(ShareSheet::durationText(3600), QStringLiteral("1 小时"));
    L10n::setLanguageCode(previous);
}

// Holds the links being made until the test lets them through. Awaited through a
// pointer: g++ 12 copies an awaiter that is awaited by reference.
struct LinkGate {
    // await_ready returns true when the gate is open, so the coroutine goes on without suspending;
    // otherwise await_suspend queues its handle until release.
    struct Passage {
        LinkGate* gate;
        bool await_ready() const noexcept { return !gate->held; }
        void await_suspend(std::coroutine_handle<> handle) const { gate->waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };

    // Tests set this before the action whose links they want to hold back.
    bool held = false;
    std::vector<std::coroutine_handle<>> waiting;

    Passage passage() { return Passage{this}; }
    // held is cleared before resuming, so a coroutine that reaches the gate again passes straight
    // through. std::exchange moves the list out first, so resumed coroutines cannot change the
    // vector being iterated.
    void release()
    {
        held = false;
        for (std::coroutine_handle<> handle : std::exchange(waiting, {})) {
            handle.resume();
        }
    }
};

// One record per makeLink call, holding the arguments the sheet passed, so tests can check what
// was asked for.
struct LinkRequest {
    ShareLinkKind kind;
    std::string key;
    std::optional<Uuid> domainID;
    std::int64_t expiresSeconds;
    std::int64_t maxRequests;
    std::int64_t cdnTTLSeconds;
};

class ShareSheetTest : public SheetFixture {
protected:
    // Installs a share-sheet factory whose operations are test doubles, so every sheet opened
    // through the presenter reports to this fixture.
    ShareSheetTest()
    {
        makePresenter();
        presenter().setFactory(SheetKind::share, [this](SheetPresenter& presenter, std::function<void()> close) {
            ShareSheet::Operations operations;
            // m_preferred is read when the coroutine runs, so tests set it before open().
            operations.preferredOption = [this]() -> QCoro::Task<ShareOption> { co_return m_preferred; };
            operations.makeLink = [this](ShareLinkKind kind, ObjectItem object, std::optional<Uuid> domainID,
                                         std::int64_t expires, std::int64_t maxRequests,
                                         std::int64_t ttl) -> QCoro::Task<std::optional<std::string>> {
                // The request is recorded before the gate, so it is counted even while the gate
                // holds it.
                m_requests.push_back({kind, object.key, domainID, expires, maxRequests, ttl});
                co_await m_gate.passage();
                // A nullopt result is what the sheet shows as the "Cannot generate link" line.
                if (object.key == m_failingKey) {
                    co_return std::nullopt;
                }
                co_return "https://links.example/" + object.key;
            };
            return new ShareSheet(presenter.state(), std::move(close), operations);
        });
    }

    // A bucket of an account on `endpoint` with two CDN domains, listed and selected,
    // with `selected` of its objects chosen.
    void showBucket(const std::string& endpoint, std::vector<std::string> selected)
    {
        // setOnlyBucket leaves this as the only bucket. The domain ids are fixture fields so that
        // later requests can be compared with m_first and m_second.
        const Uuid bucketID = setOnlyBucket(endpoint, "photos",
                                            {{m_first, "https", "cdn.example.com", false},
                                             {m_second, "https", "img.example.net", true}})
                                  .id;
        // Four objects of 1024 bytes each; only the selected keys should get links.
        std::vector<ObjectItem> objects;
        for (const char* key : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
            objects.push_back(ObjectItem{key, 1024});
        }
        AppStateTestAccess::showListing(state(), bucketID, bucketID, "", objects);
        // The selection is what the sheet shares; an empty vector gives the zero-file case.
        state().setSelectedObjectKeys(KeySet(selected.begin(), selected.end()));
    }

    // Raising the flag and settling lets the presenter build the sheet. It then waits for isReady,
    // so the first generation has finished. It returns nullptr if no sheet appeared, which callers
    // check with ASSERT_NE.
    ShareSheet* open()
    {
        state().setShowingShareSheet(true);
        settle();
        auto* sheet = qobject_cast<ShareSheet*>(presenter().sheet(SheetKind::share));
        if (sheet != nullptr) {
            // EXPECT rather than ASSERT: gtest's ASSERT macros can only be used in functions
            // returning void.
            EXPECT_TRUE(QTest::qWaitFor([sheet] { return sheet->isReady(); }));
        }
        return sheet;
    }

    // Because this returns void, ASSERT can stop the test when the sheet never becomes ready.
    static void waitReady(ShareSheet* sheet) { ASSERT_TRUE(QTest::qWaitFor([sheet] { return sheet->isReady(); })); }

    // The link view holds one line per selected object, joined by newlines.
    static QString links(ShareSheet* sheet) { return sheet->linkView()->toPlainText(); }

    // Fresh random ids for each test, so a domain is recognised only by the id set up here.
    Uuid m_first = Uuid::random();
    Uuid m_second = Uuid::random();
    ShareOption m_preferred;
    LinkGate m_gate;
    std::string m_failingKey;
    std::vector<LinkRequest> m_requests;
};

// For each endpoint and each kind, only the rows that kind uses are visible. The request-limit row
// appears only for presigned links on the endpoint where maker is true.
TEST_F(ShareSheetTest, EachKindShowsItsOwnRows)
{
    struct Expected {
        ShareLinkKind kind;
        bool domain, expires, maxRequests, ttl;
    };
    for (const char* endpoint : {"https://s3.corvane.example", "https://s3.other-cloud.example"}) {
        SCOPED_TRACE(endpoint);
        // maker is true only for the first endpoint, which contains the substring searched for.
        const bool maker = std::string(endpoint).find("corvane") != std::string::npos;
        showBucket(endpoint, {"a.jpg"});
        ShareSheet* sheet = open();
        ASSERT_NE(sheet, nullptr);
        const Expected table[] = {{ShareLinkKind::anonymous, false, false, false, false},
                                  {ShareLinkKind::presigned, false, true, maker, false},
                                  {ShareLinkKind::cdnAnonymous, true, false, false, false},
                                  {ShareLinkKind::cdnToken, true, false, false, true}};
        for (const Expected& expected : table) {
            // Uses the enum value as the pop-up index, so the items must stay in the enum's order.
            sheet->kindBox()->setCurrentIndex(static_cast<int>(expected.kind));
            // A plain link needs a bucket anyone may read: said with that kind only.
            EXPECT_EQ(sheet->kindNote()->isVisible(), expected.kind == ShareLinkKind::anonymous);
            // The note's text is checked even while it is hidden, so the hint is set whatever the
            // kind.
            EXPECT_EQ(sheet->kindNote()->text(), L10n::t(QStringLiteral("share_anonymous_hint")));
            EXPECT_EQ(sheet->domainRow()->isVisible(), expected.domain);
            EXPECT_EQ(sheet->expiresRow()->isVisible(), expected.expires);
            EXPECT_EQ(sheet->maxRequestsRow()->isVisible(), expected.maxRequests);
            EXPECT_EQ(sheet->ttlRow()->isVisible(), expected.ttl);
            waitReady(sheet);
            // Choosing a kind starts generation without pressing Generate.
            ASSERT_FALSE(m_requests.empty()) << "a change of kind generates at once";
            EXPECT_EQ(m_requests.back().kind, expected.kind);
        }
        // Another server ignores the request limit: the link must not claim one.
        sheet->kindBox()->setCurrentIndex(static_cast<int>(ShareLinkKind::presigned));
        waitReady(sheet);
        sheet->maxRequestsField()->setText(QStringLiteral("5"));
        sheet->generateButton()->click();
        waitReady(sheet);
        // On the other endpoint the typed 5 goes out as 0.
        EXPECT_EQ(m_requests.back().maxRequests, maker ? 5 : 0);
        // Closing before the next endpoint makes open() build a fresh sheet.
        state().setShowingShareSheet(false);
        settle();
    }
}

// The preferred option picks kind and domain before the first generation. Two selected files give
// two requests.
TEST_F(ShareSheetTest, PreselectionChoosesKindAndDomainAndGeneratesAtOnce)
{
    showBucket("https://s3.corvane.example", {"a.jpg", "c.jpg"});
    m_preferred = ShareOption{ShareLinkKind::cdnToken, m_second};
    ShareSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->selectedKind(), ShareLinkKind::cdnToken);
    EXPECT_EQ(sheet->domainBox()->currentText(), QStringLiteral("img.example.net"));
    EXPECT_EQ(sheet->countLabel()->text(), QStringLiteral("2 file(s)"));
    EXPECT_EQ(links(sheet), QStringLiteral("https://links.example/a.jpg\nhttps://links.example/c.jpg"));
    ASSERT_EQ(m_requests.size(), 2U);
    EXPECT_EQ(m_requests[0].domainID, m_second);
    // With nothing typed, the CDN TTL goes out as 3600.
    EXPECT_EQ(m_requests[0].cdnTTLSeconds, 3600);

    // An edited number waits for Generate; letters in the TTL give the default.
    sheet->ttlField()->setText(QStringLiteral("abc"));
    // Editing the field alone makes no new request.
    EXPECT_EQ(m_requests.size(), 2U);
    sheet->generateButton()->click();
    waitReady(sheet);
    // "abc" is not a whole number, so the default 3600 is sent.
    EXPECT_EQ(m_requests.back().cdnTTLSeconds, 3600);
    sheet->ttlField()->setText(QStringLiteral("+60"));
    sheet->generateButton()->click();
    waitReady(sheet);
    // wholeNumber accepts the leading plus, so "+60" sends 60.
    EXPECT_EQ(m_requests.back().cdnTTLSeconds, 60);
}

// The failing key's line is replaced by the unavailable text. The other lines keep their order.
TEST_F(ShareSheetTest, OneLinePerObjectAndUnavailableForOneThatFails)
{
    showBucket("https://s3.corvane.example", {"a.jpg", "b.jpg", "c.jpg"});
    m_failingKey = "b.jpg";
    ShareSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    const QString expected = QStringLiteral("https://links.example/a.jpg\nCannot generate link (check params / "
                                            "domain)\nhttps://links.example/c.jpg");
    EXPECT_EQ(links(sheet), expected);
    sheet->copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), expected) << "copied whole, unavailable lines included";
    EXPECT_EQ(state().statusText(), QStringLiteral("Copied"));
    // A successful copy does not beep.
    EXPECT_EQ(m_ui.beeps, 0);
}

// A reader hears what the links are for: the one file by its name, several by their count.
TEST_F(ShareSheetTest, TheSheetIsNamedAfterWhatItSharesInBothLanguages)
{
    for (const char* language : {"en", "zh"}) {
        SCOPED_TRACE(language);
        L10n::setLanguageCode(QString::fromLatin1(language));
        const struct {
            std::vector<std::string> selected;
            QString subject;
        } cases[] = {{{"b.jpg"}, QStringLiteral("b.jpg")},
                     {{"a.jpg", "c.jpg"}, L10n::t(QStringLiteral("share_link_count"), 2)}};
        for (const auto& c : cases) {
            showBucket("https://s3.corvane.example", c.selected);
            ShareSheet* sheet = open();
            ASSERT_NE(sheet, nullptr);
            // The sheet is exposed to assistive tools as a dialog whose name combines "share link"
            // with the subject.
            QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(sheet);
            EXPECT_EQ(spoken->role(), QAccessible::Dialog);
            EXPECT_EQ(spoken->text(QAccessible::Name),
                      L10n::t(QStringLiteral("a11y_sheet_subject"), L10n::t(QStringLiteral("share_link")), c.subject));
            state().setShowingShareSheet(false);
            settle();
        }
    }
    // Leaves English set for the tests that follow.
    L10n::setLanguageCode(QStringLiteral("en"));
}

// With no selection no request is made, the unavailable text appears once, and Copy beeps instead
// of copying.
TEST_F(ShareSheetTest, NothingSelectedGivesTheUnavailableTextAndCopyBeeps)
{
    showBucket("https://s3.corvane.example", {});
    ShareSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->countLabel()->text(), QStringLiteral("0 file(s)"));
    EXPECT_EQ(links(sheet), QStringLiteral("Cannot generate link (check params / domain)"));
    sheet->copyButton()->click();
    EXPECT_EQ(m_ui.beeps, 1);
    EXPECT_TRUE(m_requests.empty());
}

// An expiry that is not a whole number of at least 0 blocks both Generate and Copy for presigned
// links.
TEST_F(ShareSheetTest, AnExpiryThatIsNoLifetimeMakesNoLink)
{
    showBucket("https://s3.corvane.example", {"a.jpg"});
    m_preferred = ShareOption{ShareLinkKind::presigned, std::nullopt};
    ShareSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    // Before any edit the note shows the default expiry of one hour.
    EXPECT_EQ(sheet->expiryNote()->text(), QStringLiteral("Valid for 1 h"));
    const std::size_t before = m_requests.size();
    // A negative number, letters, empty text and a leading space are each refused.
    for (const char* text : {"-5", "abc", "", " 60"}) {
        SCOPED_TRACE(text);
        sheet->expiresField()->setText(QString::fromUtf8(text));
        EXPECT_FALSE(sheet->isExpiryValid());
        EXPECT_EQ(sheet->expiryNote()->text(), QStringLiteral("Enter a whole number of seconds, 0 or more"));
        sheet->generateButton()->click();
        // The link view is emptied rather than keeping links made with the old expiry.
        EXPECT_TRUE(links(sheet).isEmpty());
        sheet->copyButton()->click();
    }
    EXPECT_EQ(m_requests.size(), before) << "no link is made";
    // One beep for each of the four Copy clicks in the loop.
    EXPECT_EQ(m_ui.beeps, 4);

    // 0 keeps its meaning, the longest lifetime, and says so.
    sheet->expiresField()->setText(QStringLiteral("0"));
    EXPECT_EQ(sheet->expiryNote()->text(), QStringLiteral("Valid for 7 d"));
    sheet->generateButton()->click();
    waitReady(sheet);
    // The raw 0 is what goes out; the seven-day meaning appears only in the note.
    EXPECT_EQ(m_requests.back().expiresSeconds, 0);
    EXPECT_EQ(links(sheet), QStringLiteral("https://links.example/a.jpg"));
    sheet->expiresField()->setText(QStringLiteral("9999999"));
    // 9999999 is above 604800, so the note shows the capped seven days.
    EXPECT_EQ(sheet->expiryNote()->text(), QStringLiteral("Valid for 7 d"));

    // Other kinds do not use the field, so it does not stop them.
    sheet->expiresField()->setText(QStringLiteral("abc"));
    // The field still holds "abc", yet switching to anonymous generates, since that kind ignores
    // the expiry.
    sheet->kindBox()->setCurrentIndex(static_cast<int>(ShareLinkKind::anonymous));
    waitReady(sheet);
    EXPECT_EQ(links(sheet), QStringLiteral("https://links.example/a.jpg"));
}

// While a new kind's links are pending, Copy is disabled and refuses, and the old kind's links are
// not shown.
TEST_F(ShareSheetTest, CopyAllWaitsForTheLinksOfTheKindShown)
{
    showBucket("https://s3.corvane.example", {"a.jpg", "c.jpg"});
    ShareSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    const QString anonymous = links(sheet);
    ASSERT_FALSE(anonymous.isEmpty());
    EXPECT_TRUE(sheet->copyButton()->isEnabled());
    QApplication::clipboard()->setText(QStringLiteral("before"));

    // The user picks another kind and copies before its links are made.
    m_gate.held = true;
    sheet->kindBox()->setCurrentIndex(static_cast<int>(ShareLinkKind::presigned));
    // With requests suspended the sheet is not ready and the Copy button is disabled.
    EXPECT_FALSE(sheet->isReady());
    EXPECT_FALSE(sheet->copyButton()->isEnabled());
    EXPECT_NE(links(sheet), anonymous) << "the other kind's links are no longer shown";
    saveGrab(window(), QStringLiteral("making"));
    // Called directly because a disabled button ignores clicks. It must still refuse, beep and
    // leave the clipboard alone.
    sheet->copyLink();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_NE(state().statusText(), QStringLiteral("Copied"));
    EXPECT_EQ(m_ui.beeps, 1);

    // Releasing resumes the queued requests, which completes generation.
    m_gate.release();
    waitReady(sheet);
    EXPECT_TRUE(sheet->copyButton()->isEnabled());
    EXPECT_EQ(m_requests.back().kind, ShareLinkKind::presigned);
    sheet->copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), links(sheet));
    EXPECT_EQ(state().statusText(), QStringLiteral("Copied"));
}

// Generate reads the bucket's domain list again and keeps the chosen domain by id, not by
// position.
TEST_F(ShareSheetTest, GenerateReadsTheBucketsDomainsAgain)
{
    showBucket("https://s3.corvane.example", {"a.jpg"});
    m_preferred = ShareOption{ShareLinkKind::cdnAnonymous, m_second};
    ShareSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->domainBox()->count(), 2);
    EXPECT_EQ(m_requests.back().domainID, m_second);

    // The bucket's domains change while the sheet is open: a domain is added in front
    // and the first one removed. The chosen domain stays chosen.
    const Uuid added = Uuid::random();
    setOnlyBucket("https://s3.corvane.example", "photos",
                  {{added, "https", "new.example.org", false}, {m_second, "https", "img.example.net", true}});
    // The new domain takes index 0, yet m_second stays chosen because it still exists.
    sheet->generateButton()->click();
    waitReady(sheet);
    ASSERT_EQ(sheet->domainBox()->count(), 2);
    EXPECT_EQ(sheet->domainBox()->itemText(0), QStringLiteral("new.example.org"));
    EXPECT_EQ(sheet->domainBox()->currentText(), QStringLiteral("img.example.net"));
    EXPECT_EQ(m_requests.back().domainID, m_second);

    // The chosen domain is gone: the first one left is used, and shown.
    setOnlyBucket("https://s3.corvane.example", "photos", {{added, "https", "new.example.org", false}});
    // With m_second gone, the first remaining domain is chosen and shown.
    sheet->generateButton()->click();
    waitReady(sheet);
    ASSERT_EQ(sheet->domainBox()->count(), 1);
    EXPECT_EQ(sheet->domainBox()->currentText(), QStringLiteral("new.example.org"));
    EXPECT_EQ(m_requests.back().domainID, added);

    // None left: the "—" item, disabled.
    setOnlyBucket("https://s3.corvane.example", "photos");
    sheet->generateButton()->click();
    waitReady(sheet);
    EXPECT_EQ(sheet->domainBox()->currentText(), QStringLiteral("\u2014"));
    EXPECT_FALSE(sheet->domainBox()->isEnabled());
    EXPECT_EQ(m_requests.back().domainID, std::nullopt);
}

// A bucket that never had domains shows the "—" item, and a CDN kind still makes a request without
// a domain id.
TEST_F(ShareSheetTest, ABucketWithoutDomainsOffersNone)
{
    const Uuid bucketID = setOnlyBucket("https://s3.other-cloud.example", "logs").id;
    AppStateTestAccess::showListing(state(), bucketID, bucketID, "", {ObjectItem{"x.log", 10}});
    state().setSelectedObjectKeys({"x.log"});
    ShareSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->domainBox()->count(), 1);
    EXPECT_EQ(sheet->domainBox()->currentText(), QStringLiteral("\u2014"));
    EXPECT_FALSE(sheet->domainBox()->isEnabled());
    sheet->kindBox()->setCurrentIndex(static_cast<int>(ShareLinkKind::cdnAnonymous));
    waitReady(sheet);
    EXPECT_EQ(m_requests.back().domainID, std::nullopt);
    // The disabled pop-up says where a domain is added.
    ASSERT_NE(sheet->domainNote(), nullptr);
    EXPECT_TRUE(sheet->domainNote()->isVisible());
    EXPECT_EQ(sheet->domainNote()->text(), L10n::t(QStringLiteral("share_no_domain_hint")));
    // Reopens in each language to save a screenshot and measure how the disabled pop-up renders.
    for (const QString& code : {QStringLiteral("zh"), QStringLiteral("en")}) {
        L10n::setLanguageCode(code);
        state().setShowingShareSheet(false);
        settle();
        ShareSheet* again = open();
        ASSERT_NE(again, nullptr);
        again->kindBox()->setCurrentIndex(static_cast<int>(ShareLinkKind::cdnAnonymous));
        waitReady(again);
        saveGrab(window(), code + QStringLiteral("-no-domain"));

        // The disabled pop-up is seen on the sheet: its edge stands out from the sheet
        // and from its own fill as a text field's does, while its text is dimmer than
        // an enabled pop-up's.
        const QImage grab = window()->grab().toImage();
        QComboBox* domains = again->domainBox();
        // A point on the pop-up's left edge, halfway down.
        const QPoint left = domains->mapTo(window(), QPoint(0, domains->height() / 2));
        // The edge must reach a contrast ratio of at least 3:1.
        const double edge = edgeContrast(grab, left.x(), left.y());
        EXPECT_GE(edge, 3.0) << code.toStdString();
        // Takes the fill near the left inside edge, then scans the inner area for the pixel that
        // contrasts most with it. The scan leaves out 3–4 pixel margins and the rightmost 24
        // pixels.
        const auto strongestText = [&](QComboBox* box) {
            const QRect area(box->mapTo(window(), QPoint(0, 0)), box->size());
            const QColor fill = grab.pixelColor(area.left() + 4, area.center().y());
            double strongest = 0;
            for (int y = area.top() + 3; y < area.bottom() - 3; ++y) {
                for (int x = area.left() + 4; x < area.right() - 24; ++x) {
                    strongest = std::max(strongest, contrast(grab.pixelColor(x, y), fill));
                }
            }
            return strongest;
        };
        const double dimmed = strongestText(domains);
        const double enabled = strongestText(again->kindBox());
        // The disabled pop-up's strongest text contrast must stay below the enabled kind pop-up's.
        EXPECT_LT(dimmed, enabled) << code.toStdString();
        // Prints the measured ratios to the test log.
        std::printf("[ figures ] %s disabled domain pop-up: edge %.2f:1, text %.2f:1 (an enabled pop-up's %.2f:1)\n",
                    code.toLatin1().constData(), edge, dimmed, enabled);
    }
}

// The sheet over the state's own links: the stored token key picks the kind and domain.
TEST_F(ShareSheetTest, TheStateMakesTheLinks)
{
    // The catalog's factory replaces the fakes, so links and the preferred option come from the
    // state, and m_requests stays empty.
    presenter().setFactory(SheetKind::share, SheetCatalog::factory(SheetKind::share));
    showBucket("https://s3.corvane.example", {"a.jpg", "c.jpg"});
    const Uuid bucketID = *state().selectedBucketID();
    // A token key stored under the account for this bucket and the second domain makes the state
    // prefer cdnToken on that domain.
    const std::string account = KeychainSecretStore::cdnAccount(bucketID, m_second);
    m_secretStore.save("token-key", account);
    ShareSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->selectedKind(), ShareLinkKind::cdnToken);
    EXPECT_EQ(sheet->domainBox()->currentText(), QStringLiteral("img.example.net"));
    QStringList lines = links(sheet).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    // Only the prefix is compared, because the query string after it is not fixed by this test.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("https://img.example.net/a.jpg?"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("https://img.example.net/c.jpg?"))) << lines[1].toStdString();

    sheet->kindBox()->setCurrentIndex(static_cast<int>(ShareLinkKind::cdnAnonymous));
    // Index 0 is cdn.example.com, the first domain set up in showBucket.
    sheet->domainBox()->setCurrentIndex(0);
    waitReady(sheet);
    EXPECT_EQ(links(sheet), QStringLiteral("https://cdn.example.com/a.jpg\nhttps://cdn.example.com/c.jpg"));
    // The first domain has no token key: no signed link can be made on it.
    sheet->kindBox()->setCurrentIndex(static_cast<int>(ShareLinkKind::cdnToken));
    waitReady(sheet);
    // One unavailable line for each of the two selected files.
    EXPECT_EQ(links(sheet), QStringLiteral("Cannot generate link (check params / domain)\n"
                                           "Cannot generate link (check params / domain)"));
    // Removes the stored key so it does not carry over into other tests.
    m_secretStore.deleteSecret(account);
}

TEST_F(ShareSheetTest, ReturnCloses)
{
    showBucket("https://s3.corvane.example", {"a.jpg"});
    ASSERT_NE(open(), nullptr);
    // A null widget lets QTest deliver the key to the widget that has focus.
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
    EXPECT_FALSE(state().showingShareSheet());
}

// Saves screenshots in both languages of the presigned, refused, CDN-token and anonymous states,
// with one failing key among three.
TEST_F(ShareSheetTest, LookOverTheDimmedWindow)
{
    for (const QString& code : {QStringLiteral("zh"), QStringLiteral("en")}) {
        L10n::setLanguageCode(code);
        showBucket("https://s3.corvane.example", {"a.jpg", "b.jpg", "c.jpg"});
        m_failingKey = "b.jpg";
        m_preferred = ShareOption{ShareLinkKind::presigned, std::nullopt};
        ShareSheet* sheet = open();
        ASSERT_NE(sheet, nullptr);
        saveGrab(window(), code + QStringLiteral("-presigned"));
        // -1 is a negative expiry, so the Generate click is refused.
        sheet->expiresField()->setText(QStringLiteral("-1"));
        sheet->generateButton()->click();
        saveGrab(window(), code + QStringLiteral("-refused"));
        sheet->kindBox()->setCurrentIndex(static_cast<int>(ShareLinkKind::cdnToken));
        waitReady(sheet);
        saveGrab(window(), code + QStringLiteral("-cdn-token"));
        sheet->kindBox()->setCurrentIndex(static_cast<int>(ShareLinkKind::anonymous));
        waitReady(sheet);
        // The note is at least as tall as its wrapped text needs at its width, so the hint is not
        // cut off.
        EXPECT_GE(sheet->kindNote()->height(), sheet->kindNote()->heightForWidth(sheet->kindNote()->width()));
        saveGrab(window(), code + QStringLiteral("-anonymous"));
        state().setShowingShareSheet(false);
        settle();
    }
}

}  // namespace
}  // namespace tarn::test
