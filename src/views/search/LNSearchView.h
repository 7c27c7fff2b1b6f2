// The panes' search field: a magnifier, a frameless text field with the placeholder "Search",
// optional previous and next arrows and a clear button, inside a painted rounded frame.
//
// The text reaches the delegate half a second after the last change, so a burst of typing makes
// one report. Return and Down ask the delegate for the next result, Up for the previous one, and
// Escape ends the search (the text empties, the focus goes to the delegate's view, the action
// delegate may hide the field, and "" is reported half a second later). Main thread only.
#pragma once

#include "platform/KSScheduler.h"

#include <QColor>
#include <QWidget>

class LNSearchImageButton;
class LNSearchViewActionDelegate;
class LNSearchViewDelegate;
class QLabel;
class QLineEdit;

class LNSearchView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kReportDelay = 500;  // milliseconds after the last change

    explicit LNSearchView(QWidget *parent = nullptr);
    ~LNSearchView() override;

    LNSearchViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(LNSearchViewDelegate *delegate) { m_delegate = delegate; }  // Not owned.
    LNSearchViewActionDelegate *actionDelegate() const { return m_actionDelegate; }
    void setActionDelegate(LNSearchViewActionDelegate *delegate) { m_actionDelegate = delegate; }  // Not owned.

    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);
    QColor placeholderColor() const { return m_placeholderColor; }
    void setPlaceholderColor(const QColor &color);

    QString searchIcon() const { return m_searchIcon; }
    void setSearchIcon(const QString &imageName);
    QString clearIcon() const { return m_clearIcon; }
    void setClearIcon(const QString &imageName);
    void setArrowsImageLeftRightImage(const QString &leftImageName, const QString &rightImageName);

    QLabel *iconImageView() const { return m_iconImageView; }
    QLineEdit *textField() const { return m_textField; }
    LNSearchImageButton *leftButton() const { return m_leftButton; }
    LNSearchImageButton *rightButton() const { return m_rightButton; }
    LNSearchImageButton *clearButton() const { return m_clearButton; }

    // The text field holds the window's focus.
    bool isActive() const;
    void startSearching();
    void stopSearching();
    void clearSearchingString();
    void moveBack();
    void moveForward();

    // A report of the text is waiting for its time.
    bool isReportPending() const;

signals:
    // A report has gone to the delegate.
    void searchStringReported();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createSubviews();
    void layoutSubviews();
    void didChangeText();
    void searchStringUpdated();
    void controlTextDidChange();
    void controlTextDidEndEditing();
    void deselectText();
    void updatePlaceholder();
    void layoutTextFieldHorizontally(int x, int width);
    int arrowsWidth() const;

    LNSearchViewDelegate *m_delegate = nullptr;
    LNSearchViewActionDelegate *m_actionDelegate = nullptr;
    QColor m_borderColor;
    QColor m_backgroundColor;
    QColor m_textColor;
    QColor m_placeholderColor;
    QString m_searchIcon;
    QString m_clearIcon;
    QLabel *m_iconImageView = nullptr;
    QLineEdit *m_textField = nullptr;
    LNSearchImageButton *m_leftButton = nullptr;
    LNSearchImageButton *m_rightButton = nullptr;
    LNSearchImageButton *m_clearButton = nullptr;
    KSScheduler m_scheduler{this};
};
