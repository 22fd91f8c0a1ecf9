/*
 * A single row of controls that drives a QMediaPlayer and its QAudioOutput, both passed in from
 * outside. The player's signals (playback state, duration, position, seekable) keep the buttons,
 * the slider range and the time label current, and the sliders and buttons call back into the
 * player and the audio output. The constructor connects everything, then calls the update methods
 * once so the row matches the player before any signal arrives. Pause acts on the player directly,
 * but Play only emits playClicked, so the receiver decides how playback starts.
 */
#include "ui/preview/MediaControlBar.h"

#include "app/text/L10n.h"
#include "ui/icons/MingCute.h"
#include "ui/preview/PreviewLook.h"
#include "ui/theme/QuietShow.h"
#include "ui/theme/TarnTheme.h"
#include "ui/views/FocusFrame.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaPlayer>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace tarn {

namespace {

using PreviewLook::cssColor;

// Arrow keys and clicks on the track move the position by this many milliseconds, since it is both
// the single step and the page step.
constexpr int kSeekStepMs = 5'000;
// Page Up and Page Down seek by this many milliseconds. eventFilter handles them because the
// slider's own page step is kSeekStepMs.
constexpr int kSeekLeapMs = 60'000;
// Volume steps are in percent of the 0–100 volume slider.
constexpr int kVolumeStep = 5;
constexpr int kVolumeLeap = 20;
constexpr qreal kSliderRingRadius = 4;

// Reached by Tab, named, and ringed: the style sheet that draws the slider shows no
// focus of its own.
void makeKeyboardSlider(QSlider* slider, const char* nameKey)
{
    // Only Tab gives focus, so a click moves the slider without taking keyboard focus.
    slider->setFocusPolicy(Qt::TabFocus);
    slider->setAccessibleName(L10n::t(QString::fromLatin1(nameKey)));
    FocusFrame::attach(slider, kSliderRingRadius);
}

// A thin track, the part up to the knob in a colour of its own, a small round knob.
QString sliderStyle(const QColor& done)
{
    // %1 also fills the disabled sub-page, so a slider that cannot be used shows no progress
    // colour, and %4 greys its knob.
    return QStringLiteral("QSlider::groove:horizontal{height:4px;border-radius:2px;background:%1;}"
                          "QSlider::sub-page:horizontal{height:4px;border-radius:2px;background:%2;}"
                          "QSlider::handle:horizontal{width:10px;height:10px;margin:-3px 0;border-radius:5px;"
                          "background:%3;}"
                          "QSlider::sub-page:horizontal:disabled{background:%1;}"
                          "QSlider::handle:horizontal:disabled{background:%4;}")
        .arg(cssColor(TarnTheme::color(ThemeColor::quaternaryLabel)), cssColor(done),
             cssColor(TarnTheme::over(TarnTheme::color(ThemeColor::label), TarnTheme::color(ThemeColor::windowBackground))),
             cssColor(TarnTheme::color(ThemeColor::tertiaryLabel)));
}

QToolButton* controlButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIconSize(MingCute::iconSize(14));
    button->setFocusPolicy(Qt::TabFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void setIcon(QToolButton* button, const QString& icon, const QString& toolTipKey)
{
    button->setIcon(MingCute::icon(icon, TarnTheme::color(ThemeColor::label)));
    button->setToolTip(L10n::t(toolTipKey));
    button->setAccessibleName(button->toolTip());
}

}  // namespace

MediaControlBar::MediaControlBar(QMediaPlayer* player, QAudioOutput* audio, QWidget* parent)
    : QWidget(parent)
    , m_player(player)
    , m_audio(audio)
    , m_play(controlButton(this))
    , m_position(new QSlider(Qt::Horizontal, this))
    , m_time(new QLabel(this))
    , m_mute(controlButton(this))
    , m_volume(new QSlider(Qt::Horizontal, this))
    , m_fullScreen(controlButton(this))
{
    // The time played in the brand colour; the volume quieter, it is no progress.
    m_position->setStyleSheet(sliderStyle(TarnTheme::brand()));
    // The range stays empty until durationChanged reports a length, so the knob sits at 0.
    m_position->setRange(0, 0);
    makeKeyboardSlider(m_position, "media_position");
    m_position->installEventFilter(this);
    m_volume->setStyleSheet(sliderStyle(TarnTheme::color(ThemeColor::secondaryLabel)));
    m_volume->setRange(0, 100);
    // The output's 0–1 volume becomes percent, so 0.73 gives 73.
    m_volume->setValue(static_cast<int>(std::lround(m_audio->volume() * 100)));
    m_volume->setFixedWidth(52);
    m_volume->setSingleStep(kVolumeStep);
    m_volume->setPageStep(kVolumeLeap);
    makeKeyboardSlider(m_volume, "media_volume");
    m_time->setFont(TarnTheme::font(11));
    PreviewLook::setTextColor(m_time, ThemeColor::secondaryLabel);
    setIcon(m_fullScreen, QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("media_full_screen"));
    m_fullScreen->hide();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 6, 4);
    layout->setSpacing(6);
    layout->addWidget(m_play);
    layout->addWidget(m_position, 1);
    layout->addWidget(m_time);
    layout->addWidget(m_mute);
    layout->addWidget(m_volume);
    layout->addWidget(m_fullScreen);

    connect(m_play, &QToolButton::clicked, this, [this] {
        // Pausing happens here, but starting playback is left to whoever handles playClicked.
        if (m_player->playbackState() == QMediaPlayer::PlayingState) {
            m_player->pause();
        } else {
            emit playClicked();
        }
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &MediaControlBar::updatePlayButton);
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
        // Slider values are milliseconds, so a 3:05 file gives a range of 0–185000.
        m_position->setRange(0, static_cast<int>(duration));
        updateTime();
    });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        // While the knob is held, position updates do not pull it back from under the mouse, but
        // the time text still follows the player.
        if (!m_position->isSliderDown()) {
            m_position->setValue(static_cast<int>(position));
        }
        updateTime();
    });
    // Media that cannot seek disables the position slider, which also greys it through the
    // disabled style.
    connect(m_player, &QMediaPlayer::seekableChanged, m_position, &QSlider::setEnabled);
    // Dragging seeks as it goes; a click on the track jumps by a page, the arrows by a
    // step, Home and End to either end (Page Up and Page Down: eventFilter).
    connect(m_position, &QSlider::sliderMoved, m_player, [this](int value) { m_player->setPosition(value); });
    // When this signal fires, sliderPosition() already holds the result of the click or key, but
    // value() does not yet. SliderMove is excluded because sliderMoved already seeks during a
    // drag.
    connect(m_position, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QSlider::SliderNoAction && action != QSlider::SliderMove) {
            m_player->setPosition(m_position->sliderPosition());
        }
    });
    connect(m_mute, &QToolButton::clicked, this, [this] { m_audio->setMuted(!m_audio->isMuted()); });
    connect(m_audio, &QAudioOutput::mutedChanged, this, &MediaControlBar::updateMuteButton);
    // Raising the volume above zero unmutes. Dragging it to 0 leaves the mute state as it is.
    connect(m_volume, &QSlider::valueChanged, m_audio, [this](int value) {
        m_audio->setVolume(static_cast<float>(value) / 100.0f);
        if (m_audio->isMuted() && value > 0) {
            m_audio->setMuted(false);
        }
    });
    connect(m_fullScreen, &QToolButton::clicked, this, &MediaControlBar::fullScreenClicked);

    // seekableChanged fires only on a change, so the starting state is read here.
    m_position->setEnabled(m_player->isSeekable());
    m_position->setSingleStep(kSeekStepMs);
    // With the page step equal to the single step, a click on the track jumps 5 seconds, not a
    // minute.
    m_position->setPageStep(kSeekStepMs);
    updatePlayButton();
    updateMuteButton();
    updateTime();
}

bool MediaControlBar::eventFilter(QObject* watched, QEvent* event)
{
    // The track's page is a click's short jump; the keys leap a minute.
    if (watched == m_position && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad modifier is ignored so that Page Up and Page Down on the numeric keypad also
        // count.
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && (key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown)) {
            const int leap = key->key() == Qt::Key_PageUp ? kSeekLeapMs : -kSeekLeapMs;
            // The target is clamped to the range: at 30000 of 0–100000, Page Down gives -30000,
            // which becomes 0.
            const int target = std::clamp(m_position->value() + leap, m_position->minimum(), m_position->maximum());
            m_position->setValue(target);
            m_player->setPosition(target);
            // The key is consumed so that QSlider does not also apply its own page step.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MediaControlBar::setVideoAvailable(bool available)
{
    setVisibleQuietly(m_fullScreen, available);
}

void MediaControlBar::setFullScreen(bool fullScreen)
{
    if (fullScreen) {
        setIcon(m_fullScreen, QStringLiteral("arrow.down.right.and.arrow.up.left"), QStringLiteral("media_exit_full_screen"));
    } else {
        setIcon(m_fullScreen, QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("media_full_screen"));
    }
}

QString MediaControlBar::timeText() const
{
    return m_time->text();
}

QString MediaControlBar::formatTime(qint64 milliseconds, bool withHours)
{
    // Negative input shows as zero, and milliseconds are truncated, so 65999 ms becomes 65 s,
    // "1:05".
    const qint64 seconds = std::max<qint64>(0, milliseconds) / 1000;
    const QChar zero(QLatin1Char('0'));
    if (withHours) {
        // For example, 3725000 ms is 3725 s, which gives "1:02:05".
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, zero)
            .arg(seconds % 60, 2, 10, zero);
    }
    // Minutes are not capped at 60, so 3725 s without hours reads "62:05".
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, zero);
}

void MediaControlBar::updatePlayButton()
{
    if (m_player->playbackState() == QMediaPlayer::PlayingState) {
        setIcon(m_play, QStringLiteral("pause.fill"), QStringLiteral("media_pause"));
    } else {
        setIcon(m_play, QStringLiteral("play.fill"), QStringLiteral("media_play"));
    }
}

void MediaControlBar::updateMuteButton()
{
    if (m_audio->isMuted()) {
        setIcon(m_mute, QStringLiteral("speaker.slash"), QStringLiteral("media_unmute"));
    } else {
        setIcon(m_mute, QStringLiteral("speaker.wave.2"), QStringLiteral("media_mute"));
    }
}

void MediaControlBar::updateTime()
{
    const qint64 duration = m_player->duration();
    // The length alone chooses the format for both halves, so they match: position 0 of a 1:01:05
    // file reads "0:00:00 / 1:01:05".
    const bool hours = duration >= 3600 * 1000;
    // A stream's length may be learnt only as it plays: not known is not nought.
    const QString total = duration > 0 ? formatTime(duration, hours) : QStringLiteral("--:--");
    m_time->setText(formatTime(m_player->position(), hours) + QStringLiteral(" / ") + total);
}

}  // namespace tarn
