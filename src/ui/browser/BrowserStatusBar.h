#pragma once

#include <QLabel>
#include <QWidget>

#include <optional>

namespace tarn {

class BrandProgressBar;
class BreadcrumbBar;
class StatusDotView;

// The status bar's note: empty, it takes no room, and a screen reader passes it by.
class StatusNote : public QLabel {
    Q_OBJECT

public:
    explicit StatusNote(QWidget* parent = nullptr);
};

// The bar below the object table, under a hairline: the status dot, the breadcrumb,
// a short note of work under way when there is one, and while transfers run the
// aggregate progress, 160 pixels wide at the right end. The note and the progress
// are always shown, empty and of no width when there is nothing to tell: shown or
// hidden in a window under the pointer, a widget costs the window a round trip to
// the display server, which a note that counts a folder paging in would pay at each
// page.
class BrowserStatusBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int barHeight = 44;
    static constexpr int progressWidth = 160;
    static constexpr int noteGap = 12;

    explicit BrowserStatusBar(QWidget* parent = nullptr);

    StatusDotView* dot() const { return m_dot; }
    BreadcrumbBar* breadcrumb() const { return m_breadcrumb; }
    BrandProgressBar* progressBar() const { return m_progress; }
    QLabel* note() const { return m_note; }

    // Shows the progress bar at a fraction, or (none) empties it and gives its room back.
    void showProgress(std::optional<double> fraction);
    // Shows the note, or (empty) none.
    void showNote(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void placeNote();

    StatusDotView* m_dot;
    BreadcrumbBar* m_breadcrumb;
    BrandProgressBar* m_progress;
    StatusNote* m_note;
};

}  // namespace tarn
