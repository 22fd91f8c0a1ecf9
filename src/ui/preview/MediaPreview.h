#pragma once

#include "ui/preview/StoppablePreview.h"

#include <QUrl>
#include <QWidget>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class QVideoWidget;

namespace tarn {

class IconView;
class MediaControlBar;

// Audio or video from a URL (a presigned link it streams from, or a local file), with
// the player's own control bar. Once loaded it waits paused at the start, showing a
// video's first frame and the length; nothing plays until the user presses play. The player
// exists only while such a preview does, so the media framework is started only when
// media is previewed. Sound shows an icon where a video shows its picture; a video can
// fill the screen (Escape or a double click returns).
class MediaPreview : public QWidget, public StoppablePreview {
    Q_OBJECT

public:
    // `artworkIcon`: what stands in for the picture while there is none.
    MediaPreview(const QUrl& url, const QString& artworkIcon, QWidget* parent = nullptr);
    ~MediaPreview() override;

    // Plays another file in the same player: stopped, then paused at its start once
    // loaded, as a new preview is. The player takes it in steps of its own, once the
    // loop has rested: the file it held is let go of in one, the new one loaded in
    // another once it has stayed chosen a moment (Play loads it at once).
    void load(const QUrl& url, const QString& artworkIcon);

    QMediaPlayer* player() const { return m_player; }
    QAudioOutput* audioOutput() const { return m_audio; }
    QVideoWidget* videoWidget() const { return m_video; }
    MediaControlBar* controlBar() const { return m_controls; }
    // The error the player reported, empty while there is none.
    QString errorText() const;

    bool isFullScreen() const { return m_fullScreen; }
    void setFullScreen(bool fullScreen);

    // Stops the media, leaves full screen, and lets go of the file a moment later
    // (unless another one is loaded first).
    void stopMedia() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPicture(bool hasVideo);
    // Takes the player one step on towards m_pendingSource, after a rest.
    void changeSourceAfterRest();
    // Play pressed: plays, or loads the chosen file at once and plays it once loaded.
    void play();
    // Play pressed before the chosen file was loaded: loads it at once.
    void loadPendingNow();
    // The paused video's first frame has come, or the wait for it is over: what was
    // held back for it goes on.
    void frameTaken();
    // Stops what plays, short of going back to a stream's start (see there).
    void halt();

    QVBoxLayout* m_layout;
    QWidget* m_deck;  // the stage and the controls: what goes full screen
    QStackedWidget* m_stage;
    QWidget* m_artwork;
    IconView* m_artworkIcon;
    QLabel* m_error;
    QVideoWidget* m_video;
    QMediaPlayer* m_player;
    QAudioOutput* m_audio;
    MediaControlBar* m_controls;
    bool m_fullScreen = false;
    bool m_prerolled = false;
    // Holds the pause at the start back while the arrow keys may be passing over the row.
    QTimer* m_prerollDelay = nullptr;
    // Lets go of a stopped player's file a moment after it stopped.
    QTimer* m_release = nullptr;
    // Runs while the file chosen last may yet be passed over.
    QTimer* m_passOver = nullptr;
    // A paused video's first frame is on its way to this thread: the player is not
    // stopped nor let go of until it is here (the stop waits for it).
    bool m_frameDue = false;
    bool m_stopDue = false;
    QTimer* m_frameWait = nullptr;
    // The file to load once the sound output has joined the player, or once the
    // player has let go of the one it holds.
    QUrl m_pendingSource;
    bool m_sourceStepDue = false;
    // Play was pressed while the file was still being read.
    bool m_playOnceLoaded = false;
};

}  // namespace tarn
