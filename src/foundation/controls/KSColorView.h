// A view filled with one colour.
#pragma once

#include <QColor>
#include <QWidget>

class KSColorView : public QWidget
{
    Q_OBJECT
public:
    explicit KSColorView(QWidget *parent = nullptr);

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Invalid until the first setBackgroundColor, and an invalid colour makes paintEvent draw
    // nothing, so the parent shows through.
    QColor m_backgroundColor;
};
