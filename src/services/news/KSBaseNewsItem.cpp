/*
 * Turns a dictionary from the feed or the stored list into a news item and back, and carries out
 * what its buttons ask for. Reading keeps "absent" apart from "empty": absent text is null and is
 * left out when the item is written, while empty text is kept. Feed texts pass through
 * storableText on the way in, so the stored form needs no cleaning of its own. Marking an item
 * read is reported to the delegate; the picture is decoded when first asked for and then kept.
 */
#include "services/news/KSBaseNewsItem.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/design/KSImageStore.h"
#include "foundation/system/BundleAppParameters.h"
#include "services/analytics/KSAnalytics.h"
#include "services/news/NewsDateText.h"
#include "services/news/NewsImages.h"

#include <QGuiApplication>
#include <QIcon>

namespace {

// The text under the key, or null for anything else. Present text is never null, empty
// included, so that it is written back.
QString textFor(const QVariantMap &dictionary, const QString &key)
{
    const QVariant value = dictionary.value(key);
    if (value.typeId() != QMetaType::QString)
        return {};
    const QString text = KSBaseNewsItem::storableText(value.toString());
    // Null is the mark of an absent field in this class, so present text has to come out non-null;
    // otherwise insertText would drop an empty title when the item is saved.
    return text.isNull() ? QStringLiteral("") : text;
}

// As textFor, with JSON null read as empty text.
QString textOrNullFor(const QVariantMap &dictionary, const QString &key)
{
    // A missing key gives an invalid variant, not a Nullptr one, and so still ends as null text
    // through textFor.
    const QVariant value = dictionary.value(key);
    return value.typeId() == QMetaType::Nullptr ? QStringLiteral("") : textFor(dictionary, key);
}

// A JSON truth value: a boolean or a number; anything else is absent.
std::optional<bool> truthFor(const QVariantMap &dictionary, const QString &key)
{
    const QVariant value = dictionary.value(key);
    // The type is tested before any conversion, because text must not count as a truth value: 0
    // gives false and 1 gives true, but the text "false" gives nothing and leaves the choice to
    // the caller's default.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
        return value.toDouble() != 0;
    default:
        return std::nullopt;
    }
}

void insertText(QVariantMap &dictionary, const QString &key, const QString &text)
{
    if (!text.isNull())
        dictionary.insert(key, text);
}

void insertDate(QVariantMap &dictionary, const QString &key, const QDateTime &date)
{
    insertText(dictionary, key, NewsDateText::textFromDate(date));
}

}  // namespace

KSNewsAction::KSNewsAction(const QVariantMap &dictionary)
    : title(textFor(dictionary, QStringLiteral("title")))
    , urlString(textFor(dictionary, QStringLiteral("url")))
{
}

QVariantMap KSNewsAction::toDictionary() const
{
    QVariantMap dictionary;
    insertText(dictionary, QStringLiteral("title"), title);
    insertText(dictionary, QStringLiteral("url"), urlString);
    return dictionary;
}

// An item without a usable "isNew" counts as new. The flag is set directly and not through
// setIsNew, as no delegate is attached yet. The keys read here must match those written by
// toDictionary, or a field is lost at the next save.
KSBaseNewsItem::KSBaseNewsItem(const QVariantMap &dictionary)
    : m_isNew(truthFor(dictionary, QStringLiteral("isNew")).value_or(true))
    , m_title(textFor(dictionary, QStringLiteral("title")))
    , m_message(textOrNullFor(dictionary, QStringLiteral("message")))
    , m_imageBase64(textOrNullFor(dictionary, QStringLiteral("image")))
    , m_badgeDueDate(NewsDateText::dateFromValue(dictionary.value(QStringLiteral("badgeDueDate"))))
    , m_pushDueDate(NewsDateText::dateFromValue(dictionary.value(QStringLiteral("pushDueDate"))))
    , m_date(NewsDateText::dateFromValue(dictionary.value(QStringLiteral("date"))))
    , m_newsID(textFor(dictionary, QStringLiteral("newsId")))
{
    const QVariant exceptions = dictionary.value(QStringLiteral("Exceptions"));
    // An empty list is kept as an empty list, distinct from no list at all, and is written back as
    // such. Entries that are not text are dropped one by one without rejecting the rest.
    if (exceptions.typeId() == QMetaType::QVariantList) {
        QStringList identifiers;
        for (const QVariant &identifier : exceptions.toList()) {
            if (identifier.typeId() == QMetaType::QString)
                identifiers << storableText(identifier.toString());
        }
        m_exceptions = identifiers;
    }
    // Entries that are not dictionaries are skipped, so a button's index counts the buttons kept
    // here and not the positions in the feed.
    for (const QVariant &button : dictionary.value(QStringLiteral("Buttons")).toList()) {
        if (button.typeId() == QMetaType::QVariantMap)
            m_actions << KSNewsAction(button.toMap());
    }
}

void KSBaseNewsItem::setIsNew(bool isNew)
{
    m_isNew = isNew;
    // Setting an item back to new tells nobody, so that change alone does not lead to a save.
    if (!isNew && m_delegate)
        m_delegate->newsItemWasReaded(this);
}

QStringList KSBaseNewsItem::actionsTitles() const
{
    QStringList titles;
    for (const KSNewsAction &action : m_actions)
        titles << action.title;
    return titles;
}

QImage KSBaseNewsItem::image() const
{
    // The optional records that the picture was made, even when both the image text and the icon
    // gave nothing; a null result is therefore not worked out again on each call.
    if (!m_image) {
        QImage decoded = m_imageBase64.isEmpty() ? QImage() : decodeBase64ToImage(m_imageBase64);
        m_image = decoded.isNull() ? appIcon() : decoded;
    }
    return *m_image;
}

QImage KSBaseNewsItem::decodeBase64ToImage(const QString &text)
{
    // No format is named, so QImage recognises it from the decoded bytes.
    return QImage::fromData(QByteArray::fromBase64(text.toLatin1()));
}

QImage KSBaseNewsItem::appIcon()
{
    // Comes before the lookup in KSImageStore below, which may need the news images.
    ensureNewsImagesLoaded();
    QString name = BundleAppParameters::infoStringForKey(QStringLiteral("CFBundleIconFile"));
    if (name.isEmpty())
        name = QStringLiteral("AppIcon");
    const QPixmap icon = KSImageStore::image(name);
    if (!icon.isNull())
        return icon.toImage();
    // Last resort, asked for at 64 by 64; still a null image when the application has no window
    // icon.
    return QGuiApplication::windowIcon().pixmap(64).toImage();
}

QUrl KSBaseNewsItem::actionURLFromText(const QString &text)
{
    if (text.isEmpty())
        return {};
    const bool hasScheme = text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
    const QUrl url(hasScheme ? text : QStringLiteral("http://") + text, QUrl::StrictMode);
    const bool isWebLink = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    return url.isValid() && isWebLink && !url.host().isEmpty() ? url : QUrl();
}

bool KSBaseNewsItem::doAction(qsizetype index) const
{
    // The index may come straight from indexOfActionWithTitle, whose -1 for an unknown title is
    // refused here.
    if (index < 0 || index >= m_actions.size())
        return false;
    const KSNewsAction &action = m_actions.at(index);
    const QUrl url = actionURLFromText(action.urlString);
    if (!url.isValid())
        return false;
    openURLInWorkspace(url);
    // Sent after the link was handed over, so refused clicks are not counted. Both texts go into a
    // single arg call, so that a "%2" inside the news title is not taken for a place to fill.
    KSAnalytics::instance().sendEvent(
        QStringLiteral("NewsCenter"), QStringLiteral("ButtonClicked"),
        QStringLiteral("%1 -> %2").arg(m_title, action.title));
    return true;
}

qsizetype KSBaseNewsItem::indexOfActionWithTitle(const QString &title) const
{
    // When several buttons share a title, the first one is found.
    for (qsizetype i = 0; i < m_actions.size(); ++i) {
        if (m_actions.at(i).title == title)
            return i;
    }
    return -1;
}

QVariantMap KSBaseNewsItem::toDictionary() const
{
    QVariantMap dictionary;
    insertText(dictionary, QStringLiteral("newsId"), m_newsID);
    insertDate(dictionary, QStringLiteral("badgeDueDate"), m_badgeDueDate);
    insertDate(dictionary, QStringLiteral("date"), m_date);
    insertText(dictionary, QStringLiteral("image"), m_imageBase64);
    insertText(dictionary, QStringLiteral("message"), m_message);
    insertDate(dictionary, QStringLiteral("pushDueDate"), m_pushDueDate);
    insertText(dictionary, QStringLiteral("title"), m_title);
    // Tests for presence and not for content: an empty list of exceptions is written, an absent
    // one is not.
    if (m_exceptions) {
        QVariantList identifiers;
        for (const QString &identifier : *m_exceptions)
            identifiers << identifier;
        dictionary.insert(QStringLiteral("Exceptions"), identifiers);
    }
    if (!m_actions.isEmpty()) {
        QVariantList buttons;
        for (const KSNewsAction &action : m_actions)
            buttons << action.toDictionary();
        dictionary.insert(QStringLiteral("Buttons"), buttons);
    }
    dictionary.insert(QStringLiteral("isNew"), m_isNew);
    return dictionary;
}

QString KSBaseNewsItem::storableText(const QString &text)
{
    // Returning the argument itself keeps null null and empty empty, a difference that textFor and
    // insertText depend on.
    if (text.isEmpty())
        return text;
    QString stored;
    stored.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF)
            continue;
        // A whole pair is copied in one step, and the extra increment keeps its second half from
        // being met again as a lone one. For "a", U+0001, a lone high half and "b" the loop gives
        // "a", U+FFFD and "b".
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            stored += c;
            stored += text.at(++i);
        } else if (c.isSurrogate()) {
            stored += QChar::ReplacementCharacter;
        } else {
            stored += c;
        }
    }
    return stored;
}
