#pragma once
// The movie and sound player of the viewer area: the video frame (fraMovie),
// the player's buttons (mmcMovie) and the time display (LCD), which counts
// down the time left every 330 ms. One file is open at a time; hiding the
// player leaves it playing.

#include <QFile>
#include <QMediaPlayer>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

class QAudioOutput;
class QFrame;
class QLabel;
class QTimer;
class QToolButton;
class QVideoFrame;
class QVideoWidget;
class QWidget;

class MoviePlayer : public QObject {
    Q_OBJECT
public:
    // area: the viewer area the three parts lie in.
    explicit MoviePlayer(QWidget* area);
    ~MoviePlayer() override;

    QFrame* fraMovie = nullptr;
    QWidget* mmcMovie = nullptr;
    QLabel* LCD = nullptr;

    // Stops and closes the file open before, then opens and plays this one;
    // true when the player refused it at once. A later failure is signalled.
    bool PlayMedia(const QString& path);
    // The file PlayMedia opened last.
    QString fileName() const { return m_path; }
    QMediaPlayer* player() const { return m_player; }
    QVideoWidget* videoWidget() const { return m_video; }
    bool hasVideo() const;
    // What the player says beside its buttons: that the file plays without
    // sound because no sound output exists; "" when it has one.
    QString soundNotice() const;

    // The three parts placed in the area, as a file is opened; the video
    // frame only while the file has a picture, in the picture's shape.
    void layOut();
    // The same, then the video frame at the video's own size and centred.
    void layOutForResize();
    // Moved out of sight; the media goes on.
    void hide();
    bool isShown() const;

    // Every 330 ms while a file is open: the time left, until it reads zero.
    void mmcMovie_StatusUpdate();
    // The player's Play button: the display starts again from the length.
    void mmcMovie_PlayClick();

signals:
    // The player reported an error for the file after PlayMedia returned.
    void mediaFailed(const QString& path);

private:
    void close();
    void showVideoFrame();
    void onVideoFrame(const QVideoFrame& frame);
    void layOutNotice();
    void onError(QMediaPlayer::Error error);
    QToolButton* addButton(int icon, const QString& tip);

    QWidget* m_area = nullptr;
    QRect m_frameFit; // twips: where the video may go
    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_audio = nullptr;
    QVideoWidget* m_video = nullptr;
    QLabel* m_notice = nullptr;
    // Taken from the frames: the sink's own size is never asked for, as it
    // reports a change while it holds its lock.
    QSize m_videoSize;
    QTimer* m_statusTimer = nullptr;
    QFile m_file; // held open while the player reads it
    QString m_path;
    bool m_inPlay = false;
    bool m_failureSent = false;
};
