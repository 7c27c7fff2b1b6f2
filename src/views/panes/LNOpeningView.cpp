#include "views/panes/LNOpeningView.h"

#include "foundation/core/KSFunctions.h"
#include "model/document/KSContentReading.h"

#include <algorithm>

LNOpeningView::LNOpeningView(QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("openingView"));
    setAlignment(Qt::AlignCenter);
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    // Ten looks a second; sooner when the notice is to come sooner (a test's), so that its first
    // look follows the delay rather than the next tenth of a second.
    m_timer.setInterval(std::clamp(delay(), std::chrono::milliseconds(1), std::chrono::milliseconds(100)));
    connect(&m_timer, &QTimer::timeout, this, &LNOpeningView::refresh);
}

std::chrono::milliseconds LNOpeningView::delay()
{
    static const std::chrono::milliseconds chosen = [] {
        bool ok = false;
        const int milliseconds = qEnvironmentVariableIntValue("LINTAVO_OPENING_NOTICE_MS", &ok);
        return ok && milliseconds >= 0 ? std::chrono::milliseconds(milliseconds) : kDelay;
    }();
    return chosen;
}

void LNOpeningView::start(const std::shared_ptr<KSContentReading> &reading, const QString &title)
{
    m_reading = reading;
    m_title = title;
    m_since.start();
    hide();
    m_timer.start();
}

void LNOpeningView::stop()
{
    m_timer.stop();
    m_reading.reset();
    hide();
}

void LNOpeningView::applyDesignStyle(KSDesignStyle style)
{
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, style == KSDesignStyleDark ? QColor(0xD8D8D8) : QColor(0x5D5D5D));
    setPalette(colors);
}

void LNOpeningView::refresh()
{
    const std::shared_ptr<KSContentReading> reading = m_reading.lock();
    if (!reading || reading->isDone()) {
        stop();
        return;
    }
    if (m_since.elapsed() < delay().count())
        return;
    const KSContentReading::Progress progress = reading->progress();
    const int percent = progress.toRead > 0 ? int(progress.read * 100 / progress.toRead) : 0;
    //: The editor pane while a document's rows are read: its title, and how much of its file.
    // In one arg(): a title with "%2" in it stays as it is.
    setText(tr("Opening %1… %2%").arg(stringOrEmpty(m_title), QString::number(percent)));
    // Made before the PIN overlay and the search bar, it lies below them, over the empty outline.
    show();
}
