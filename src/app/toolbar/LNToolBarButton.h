// A button of the main window's toolbar. It carries its toolbar identifier ("comment", "up",
// "fontStyle", ...) in the property "buttonIdentifire", which the panes read to know what the
// button stands for, and shows its image dimmed while disabled.
#pragma once

#include "foundation/controls/KSDesignSuportedButton.h"

class LNToolBarButton : public KSDesignSuportedButton
{
    Q_OBJECT
    Q_PROPERTY(QString buttonIdentifire READ buttonIdentifire WRITE setButtonIdentifire)
public:
    explicit LNToolBarButton(const QString &identifier = {}, QWidget *parent = nullptr);

    QString buttonIdentifire() const { return m_buttonIdentifire; }
    void setButtonIdentifire(const QString &identifier) { m_buttonIdentifire = identifier; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_buttonIdentifire;
    bool m_hovered = false;
};
