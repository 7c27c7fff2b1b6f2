// A password field with a flat fill and a one-point border in colours its subclasses choose
// for each design style. An unset colour draws nothing.
#pragma once

#include "foundation/design/KSDesignStyleSupportedProtocol.h"

#include <QColor>
#include <QLineEdit>

class KSTextFieldDesignSupported : public QLineEdit, public KSDesignStyleSupportedProtocol
{
    Q_OBJECT
public:
    explicit KSTextFieldDesignSupported(QWidget *parent = nullptr);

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
