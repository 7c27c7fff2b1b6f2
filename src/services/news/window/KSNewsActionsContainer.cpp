/*
 * Makes a button for each title, places it by its index and the container's width, and hands
 * clicks to the delegate. A resize moves the existing buttons; only setActions() makes new ones.
 */
#include "services/news/window/KSNewsActionsContainer.h"

#include "foundation/controls/KSFlatButton.h"
#include "foundation/controls/KSFlatButtonField.h"
#include "foundation/design/ColorPlus.h"
#include "services/news/window/KSNewsCellGeometry.h"

#include <QApplication>

KSNewsActionsContainer::KSNewsActionsContainer(QWidget *parent)
    : QWidget(parent)
{
}

void KSNewsActionsContainer::setActions(const QStringList &titles)
{
    // Stored before the loop because rectForBtnTag() counts the buttons from it: with three
    // titles, index 2 must already be known as the last to get the full width.
    m_actions = titles;
    qDeleteAll(m_btns);
    m_btns.clear();
    QFont titleFont = QApplication::font();
    titleFont.setPixelSize(18);
    for (qsizetype index = 0; index < titles.size(); ++index) {
        auto *button = new KSFlatButton(this);
        button->setGeometry(rectForBtnTag(index).toRect());
        button->titleLabel()->setFont(titleFont);
        button->setButtonTitle(titles.at(index));
        button->setBackColor(ColorPlus::colorWithHEX(0x2A78B4));
        button->setSelectedBackColor(ColorPlus::colorWithHEX(0x0C6BCC));
        button->setBorderColor(ColorPlus::colorWithHEX(0x5E91CF));
        // The index is captured by value and stays right because buttons and titles are replaced
        // together.
        connect(button, &KSFlatButton::clicked, this, [this, button, index] { actionSelector(button, index); });
        // A child added to a parent that is already visible stays hidden until shown.
        button->show();
        m_btns << button;
    }
}

QRectF KSNewsActionsContainer::rectForBtnTag(qsizetype index) const
{
    return KSNewsCellGeometry::buttonFrame(index, m_actions.size(), width());
}

void KSNewsActionsContainer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (qsizetype index = 0; index < m_btns.size(); ++index)
        m_btns.at(index)->setGeometry(rectForBtnTag(index).toRect());
}

void KSNewsActionsContainer::actionSelector(KSFlatButton *button, qsizetype index)
{
    if (m_delegate)
        m_delegate->doActionAtIndex(button->buttonTitle(), index);
}
