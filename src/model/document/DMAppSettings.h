// The application-wide settings item ".app.settings": a node of the store, saved beside the
// documents and synchronised like one, holding what new documents start with and whether the
// documents list shows modification dates. The cloudFolder switch is kept per computer.
#pragma once

#include "KSDocumentInfo.h"

class DMAppSettings : public KSDocumentInfo
{
    KS_TREE_ITEM_CLASS
public:
    using KSDocumentInfo::KSDocumentInfo;

    static qint64 minFontSize() { return 12; }
    static qint64 maxFontSize() { return 26; }
    // "12" ... "26".
    static const QStringList &fontSizeTitlesArray();

    QString defaultTitle() const override { return QStringLiteral(".app.settings"); }
    bool isContentLoaded() const override { return true; }

    qint64 fontSize() const { return m_fontSize; }
    void setFontSize(qint64 size) { changeValue(fontSizeKey(), m_fontSize, size); }
    bool showCheckBox() const { return m_showCheckBox; }
    void setShowCheckBox(bool show) { changeValue(showCheckBoxKey(), m_showCheckBox, show); }
    bool hideCheckedElements() const { return m_hideCheckedElements; }
    void setHideCheckedElements(bool hide) { changeValue(hideCheckedElementsKey(), m_hideCheckedElements, hide); }
    // Always false (and saved so): a new document's first row is unchecked, and hiding unchecked
    // rows would hide it as soon as it is made.
    bool hideUncheckedElements() const { return false; }
    void setHideUncheckedElements(bool hide) { changeValue(hideUncheckedElementsKey(), m_hideUncheckedElements, hide); }
    bool resizableLineForTextSize() const { return m_resizableLineForTextSize; }
    void setResizableLineForTextSize(bool resize)
    {
        changeValue(resizableLineForTextSizeKey(), m_resizableLineForTextSize, resize);
    }
    bool showNotesOnlyForSelectedRow() const { return m_showNotesOnlyForSelectedRow; }
    void setNotesOfSelectedRowOnly(bool show)
    {
        changeValue(showNotesOnlyForSelectedRowKey(), m_showNotesOnlyForSelectedRow, show);
    }
    bool showModificationDate() const { return m_showModificationDate; }
    void setShowModificationDate(bool show) { changeValue(showModificationDateKey(), m_showModificationDate, show); }
    qint64 numerationStyle() const { return m_numerationStyle; }
    void setNumerationStyle(qint64 style) { changeValue(numerationStyleKey(), m_numerationStyle, style); }

    // Per computer, in the user defaults; true until set. A change is reported as "useiCloud".
    bool useCloudFolder() const;
    void setUseCloudFolder(bool use);

    static const KSTreeItemPropertyKey &fontSizeKey();
    static const KSTreeItemPropertyKey &showCheckBoxKey();
    static const KSTreeItemPropertyKey &hideCheckedElementsKey();
    static const KSTreeItemPropertyKey &hideUncheckedElementsKey();
    static const KSTreeItemPropertyKey &resizableLineForTextSizeKey();
    static const KSTreeItemPropertyKey &showNotesOnlyForSelectedRowKey();
    static const KSTreeItemPropertyKey &showModificationDateKey();
    static const KSTreeItemPropertyKey &numerationStyleKey();

protected:
    void setDefaultValues() override;

private:
    qint64 m_fontSize = 18;
    bool m_showCheckBox = true;
    bool m_hideCheckedElements = false;
    bool m_hideUncheckedElements = false; // stored, never answered
    bool m_resizableLineForTextSize = false;
    bool m_showNotesOnlyForSelectedRow = false;
    bool m_showModificationDate = true;
    qint64 m_numerationStyle = 0;
};
