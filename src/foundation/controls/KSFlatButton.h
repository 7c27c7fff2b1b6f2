// A flat button: a rounded background in its back colour (another colour while pressed, when
// one is given) under a centred white title. Clicks anywhere on it press the button.
#pragma once

#include "foundation/controls/KSFlatButtonField.h"

#include <QAbstractButton>
#include <QColor>
#include <QRect>

class KSFlatButtonBackView;

class KSFlatButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit KSFlatButton(QWidget *parent = nullptr);

    // The title label's frame for a button of that size whose title is titleHeight high:
    // vertically centred, whole pixels, truncated toward zero.
    static QRect titleFrameFor(QSizeF buttonSize, qreal titleHeight);

    // Sets the button's text and shows it as the title.
    void setStringValue(const QString &value);
    QString buttonTitle() const { return m_buttonTitle; }
    void setButtonTitle(const QString &title);

    QColor backColor() const { return m_backColor; }
    void setBackColor(const QColor &color);
    QColor selectedBackColor() const { return m_selectedBackColor; }
    void setSelectedBackColor(const QColor &color) { m_selectedBackColor = color; }
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);
    bool selected() const { return m_selected; }
    void setSelected(bool selected);

    KSFlatButtonField *titleLabel() const { return m_titleLabel; }
    KSFlatButtonBackView *backView() const { return m_backView; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void updateTitleFrame();

    QString m_buttonTitle;
    QColor m_backColor;
    QColor m_selectedBackColor;
    QColor m_borderColor;
    bool m_selected = false;
    KSFlatButtonBackView *m_backView = nullptr;  // Owned (child).
    KSFlatButtonField *m_titleLabel = nullptr;   // Owned (child).
};
