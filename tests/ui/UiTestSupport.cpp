/*
 * Helpers shared by the UI tests: local wall-clock time points, checks on menu access letters and
 * on shown text, PNG grabs named after the running GoogleTest case, pixel and colour measures on
 * grabbed images, and scoped guards. Each guard reads the current global setting in its
 * constructor, applies the new one, and puts the old one back in its destructor. The image helpers
 * read every pixel with QImage::pixel, so they are meant for small grabs. EventWatch installs
 * itself as an event filter on the watched object and never consumes an event. EventCounter builds
 * on it by passing a callback that increments its public count.
 */
#include "ui/UiTestSupport.h"

#include "ui/theme/Animations.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QAction>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QPixmap>
#include <QRegularExpression>
#include <QStyleHints>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <utility>

namespace tarn::test {

TimePoint localTime(int year, int month, int day, int hour, int minute, int second)
{
    // Value-initialised, so every field mktime does not set from the arguments below starts at
    // zero instead of holding garbage.
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // -1 lets mktime decide whether daylight saving applies on that date, so a summer time is not
    // shifted by an hour.
    parts.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&parts));
}

QStringList accessLetterFaults(const QMenu& menu)
{
    QStringList faults;
    // Maps each letter's key code to the text of the latest entry that used it. On a clash both
    // entries are named, and a third entry with the same letter is reported against the second.
    QHash<int, QString> taken;
    for (const QAction* entry : menu.actions()) {
        // Separators and hidden entries are not shown to the user, so they need no letter and take
        // none from the others.
        if (entry->isSeparator() || !entry->isVisible()) {
            continue;
        }
        // mnemonic reads the character after a single '&'. For example, '&File' gives Alt+F, and a
        // text with no marked letter gives an empty sequence, which is reported.
        const QKeySequence letter = QKeySequence::mnemonic(entry->text());
        if (letter.isEmpty()) {
            faults.append(QStringLiteral("no letter: ") + entry->text());
        } else {
            // Only the first key of the sequence counts; key() drops the modifier, so letters
            // compare as plain key codes.
            const int key = letter[0].key();
            if (taken.contains(key)) {
                faults.append(QStringLiteral("one letter for two: ") + taken.value(key) + QStringLiteral(" | ") +
                              entry->text());
            }
            taken.insert(key, entry->text());
        }
        // Submenus are checked recursively, each with a fresh letter table, so a submenu's letters
        // only have to differ among its own entries.
        if (entry->menu() != nullptr) {
            faults.append(accessLetterFaults(*entry->menu()));
        }
    }
    return faults;
}

QString shownText(const QString& text)
{
    QString shown = text;
    // "文件(&F)" shows as "文件"; "&File" as "File"; "&&" is one "&".
    static const QRegularExpression appended(QStringLiteral("\\(&[^&]\\)"));
    shown.remove(appended);
    // '&&' is swapped for a control character first, so that removing single '&' leaves the
    // escaped ampersand. For example, 'Save && &Quit' becomes 'Save \x01 &Quit', then 'Save \x01
    // Quit', then 'Save & Quit'.
    shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    shown.remove(QLatin1Char('&'));
    shown.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return shown;
}

QString saveGrab(QWidget* widget, const QString& variant, qreal devicePixelRatio)
{
    // With the variable unset, the helper returns an empty string at once, without processing
    // events or touching the disk.
    const QString folder = qEnvironmentVariable("TARN_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        return {};
    }
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test there is no test info, so the name falls back to 'grab', and later
    // grabs to the same folder overwrite it.
    QString name = info != nullptr
                       ? QStringLiteral("%1.%2").arg(QString::fromUtf8(info->test_suite_name()), QString::fromUtf8(info->name()))
                       : QStringLiteral("grab");
    if (!variant.isEmpty()) {
        name += QLatin1Char('-') + variant;
    }
    // Parameterised test names contain '/', which would otherwise make the path point into a
    // subfolder that was never created.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    QDir().mkpath(folder);
    // Pending layouts and paints first, so the grab shows what a user would see.
    QApplication::processEvents();
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    QPixmap pixmap;
    // At ratio 1, QWidget::grab is enough. Otherwise the widget renders into a pixmap of its size
    // times the ratio: a 400×300 widget at 2.0 gives an 800×600 pixmap whose logical size is still
    // 400×300.
    if (devicePixelRatio == 1.0) {
        pixmap = widget->grab();
    } else {
        pixmap = QPixmap(widget->size() * devicePixelRatio);
        pixmap.setDevicePixelRatio(devicePixelRatio);
        widget->render(&pixmap);
    }
    // A failed save is a non-fatal test failure that prints the path. The path is returned either
    // way.
    EXPECT_TRUE(pixmap.save(path, "PNG")) << path.toStdString();
    return path;
}

int paintedPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Any alpha above zero counts, so a faint antialiased edge pixel counts the same as a
            // solid one.
            count += qAlpha(image.pixel(x, y)) != 0 ? 1 : 0;
        }
    }
    return count;
}

int maximumAlpha(const QImage& image)
{
    int highest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            highest = std::max(highest, qAlpha(image.pixel(x, y)));
        }
    }
    return highest;
}

int largestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) {
        // Images of different sizes count as the largest possible channel difference, so any
        // tolerance check on the result fails.
        return 255;
    }
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // The maximum over four channels and all pixels. For example, (10,20,30,255) against
            // (12,20,25,255) gives 5, from blue.
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

bool sameColor(const QColor& a, const QColor& b, int tolerance)
{
    // Alpha is compared too, so an opaque colour and a translucent one with the same RGB differ.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        // Each sRGB channel, in 0..1, is linearised: divided by 12.92 up to 0.03928, and put
        // through a 2.4 power curve above it.
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter luminance over the darker, each plus 0.05. Black against white gives (1 + 0.05)
    // / (0 + 0.05) = 21, and equal colours give 1, whichever order the arguments come in.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double edgeContrast(const QImage& grab, int edgeX, int y)
{
    // Samples two pixels left of the edge and three right of it, past the two edge columns, so
    // edgeX must leave room on both sides within the grab.
    const QColor outside = grab.pixelColor(edgeX - 2, y);
    const QColor inside = grab.pixelColor(edgeX + 3, y);
    double best = 0;
    for (const int x : {edgeX, edgeX + 1}) {
        const QColor edge = grab.pixelColor(x, y);
        // A column scores by its weaker contrast, against the outside or against the fill. The
        // better-scoring of the two edge columns is returned.
        best = std::max(best, std::min(contrast(edge, outside), contrast(edge, inside)));
    }
    return best;
}

// The old setting is read before switching, so nested guards undo their changes in reverse order
// as they leave scope.
ScopedAnimations::ScopedAnimations(bool enabled)
    : m_previous(Animations::enabled())
{
    Animations::setEnabled(enabled);
}

ScopedAnimations::~ScopedAnimations()
{
    Animations::setEnabled(m_previous);
}

// Same pattern as ScopedAnimations, applied to the application's style hints.
ScopedCursorFlashTime::ScopedCursorFlashTime(int milliseconds)
    : m_previous(QGuiApplication::styleHints()->cursorFlashTime())
{
    QGuiApplication::styleHints()->setCursorFlashTime(milliseconds);
}

ScopedCursorFlashTime::~ScopedCursorFlashTime()
{
    QGuiApplication::styleHints()->setCursorFlashTime(m_previous);
}

EventWatch::EventWatch(QObject* watched, std::initializer_list<QEvent::Type> types, std::function<void()> seen)
    : m_types(types)
    , m_seen(std::move(seen))
{
    // From here on, every event sent to the watched object passes through eventFilter first.
    watched->installEventFilter(this);
}

bool EventWatch::eventFilter(QObject*, QEvent* event)
{
    if (std::find(m_types.begin(), m_types.end(), event->type()) != m_types.end()) {
        m_seen();
    }
    // Always false, so the watched object still handles every event itself; the watch only
    // observes.
    return false;
}

// The callback captures this, so the counter must stay where it was built while events arrive. As
// it holds a QObject, it cannot be copied.
EventCounter::EventCounter(QObject* watched, std::initializer_list<QEvent::Type> types)
    : m_watch(watched, types, [this] { ++count; })
{
}

}  // namespace tarn::test
