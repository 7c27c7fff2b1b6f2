// The root view of an account screen: a plain view that fills itself with one colour. It takes
// the keyboard focus on a click, so that clicking beside the fields ends their editing.
#pragma once

#include <QColor>
#include <QWidget>

class KSAccountBackground : public QWidget
{
    Q_OBJECT
public:
    explicit KSAccountBackground(QWidget *parent = nullptr);

    // The ground of the design style at its making (defaultBackColor) until another colour is
    // set; an invalid colour goes back to it.
    QColor backColor() const { return m_backColor; }
    void setBackColor(const QColor &color);

    // The screens' ground in the current design style.
    static QColor defaultBackColor();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_backColor = defaultBackColor();
};
