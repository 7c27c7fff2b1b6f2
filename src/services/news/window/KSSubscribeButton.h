// The news window's subscribe button: its title drawn centred, in the alternate look while
// pressed. A press tells the delegate at once; a release inside sends the click, one outside
// tells the delegate that the press was cancelled.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>

class KSSubscribeButtonDelegate
{
public:
    virtual ~KSSubscribeButtonDelegate() = default;
    virtual void subscribeButtonMouseDownEvent() = 0;
    virtual void subscribeButtonCancelEvent() = 0;
};

// A title with its own font and colour.
struct KSSubscribeButtonTitle
{
    QString text;
    QFont font;
    QColor color;
};

class KSSubscribeButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit KSSubscribeButton(QWidget *parent = nullptr);

    KSSubscribeButtonDelegate *delegate() const { return m_delegate; }
    void setDelegate(KSSubscribeButtonDelegate *delegate) { m_delegate = delegate; }

    KSSubscribeButtonTitle title() const { return m_title; }
    void setTitle(const KSSubscribeButtonTitle &title);
    void setAlternateTitle(const KSSubscribeButtonTitle &title);
    // The width the title's text takes in its font.
    qreal titleWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    KSSubscribeButtonDelegate *m_delegate = nullptr;  // Not owned: the window.
    KSSubscribeButtonTitle m_title;
    KSSubscribeButtonTitle m_alternateTitle;
    bool m_pressTracked = false;
};
