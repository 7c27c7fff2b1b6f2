// What the editor pane shows where an outline's rows would be when its file could not be read
// (damaged, cut short, or no outline at all): that it could not be read, the file's path, and
// that the file is kept as it was (or that it is missing). Nothing writes a document file whose
// rows were never read, so the rows still in it stay for the user to rescue. The text can be
// selected, the path copied.
#pragma once

#include "foundation/design/KSDesignStyle.h"

#include <QWidget>

class QLabel;

class LNUnreadableView : public QWidget
{
    Q_OBJECT
public:
    explicit LNUnreadableView(QWidget *parent = nullptr);

    // Shows the notice for the outline of this title whose file lies at `path`.
    void showFor(const QString &title, const QString &path);
    // What it says, a line for each part.
    QString text() const;
    void applyDesignStyle(KSDesignStyle style);

private:
    QLabel *m_headline;
    QLabel *m_details;
};
