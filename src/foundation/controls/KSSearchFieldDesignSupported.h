// A search field with a rounded border, light or dark with the design style, never narrower
// than 80 pixels.
#pragma once

#include "foundation/design/KSDesignStyleSupportedProtocol.h"

#include <QColor>
#include <QLineEdit>

class KSSearchFieldDesignSupported : public QLineEdit, public KSDesignStyleSupportedProtocol
{
    Q_OBJECT
public:
    explicit KSSearchFieldDesignSupported(QWidget *parent = nullptr);

    QColor textAreaColor() const { return m_textAreaColor; }
    void setTextAreaColor(const QColor &color) { m_textAreaColor = color; }
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color) { m_borderColor = color; }

    void applyDesignStyle(KSDesignStyle style) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_textAreaColor;
    QColor m_borderColor;
};
