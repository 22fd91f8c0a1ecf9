#include "ui/preview/MediaPreview.h"

#include "ui/preview/MediaControlBar.h"
#include "ui/preview/MediaFramework.h"
#include "ui/preview/PreviewLook.h"
#include "ui/preview/PreviewSurface.h"
#include "ui/theme/QuietShow.h"
#include "ui/theme/TarnTheme.h"
#include "ui/views/IconView.h"
#include "ui/views/PlainText.h"
#include "ui/window/CoalescedCall.h"

#include <QAudioOutput>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QMediaPlayer>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <chrono>
#include <utility>

namespace tarn {

namespace {

// Longer than a key's repeat, short enough to be a moment.
constexpr int kPrerollDelay = 150;
// How long a stopped player keeps its file: past the selection that stopped it.
constexpr int kReleaseDelay = 250;

}  // namespace

MediaPreview::MediaPreview(const QUrl& url, const QString& artworkIcon, QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_deck(new PreviewSurface())
    , m_stage(new QStackedWidget())
    , m_artwork(new QWidget())
    , m_artworkIcon(new IconView(artworkIcon, 34, TarnTheme::color(ThemeColor::tertiaryLabel)))
    , m_error(PlainText::label())
    , m_video(nullptr)
    , m_player(nullptr)
    , m_audio(nullptr)
    , m_controls(nullptr)
{
    m_player = MediaFramework::newPlayer(this);
    m_audio = new QAudioOutput(this);
    m_video = new QVideoWidget();
    m_player->setVideoOutput(m_video);
    m_controls = new MediaControlBar(m_player, m_audio);

    m_error->setFont(TarnTheme::font(11));
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignCenter);
    PreviewLook::setTextColor(m_error, ThemeColor::secondaryLabel);
    m_error->hide();
    auto* artworkLayout = new QVBoxLayout(m_artwork);
    artworkLayout->setContentsMargins(16, 12, 16, 12);
    artworkLayout->setSpacing(10);
    artworkLayout->addStretch(1);
    artworkLayout->addWidget(m_artworkIcon, 0, Qt::AlignHCenter);
    artworkLayout->addWidget(m_error);
    artworkLayout->addStretch(1);

    m_stage->addWidget(m_artwork);
    m_stage->addWidget(m_video);
    m_video->installEventFilter(this);

    auto* deckLayout = new QVBoxLayout(m_deck);
    deckLayout->setContentsMargins(1, 1, 1, 1);
    deckLayout->setSpacing(0);
    deckLayout->addWidget(m_stage, 1);
    deckLayout->addWidget(m_controls);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_deck);

    // Escape leaves full screen; the shortcut lives on the deck, the window then.
    auto* leave = new QShortcut(QKeySequence(Qt::Key_Escape), m_deck);
    leave->setContext(Qt::WidgetWithChildrenShortcut);
    connect(leave, &QShortcut::activated, this, [this] { setFullScreen(false); });
    connect(m_controls, &MediaControlBar::fullScreenClicked, this, [this] { setFullScreen(!m_fullScreen); });
    connect(m_player, &QMediaPlayer::hasVideoChanged, this, &MediaPreview::showPicture);
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString& text) {
        if (error == QMediaPlayer::NoError) {
            return;
        }
        m_error->setText(text);
        showQuietly(m_error);
        showPicture(false);
    });

    // Letting go of a file takes its decoders down, which joins their threads: some
    // ten milliseconds on this thread, a file of a video. Not in the step that moved
    // the selection on to something else, which has its own preview to show, but a
    // moment later; a file loaded before then has it let go of first (see
    // changeSourceAfterRest).
    m_release = new QTimer(this);
    m_release->setSingleShot(true);
    m_release->setInterval(kReleaseDelay);
    connect(m_release, &QTimer::timeout, this, [this] {
        if (m_player->playbackState() != QMediaPlayer::PlayingState) {
            m_player->setSource(QUrl());
        }
    });

    // Stopped, the player shows no picture (a black box) and may not know how long a
    // sound is (an MP3 tells only once decoding starts): once loaded it is paused at
    // the start, which shows the first frame and the duration and plays nothing
    // until Play.
    //
    // Not at once: a paused player that is still taking its first frame stops only
    // once Qt's video sink has handed that frame to this thread, which it cannot
    // while this thread waits for the stop, so that the two wait for each other
    // until the sink gives up, a third of a second later. The arrow keys held down
    // pass a row in a few hundredths of a second: a file merely passed over is
    // loaded and let go of, never paused, and stops at once.
    m_prerollDelay = new QTimer(this);
    m_prerollDelay->setSingleShot(true);
    m_prerollDelay->setInterval(kPrerollDelay);
    connect(m_prerollDelay, &QTimer::timeout, this, [this] {
        if (m_player->mediaStatus() == QMediaPlayer::LoadedMedia && !m_prerolled && m_pendingSource.isEmpty() &&
            m_player->playbackState() == QMediaPlayer::StoppedState) {
            m_prerolled = true;
            m_player->pause();
        }
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        // A file on its way out (another one waits to be loaded) is not paused.
        if (status == QMediaPlayer::LoadedMedia && !m_prerolled && m_pendingSource.isEmpty() &&
            m_player->playbackState() == QMediaPlayer::StoppedState) {
            m_prerollDelay->start();
        }
    });

    // The sound output joins the player in a step of its own and the file follows in
    // the next: as it joins, its sink finds its way to the sound device (a sound
    // server's client connects, or each kind of output is tried in turn) on this
    // thread, as long as the rest of the preview's making. It cannot wait until Play:
    // a sound with no output to go to ends as soon as it is loaded, never paused at
    // its start, its length unknown.
    m_pendingSource = url;
    callAfterRest(this, std::chrono::milliseconds(1), [this] {
        m_player->setAudioOutput(m_audio);
        QTimer::singleShot(1, Qt::PreciseTimer, this, [this] {
            if (!m_pendingSource.isEmpty()) {
                m_player->setSource(std::exchange(m_pendingSource, QUrl()));
            }
        });
    });
}

void MediaPreview::load(const QUrl& url, const QString& artworkIcon)
{
    stopMedia();
    m_release->stop();
    m_artworkIcon->setIcon(artworkIcon, TarnTheme::color(ThemeColor::tertiaryLabel));
    m_error->clear();
    m_error->hide();
    showPicture(false);
    // Paused at the start again once the new file is loaded.
    m_prerollDelay->stop();
    m_prerolled = false;
    if (m_player->source() == url && m_player->mediaStatus() == QMediaPlayer::LoadedMedia) {
        // The same file again before it was let go of: it is only paused at its start
        // again. Otherwise it is loaded anew (the player takes a file it already has
        // for no change), once it is let go of.
        showPicture(m_player->hasVideo());
        m_prerollDelay->start();
        return;
    }
    m_pendingSource = url;
    // Until the sound output has joined, the step that joins it loads the file.
    if (m_player->audioOutput() == m_audio) {
        changeSourceAfterRest();
    }
}

void MediaPreview::changeSourceAfterRest()
{
    // Letting go of a file takes its decoders down and joins their threads, and loading
    // one starts others: each some ten milliseconds on this thread, with waits. In the
    // step that moved the selection here, beside the rest of the pane's making, they
    // made it two frames long; the arrow keys held down pass over several files a
    // second.
    if (m_sourceStepDue) {
        return;
    }
    m_sourceStepDue = true;
    callAfterRest(this, std::chrono::milliseconds(1), [this] {
        m_sourceStepDue = false;
        if (m_pendingSource.isEmpty()) {
            return;
        }
        if (!m_player->source().isEmpty()) {
            m_player->setSource(QUrl());
            changeSourceAfterRest();
            return;
        }
        m_player->setSource(std::exchange(m_pendingSource, QUrl()));
    });
}

MediaPreview::~MediaPreview()
{
    // The pipeline stops before the picture it draws into goes with the deck.
    m_player->stop();
    // A deck on the screen of its own belongs to nobody else.
    if (m_fullScreen) {
        delete m_deck;
    }
}

QString MediaPreview::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

void MediaPreview::showPicture(bool hasVideo)
{
    const bool picture = hasVideo && m_error->isHidden();
    {
        const QuietShowing quiet(m_stage);
        m_stage->setCurrentWidget(picture ? static_cast<QWidget*>(m_video) : m_artwork);
    }
    m_controls->setVideoAvailable(picture);
    if (!picture) {
        setFullScreen(false);
    }
}

void MediaPreview::setFullScreen(bool fullScreen)
{
    if (fullScreen == m_fullScreen) {
        return;
    }
    m_fullScreen = fullScreen;
    m_controls->setFullScreen(fullScreen);
    if (fullScreen) {
        m_layout->removeWidget(m_deck);
        m_deck->setParent(nullptr);
        m_deck->setWindowFlag(Qt::Window, true);
        // The whole screen also where no window manager places full-screen windows.
        if (QScreen* current = screen()) {
            m_deck->setGeometry(current->geometry());
        }
        m_deck->showFullScreen();
        m_deck->activateWindow();
    } else {
        m_deck->hide();
        m_deck->setWindowFlag(Qt::Window, false);
        m_deck->setParent(this);
        m_layout->addWidget(m_deck);
        m_deck->show();
    }
}

void MediaPreview::stopMedia()
{
    m_prerollDelay->stop();
    m_pendingSource.clear();
    // Stopped, the file is loaded still until it is let go of: it is not paused at
    // its start again (a file loaded anew is).
    m_prerolled = true;
    setFullScreen(false);
    m_player->stop();
    if (!m_player->source().isEmpty()) {
        m_release->start();
    }
}

bool MediaPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_video && event->type() == QEvent::MouseButtonDblClick) {
        setFullScreen(!m_fullScreen);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tarn
