// A borderless pop-up window with rounded corners (radius 7) around its content, the rest of
// it see-through. Whatever flags it is made with, it has no title bar or frame.
#pragma once

#include <QPointer>
#include <QWidget>

class LNFontWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int cornerRadius = 7;

    explicit LNFontWindow(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    QWidget *contentView() const { return m_contentView; }
    // Takes the view (the window owns it from now on, the previous one goes): the window takes
    // its size, and the view is clipped to the rounded corners. Later the view follows the
    // window's size.
    void setContentView(QWidget *view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void clipContentView();

    QPointer<QWidget> m_contentView;  // Owned (child).
};
