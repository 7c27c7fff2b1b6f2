// A toolbar item: an icon at the left and a combobox beside it, of which this view is the
// delegate. Subclasses supply the choices by overriding the delegate operations.
#pragma once

#include "foundation/controls/KSCombobox.h"

#include <QWidget>

class QLabel;

class KSComboboxToolbarView : public QWidget, public KSComboboxDelegate
{
    Q_OBJECT
public:
    explicit KSComboboxToolbarView(QWidget *parent = nullptr);

    QLabel *leftIconImageView() const { return m_leftIconImageView; }
    KSCombobox *combobox() const { return m_combobox; }

    QString leftIconImageName() const { return m_leftIconImageName; }
    // Shows the image of that name at the left and moves the combobox beside it.
    void setLeftIconImageName(const QString &name);

    bool comboboxEnabled() const { return m_comboboxEnabled; }
    void setComboboxEnabled(bool enabled);

    // No choices by default.
    qint64 numberOfItems() override;
    QString ksComboboxValueAtIndex(qint64 index) override;
    QString ksComboboxSelectedItemValue() override;
    void comboBoxSelected(KSCombobox *combobox, int index) override;

    QSize sizeHint() const override;

protected:
    // Wide enough for the icon, the widest of the values as the field shows them (with the
    // suffix) and the pull-down button, and no wider: the toolbar has room for more items.
    QSize sizeHintForValues(const QStringList &values) const;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutCombobox();

    QLabel *m_leftIconImageView = nullptr;  // Owned (child).
    KSCombobox *m_combobox = nullptr;       // Owned (child).
    QString m_leftIconImageName;
    bool m_comboboxEnabled = false;
    int m_comboboxTop = 0;
};
