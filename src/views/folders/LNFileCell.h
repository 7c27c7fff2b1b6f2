// One row of the folder tree: a folder or a document. It shows the folder or document icon (a
// folder's icon is also its expand and collapse button), the title on one line, a document's
// modification date under the title, a lock button for a document with a PIN, a spinner while
// the document's file downloads, and the row's mark colour as a strip at its left edge. It edits
// the title in place and builds the row's context menu, whose last item is the mark colour.
//
// The cell asks its data source (the tree) every question about its item and sends every command
// to its delegate (the tree); of the item it keeps nothing but what configureViewWithItem takes.
//
// The title shows the whole text while it is edited and is cut with an ellipsis at the end
// otherwise; the cut text is only drawn, never taken for the title.
#pragma once

#include "foundation/controls/KSColorSegmentControl.h"
#include "foundation/controls/KSDesignSupportedButton.h"
#include "views/table/KSTableCellViewDesignSupported.h"

#include <QPointer>

#include <memory>

class DMDocumentInfo;
class KSProgressIndicator;
class KSSharingService;
class LNFileCellDataSource;
class LNFileCellDelegate;
class QFontMetrics;
class QLabel;
class QMenu;
class QTimer;

class LNFileCell : public KSTableCellViewDesignSupported,
                     public KSColorSegmentControlDataSource,
                     public KSColorSegmentControlDelegate,
                     public KSDesignSupportedButtonDataSource
{
    Q_OBJECT
public:
    explicit LNFileCell(QWidget *parent = nullptr);

    // Not owned: the tree, which outlives its cells or clears them. Setting them also sets the
    // base's delegate and data source.
    LNFileCellDelegate *fileCellDelegate() const { return m_delegate; }
    void setFileCellDelegate(LNFileCellDelegate *delegate);
    LNFileCellDataSource *fileCellDataSource() const { return m_dataSource; }
    void setFileCellDataSource(LNFileCellDataSource *dataSource);

    QWidget *markView() const { return m_markView; }
    KSDesignSupportedButton *folderButton() const { return m_folderButton; }
    KSDesignSupportedButton *lockButton() const { return m_lockButton; }
    KSProgressIndicator *progressIndicator() const { return m_progressIndicator; }
    QLabel *dateLabel() const { return m_dateLabel; }
    // The context menu last built (owned), or nullptr.
    QMenu *theMenu() const;
    // The download poll: runs only while the row's document downloads.
    QTimer *updateTimer() const { return m_updateTimer; }

    // "open_folder" for a folder, "file" for a document.
    QString iconName() const { return m_iconName; }
    QSize folderSize() const { return m_folderSize; }
    QSize fileSize() const { return m_fileSize; }
    bool isSecure() const { return m_isSecure; }
    void setIsSecure(bool secure);
    bool isDownLoading() const { return m_isDownLoading; }
    void setIsDownLoading(bool downloading);
    bool isUnlocked() const { return m_isUnlocked; }
    bool shouldExpandAll() const { return m_shouldExpandAll; }
    // The title as it is, whether or not it is shown cut.
    QString title() const { return m_title; }

    // A document's time of last change (seconds since 1970) as a row shows it, as long as `width`
    // lets it be: "5 Mar 2026, 14:07", else "5 Mar 2026", cut at its end if need be; nothing for
    // none.
    static QString dateText(double secondsSince1970, const QFontMetrics &metrics, int width);
    // Title colour: white on a selected row of the active tree, otherwise the style's grey.
    QColor titleColorForStyle(KSDesignStyle style, bool selected) const;

    // Takes a DMDocumentInfo (a folder or a document); any other item gets the base's handling
    // only. Every reuse starts again from the item: icons, lock, date, download poll, mark.
    void configureViewWithItem(const KSTreeItemWithTitle *item) override;

    void setIsActive(bool active) override;
    // The row's selection changed (the tree tells its cells): recolours title, date and icons.
    void setBackgroundStyle(bool rowSelected);
    bool isRowSelected() const { return m_rowSelected; }
    void applyDesignStyle(KSDesignStyle style) override;

    // Whole title selected for editing ("Rename" calls it).
    void startEditingTitle() override;
    void textViewDidBecomeFirstResponder(LNTextView *textView) override;
    void textDidEndEditing(LNTextView *textView) override;
    // Return ends the edit.
    bool textViewDoCommand(LNTextView *textView, LNTextViewCommand command) override;
    // Editing: the whole title on one line, scrolled to the caret at its end; otherwise cut to
    // the width with an ellipsis.
    void setEditingState(bool editing);

    QMargins titleEdgeInsets() const override;
    int defaultHeight() const override { return 40; }
    // Places the icon, the lock, the spinner, the title and the date.
    void layoutCellItems();

    // One poll of the download: shows the data source's current downloading state.
    void checkDownloadingState();

    // Builds a new context menu for the row and pops it up at the global position.
    void showContextMenuWithEvent(const QPoint &globalPosition);
    QMenu *buildContextMenu();
    // A new mark-colour control (210 x 30) showing the data source's mark colour.
    QWidget *colorControlView();

    qsizetype segmentCount(KSColorSegmentControl *control) override;
    QColor segmentColor(KSColorSegmentControl *control, qsizetype index) override;
    QColor segmentBorderColor(KSColorSegmentControl *control, qsizetype index) override;
    void segmentSelected(KSColorSegmentControl *control, qsizetype index) override;

    // Icons of a selected row are already white in both styles.
    std::optional<QString> buttonImageName(KSDesignSupportedButton *button,
                                                                                 const QString &name,
                                                                                 KSDesignStyle style) override;

protected:
    void layoutTitleItem() override;

private:
    void calculateDefaultIconSizes();
    void updateSubviewsWithItem(const DMDocumentInfo &item);
    void updateIconPosition();
    void placeLockButton();
    void folderButtonPressed();
    void lockButtonPressed();
    void setMarkColor(qint64 markColor);
    void applyColors(KSDesignStyle style);
    void showTitle();

    QWidget *m_markView;
    KSDesignSupportedButton *m_folderButton;
    KSDesignSupportedButton *m_lockButton;
    KSProgressIndicator *m_progressIndicator;
    QLabel *m_dateLabel;
    QTimer *m_updateTimer;
    QPointer<QMenu> m_theMenu;
    QString m_iconName;
    QString m_title;
    double m_modificationTime = 0;  // the document's, shown by the date label
    QSize m_folderSize;
    QSize m_fileSize;
    bool m_isSecure = false;
    bool m_isDownLoading = false;
    bool m_isUnlocked = false;
    bool m_shouldExpandAll = false;
    bool m_rowSelected = false;
    bool m_editing = false;
    LNFileCellDelegate *m_delegate = nullptr;
    LNFileCellDataSource *m_dataSource = nullptr;
};
