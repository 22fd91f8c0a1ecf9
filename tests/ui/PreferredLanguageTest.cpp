/*
 * Checks how a stored language code decides two things: the program's own texts from `L10n`, and
 * the texts Qt itself supplies, such as standard buttons, translated strings and the default
 * `QLocale`. Each test writes or breaks the fixture's config file, calls `PreferredLanguage` and
 * reads both kinds of text back. Program texts are Chinese only for the exact code "zh", and Qt
 * texts are English only for "en". A missing file gives the Chinese default, while a file that
 * cannot be parsed falls back to the environment. A switch through the app state must change Qt's
 * texts at once.
 */
#include "ui/UiTestSupport.h"
#include "ui/WindowFixture.h"

#include "app/state/AppState.h"
#include "app/text/L10n.h"
#include "ui/window/PreferredLanguage.h"

#include "core/ScopedEnv.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>

#include <gtest/gtest.h>

#include <fstream>

namespace tarn {
namespace {

using PreferredLanguageTest = test::WindowFixture;

// Builds a fresh box on each call, so the text comes from whatever Qt translator is installed at
// that moment.
QString standardButtonText(QDialogButtonBox::StandardButton which)
{
    QDialogButtonBox box(which);
    return box.button(which)->text();
}

TEST_F(PreferredLanguageTest, ProgramTextsAreChineseOnlyForZhAndQtTextsEnglishOnlyForEn)
{
    // Without Qt's Chinese catalogue, none of the Chinese expectations for Qt texts below could
    // hold.
    ASSERT_FALSE(PreferredLanguage::qtChineseTranslationFile().isEmpty())
        << "qt6-translations-l10n is not installed";
    // "zh-Hans" is not "zh": the program stays English while Qt turns Chinese. An empty code
    // behaves the same way.
    const struct {
        const char* stored;
        bool programChinese;
        bool qtChinese;
    } cases[] = {
        {"en", false, false},
        {"zh", true, true},
        {"fr", false, true},
        {"", false, true},
        {"zh-Hans", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        storeLanguage(c.stored);
        PreferredLanguage::applyStored();
        // The stored code is reported exactly as written, even when it is not one the program
        // translates into.
        EXPECT_EQ(L10n::languageCode(), QString::fromUtf8(c.stored));
        EXPECT_EQ(L10n::t(QStringLiteral("status_ready")),
                  c.programChinese ? QStringLiteral("就绪") : QStringLiteral("Ready"));
        EXPECT_EQ(standardButtonText(QDialogButtonBox::Cancel),
                  c.qtChinese ? QStringLiteral("取消") : QStringLiteral("Cancel"));
        EXPECT_EQ(QLocale().language(), c.qtChinese ? QLocale::Chinese : QLocale::English);
    }
}

// A file that cannot be read cannot say which language its user reads: the
// environment's then (LANGUAGE before LANG, as gettext reads them), and where that
// names none either, what the program holds stays.
TEST_F(PreferredLanguageTest, AMissingFileIsTheDefaultChineseAndAnUnreadableOneFollowsTheEnvironment)
{
    // Clears both variables so that only LANGUAGE and LANG decide the cases below.
    const test::ScopedEnv all("LC_ALL", nullptr);
    const test::ScopedEnv messages("LC_MESSAGES", nullptr);
    // Starting from English shows that the Chinese result comes from the missing file, not from
    // the language already held.
    PreferredLanguage::apply(QStringLiteral("en"));
    ASSERT_FALSE(QFile::exists(QString::fromStdString(configFile().string())));
    {
        const test::ScopedEnv language("LANGUAGE", "en_US");
        // LANGUAGE names English here, yet the result is still Chinese, because the environment is
        // not read when the file is missing.
        PreferredLanguage::applyStored();
    }
    EXPECT_EQ(L10n::languageCode(), QStringLiteral("zh")) << "a missing file says Chinese, the default";
    EXPECT_EQ(standardButtonText(QDialogButtonBox::Cancel), QStringLiteral("取消"));

    std::filesystem::create_directories(configFile().parent_path());
    // The JSON has no closing brace, so the file exists but cannot be parsed, and its "zh" is
    // ignored.
    std::ofstream(configFile()) << "{\"schemaVersion\": 2, \"languageCode\": \"zh\", \"profiles\": 7";
    const struct {
        const char* language;
        const char* lang;
        const char* before;
        const char* code;
        const char* cancel;
    } cases[] = {
        {nullptr, "en_US.UTF-8", "zh", "en", "Cancel"},
        {nullptr, "zh_CN.UTF-8", "en", "zh", "取消"},
        {"en_GB:zh_CN", "zh_CN.UTF-8", "zh", "en", "Cancel"},
        {"zh_CN:en_US", "en_US.UTF-8", "en", "zh", "取消"},
        {nullptr, "C.UTF-8", "en", "en", "Cancel"},
        {nullptr, "C.UTF-8", "zh", "zh", "取消"},
    };
    // LANGUAGE wins over LANG: "en_GB:zh_CN" with LANG zh_CN gives "en". C.UTF-8 names no
    // language, so the code set just before stays.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language ? c.language : "(no LANGUAGE)") + " " + c.lang + " after " + c.before);
        const test::ScopedEnv language("LANGUAGE", c.language);
        const test::ScopedEnv lang("LANG", c.lang);
        // Sets the held language first, which the C.UTF-8 rows need in order to show that it
        // persists.
        PreferredLanguage::apply(QString::fromLatin1(c.before));
        PreferredLanguage::applyStored();
        EXPECT_EQ(L10n::languageCode(), QString::fromLatin1(c.code));
        EXPECT_EQ(standardButtonText(QDialogButtonBox::Cancel), QString::fromUtf8(c.cancel));
    }
}

TEST_F(PreferredLanguageTest, QtsTextsFollowEachSwitchOfTheInterfaceLanguageAtOnce)
{
    ASSERT_FALSE(PreferredLanguage::qtChineseTranslationFile().isEmpty())
        << "qt6-translations-l10n is not installed";
    storeLanguage("en");
    AppDelegate& delegate = launch();
    // The chooser's type of a folder: missing from Debian's Chinese catalogue, so
    // the program supplies it.
    auto folderType = [] { return QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms"); };
    EXPECT_EQ(standardButtonText(QDialogButtonBox::Cancel), QStringLiteral("Cancel"));
    EXPECT_EQ(folderType(), QStringLiteral("Folder"));

    const struct {
        const char* code;
        const char* cancel;
        const char* folder;
        QLocale::Language locale;
    } switches[] = {
        {"zh", "取消", "文件夹", QLocale::Chinese},
        {"en", "Cancel", "Folder", QLocale::English},
        {"zh", "取消", "文件夹", QLocale::Chinese},
    };
    for (const auto& change : switches) {
        SCOPED_TRACE(change.code);
        // The checks run before `settle`, so the switch must already be in effect synchronously
        // inside `setLanguage`.
        delegate.state().setLanguage(change.code);
        // Before the window is built again: a dialog open now already speaks it.
        EXPECT_EQ(standardButtonText(QDialogButtonBox::Cancel), QString::fromUtf8(change.cancel));
        EXPECT_EQ(folderType(), QString::fromUtf8(change.folder));
        EXPECT_EQ(QLocale().language(), change.locale);
        // Lets queued work finish before the next switch. The final "zh" shows that switching back
        // after English works too.
        test::settle();
    }
}

}  // namespace
}  // namespace tarn
