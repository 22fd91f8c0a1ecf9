#include "core/ScopedEnv.h"
#include "ui/window/DisplayServerPainting.h"
#include "ui/window/StartupSetting.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace tarn {
namespace {

constexpr const char* kName = "TARN_TEST_STARTUP_SETTING";

// What a program this one launches finds in its environment under `name`.
std::optional<QString> launchedSees(const char* name)
{
    const QString env = QStandardPaths::findExecutable(QStringLiteral("env"));
    EXPECT_FALSE(env.isEmpty());
    QProcess process;
    process.start(env, {});
    EXPECT_TRUE(process.waitForFinished(10000));
    const QString prefix = QString::fromLatin1(name) + QLatin1Char('=');
    for (const QString& line : QString::fromLocal8Bit(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size());
        }
    }
    return std::nullopt;
}

std::optional<QString> ownValue(const char* name)
{
    return qEnvironmentVariableIsSet(name) ? std::optional(qEnvironmentVariable(name)) : std::nullopt;
}

// While the library starts, this program reads its own choice, or the user's; once
// it has started, what this program launches gets the user's environment as it was.
TEST(StartupSettingTest, LaunchedProgramsGetTheUsersEnvironmentBackOnceTheLibraryStarted)
{
    const struct {
        const char* name;
        const char* users;  // null: the user set none
        std::optional<QString> whileStarting;
    } cases[] = {
        {"none of the user's", nullptr, QStringLiteral("ours")},
        {"the user's own value", "theirs", QStringLiteral("theirs")},
        {"an empty one of the user's", "", QStringLiteral("ours")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::ScopedEnv users(kName, c.users);
        const std::optional<QString> before = c.users ? std::optional(QString::fromLatin1(c.users)) : std::nullopt;
        StartupSetting setting(kName, "ours");
        setting.apply();
        EXPECT_EQ(ownValue(kName), c.whileStarting);
        setting.withdraw();
        EXPECT_EQ(ownValue(kName), before);
        EXPECT_EQ(launchedSees(kName), before);
        EXPECT_EQ(QProcessEnvironment::systemEnvironment().contains(QString::fromLatin1(kName)), before.has_value());
    }
}

// The window's pixels go over the X connection, and the programs it launches (the
// desktop's opener, the file manager) paint as they would have.
TEST(StartupSettingTest, TheProgramsTheWindowLaunchesDoNotSendTheirPixelsOverTheConnection)
{
    const test::ScopedEnv users("QT_XCB_NO_MITSHM", nullptr);
    sendPixelsOverTheConnection();
    EXPECT_EQ(ownValue("QT_XCB_NO_MITSHM"), QStringLiteral("1"));
    keepPixelsSettingToThisProgram();
    EXPECT_EQ(ownValue("QT_XCB_NO_MITSHM"), std::nullopt);
    EXPECT_EQ(launchedSees("QT_XCB_NO_MITSHM"), std::nullopt);
}

}  // namespace
}  // namespace tarn
