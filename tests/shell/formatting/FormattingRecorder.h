// A delegate of every formatting control that logs each report as one line of text, with the
// text the reporting combo box showed at that moment (which shows whether the view changed its
// field before or after telling the delegate).
#pragma once

#include "foundation/controls/KSCombobox.h"
#include "foundation/core/KSTypes.h"
#include "shell/formatting/LNFiltersView.h"
#include "shell/formatting/LNFontStyleViewController.h"
#include "shell/formatting/LNFontView.h"
#include "shell/formatting/LNNumerationStyleView.h"

#include <QLabel>
#include <QPointer>
#include <QStringList>

class FormattingRecorder : public LNFontStyleViewControllerDelegate,
                           public LNNumerationStyleViewDelegate,
                           public LNFiltersViewDelegate,
                           public LNFontViewDelegate
{
public:
    QStringList log;
    QPointer<KSCombobox> combobox;  // the box whose field text each combo report notes

    void fontStyleViewControllerSetFontStyle(LNFontStyleMask style) override
    {
        log << QStringLiteral("set style %1").arg(style);
    }
    void fontStyleViewControllerUndoFontStyle(LNFontStyleMask style) override
    {
        log << QStringLiteral("undo style %1").arg(style);
    }
    void fontColorDidChange(qint64 color) override
    {
        log << (color == qint64(KSNotFound) ? QStringLiteral("color none") : QStringLiteral("color %1").arg(color));
    }
    void resetFontStyleAndColor() override { log << QStringLiteral("undo all"); }

    void numerationStyleViewDidChange(KSNumerationStyle style) override
    {
        log << QStringLiteral("numbering %1 [%2]").arg(style).arg(field());
    }
    void filtersChanged(bool hideChecked, bool hideUnchecked) override
    {
        log << QStringLiteral("filter %1 %2 [%3]").arg(hideChecked).arg(hideUnchecked).arg(field());
    }
    void fontViewDidChangeFontSize(qint64 size) override
    {
        log << QStringLiteral("size %1 [%2]").arg(size).arg(field());
    }

    QStringList take() { return std::exchange(log, {}); }

private:
    QString field() const { return combobox ? combobox->textField()->text() : QString(); }
};
