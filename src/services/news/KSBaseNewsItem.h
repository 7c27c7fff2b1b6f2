// One news item of the maker's feed, with its action buttons. An item is read from a feed reply or
// from the stored list and writes itself back in the stored form; a field of the wrong type counts
// as absent. Main thread only.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class KSBaseNewsItem;

class KSBaseNewsItemDelegate
{
public:
    virtual ~KSBaseNewsItemDelegate() = default;
    // The item was marked read (also when it already was).
    virtual void newsItemWasReaded(KSBaseNewsItem *item) = 0;
};

// One action button: {"title": text, "url": text}; either may be missing (null).
struct KSNewsAction
{
    QString title;
    QString urlString;

    explicit KSNewsAction(const QVariantMap &dictionary);
    QVariantMap toDictionary() const;
};

class KSBaseNewsItem
{
public:
    explicit KSBaseNewsItem(const QVariantMap &dictionary);

    bool isNew() const { return m_isNew; }
    // Marking read tells the delegate, so that the list gets saved.
    void setIsNew(bool isNew);

    // Null when absent; "message" and "image" read JSON null as empty text.
    QString title() const { return m_title; }
    QString message() const { return m_message; }
    QString imageBase64() const { return m_imageBase64; }
    QString newsID() const { return m_newsID; }
    // Invalid when absent.
    QDateTime date() const { return m_date; }
    QDateTime badgeDueDate() const { return m_badgeDueDate; }
    QDateTime pushDueDate() const { return m_pushDueDate; }
    // Identifiers of the applications that must not show the item; nothing when absent.
    const std::optional<QStringList> &exceptions() const { return m_exceptions; }
    const QList<KSNewsAction> &actions() const { return m_actions; }
    QStringList actionsTitles() const;

    KSBaseNewsItemDelegate *delegate() const { return m_delegate; }
    void setDelegate(KSBaseNewsItemDelegate *delegate) { m_delegate = delegate; }

    // The item's picture, made once: the decoded image text, else the application's icon.
    QImage image() const;
    // Base64 with characters outside its alphabet (line breaks) skipped; a null image when that
    // reads as no image.
    static QImage decodeBase64ToImage(const QString &text);
    static QImage appIcon();

    // Opens the button's link in the browser and reports the click. A link without a scheme is
    // taken as "http://" and the link; only an http or https link with a host opens. False, and
    // nothing happens, for an index outside the buttons and for a link that does not open.
    bool doAction(qsizetype index) const;
    // The web link a button's text opens; invalid when it opens none.
    static QUrl actionURLFromText(const QString &text);
    // -1 when no button has the title.
    qsizetype indexOfActionWithTitle(const QString &title) const;

    // The stored form: every field the item has, "Buttons" only with buttons, "isNew" always.
    QVariantMap toDictionary() const;

    // Feed text as it can be stored: without the control characters that XML cannot hold
    // (all below U+0020 but tab, line feed and carriage return, and U+FFFE, U+FFFF), and with a
    // half of a surrogate pair that stands alone replaced by U+FFFD. Null stays null.
    static QString storableText(const QString &text);

private:
    bool m_isNew = true;
    QString m_title;
    QString m_message;
    QString m_imageBase64;
    QDateTime m_badgeDueDate;
    QDateTime m_pushDueDate;
    QDateTime m_date;
    std::optional<QStringList> m_exceptions;
    QString m_newsID;
    QList<KSNewsAction> m_actions;
    KSBaseNewsItemDelegate *m_delegate = nullptr;  // Not owned: the list model.
    mutable std::optional<QImage> m_image;
};
