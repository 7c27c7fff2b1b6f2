// The rounded background behind a PIN field: a two-point border in `borderColor` around a fill in
// `backgroundColor`.
#pragma once

#include <QColor>
#include <QWidget>

class LNFieldBackView : public QWidget
{
    Q_OBJECT
public:
    explicit LNFieldBackView(QWidget *parent = nullptr);

    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_borderColor;
    QColor m_backgroundColor;
};
