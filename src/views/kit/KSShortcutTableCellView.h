// One row of the preferences' shortcut list: the command's title and a recorder of its key
// combination, on a light grey ground (0xE2E2E2), or a dark one in the dark design style.
//
// The recorder takes one combination, as soon as its key is pressed; a key the stored shortcuts
// have no code for is refused and the row keeps its shortcut. Esc cancels the recording: the row
// keeps its shortcut and the focus leaves the recorder. Clearing it (its clear button) reports no
// shortcut (flags 0, code -1). The delegate may refuse a combination (another command uses it):
// the row then shows its data source's shortcut again.
#pragma once

#include "foundation/design/KSDesignStyleSupportedProtocol.h"
#include "views/kit/KSKeyCombo.h"

#include <QString>
#include <QWidget>

class QKeySequenceEdit;
class QLabel;
class KSShortcutTableCellViewDataSource;
class KSShortcutTableCellViewDelegate;

class KSShortcutTableCellView : public QWidget, public KSDesignStyleSupportedProtocol
{
    Q_OBJECT
public:
    explicit KSShortcutTableCellView(QWidget *parent = nullptr);
    ~KSShortcutTableCellView() override;

    // Not owned; whoever sets them outlives the row or clears them.
    KSShortcutTableCellViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(KSShortcutTableCellViewDelegate *delegate) { m_delegate = delegate; }
    KSShortcutTableCellViewDataSource *dataSource() const { return m_dataSource; }
    void setDataSource(KSShortcutTableCellViewDataSource *dataSource);

    // The command identifier of the row.
    QString recorderControlIdentifier() const { return m_recorderControlIdentifier; }
    void setRecorderControlIdentifier(const QString &identifier);

    QLabel *mainTitleLabel() const { return m_mainTitleLabel; }
    QKeySequenceEdit *recorderControl() const { return m_recorderControl; }

    // Shows the data source's title and, with an identifier, its key combination. (Named apart
    // from QWidget::update, which repaints.)
    void updateFromDataSource();

    // The row's ground, its title's colour and the recorder's palette.
    void applyDesignStyle(KSDesignStyle style) override;
    static QColor backgroundColorForStyle(KSDesignStyle style);

protected:
    void paintEvent(QPaintEvent *event) override;
    // Takes the recorder's keys: one key pressed is the whole combination.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showKeyCombo(KSKeyCombo combo);
    void recordKey(QKeyCombination key);
    void recorderDidChange(const QKeySequence &sequence);
    void cancelRecording();

    KSShortcutTableCellViewDelegate *m_delegate = nullptr;
    KSShortcutTableCellViewDataSource *m_dataSource = nullptr;
    QString m_recorderControlIdentifier;
    QLabel *m_mainTitleLabel;  // Owned by the widget tree, as is the recorder.
    QKeySequenceEdit *m_recorderControl;
    KSKeyCombo m_shownCombo;
    QColor m_background;
    bool m_showing = false;  // the recorder is being set, not recording
};
