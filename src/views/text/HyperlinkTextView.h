// A text view whose links show a pointing-hand cursor and open when clicked.
//
// A link is an anchor in the document (QTextCharFormat::isAnchor with its href). Outside text is
// never read as HTML here: texts are set as plain text and links are added by code (addLink).
// A clicked link opens through openLinkURL, which opens web and mail addresses only.
//
// A plain text view: it lays out only the paragraphs it shows (and the one being typed in), so a
// long text costs what its part in view costs.
#pragma once

#include <QList>
#include <QPlainTextEdit>
#include <QRectF>
#include <QString>

#include <functional>

class QMouseEvent;
class QTextBlock;

class HyperlinkTextView : public QPlainTextEdit
{
    Q_OBJECT
public:
    // One rectangle of a link run: a run that lies on two lines gives two records with the same
    // range and URL. The rectangle is in the viewport's coordinates.
    struct HyperlinkInfo
    {
        int position = 0;  // the run's character range
        int length = 0;
        QString url;
        QRectF rect;
        friend bool operator==(const HyperlinkInfo &, const HyperlinkInfo &) = default;
    };

    explicit HyperlinkTextView(QWidget *parent = nullptr);

    // Every rectangle of every link run of the paragraphs in view, in text order.
    QList<HyperlinkInfo> hyperlinkInfos() const;

    // The link under a point of the viewport, "" for none. A point counts when it lies on a link's
    // rectangle, on a character of the link, and at least 3 characters from the end of the text
    // (so a click just past the end of a text that ends with a link selects rather than opens).
    QString hyperlinkURLForPoint(const QPoint &viewportPoint) const;
    // The link under a left-button press or release; "" for any other event or none.
    QString hyperlinkAt(const QMouseEvent *event) const;
    bool isHyperlinkPoint(const QPoint &viewportPoint) const;

    // Makes the characters a link to `url` (keeping their other formats).
    void addLink(int position, int length, const QString &url);

    // Lays the document out at the width the view gives it. A view that is not on screen gets no
    // resize events, so one that is asked about points before it is shown calls this first.
    void fitDocumentToWidth();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // Calls visit with each paragraph in view and its top left corner in the viewport, from the
    // first; visit answers whether to go on.
    void forEachBlockInView(const std::function<bool(const QTextBlock &, const QPointF &)> &visit) const;
    int characterIndexForPoint(const QPoint &viewportPoint) const;
    void updateCursorForPoint(const QPoint &viewportPoint);
};
