/*
 * Lists the numbering descriptions in a combo box and treats the chosen index as the style number,
 * so the descriptions must stand in style order; only a user's choice reaches the delegate, not a
 * style set from code.
 */
#include "shell/formatting/LNNumerationStyleView.h"

#include "shell/formatting/FormattingImages.h"

LNNumerationStyleView::LNNumerationStyleView(QWidget *parent)
    : KSComboboxViewDesignSupported(parent)
{
    setToolbarBoxIcon(this, QStringLiteral("numbering_style"));
    // The member already holds this style; the call is needed to put its name in the field.
    setCurrentNumerationStyle(KSNumerationStyleNone);
    registerDesignItem();  // the icon takes the current style now, not a turn later
}

void LNNumerationStyleView::setCurrentNumerationStyle(KSNumerationStyle style)
{
    m_currentNumerationStyle = style;
    combobox()->setStringValue(KSNumeration::numerationDescription(style));
}

qint64 LNNumerationStyleView::numberOfItems()
{
    return KSNumeration::descriptionsArray().size();
}

QString LNNumerationStyleView::ksComboboxValueAtIndex(qint64 index)
{
    // An index outside the list gives an empty string instead of failing.
    return KSNumeration::descriptionsArray().value(index);
}

QString LNNumerationStyleView::ksComboboxSelectedItemValue()
{
    return KSNumeration::numerationDescription(m_currentNumerationStyle);
}

void LNNumerationStyleView::comboBoxSelected(KSCombobox *, int index)
{
    setCurrentNumerationStyle(index);
    if (m_delegate)
        m_delegate->numerationStyleViewDidChange(index);
}

QSize LNNumerationStyleView::sizeHint() const
{
    return sizeHintForValues(KSNumeration::descriptionsArray());
}
