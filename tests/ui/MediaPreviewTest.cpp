#include "app/text/L10n.h"
#include "ui/PreviewTestFiles.h"
#include "ui/UiTestSupport.h"
#include "ui/preview/MediaControlBar.h"
#include "ui/preview/MediaPreview.h"

#include <QApplication>
#include <QAudioOutput>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QMediaPlayer>
#include <QPointer>
#include <QSlider>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <gtest/gtest.h>

#include <vector>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace tarn {
namespace {

using test::PreviewTestFiles;

// Serves one file over HTTP on the loopback address, with byte ranges, as a storage
// service serves a presigned link (without the TLS). The file is `body` followed by
// zeros up to `size`, written as the socket drains, so that a file far larger than
// what any socket buffer holds costs the test no memory.
class OneFileHttpServer {
public:
    explicit OneFileHttpServer(QByteArray body, qint64 size = -1)
        : m_body(std::move(body))
        , m_size(std::max<qint64>(size, m_body.size()))
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++m_open;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket](qint64 bytes) {
                    m_sent += bytes;
                    writeMore(socket);
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    --m_open;
                    m_unsent.remove(socket);
                    socket->deleteLater();
                });
            }
        });
    }

    QUrl url(const QString& name) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/%2?X-Amz-Signature=0123").arg(m_server.serverPort()).arg(name));
    }
    int requests() const { return m_requests; }
    // The bytes the player has taken so far, and the connections it holds open.
    qint64 sent() const { return m_sent; }
    int openConnections() const { return m_open; }

private:
    void answer(QTcpSocket* socket)
    {
        QByteArray& request = m_pending[socket];
        request += socket->readAll();
        const qsizetype end = request.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        ++m_requests;
        const QByteArray head = request.left(end).toLower();
        m_pending.remove(socket);
        qint64 first = 0;
        qint64 last = m_size - 1;
        const qsizetype range = head.indexOf("range: bytes=");
        if (range >= 0) {
            const QByteArray spec = head.mid(range + 13, head.indexOf("\r\n", range) - range - 13);
            const QList<QByteArray> ends = spec.split('-');
            first = ends.value(0).toLongLong();
            if (ends.size() > 1 && !ends[1].isEmpty()) {
                last = std::min(last, ends[1].toLongLong());
            }
        }
        QByteArray response = range >= 0 ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
        response += "Content-Type: video/webm\r\nAccept-Ranges: bytes\r\nConnection: close\r\n";
        response += "Content-Length: " + QByteArray::number(last - first + 1) + "\r\n";
        if (range >= 0) {
            response += "Content-Range: bytes " + QByteArray::number(first) + "-" + QByteArray::number(last) + "/" +
                        QByteArray::number(m_size) + "\r\n";
        }
        socket->write(response + "\r\n");
        m_unsent[socket] = {first, last + 1};
        writeMore(socket);
    }

    // Keeps about a chunk queued in the socket beyond what the kernel has taken.
    void writeMore(QTcpSocket* socket)
    {
        constexpr qint64 kChunk = 1 << 20;
        const auto unsent = m_unsent.find(socket);
        if (unsent == m_unsent.end() || socket->bytesToWrite() >= kChunk) {
            return;
        }
        auto& [from, to] = *unsent;
        const qint64 end = std::min(to, from + kChunk);
        QByteArray chunk(end - from, '\0');
        if (from < m_body.size()) {
            const qint64 given = std::min<qint64>(end, m_body.size()) - from;
            std::copy_n(m_body.constData() + from, given, chunk.data());
        }
        socket->write(chunk);
        from = end;
        if (from == to) {
            m_unsent.erase(unsent);
            socket->disconnectFromHost();
        }
    }

    QTcpServer m_server;
    QByteArray m_body;
    qint64 m_size;
    QHash<QTcpSocket*, QByteArray> m_pending;
    // Per answer being written: the next byte to queue and the end of the range.
    QHash<QTcpSocket*, std::pair<qint64, qint64>> m_unsent;
    int m_requests = 0;
    qint64 m_sent = 0;
    int m_open = 0;
};

// The player plays through GStreamer under the offscreen platform: with no sound
// device it still runs on the pipeline's clock, and a video's frames reach its sink.
class MediaPreviewTest : public ::testing::Test {
protected:
    MediaPreview* open(const QUrl& url, const QString& artwork)
    {
        auto* media = new MediaPreview(url, artwork);
        media->setFixedHeight(260);
        m_pane.reset(test::makePreviewPane(media));
        m_pane->show();
        return media;
    }

    static bool loaded(MediaPreview* media)
    {
        return QTest::qWaitFor([media] { return media->player()->mediaStatus() == QMediaPlayer::LoadedMedia; }, 10000);
    }

    void TearDown() override { L10n::setLanguageCode(QStringLiteral("zh")); }

    PreviewTestFiles m_files;
    // What a test counts of the frames. Frames still come while the pane is torn
    // down, so the counts outlive it (members go in reverse order).
    int m_frames = 0;
    QSize m_frameSize;
    std::unique_ptr<QWidget> m_pane;
};

TEST_F(MediaPreviewTest, SoundWaitsForPlayAndThenItsPositionMovesOn)
{
    L10n::setLanguageCode(QStringLiteral("en"));
    MediaPreview* media = open(QUrl::fromLocalFile(m_files.wav(QStringLiteral("tone.wav"), 3000)), QStringLiteral("waveform"));
    ASSERT_TRUE(loaded(media)) << media->errorText().toStdString();
    EXPECT_EQ(media->player()->duration(), 3000);
    QTest::qWait(300);
    // Waiting at the start, paused: nothing plays.
    EXPECT_TRUE(QTest::qWaitFor([media] { return media->player()->playbackState() == QMediaPlayer::PausedState; }, 5000));
    EXPECT_EQ(media->player()->position(), 0);
    EXPECT_EQ(media->controlBar()->timeText(), QStringLiteral("0:00 / 0:03"));
    EXPECT_EQ(media->controlBar()->playButton()->toolTip(), QStringLiteral("Play"));
    EXPECT_FALSE(media->player()->hasVideo());
    test::saveGrab(m_pane.get());

    media->controlBar()->playButton()->click();
    EXPECT_EQ(media->controlBar()->playButton()->toolTip(), QStringLiteral("Pause"));
    // The bar follows the player's own position as the player reports it.
    QSlider* position = media->controlBar()->positionSlider();
    ASSERT_TRUE(QTest::qWaitFor([position] { return position->value() >= 1000; }, 5000))
        << "position " << media->player()->position();
    EXPECT_GE(media->player()->position(), position->value());
    EXPECT_TRUE(media->controlBar()->timeText().startsWith(QStringLiteral("0:01")));
    test::saveGrab(m_pane.get(), QStringLiteral("playing"));

    // Stopped at once; the file let go of a moment later, out of the stopping step.
    media->stopMedia();
    EXPECT_EQ(media->player()->playbackState(), QMediaPlayer::StoppedState);
    EXPECT_TRUE(QTest::qWaitFor([media] { return media->player()->source().isEmpty(); }, 5000));
}

// Chosen again before its file is let go of, the same sound waits at its start with
// its duration, as the first time: a file on disk and a stream alike (a stream is only
// paused when stopped).
TEST_F(MediaPreviewTest, TheSameFileChosenAgainAtOnceWaitsAtItsStartAgain)
{
    const QString tone = m_files.wav(QStringLiteral("tone.wav"), 3000);
    QFile file(tone);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    OneFileHttpServer server(file.readAll());
    for (const QUrl& url : {QUrl::fromLocalFile(tone), server.url(QStringLiteral("bucket/sounds/tone.wav"))}) {
        SCOPED_TRACE(url.toString().toStdString());
        MediaPreview* media = open(url, QStringLiteral("waveform"));
        ASSERT_TRUE(QTest::qWaitFor(
            [media] { return media->player()->playbackState() == QMediaPlayer::PausedState; }, 10000))
            << media->errorText().toStdString();
        media->player()->play();
        ASSERT_TRUE(QTest::qWaitFor([media] { return media->player()->position() > 0; }, 5000));

        media->stopMedia();
        EXPECT_NE(media->player()->playbackState(), QMediaPlayer::PlayingState);
        media->load(url, QStringLiteral("waveform"));
        EXPECT_TRUE(QTest::qWaitFor(
            [media] {
                return media->player()->playbackState() == QMediaPlayer::PausedState &&
                       media->player()->position() == 0;
            },
            10000))
            << media->player()->playbackState() << " at " << media->player()->position();
        EXPECT_EQ(media->player()->source(), url);
        EXPECT_TRUE(QTest::qWaitFor([media] { return media->player()->duration() == 3000; }, 5000))
            << media->player()->duration();
    }
}

// Another file chosen while one is loaded: the step that chose it leaves the player
// alone; then the player lets go of the file it held and takes the new one, which
// waits at its start with its length. Only the new one is ever paused.
TEST_F(MediaPreviewTest, AnotherFileReplacesTheOneLoadedInStepsOfItsOwn)
{
    const QUrl first = QUrl::fromLocalFile(test::mediaClipPath());
    const QUrl second = QUrl::fromLocalFile(m_files.wav(QStringLiteral("tone.wav"), 3000));
    MediaPreview* media = open(first, QStringLiteral("film"));
    ASSERT_TRUE(QTest::qWaitFor([media] { return media->player()->playbackState() == QMediaPlayer::PausedState; },
                                10000))
        << media->errorText().toStdString();
    std::vector<QUrl> sources;
    std::vector<QUrl> paused;
    QObject::connect(media->player(), &QMediaPlayer::sourceChanged, media,
                     [&sources](const QUrl& source) { sources.push_back(source); });
    QObject::connect(media->player(), &QMediaPlayer::playbackStateChanged, media,
                     [&](QMediaPlayer::PlaybackState state) {
                         if (state == QMediaPlayer::PausedState) paused.push_back(media->player()->source());
                     });

    media->load(second, QStringLiteral("waveform"));
    EXPECT_EQ(media->player()->source(), first);
    EXPECT_TRUE(sources.empty());
    ASSERT_TRUE(QTest::qWaitFor([media, second] {
        return media->player()->source() == second && media->player()->playbackState() == QMediaPlayer::PausedState;
    }, 10000))
        << media->errorText().toStdString();
    EXPECT_EQ(sources, (std::vector<QUrl>{QUrl(), second}));
    EXPECT_EQ(paused, std::vector<QUrl>{second});
    EXPECT_EQ(media->player()->position(), 0);
    EXPECT_TRUE(QTest::qWaitFor([media] { return media->player()->duration() == 3000; }, 5000))
        << media->player()->duration();
}

// Before Play a video shows its first frame, not a black box, and a sound whose
// length its file does not state (an MP3) its duration, not 0:00.
TEST_F(MediaPreviewTest, BeforePlayAVideoShowsItsFirstFrameAndASoundItsDuration)
{
    MediaPreview* video = open(QUrl::fromLocalFile(test::mediaClipPath()), QStringLiteral("film"));
    QObject::connect(video->videoWidget()->videoSink(), &QVideoSink::videoFrameChanged, video,
                     [this](const QVideoFrame& frame) {
                         ++m_frames;
                         m_frameSize = frame.size();
                     });
    ASSERT_TRUE(loaded(video)) << video->errorText().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_frames > 0; }, 5000)) << "no first frame";
    EXPECT_EQ(m_frameSize, QSize(80, 60));
    EXPECT_NE(video->player()->playbackState(), QMediaPlayer::PlayingState);
    EXPECT_EQ(video->player()->position(), 0);
    EXPECT_EQ(video->controlBar()->playButton()->toolTip(), L10n::t(QStringLiteral("media_play")));

    // The demo's sample: an MP3 states no length of its own.
    const QString mp3 = QStringLiteral(TARN_TEST_DATA_DIR "/../../tools/demo-bucket/media/welcome.mp3");
    MediaPreview* sound = open(QUrl::fromLocalFile(mp3), QStringLiteral("waveform"));
    ASSERT_TRUE(loaded(sound)) << sound->errorText().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([sound] { return sound->player()->duration() > 0; }, 5000)) << "no duration";
    EXPECT_NE(sound->controlBar()->timeText(), QStringLiteral("0:00 / 0:00"));
    EXPECT_TRUE(sound->controlBar()->timeText().startsWith(QStringLiteral("0:00 / 0:0")));
    EXPECT_NE(sound->player()->playbackState(), QMediaPlayer::PlayingState);
    test::saveGrab(m_pane.get());

    // Streamed, the player may learn its length only as it plays: until then the bar
    // says the length is not known, not that it is nought.
    QFile file(mp3);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    OneFileHttpServer server(file.readAll());
    MediaPreview* streamed = open(server.url(QStringLiteral("bucket/media/welcome.mp3")), QStringLiteral("waveform"));
    ASSERT_TRUE(QTest::qWaitFor(
        [streamed] { return streamed->player()->playbackState() == QMediaPlayer::PausedState; }, 10000))
        << streamed->errorText().toStdString();
    EXPECT_TRUE(streamed->controlBar()->timeText().startsWith(QStringLiteral("0:00 / ")));
    EXPECT_NE(streamed->controlBar()->timeText(), QStringLiteral("0:00 / 0:00"));
    test::saveGrab(m_pane.get(), QStringLiteral("streamed"));
}

// A video the arrow keys pass over, let go of as soon as it has loaded, is never
// paused to take its first frame: stopped then, it stops at once. The one the keys
// stop on is paused at its start a moment later.
TEST_F(MediaPreviewTest, AVideoPassedOverIsNeverPausedAndTheNextOneIs)
{
    MediaPreview* media = open(QUrl::fromLocalFile(test::mediaClipPath()), QStringLiteral("film"));
    const QUrl next = QUrl::fromLocalFile(m_files.wav(QStringLiteral("tone.wav"), 1000));
    std::vector<QUrl> paused;
    QObject::connect(media->player(), &QMediaPlayer::playbackStateChanged, media, [&](QMediaPlayer::PlaybackState state) {
        if (state == QMediaPlayer::PausedState) paused.push_back(media->player()->source());
    });
    bool passed = false;
    QObject::connect(media->player(), &QMediaPlayer::mediaStatusChanged, media, [&](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::LoadedMedia && !passed) {
            passed = true;
            media->load(next, QStringLiteral("waveform"));
        }
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !paused.empty(); }, 10000)) << media->errorText().toStdString();
    EXPECT_TRUE(passed);
    EXPECT_EQ(paused, std::vector<QUrl>{next});
    EXPECT_EQ(media->player()->position(), 0);
}

// The arrow keys held down pass over sounds and videos a few rows apart, a row every
// few hundredths of a second: the player lets go of the file it held, but loads none
// of those passed over, only the one the keys stop on.
TEST_F(MediaPreviewTest, TheFilesTheKeysPassOverAreNeverLoaded)
{
    const QUrl first = QUrl::fromLocalFile(m_files.wav(QStringLiteral("first.wav"), 1000));
    const std::vector<QUrl> passed = {QUrl::fromLocalFile(test::mediaClipPath()),
                                      QUrl::fromLocalFile(m_files.wav(QStringLiteral("passed.wav"), 1000))};
    const QUrl last = QUrl::fromLocalFile(m_files.wav(QStringLiteral("last.wav"), 2000));
    MediaPreview* media = open(first, QStringLiteral("waveform"));
    ASSERT_TRUE(loaded(media)) << media->errorText().toStdString();
    std::vector<QUrl> sources;
    QObject::connect(media->player(), &QMediaPlayer::sourceChanged, media,
                     [&sources](const QUrl& source) { sources.push_back(source); });

    // A row every 30 ms, each turn of the loop run and the loop rested between: as
    // fast as a held key, as slow as the window lets it be.
    QElapsedTimer pace;
    qint64 longestGap = 0;
    for (int row = 0; row < 6; ++row) {
        pace.start();
        media->load(passed[row % passed.size()], QStringLiteral("waveform"));
        QTest::qWait(30);
        longestGap = std::max(longestGap, pace.elapsed());
    }
    media->load(last, QStringLiteral("waveform"));
    ASSERT_TRUE(QTest::qWaitFor([media] { return media->player()->playbackState() == QMediaPlayer::PausedState; },
                                10000))
        << media->errorText().toStdString();
    if (longestGap >= 100) {
        GTEST_SKIP() << "the machine held a row " << longestGap << " ms, longer than a key's repeat";
    }
    EXPECT_EQ(sources, (std::vector<QUrl>{QUrl(), last}));
    EXPECT_TRUE(QTest::qWaitFor([media] { return media->player()->duration() == 2000; }, 5000))
        << media->player()->duration();
}

// A video is paused at its start to show its first frame, which Qt's video sink
// hands over to this thread. Stopped or let go of before that frame has come over,
// the player must not wait on this thread for the sink, which waits for this thread:
// the window would stand still until the sink gave up.
TEST_F(MediaPreviewTest, AVideoLeftWhileTakingItsFirstFrameKeepsTheWindowGoing)
{
    MediaPreview* media = open(QUrl::fromLocalFile(test::mediaClipPath()), QStringLiteral("film"));
    const QUrl next = QUrl::fromLocalFile(m_files.wav(QStringLiteral("next.wav"), 1000));
    qint64 stopping = -1;
    qint64 longestTurn = 0;
    QObject::connect(media->player(), &QMediaPlayer::playbackStateChanged, media,
                     [&](QMediaPlayer::PlaybackState state) {
                         if (state != QMediaPlayer::PausedState || stopping >= 0) return;
                         // The step after the pause, as a click on the next row comes.
                         QTimer::singleShot(0, media, [&] {
                             QElapsedTimer turn;
                             turn.start();
                             media->stopMedia();
                             media->load(next, QStringLiteral("waveform"));
                             stopping = turn.elapsed();
                         });
                     });
    ASSERT_TRUE(QTest::qWaitFor([&] { return stopping >= 0; }, 10000)) << media->errorText().toStdString();
    // Each turn of the loop from there until the next file is loaded.
    QElapsedTimer turn;
    turn.start();
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, media, [&] {
        longestTurn = std::max(longestTurn, turn.restart());
    });
    beat.start(5);
    ASSERT_TRUE(QTest::qWaitFor([media, next] {
        return media->player()->source() == next && media->player()->playbackState() == QMediaPlayer::PausedState;
    }, 10000)) << media->errorText().toStdString();
    EXPECT_LT(stopping, 200);
    EXPECT_LT(longestTurn, 200);
}

// Play pressed at once after another file was chosen plays that file, not the one the
// player still held, nor nothing.
TEST_F(MediaPreviewTest, PlayPressedBeforeTheChosenFileIsLoadedPlaysIt)
{
    const QUrl first = QUrl::fromLocalFile(m_files.wav(QStringLiteral("first.wav"), 1000));
    const QUrl chosen = QUrl::fromLocalFile(m_files.wav(QStringLiteral("chosen.wav"), 3000));
    MediaPreview* media = open(first, QStringLiteral("waveform"));
    ASSERT_TRUE(loaded(media)) << media->errorText().toStdString();

    media->load(chosen, QStringLiteral("waveform"));
    media->controlBar()->playButton()->click();
    EXPECT_EQ(media->player()->source(), chosen);
    EXPECT_TRUE(QTest::qWaitFor([media] { return media->player()->position() > 0; }, 5000))
        << media->errorText().toStdString();
    EXPECT_EQ(media->player()->playbackState(), QMediaPlayer::PlayingState);
    EXPECT_EQ(media->player()->source(), chosen);
}

TEST_F(MediaPreviewTest, AVideoShowsItsFramesWhilePlaying)
{
    MediaPreview* media = open(QUrl::fromLocalFile(test::mediaClipPath()), QStringLiteral("film"));
    ASSERT_TRUE(loaded(media)) << media->errorText().toStdString();
    EXPECT_TRUE(media->player()->hasVideo());
    EXPECT_EQ(media->player()->duration(), 2000);
    QObject::connect(media->videoWidget()->videoSink(), &QVideoSink::videoFrameChanged, media,
                     [this](const QVideoFrame& frame) {
                         ++m_frames;
                         m_frameSize = frame.size();
                     });
    media->player()->play();
    ASSERT_TRUE(QTest::qWaitFor([media] { return media->player()->position() >= 500; }, 5000))
        << "position " << media->player()->position();
    EXPECT_GT(m_frames, 2);
    EXPECT_EQ(m_frameSize, QSize(80, 60));
    // The picture itself cannot be grabbed offscreen; the grab shows the control bar.
    test::saveGrab(m_pane.get());
}

TEST_F(MediaPreviewTest, AVideoStreamsFromAWebLink)
{
    QFile clip(test::mediaClipPath());
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    OneFileHttpServer server(clip.readAll());
    MediaPreview* media = open(server.url(QStringLiteral("bucket/clips/ball.webm")), QStringLiteral("film"));
    ASSERT_TRUE(loaded(media)) << media->errorText().toStdString();
    EXPECT_GE(server.requests(), 1);
    EXPECT_TRUE(media->player()->hasVideo());
    QObject::connect(media->videoWidget()->videoSink(), &QVideoSink::videoFrameChanged, media, [this] { ++m_frames; });
    media->player()->play();
    ASSERT_TRUE(QTest::qWaitFor([media] { return media->player()->position() >= 500; }, 5000))
        << "position " << media->player()->position() << " " << media->errorText().toStdString();
    EXPECT_GT(m_frames, 2);
}

// The backend is chosen for this program alone: the programs it launches (a video
// opened with the desktop's player, say) choose their own.
TEST_F(MediaPreviewTest, TheChosenBackendIsNotHandedToLaunchedPrograms)
{
    const std::optional<QByteArray> users =
        qEnvironmentVariableIsSet("QT_MEDIA_BACKEND") ? std::optional(qgetenv("QT_MEDIA_BACKEND")) : std::nullopt;
    MediaPreview* media = open(QUrl::fromLocalFile(m_files.wav(QStringLiteral("tone.wav"), 500)), QStringLiteral("waveform"));
    ASSERT_TRUE(loaded(media)) << media->errorText().toStdString();
    const std::optional<QByteArray> after =
        qEnvironmentVariableIsSet("QT_MEDIA_BACKEND") ? std::optional(qgetenv("QT_MEDIA_BACKEND")) : std::nullopt;
    EXPECT_EQ(after, users);
}

// Selected and not played, a long sound takes from the server what shows its length
// and its start, not the whole file; stopped, it lets go of its connection.
TEST_F(MediaPreviewTest, AStreamWaitingForPlayTakesOnlyItsStartAndStopsWithThePreview)
{
    // A second's tone and about eighteen hours of silence after it (1 GiB at 8 kHz).
    QFile tone(m_files.wav(QStringLiteral("tone.wav"), 1000));
    ASSERT_TRUE(tone.open(QIODevice::ReadOnly));
    QByteArray start = tone.readAll();
    constexpr qint64 kHeader = 44;
    constexpr qint64 kSize = qint64{1} << 30;
    const auto setLittle32 = [&start](qint64 at, qint64 value) {
        for (int i = 0; i < 4; ++i) {
            start[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
        }
    };
    setLittle32(4, kSize - 8);
    setLittle32(kHeader - 4, kSize - kHeader);
    OneFileHttpServer server(start, kSize);
    MediaPreview* media = open(server.url(QStringLiteral("bucket/sounds/long.wav")), QStringLiteral("waveform"));
    ASSERT_TRUE(loaded(media)) << media->errorText().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([media] { return media->player()->duration() > 0; }, 10000));
    // Given time to take more, it does not: what it has is what the socket buffers
    // of both ends (up to tens of MiB each where the kernel lets loopback buffers grow)
    // and the player's own queue hold, a fraction of the file.
    const qint64 enough = kSize / 8;
    EXPECT_FALSE(QTest::qWaitFor([&server, enough] { return server.sent() > enough; }, 3000))
        << server.sent() << " of " << kSize << " bytes";
    EXPECT_NE(media->player()->playbackState(), QMediaPlayer::PlayingState);

    // Stopped, it asks for nothing more until it lets go of the stream: not even for
    // its start again, as a player that stops by going back there would.
    const int requestsAtStop = server.requests();
    std::optional<int> requestsAtRelease;
    const QMetaObject::Connection released =
        QObject::connect(media->player(), &QMediaPlayer::sourceChanged, media, [&](const QUrl& source) {
            if (source.isEmpty()) {
                requestsAtRelease = server.requests();
            }
        });
    media->stopMedia();
    EXPECT_NE(media->player()->playbackState(), QMediaPlayer::PlayingState);
    ASSERT_TRUE(QTest::qWaitFor([&requestsAtRelease] { return requestsAtRelease.has_value(); }, 10000));
    QObject::disconnect(released);
    EXPECT_EQ(*requestsAtRelease, requestsAtStop);
    // Let go of, it holds no connection and takes no more. (On its way down the player
    // still goes back to the start, which may ask for it once more; that request is
    // dropped at once, which is why the bound is not nought.)
    EXPECT_TRUE(QTest::qWaitFor([&server] { return server.openConnections() == 0; }, 10000))
        << server.openConnections() << " connections open";
    const qint64 atRelease = server.sent();
    EXPECT_FALSE(QTest::qWaitFor([&server, atRelease, enough] { return server.sent() > atRelease + enough; }, 1000))
        << server.sent() - atRelease << " bytes after the release";
    EXPECT_EQ(server.openConnections(), 0);
}

TEST_F(MediaPreviewTest, FullScreenTakesThePictureAndTheControlsAlongAndComesBack)
{
    MediaPreview* media = open(QUrl::fromLocalFile(test::mediaClipPath()), QStringLiteral("film"));
    ASSERT_TRUE(loaded(media));
    QWidget* deck = media->controlBar()->parentWidget();
    media->setFullScreen(true);
    EXPECT_TRUE(deck->isWindow());
    EXPECT_TRUE(deck->isFullScreen());
    EXPECT_EQ(media->controlBar()->window(), deck);
    media->setFullScreen(false);
    EXPECT_FALSE(deck->isWindow());
    EXPECT_EQ(deck->parentWidget(), media);
    EXPECT_TRUE(deck->isVisible());

    // Stopping leaves full screen; a preview discarded in full screen takes its window along.
    media->setFullScreen(true);
    media->stopMedia();
    EXPECT_FALSE(media->isFullScreen());
    media->setFullScreen(true);
    QPointer<QWidget> detached = deck;
    m_pane.reset();
    EXPECT_TRUE(detached.isNull());
}

TEST_F(MediaPreviewTest, VolumeMuteAndTimeTexts)
{
    MediaPreview* media = open(QUrl::fromLocalFile(m_files.wav(QStringLiteral("tone.wav"), 500)), QStringLiteral("waveform"));
    auto* volume = media->controlBar()->findChildren<QSlider*>().last();
    volume->setValue(30);
    EXPECT_FLOAT_EQ(media->audioOutput()->volume(), 0.3f);
    media->audioOutput()->setMuted(true);
    volume->setValue(40);
    EXPECT_FALSE(media->audioOutput()->isMuted());

    EXPECT_EQ(MediaControlBar::formatTime(0, false), QStringLiteral("0:00"));
    EXPECT_EQ(MediaControlBar::formatTime(65'400, false), QStringLiteral("1:05"));
    EXPECT_EQ(MediaControlBar::formatTime(3'725'000, true), QStringLiteral("1:02:05"));
    EXPECT_EQ(MediaControlBar::formatTime(-5, false), QStringLiteral("0:00"));
}

// The sound output joins the player a moment after the preview is made, before the
// file loads: another file chosen meanwhile is the one loaded, paused at its start
// with its length, and the volume and mute set before Play are those it plays with.
TEST_F(MediaPreviewTest, AFileChosenAsThePreviewIsMadeLoadsAndPlaysWithTheBarsVolume)
{
    MediaPreview* media = open(QUrl::fromLocalFile(m_files.wav(QStringLiteral("short.wav"), 500)), QStringLiteral("waveform"));
    const QUrl chosen = QUrl::fromLocalFile(m_files.wav(QStringLiteral("tone.wav"), 3000));
    media->load(chosen, QStringLiteral("waveform"));
    auto* volume = media->controlBar()->findChildren<QSlider*>().last();
    volume->setValue(30);
    media->controlBar()->findChildren<QToolButton*>().at(1)->click();
    ASSERT_TRUE(loaded(media)) << media->errorText().toStdString();
    EXPECT_EQ(media->player()->source(), chosen);
    EXPECT_EQ(media->player()->duration(), 3000);
    EXPECT_TRUE(QTest::qWaitFor([media] { return media->player()->playbackState() == QMediaPlayer::PausedState; }, 5000));

    media->controlBar()->playButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([media] { return media->player()->position() >= 500; }, 5000))
        << "position " << media->player()->position();
    EXPECT_EQ(media->player()->playbackState(), QMediaPlayer::PlayingState);
    EXPECT_EQ(media->player()->audioOutput(), media->audioOutput());
    EXPECT_FLOAT_EQ(media->audioOutput()->volume(), 0.3f);
    EXPECT_TRUE(media->audioOutput()->isMuted());
}

// The keyboard seeks and sets the volume as in a Linux player: Tab stops at both
// sliders, each named in the interface's language and ringed; the arrows step (five
// seconds, five percent), Page Up and Page Down leap (a minute, a fifth), Home and
// End go to either end.
TEST_F(MediaPreviewTest, TheKeyboardSeeksAndSetsTheVolume)
{
    for (const char* language : {"zh", "en"}) {
        SCOPED_TRACE(language);
        L10n::setLanguageCode(QString::fromLatin1(language));
        MediaPreview* media =
            open(QUrl::fromLocalFile(m_files.wav(QStringLiteral("long.wav"), 150'000)), QStringLiteral("waveform"));
        ASSERT_TRUE(loaded(media)) << media->errorText().toStdString();
        m_pane->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_pane.get()));
        MediaControlBar* bar = media->controlBar();
        QMediaPlayer* player = media->player();
        QAudioOutput* audio = media->audioOutput();
        const auto focus = [] { return QApplication::focusWidget(); };
        const auto press = [&](Qt::Key key) { QTest::keyClick(focus(), key); };
        // How the keys change the pane where a control lies, against the ring's 3:1.
        const auto ringContrast = [this](QWidget* control, const QImage& without) {
            const QImage with = m_pane->grab().toImage();
            const QRect area(control->mapTo(m_pane.get(), QPoint(0, 0)), control->size());
            double strongest = 1;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    strongest = std::max(strongest, test::contrast(with.pixelColor(x, y), without.pixelColor(x, y)));
                }
            }
            return strongest;
        };

        bar->playButton()->setFocus(Qt::TabFocusReason);
        m_pane->setAttribute(Qt::WA_KeyboardFocusChange);
        QImage unfocused = m_pane->grab().toImage();
        press(Qt::Key_Tab);
        QSlider* position = bar->positionSlider();
        ASSERT_EQ(focus(), position);
        EXPECT_EQ(position->accessibleName(), L10n::t(QStringLiteral("media_position")));
        EXPECT_GE(ringContrast(position, unfocused), 3.0);
        test::saveGrab(m_pane.get(), QString::fromLatin1(language) + QStringLiteral("-position"));
        const auto seeksTo = [&](Qt::Key key, qint64 expected) {
            press(key);
            return QTest::qWaitFor([&] { return std::abs(player->position() - expected) <= 500; }, 5000);
        };
        EXPECT_TRUE(seeksTo(Qt::Key_Right, 5'000)) << player->position();
        EXPECT_TRUE(seeksTo(Qt::Key_PageUp, 65'000)) << player->position();
        EXPECT_TRUE(seeksTo(Qt::Key_Left, 60'000)) << player->position();
        EXPECT_TRUE(seeksTo(Qt::Key_PageDown, 0)) << player->position();
        EXPECT_TRUE(seeksTo(Qt::Key_End, 150'000)) << player->position();
        EXPECT_TRUE(seeksTo(Qt::Key_Home, 0)) << player->position();

        // On past the time and the mute button to the volume.
        unfocused = m_pane->grab().toImage();
        press(Qt::Key_Tab);
        ASSERT_EQ(focus(), bar->findChildren<QToolButton*>().at(1)) << "the mute button";
        press(Qt::Key_Tab);
        QSlider* volume = bar->findChildren<QSlider*>().last();
        ASSERT_EQ(focus(), volume);
        EXPECT_EQ(volume->accessibleName(), L10n::t(QStringLiteral("media_volume")));
        EXPECT_GE(ringContrast(volume, unfocused), 3.0);
        volume->setValue(50);
        const struct {
            Qt::Key key;
            float volume;
        } steps[] = {{Qt::Key_Up, 0.55f},  {Qt::Key_Right, 0.6f}, {Qt::Key_Down, 0.55f}, {Qt::Key_PageUp, 0.75f},
                     {Qt::Key_PageDown, 0.55f}, {Qt::Key_End, 1.0f},  {Qt::Key_Home, 0.0f}};
        for (const auto& step : steps) {
            press(step.key);
            EXPECT_NEAR(audio->volume(), step.volume, 0.001) << step.key;
        }
        m_pane.reset();
    }
}

TEST_F(MediaPreviewTest, AFileThatIsNoMediaSaysSo)
{
    MediaPreview* media =
        open(QUrl::fromLocalFile(m_files.write(QStringLiteral("fake.mp4"), QByteArray(4096, 'x'))), QStringLiteral("film"));
    ASSERT_TRUE(QTest::qWaitFor([media] { return !media->errorText().isEmpty(); }, 10000));
    EXPECT_EQ(media->player()->playbackState(), QMediaPlayer::StoppedState);
    test::saveGrab(m_pane.get());
}

}  // namespace
}  // namespace tarn
