/*
 * Builds the notice from two centred labels in a column, a larger bold headline over the details.
 * It starts hidden; showFor fills both labels and shows it, choosing the details by whether the
 * file exists at that moment. Both labels take plain text, so markup in a title or path appears as
 * typed.
 */
#include "views/panes/LNUnreadableView.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

LNUnreadableView::LNUnreadableView(QWidget *parent)
    : QWidget(parent)
    , m_headline(new QLabel(this))
    , m_details(new QLabel(this))
{
    setObjectName(QStringLiteral("unreadableView"));
    for (QLabel *label : {m_headline, m_details}) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    QFont headline = m_headline->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * 1.25);
    m_headline->setFont(headline);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    // The free height is split one to two: of 300 spare pixels, 100 go above the text and 200
    // below, so it sits above the middle.
    layout->addStretch(1);
    layout->addWidget(m_headline);
    layout->addWidget(m_details);
    layout->addStretch(2);
    hide();
}

void LNUnreadableView::showFor(const QString &title, const QString &path)
{
    //: The editor pane, where the rows of an outline whose file could not be read would be.
    // In one arg(): a title with "%1" in it stays as it is.
    m_headline->setText(title.isEmpty() ? tr("This outline could not be read")
                                        : tr("“%1” could not be read").arg(title));
    const QString file = QDir::toNativeSeparators(path);
    // exists() follows links, so a link whose target is gone counts as missing.
    if (QFileInfo::exists(path)) {
        m_details->setText(tr("Its file is damaged or is no outline file:") + u'\n' + file + QStringLiteral("\n\n")
                           + tr("The file is kept as it was."));
    } else {
        m_details->setText(tr("Its file is missing:") + u'\n' + file);
    }
    show();
}

// For an existing file this gives the headline, the reason, the path, an empty line and the
// closing sentence; for a missing one, the first three only.
QString LNUnreadableView::text() const
{
    return m_headline->text() + u'\n' + m_details->text();
}

void LNUnreadableView::applyDesignStyle(KSDesignStyle style)
{
    QPalette colors = palette();
    // Set on the parent alone: both labels inherit the colour from its palette.
    colors.setColor(QPalette::WindowText, style == KSDesignStyleDark ? QColor(0xD8D8D8) : QColor(0x5D5D5D));
    setPalette(colors);
}
