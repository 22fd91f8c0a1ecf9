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
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <chrono>
#include <utility>

namespace tarn {

namespace {

// Longer than a key's repeat, short enough to be a moment.
constexpr int kPrerollDelay = 150;
// How long a stopped player keeps its file: past the selection that stopped it.
constexpr int kReleaseDelay = 250;
// How long a paused video's first frame may take before a stop no longer waits for it.
constexpr int kFrameWait = 1000;
// How long a file must stay chosen to be loaded: longer than a held key's repeat
// (25 to 33 a second), short enough to go unnoticed.
constexpr int kPassOverDelay = 100;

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
        if (m_frameDue) {
            return;  // once the frame has come (frameTaken)
        }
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
    // until the sink gives up, a third of a second later. A file merely passed over
    // is never loaded (m_passOver); one the keys rest on a moment and then leave is
    // let go of unpaused, and stops at once. One left while its frame comes is
    // stopped and let go of once the frame is here (m_frameDue).
    m_prerollDelay = new QTimer(this);
    m_prerollDelay->setSingleShot(true);
    m_prerollDelay->setInterval(kPrerollDelay);
    connect(m_prerollDelay, &QTimer::timeout, this, [this] {
        if (m_player->mediaStatus() == QMediaPlayer::LoadedMedia && !m_prerolled && m_pendingSource.isEmpty() &&
            m_player->playbackState() == QMediaPlayer::StoppedState) {
            m_prerolled = true;
            m_player->pause();
            if (m_player->hasVideo()) {
                m_frameDue = true;
                m_frameWait->start();
            }
        } else if (m_stopDue && !m_prerolled) {
            // Chosen again while the stop waits for the frame: paused once it has stopped.
            m_prerollDelay->start();
        }
    });
    // A frame that never comes (a stream that breaks off) holds nothing up for long.
    m_frameWait = new QTimer(this);
    m_frameWait->setSingleShot(true);
    m_frameWait->setInterval(kFrameWait);
    connect(m_frameWait, &QTimer::timeout, this, &MediaPreview::frameTaken);
    // The sink tells of the frame while it hands it over, and waits until this thread
    // is done with it: the player is stopped in a turn of its own.
    connect(
        m_video->videoSink(), &QVideoSink::videoFrameChanged, this,
        [this](const QVideoFrame& frame) {
            if (m_frameDue && frame.isValid()) {
                frameTaken();
            }
        },
        Qt::QueuedConnection);
    // Played, the frames flow on their own.
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        if (state != QMediaPlayer::PausedState) {
            frameTaken();
        }
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (m_playOnceLoaded) {
            if (status == QMediaPlayer::LoadedMedia) {
                m_playOnceLoaded = false;
                // A seek flushes the pipeline of what the file before may have left.
                m_player->setPosition(0);
                m_player->play();
                return;
            }
            // A stream's buffering comes and goes on the way; a file that cannot be
            // played, or no file, ends the wait.
            m_playOnceLoaded = status == QMediaPlayer::LoadingMedia || status == QMediaPlayer::BufferingMedia ||
                               status == QMediaPlayer::BufferedMedia;
        }
        // A file on its way out (another one waits to be loaded) is not paused.
        if (status == QMediaPlayer::LoadedMedia && !m_prerolled && m_pendingSource.isEmpty() &&
            m_player->playbackState() == QMediaPlayer::StoppedState) {
            m_prerollDelay->start();
        }
    });

    // Loading a file starts its decoders' threads and letting go of it joins them,
    // with waits on this thread each time: some ten milliseconds, several times that
    // when those threads are slow to come. The arrow keys held down pass a row in a
    // few hundredths of a second and a folder's sounds and videos every few rows: a
    // file is loaded only once it has stayed chosen a moment, so that the files the
    // keys pass over cost nothing.
    m_passOver = new QTimer(this);
    m_passOver->setSingleShot(true);
    m_passOver->setInterval(kPassOverDelay);
    connect(m_passOver, &QTimer::timeout, this, [this] {
        if (!m_pendingSource.isEmpty() && m_player->audioOutput() == m_audio) {
            changeSourceAfterRest();
        }
    });
    connect(m_controls, &MediaControlBar::playClicked, this, &MediaPreview::play);

    // The sound output joins the player in a step of its own and the file follows
    // later: as it joins, its sink finds its way to the sound device (a sound
    // server's client connects, or each kind of output is tried in turn) on this
    // thread, as long as the rest of the preview's making. It cannot wait until Play:
    // a sound with no output to go to ends as soon as it is loaded, never paused at
    // its start, its length unknown.
    m_pendingSource = url;
    m_passOver->start();
    callAfterRest(this, std::chrono::milliseconds(1), [this] {
        if (m_player->audioOutput() != m_audio) {
            m_player->setAudioOutput(m_audio);
        }
        changeSourceAfterRest();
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
        // for no change), once it is let go of. A stream was only paused where it was
        // (halt): now that it is chosen again, it goes back to its start.
        if (!m_frameDue && m_player->playbackState() != QMediaPlayer::StoppedState && m_player->position() != 0) {
            m_player->stop();
        }
        showPicture(m_player->hasVideo());
        m_prerollDelay->start();
        return;
    }
    m_pendingSource = url;
    m_passOver->start();
    // Until the sound output has joined, the step that joins it goes on to the file.
    if (m_player->audioOutput() == m_audio) {
        changeSourceAfterRest();
    }
}

void MediaPreview::play()
{
    loadPendingNow();
    // Told to play a file it was given a moment ago, in place of a short one it had
    // read whole, the player at times plays a fifth of a second of it and then ends
    // it, back at its start, as if it were over: an end its pipeline still held, it
    // seems, from the file before. It plays once it has the file, from a seek, which
    // in 150 tries ended none of them (without it, one in twenty).
    if (m_player->mediaStatus() == QMediaPlayer::LoadingMedia) {
        m_prerolled = true;  // played rather than paused at the start
        m_playOnceLoaded = true;
        return;
    }
    m_player->play();
}

void MediaPreview::loadPendingNow()
{
    if (m_pendingSource.isEmpty()) {
        return;
    }
    m_passOver->stop();
    if (m_player->audioOutput() != m_audio) {
        m_player->setAudioOutput(m_audio);
    }
    if (!m_player->source().isEmpty()) {
        m_player->setSource(QUrl());
    }
    m_player->setSource(std::exchange(m_pendingSource, QUrl()));
}

void MediaPreview::changeSourceAfterRest()
{
    // Letting go of a file takes its decoders down and joins their threads, and loading
    // one starts others: each some ten milliseconds on this thread, with waits. In the
    // step that moved the selection here, beside the rest of the pane's making, they
    // made it two frames long. The file held is let go of after a rest; the new one
    // is loaded once it has stayed chosen (m_passOver).
    if (m_sourceStepDue) {
        return;
    }
    m_sourceStepDue = true;
    callAfterRest(this, std::chrono::milliseconds(1), [this] {
        m_sourceStepDue = false;
        if (m_pendingSource.isEmpty() || m_frameDue) {
            return;  // frameTaken goes on
        }
        if (!m_player->source().isEmpty()) {
            m_player->setSource(QUrl());
            changeSourceAfterRest();
            return;
        }
        if (m_passOver->isActive()) {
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
    m_playOnceLoaded = false;
    m_prerollDelay->stop();
    m_pendingSource.clear();
    // Stopped, the file is loaded still until it is let go of: it is not paused at
    // its start again (a file loaded anew is).
    m_prerolled = true;
    setFullScreen(false);
    if (m_frameDue) {
        m_stopDue = true;
    } else {
        halt();
    }
    if (!m_player->source().isEmpty()) {
        m_release->start();
    }
}

void MediaPreview::halt()
{
    // The player stops by going back to the start, and a stream goes there by asking
    // its server for the start anew: a stopped stream would take as much as its
    // buffers hold once more, only to be let go of a moment later. It is paused
    // instead, and let go of all the same (letting go goes back to the start too, but
    // the request that asks for it is dropped with the rest of the pipeline).
    const QUrl& source = m_player->source();
    if (source.isEmpty() || source.isLocalFile()) {
        m_player->stop();
    } else if (m_player->playbackState() == QMediaPlayer::PlayingState) {
        m_player->pause();
    }
}

void MediaPreview::frameTaken()
{
    if (!m_frameDue) {
        return;
    }
    m_frameDue = false;
    m_frameWait->stop();
    if (std::exchange(m_stopDue, false)) {
        halt();
        if (!m_pendingSource.isEmpty()) {
            changeSourceAfterRest();
        } else if (!m_player->source().isEmpty() && !m_release->isActive()) {
            m_release->start();
        }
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
