/*
 * Plays one sound or video file at a time inside a viewer area and keeps its widgets placed.
 * PlayMedia drops the previous file, opens the new one and hands its descriptor to QMediaPlayer;
 * after that the player's signals bring in the length, the picture, its size and late errors.
 * Geometry is kept in twips, so pixel sizes are converted before they are laid out. Whether LCD is
 * hidden serves as the state of the whole player: layOut shows it, hide() hides it, and the
 * placing of the frame and the notice is skipped in between. Playback and the status timer run on
 * regardless of that state.
 */
#include "panel/viewers/MoviePlayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaDevices>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <cmath>

#include "panel/viewers/MovieLayout.h"
#include "platform/files/NativeFile.h"
#include "platform/shell/Twips.h"

namespace {

// Twips left of the area's origin, far enough that a hidden part lies outside the area.
constexpr int kHiddenLeft = -20000;
constexpr int kStatusInterval = 330;
// Twips: at 15 twips a pixel this is 81 by 19 pixels. Its height also sets the button width in
// layOut.
const QSize kLcdSize(1215, 285);
// Must match what FormatMediaTime gives for zero, because mmcMovie_StatusUpdate compares the
// display's text with it to know that the countdown is over.
const QString kAtEnd = QStringLiteral("00:00.00");
const QString kNoSoundOutput
    = QStringLiteral("No sound output is available: this file plays without sound.");

// The player's glyphs drawn in the text colour, and in the disabled text
// colour only when disabled: theme icons for these are often pale grey,
// which reads as disabled.
QIcon MediaButtonIcon(QStyle::StandardPixmap kind, const QPalette& palette)
{
    // One pixmap is drawn for each icon mode, so Qt has no need to derive a greyed one itself. A
    // kind without a case of its own, such as Stop, gets the plain square.
    QIcon icon;
    for (const QIcon::Mode mode : { QIcon::Normal, QIcon::Disabled }) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette.color(
            mode == QIcon::Normal ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        switch (kind) {
        case QStyle::SP_MediaSkipBackward:
            p.drawRect(QRectF(2, 3, 2, 10));
            p.drawPolygon(QPolygonF({ QPointF(4, 8), QPointF(9, 3), QPointF(9, 13) }));
            p.drawPolygon(QPolygonF({ QPointF(9, 8), QPointF(14, 3), QPointF(14, 13) }));
            break;
        case QStyle::SP_MediaPlay:
            p.drawPolygon(QPolygonF({ QPointF(4, 2), QPointF(13, 8), QPointF(4, 14) }));
            break;
        case QStyle::SP_MediaPause:
            p.drawRect(QRectF(4, 3, 3, 10));
            p.drawRect(QRectF(9, 3, 3, 10));
            break;
        default:
            p.drawRect(QRectF(3, 3, 10, 10));
            break;
        }
        // The painter has to be finished before the icon takes its copy of the pixmap.
        p.end();
        icon.addPixmap(pixmap, mode);
    }
    return icon;
}

} // namespace

// Builds the widgets as children of the area, while the player, the audio output and the timer are
// children of this object. The signals are connected last, when everything their handlers touch
// exists.
MoviePlayer::MoviePlayer(QWidget* area)
    : QObject(area)
    , m_area(area)
{
    fraMovie = new QFrame(area);
    fraMovie->setObjectName(QStringLiteral("fraMovie"));
    m_video = new QVideoWidget(fraMovie);
    m_video->setAspectRatioMode(Qt::KeepAspectRatio);
    auto* frameLayout = new QVBoxLayout(fraMovie);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(m_video);

    LCD = new QLabel(QStringLiteral("00:00:00"), area);
    LCD->setObjectName(QStringLiteral("LCD"));
    LCD->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(12);
    font.setBold(true);
    LCD->setFont(font);
    QPalette pal = LCD->palette();
    pal.setColor(QPalette::WindowText, QColor(0x00, 0xFF, 0x00));
    pal.setColor(QPalette::Window, QColor(0x00, 0x40, 0x00));
    LCD->setPalette(pal);
    LCD->setAutoFillBackground(true);

    // Beside the buttons, where the user looks when nothing is heard.
    m_notice = new QLabel(area);
    m_notice->setObjectName(QStringLiteral("lblSoundNotice"));
    m_notice->setIndent(6);
    m_notice->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    mmcMovie = new QWidget(area);
    mmcMovie->setObjectName(QStringLiteral("mmcMovie"));
    // The layout must be in place before the first addButton call, which adds to
    // mmcMovie->layout().
    auto* buttons = new QHBoxLayout(mmcMovie);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    QToolButton* back = addButton(QStyle::SP_MediaSkipBackward, QStringLiteral("Back"));
    QToolButton* play = addButton(QStyle::SP_MediaPlay, QStringLiteral("Play"));
    QToolButton* pause = addButton(QStyle::SP_MediaPause, QStringLiteral("Pause"));
    QToolButton* stop = addButton(QStyle::SP_MediaStop, QStringLiteral("Stop"));

    m_player = new QMediaPlayer(this);
    m_audio = new QAudioOutput(this);
    m_player->setAudioOutput(m_audio);
    m_statusTimer = new QTimer(this);
    m_statusTimer->setInterval(kStatusInterval);

    connect(back, &QToolButton::clicked, m_player, [this] { m_player->setPosition(0); });
    connect(play, &QToolButton::clicked, this, &MoviePlayer::mmcMovie_PlayClick);
    connect(pause, &QToolButton::clicked, m_player, &QMediaPlayer::pause);
    connect(stop, &QToolButton::clicked, m_player, &QMediaPlayer::stop);
    connect(m_statusTimer, &QTimer::timeout, this, &MoviePlayer::mmcMovie_StatusUpdate);
    // The length is known only once the file has been read.
    connect(m_player, &QMediaPlayer::durationChanged, this,
        [this](qint64 length) { LCD->setText(FormatMediaTime(double(length))); });
    connect(m_player, &QMediaPlayer::errorOccurred, this,
        [this](QMediaPlayer::Error error) { onError(error); });
    // Whether the file has a picture, and its size, are known only once read.
    connect(m_player, &QMediaPlayer::hasVideoChanged, this, [this] { showVideoFrame(); });
    connect(m_video->videoSink(), &QVideoSink::videoFrameChanged, this, &MoviePlayer::onVideoFrame);
    // Starts in the hidden state; layOut brings the parts into view.
    hide();
}

// The player is a child object and is deleted only after the members, m_file among them. Taking
// its source away here makes it let go of the descriptor before the file closes.
MoviePlayer::~MoviePlayer()
{
    m_player->stop();
    m_player->setSource(QUrl());
}

QToolButton* MoviePlayer::addButton(int icon, const QString& tip)
{
    auto* b = new QToolButton(mmcMovie);
    b->setIcon(MediaButtonIcon(QStyle::StandardPixmap(icon), mmcMovie->palette()));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    mmcMovie->layout()->addWidget(b);
    return b;
}

// The player gives up its source before the file closes, so it isn't left reading a closed
// descriptor. Clearing m_path makes onError ignore errors that come with no file open, and
// clearing m_videoSize makes the next video's first frame count as a new size even if it equals
// the last one.
void MoviePlayer::close()
{
    m_statusTimer->stop();
    m_player->stop();
    m_player->setSource(QUrl());
    m_file.close();
    m_path.clear();
    m_videoSize = QSize();
}

bool MoviePlayer::PlayMedia(const QString& path)
{
    close();
    // Sounds play without a picture.
    const QString ending = path.right(4).toLower();
    // Only the last four characters decide, in any case: "song.MP3" counts as a sound. The null
    // video output then tells hasVideo and showVideoFrame that there is no picture to show.
    const bool sound = ending == QLatin1String(".mp3") || ending == QLatin1String(".mp2");
    m_player->setVideoOutput(sound ? nullptr : m_video);
    // Without a sound server the backend plays into a silent sink where it
    // can; the user is told why nothing is heard.
    m_notice->setText(QMediaDevices::audioOutputs().isEmpty() ? kNoSoundOutput : QString());
    m_notice->setToolTip(m_notice->text());
    layOutNotice();

    // The player reads the file through the descriptor opened on its own
    // bytes, so a name that is not UTF-8 reaches this very file.
    if (!OpenFileForReading(m_file, path))
        return true;
    // From here on an error raised inside setSource or play is reported by the return value, as
    // m_inPlay keeps onError silent. If the file can't be opened this point isn't reached and
    // fileName() stays empty.
    m_path = path;
    m_failureSent = false;
    m_inPlay = true;
    // Descriptor 17 becomes "/proc/self/fd/17". That path holds only while m_file stays open,
    // which is why the file is a member and not a local.
    m_player->setSource(
        QUrl::fromLocalFile(QStringLiteral("/proc/self/fd/%1").arg(m_file.handle())));
    m_player->play();
    m_statusTimer->start();
    LCD->setText(FormatMediaTime(double(m_player->duration())));
    const bool failed = m_player->error() != QMediaPlayer::NoError;
    LCD->setText(FormatMediaTime(double(m_player->duration())));
    m_inPlay = false;
    // The caller has been told by the return value, so further errors for this file are not
    // signalled as well.
    if (failed)
        m_failureSent = true;
    return failed;
}

// Signals at most one failure for each opened file, and none that PlayMedia itself is about to
// return.
void MoviePlayer::onError(QMediaPlayer::Error error)
{
    if (m_inPlay || error == QMediaPlayer::NoError || m_failureSent || m_path.isEmpty())
        return;
    m_failureSent = true;
    emit mediaFailed(m_path);
}

bool MoviePlayer::hasVideo() const
{
    // Stricter than the test in showVideoFrame: the size must also be known from a frame that has
    // arrived.
    return m_player->videoOutput() && m_player->hasVideo() && !m_videoSize.isEmpty();
}

QString MoviePlayer::soundNotice() const
{
    // isHidden() reads the label's own flag, so the notice still counts while a parent window is
    // not on screen.
    return m_notice->isHidden() ? QString() : m_notice->text();
}

// Frames arrive many times a second; only a new size moves the frame.
void MoviePlayer::onVideoFrame(const QVideoFrame& frame)
{
    if (frame.size() == m_videoSize)
        return;
    m_videoSize = frame.size();
    showVideoFrame();
}

// Places all parts for the area's present size. The buttons get four squares as wide as the
// display is high, 4 * 285 = 1140 twips. LCD must be shown before the last two calls, since both
// give up while it is hidden.
void MoviePlayer::layOut()
{
    const MovieRects r = LayMovieOut(
        QRect(0, 0, WidthTwips(m_area), HeightTwips(m_area)), kLcdSize, 4 * kLcdSize.height());
    m_frameFit = r.frame;
    MoveTwips(fraMovie, r.frame.x(), r.frame.y(), r.frame.width(), r.frame.height());
    MoveTwips(LCD, r.lcd.x(), r.lcd.y(), r.lcd.width(), r.lcd.height());
    MoveTwips(mmcMovie, r.control.x(), r.control.y(), r.control.width(), r.control.height());
    LCD->show();
    mmcMovie->show();
    layOutNotice();
    showVideoFrame();
}

// The rest of the row the time display and the buttons stand in.
void MoviePlayer::layOutNotice()
{
    // Works in pixels from where mmcMovie and LCD now stand, so in layOut it has to follow their
    // moves. If the buttons already reach past the area's right edge, the width is held at 0.
    if (m_notice->text().isEmpty() || LCD->isHidden()) {
        m_notice->hide();
        return;
    }
    const int left = mmcMovie->x() + mmcMovie->width();
    m_notice->setGeometry(left, LCD->y(), qMax(0, m_area->width() - left), LCD->height());
    m_notice->show();
}

// A sound has no picture: no black area for it.
void MoviePlayer::showVideoFrame()
{
    // The picture and its frames can be announced while the player is hidden; without this test
    // they would bring the frame back into view.
    if (LCD->isHidden())
        return;
    const bool video = m_player->videoOutput() && m_player->hasVideo();
    fraMovie->setVisible(video);
    if (!video)
        return;
    // Frame sizes are in pixels: 640 by 480 at 15 twips a pixel is fitted as 9600 by 7200. Before
    // the first frame the size is not valid, and the whole of m_frameFit is used.
    const QSize size = m_videoSize;
    const double tpp = TwipsPerPixel(m_area);
    const QRect r = FitMovieFrame(m_frameFit,
        QSize(int(std::lround(size.width() * tpp)), int(std::lround(size.height() * tpp))));
    MoveTwips(fraMovie, r.x(), r.y(), r.width(), r.height());
}

void MoviePlayer::layOutForResize()
{
    // Places and shows everything first; the frame is then moved again only if the video's size is
    // known. A later change of frame size goes through showVideoFrame and fits the frame to
    // m_frameFit again.
    layOut();
    if (!hasVideo())
        return;
    const QSize video = m_videoSize;
    const double tpp = TwipsPerPixel(m_area);
    const QRect r = CentreMovieFrame(QRect(0, 0, WidthTwips(m_area), HeightTwips(m_area)),
        kLcdSize.height(), video.width() * tpp, video.height() * tpp);
    MoveTwips(fraMovie, r.x(), r.y(), r.width(), r.height());
}

// The notice keeps its text, so the next layOut can show it again. The timer is not stopped
// either, and the display goes on counting.
void MoviePlayer::hide()
{
    for (QWidget* w : { static_cast<QWidget*>(fraMovie), static_cast<QWidget*>(LCD), mmcMovie,
             static_cast<QWidget*>(m_notice) }) {
        MoveLeftTwips(w, kHiddenLeft);
        w->QWidget::hide();
    }
}

bool MoviePlayer::isShown() const
{
    return !LCD->isHidden();
}

// With a length of 61000 and a position of 1000 it shows "01:00.00". Once the text reads zero it
// stays there until something else writes a time: a new length, PlayMedia or the Play button. An
// unknown length leaves the display alone.
void MoviePlayer::mmcMovie_StatusUpdate()
{
    const qint64 length = m_player->duration();
    if (length <= 0)
        return;
    if (LCD->text() != kAtEnd)
        LCD->setText(FormatMediaTime(double(length - m_player->position())));
}

void MoviePlayer::mmcMovie_PlayClick()
{
    // Writing the length replaces a display that stands at zero, which lets the countdown run
    // again.
    LCD->setText(FormatMediaTime(double(m_player->duration())));
    m_player->play();
}
