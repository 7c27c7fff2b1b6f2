/*
 * Shows a font size and an optional check mark as two children of the cell's main view, in place
 * of the hidden title. The constructor creates both before it lays them out and registers for
 * styling. After that, setFontSizeChecked changes the content, while layoutTitleItem keeps room
 * for the mark even when it is hidden, so the label's width does not depend on it.
 */
#include "views/table/LNFontCellView.h"

#include "foundation/controls/KSImageViewDesignSupported.h"
#include "foundation/design/ColorPlus.h"
#include "foundation/design/FontMostUsed.h"
#include "views/text/LNTextView.h"

#include <QLabel>

namespace {
constexpr int sideMargin = 8;
constexpr int checkIconSize = 12;
}  // namespace

LNFontCellView::LNFontCellView(QWidget *parent)
    : KSTableCellViewDesignSupported(parent)
{
    // The size is a plain label: the row's editable title has no part in this list.
    titleView()->hide();
    m_fontSizeField = new QLabel(mainView());
    m_fontSizeField->setObjectName(QStringLiteral("fontSizeField"));
    m_fontSizeField->setTextFormat(Qt::PlainText);
    QFont font = FontMostUsed::helveticaWithSize(12);
    font.setPixelSize(12);  // the list's rows are 15 pixels high on any screen
    m_fontSizeField->setFont(font);
    m_checkIcon = new KSImageViewDesignSupported(mainView());
    m_checkIcon->setObjectName(QStringLiteral("checkIcon"));
    m_checkIcon->setAlignment(Qt::AlignCenter);
    m_checkIcon->setImageName(QStringLiteral("check_icon"));
    m_checkIcon->hide();
    layoutTitleItem();
    // Must follow the creation of the label, which applyDesignStyle uses without a null check.
    registerDesignItem();
}

void LNFontCellView::setFontSizeChecked(int size, bool checked)
{
    m_fontSizeField->setText(QStringLiteral("%1 pt").arg(size));
    m_checkIcon->setVisible(checked);
}

void LNFontCellView::applyDesignStyle(KSDesignStyle style)
{
    KSTableCellViewDesignSupported::applyDesignStyle(style);
    QPalette palette = m_fontSizeField->palette();
    palette.setColor(QPalette::WindowText,
                     style == KSDesignStyleDark ? QColor(Qt::white) : ColorPlus::colorWithHEX(0x555555));
    m_fontSizeField->setPalette(palette);
}

void LNFontCellView::layoutTitleItem()
{
    if (!m_fontSizeField)
        return;  // the base lays out while it is being made
    const QRect area = mainView()->rect();
    m_checkIcon->setGeometry(area.width() - sideMargin - checkIconSize, (area.height() - checkIconSize) / 2,
                             checkIconSize, checkIconSize);
    // In a cell 100 wide the mark starts at 100 - 8 - 12 = 80 and the label gets 80 - 8 = 72. In a
    // very narrow cell the width stops at 0.
    m_fontSizeField->setGeometry(sideMargin, 0, qMax(m_checkIcon->x() - sideMargin, 0), area.height());
}
