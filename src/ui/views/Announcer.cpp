#include "ui/views/Announcer.h"

#include "ui/views/AccessibleFactory.h"

#include <QAccessibleWidget>
#include <QTimer>

namespace tarn {
namespace {

// A notification role: a screen reader reads one as it shows, wherever the focus is.
class AnnouncementAccessible : public QAccessibleWidget {
public:
    explicit AnnouncementAccessible(Announcement* announcement)
        : QAccessibleWidget(announcement, QAccessible::Notification)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // It lies on no pixel of its own, yet it is there to be read.
        state.invisible = false;
        state.offscreen = false;
        return state;
    }
};

}  // namespace

Announcement::Announcement(const QString& text, QWidget* window)
    : QWidget(window)
{
    AccessibleFactory::install<Announcement, AnnouncementAccessible>();
    setAccessibleName(text);
    setObjectName(QStringLiteral("announcement"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(0, 0, 1, 1);
}

void Announcer::say(QWidget* from, const QString& text)
{
    QWidget* window = from != nullptr ? from->window() : nullptr;
    if (window == nullptr || text.trimmed().isEmpty()) {
        return;
    }
    auto* announcement = new Announcement(text, window);
    // Shown, it is said: the bridge hands its appearance on as a notification's.
    announcement->show();
    QTimer::singleShot(lifetimeMilliseconds, announcement, &QObject::deleteLater);
}

}  // namespace tarn
