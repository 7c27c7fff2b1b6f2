/*
 * Offers fifteen consecutive point sizes in a combo box and turns a menu index into a size by
 * adding it to the smallest one. Field, menu and size hint take their text from the same
 * formatter, so they agree. A size set from code changes only the display; a user's choice also
 * reaches the delegate.
 */
#include "shell/formatting/LNFontView.h"

#include "shell/formatting/FormattingImages.h"

LNFontView::LNFontView(QWidget *parent)
    : KSComboboxViewDesignSupported(parent)
{
    setToolbarBoxIcon(this, QStringLiteral("textsize"));
    combobox()->setValueSuffix(QStringLiteral("pt"));
    registerDesignItem();  // the icon takes the current style now, not a turn later
}

QString LNFontView::valueForFontSize(qint64 size)
{
    return QStringLiteral("    %1").arg(size);
}

void LNFontView::setFontSize(qint64 size)
{
    m_fontSize = size;
    combobox()->setStringValue(valueForFontSize(size));
}

qint64 LNFontView::numberOfItems()
{
    return fontSizeCount;
}

QString LNFontView::ksComboboxValueAtIndex(qint64 index)
{
    return valueForFontSize(smallestFontSize + index);
}

QString LNFontView::ksComboboxSelectedItemValue()
{
    return valueForFontSize(m_fontSize);
}

// Index 2 gives 12 + 2 = 14. Setting the size last leaves the choice shown even if the delegate
// sets another size.
void LNFontView::comboBoxSelected(KSCombobox *, int index)
{
    const qint64 size = smallestFontSize + index;
    if (m_delegate)
        m_delegate->fontViewDidChangeFontSize(size);
    setFontSize(size);
}

QSize LNFontView::sizeHint() const
{
    QStringList values;
    for (qint64 index = 0; index < fontSizeCount; ++index)
        values << valueForFontSize(smallestFontSize + index);
    return sizeHintForValues(values);
}
