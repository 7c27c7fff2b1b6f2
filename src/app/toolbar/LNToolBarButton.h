// A button of the main window's toolbar. It carries its toolbar identifier ("comment", "up",
// "fontStyle", ...) in the property "buttonIdentifier", which the panes read to know what the
// button stands for, and shows its image dimmed while disabled.
#pragma once

#include "foundation/controls/KSDesignSupportedButton.h"

class LNToolBarButton : public KSDesignSupportedButton
{
    Q_OBJECT
    Q_PROPERTY(QString buttonIdentifier READ buttonIdentifier WRITE setButtonIdentifier)
public:
    explicit LNToolBarButton(const QString &identifier = {}, QWidget *parent = nullptr);

    QString buttonIdentifier() const { return m_buttonIdentifier; }
    void setButtonIdentifier(const QString &identifier) { m_buttonIdentifier = identifier; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_buttonIdentifier;
    bool m_hovered = false;
};
