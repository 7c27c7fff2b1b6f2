// A text field of a news row: plain text wrapped at its width, on a filled background, laid out
// exactly as KSNewsCellGeometry::textHeight measures it, so a row is as tall as its text needs.
// Text that does not fit is cut at the field's bottom edge. Takes no mouse events.
#pragma once

#include <QColor>
#include <QWidget>

class KSNewsTextField : public QWidget
{
    Q_OBJECT
public:
    explicit KSNewsTextField(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    // Qt::AlignLeft or Qt::AlignRight.
    void setTextAlignment(Qt::Alignment alignment);

    // The height the text needs at the width.
    qreal fittingHeight(qreal width) const;

    // The news window's typeface (Helvetica Neue, or what the system has nearest to it) at a size
    // in the window's own points, the unit of all its layout.
    static QFont newsFont(int size, bool light = false);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_textColor = Qt::black;
    QColor m_backgroundColor = Qt::white;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};
