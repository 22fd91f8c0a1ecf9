#include "ui/UiTestSupport.h"
#include "ui/views/DateText.h"

#include "app/text/L10n.h"
#include "ui/browser/RelativeDate.h"
#include "ui/sheets/MultipartSheet.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace tarn {
namespace {

using namespace std::chrono_literals;

class DateTextTest : public ::testing::Test {
protected:
    ~DateTextTest() override
    {
        L10n::setLanguageCode(QStringLiteral("zh"));
        QLocale::setDefault(m_previousLocale);
    }

    QLocale m_previousLocale;
};

TEST_F(DateTextTest, OneStyleInTheInterfaceLanguageWhereverADateIsWrittenInFull)
{
    // Qt's default locale (which its own dialogs follow) has no say.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const struct {
        const char* language;
        TimePoint date;
        const char* expected;
    } cases[] = {
        {"zh", test::localTime(2024, 1, 5, 15, 4, 59), "2024年1月5日 15:04"},
        {"zh", test::localTime(2026, 12, 11, 1, 16, 20), "2026年12月11日 01:16"},
        {"en", test::localTime(2024, 1, 5, 15, 4, 59), "Jan 5, 2024 15:04"},
        {"en", test::localTime(2026, 12, 11, 1, 16, 20), "Dec 11, 2026 01:16"},
        {"en", test::localTime(2010, 11, 10, 20, 48, 0), "Nov 10, 2010 20:48"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.expected);
        L10n::setLanguageCode(QString::fromLatin1(c.language));
        const QString expected = QString::fromUtf8(c.expected);
        EXPECT_EQ(DateText::absolute(c.date), expected);
        // The object table's older dates and the unfinished uploads say the same.
        EXPECT_EQ(RelativeDate::format(c.date, c.date + 24h * 10), expected);
        MultipartUpload upload;
        upload.initiated = c.date;
        EXPECT_EQ(MultipartSheet::initiatedText(upload), expected);
    }
}

// The table wakes to redraw a date only when its text changes: the moment given is
// the first at which the text differs from the one seen now, and until then it stays,
// in both languages, for dates of every age (the future ones, which read "just now",
// included); a full date never changes.
TEST_F(DateTextTest, ADateTextChangesExactlyWhenItsNextChangeIsDue)
{
    const TimePoint now = test::localTime(2026, 3, 17, 14, 25, 30);
    const struct {
        TimePoint date;
        std::optional<TimePoint> zh;
        std::optional<TimePoint> en;
    } cases[] = {
        {now - 10s, now + 50s, now + 50s},
        {now + 30s, now + 90s, now + 90s},
        {now - 5min - 30s, now + 30s, now + 30s},
        {now - 59min - 59s, now + 1s, now + 1s},
        {now - 2h, test::localTime(2026, 3, 18, 0, 0, 0), test::localTime(2026, 3, 18, 0, 0, 0)},
        {now - 24h, test::localTime(2026, 3, 18, 0, 0, 0), test::localTime(2026, 3, 18, 0, 0, 0)},
        {now - 48h, test::localTime(2026, 3, 18, 0, 0, 0), std::nullopt},
        {now - 72h, std::nullopt, std::nullopt},
        {now - 24h * 400, std::nullopt, std::nullopt},
    };
    for (const char* language : {"zh", "en"}) {
        L10n::setLanguageCode(QString::fromLatin1(language));
        for (const auto& c : cases) {
            const std::optional<TimePoint> expected = std::string(language) == "zh" ? c.zh : c.en;
            SCOPED_TRACE(std::string(language) + " " + RelativeDate::format(c.date, now).toStdString());
            const std::optional<TimePoint> next = RelativeDate::nextChange(c.date, now);
            EXPECT_EQ(next, expected);
            const QString text = RelativeDate::format(c.date, now);
            const TimePoint until = next.value_or(now + 24h * 30);
            for (const TimePoint at : {now, now + (until - now) / 2, until - 1ms}) {
                EXPECT_EQ(RelativeDate::format(c.date, at), text);
            }
            if (next) {
                EXPECT_NE(RelativeDate::format(c.date, *next), text);
            }
        }
    }
    EXPECT_EQ(RelativeDate::nextChange(std::nullopt, now), std::nullopt);
}

}  // namespace
}  // namespace tarn
