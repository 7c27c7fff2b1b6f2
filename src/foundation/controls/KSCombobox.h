// A small toolbar combo box: the current value with a suffix, a pull-down button at the right,
// and a menu of choices built afresh from the delegate each time it opens.
#pragma once

#include <QColor>
#include <QMenu>
#include <QPointer>
#include <QWidget>

class KSCombobox;
class QLabel;
class QToolButton;

// Supplies the choices; asked each time the menu is built.
class KSComboboxDelegate
{
public:
    virtual ~KSComboboxDelegate() = default;
    virtual qint64 numberOfItems() = 0;
    virtual QString ksComboboxValueAtIndex(qint64 index) = 0;
    // The menu item with exactly this value is checked.
    virtual QString ksComboboxSelectedItemValue() = 0;
    // The combobox does not change its shown value; the delegate sets it if it wants.
    virtual void comboBoxSelected(KSCombobox *combobox, int index) = 0;
};

class KSCombobox : public QWidget
{
    Q_OBJECT
public:
    explicit KSCombobox(QWidget *parent = nullptr);

    QLabel *textField() const { return m_textField; }
    QToolButton *pullDownButton() const { return m_pullDownButton; }

    QString pullDownImageName() const { return m_pullDownImageName; }
    void setPullDownImageName(const QString &name);
    QString valueSuffix() const { return m_valueSuffix; }
    // Takes effect at the next setStringValue.
    void setValueSuffix(const QString &suffix) { m_valueSuffix = suffix; }
    // Shows "value suffix"; a null value leaves the text as it is.
    void setStringValue(const QString &value);

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);

    // Whether a click on the body opens the menu (false at first); the pull-down button follows
    // it once set. Not QWidget's enabled state: the control stays usable either way.
    bool comboboxEnabled() const { return m_comboboxEnabled; }
    void setComboboxEnabled(bool enabled);

    KSComboboxDelegate *delegate() const { return m_delegate; }
    void setDelegate(KSComboboxDelegate *delegate) { m_delegate = delegate; }
    // Kept for the owner; the combobox does not use it.
    QObject *contentViewController() const { return m_contentViewController; }
    void setContentViewController(QObject *controller) { m_contentViewController = controller; }

    // The menu of the last press (null before the first).
    QMenu *menu() const { return m_menu; }
    bool menuIsOpened() const { return m_menuIsOpened; }

    // Builds the menu from the delegate and pops it up under the control.
    void pullDownButtonPressed();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void buildMenu();
    void layoutSubviews();

    QLabel *m_textField = nullptr;             // Owned (child).
    QToolButton *m_pullDownButton = nullptr;   // Owned (child).
    QPointer<QMenu> m_menu;                    // Owned (child); replaced at each press.
    bool m_menuIsOpened = false;
    QString m_pullDownImageName;
    QString m_valueSuffix;
    QColor m_backgroundColor;
    QColor m_borderColor;
    QColor m_textColor;
    bool m_comboboxEnabled = false;
    KSComboboxDelegate *m_delegate = nullptr;      // Not owned.
    QPointer<QObject> m_contentViewController;     // Not owned.
};
