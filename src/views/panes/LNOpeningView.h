// What the editor pane shows while a document opens whose rows take a while to read: "Opening
// <title>… 42%", how much of its file has been read. It comes once the reading has taken half a
// second, so that quick opens show nothing, and follows the reading ten times a second.
#pragma once

#include "foundation/design/KSDesignStyle.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

#include <chrono>
#include <memory>

class KSContentReading;

class LNOpeningView : public QLabel
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDelay{500};
    // kDelay, or the milliseconds that LINTAVO_OPENING_NOTICE_MS names when it is set: a test of
    // the program shows the notice sooner, at its first look after that, whatever the speed of
    // the machine it runs on.
    static std::chrono::milliseconds delay();

    explicit LNOpeningView(QWidget *parent = nullptr);

    // Follows the reading, shown once the delay has passed, until stop() or the reading ends.
    void start(const std::shared_ptr<KSContentReading> &reading, const QString &title);
    void stop();
    void applyDesignStyle(KSDesignStyle style);

private:
    void refresh();

    std::weak_ptr<KSContentReading> m_reading;
    QString m_title;
    QElapsedTimer m_since;
    QTimer m_timer;
};
