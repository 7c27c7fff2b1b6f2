/*
 * Gives a tree item a title and builds on it naming, searching and file-path text. A title set
 * from outside passes through setTitle and changeTitle, which tidy it and can then resolve clashes
 * with siblings. Reading goes through title(), which may supply a default for an empty stored
 * value, so searches, paths and clash checks see that default too.
 */
#include "KSTreeItemWithTitle.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/text/StringPlus.h"

#include <QSet>

using namespace Qt::StringLiterals;

const KSTreeItemPropertyKey &KSTreeItemWithTitle::titleKey()
{
    static const auto key = KSTreeItemPropertyKey::make<KSTreeItemWithTitle, QString, &KSTreeItemWithTitle::title,
                                                        &KSTreeItemWithTitle::setTitle>(u"title"_s);
    return key;
}

const KSTreeItemClassInfo &KSTreeItemWithTitle::staticClassInfo()
{
    // One static object serves the whole class, which lets fixNameIfNeededForParent compare
    // classes by the address of their info.
    static const auto info =
        KSTreeItemClassInfo::forClass<KSTreeItemWithTitle, KSTreeItem>(u"KSTreeItemWithTitle"_s, {&titleKey()});
    return info;
}

QString KSTreeItemWithTitle::title() const
{
    if (!m_title.isEmpty())
        return m_title;
    // During loading the stored empty value is returned as it is, so a default is not taken for
    // real data.
    if (!isLoading() && neverReturnEmptyString())
        return defaultTitle();
    return u""_s;
}

void KSTreeItemWithTitle::setTitle(const QString &title)
{
    if (!stringsAreEqual(title, m_title, true))
        changeTitle(title);
}

void KSTreeItemWithTitle::changeTitle(const QString &title)
{
    // A null title stays null and skips the tidying; others are trimmed and have their tabs turned
    // into spaces.
    changeValue(titleKey(), m_title, title.isNull() ? title : validatedTitle(title));
    if (!isLoading() && shouldFixNamesDuplicationAfterRename())
        fixNameIfNeeded();
}

QString KSTreeItemWithTitle::validatedTitle(const QString &title)
{
    QString validated = StringPlus::trimmedOfSpaces(title);
    validated.replace(u'\t', u' ');
    return validated;
}

QString KSTreeItemWithTitle::defaultTitle() const
{
    return u"Default"_s;
}

void KSTreeItemWithTitle::fillTitleIfItIsEmpty()
{
    // Tests title() and not the stored value, so nothing is written when title() already supplies
    // the default.
    if (title().isEmpty())
        setTitle(defaultTitle());
}

// Makes the title usable as a file name: line breaks are dropped and reserved characters become
// underscores, so "a/b:c" gives "a_b_c". If nothing is left, a new UUID is returned, which differs
// from call to call.
QString KSTreeItemWithTitle::safeTitle() const
{
    QString text = title();
    if (text.isEmpty())
        return newUUIDString();
    static const QString newlines = u"\n\v\f\r\u0085\u2028\u2029"_s;
    static const QString unsafe = u":!@#$%^/\\?*|\"<>&"_s;
    QString safe;
    safe.reserve(text.size());
    for (QChar character : std::as_const(text)) {
        if (newlines.contains(character))
            continue;
        safe += unsafe.contains(character) ? u'_' : character;
    }
    // Trimmed after the replacements, because removing a line break can expose a space at either
    // end.
    safe = StringPlus::trimmedOfSpaces(safe);
    if (safe.isEmpty())
        return newUUIDString();
    // "." and ".." (and any other name of dots only) would name a folder that is not the item's.
    if (std::all_of(safe.cbegin(), safe.cend(), [](QChar character) { return character == u'.'; }))
        safe.fill(u'_');
    return safe;
}

QString KSTreeItemWithTitle::relativePath() const
{
    // The path starts at the highest ancestor reached through titled parents without a gap; a
    // parent of another kind ends the climb.
    const auto titledParent = std::dynamic_pointer_cast<KSTreeItemWithTitle>(parent());
    return titledParent ? titledParent->relativePath() + u'/' + safeTitle() : safeTitle();
}

// Returns a rank in which lower is better, or -1 for no match. For "art", "Art" gives 0, "Artist"
// 1, "Modern art" 2 and "Smart" 3. Only the first occurrence counts, so "Smart art" is also 3.
int KSTreeItemWithTitle::meetsSearch(const QString &text) const
{
    const QString ownTitle = title();
    if (text.isEmpty() || ownTitle.isEmpty())
        return -1;
    if (ownTitle.compare(text, Qt::CaseInsensitive) == 0)
        return 0;
    const qsizetype position = ownTitle.indexOf(text, 0, Qt::CaseInsensitive);
    if (position < 0)
        return -1;
    if (position == 0)
        return 1;
    return ownTitle.at(position - 1) == u' ' ? 2 : 3;
}

QList<KSTreeItemWithTitle::SearchResult> KSTreeItemWithTitle::searchChildren(const QString &text) const
{
    QList<SearchResult> results;
    if (text.isEmpty())
        return results;
    const int weight = meetsSearch(text);
    // The item itself is a candidate too, unless it has no parent.
    if (parent() && weight >= 0)
        results.append({std::const_pointer_cast<KSTreeItem>(shared_from_this()), weight});
    for (const KSTreeItemPtr &child : fastEnumerator()) {
        if (const auto titled = std::dynamic_pointer_cast<KSTreeItemWithTitle>(child))
            results += titled->searchChildren(text);
    }
    // The stable sort keeps tree order among results of equal weight.
    std::stable_sort(results.begin(), results.end(),
                     [](const SearchResult &a, const SearchResult &b) { return a.weight < b.weight; });
    return results;
}

bool KSTreeItemWithTitle::hasChildWithTitle(const QString &title) const
{
    // An empty title may be asked for here and only null is refused, whereas the two lookups below
    // refuse both.
    return !title.isNull() && firstChildWithTitle(title, false);
}

KSTreeItemPtr KSTreeItemWithTitle::childWithTitle(const QString &title) const
{
    return title.isEmpty() ? nullptr : firstChildWithTitle(title, false);
}

KSTreeItemPtr KSTreeItemWithTitle::childGroupWithTitle(const QString &title) const
{
    return title.isEmpty() ? nullptr : firstChildWithTitle(title, true);
}

KSTreeItemPtr KSTreeItemWithTitle::firstChildWithTitle(const QString &title, bool groupsOnly) const
{
    for (const KSTreeItemPtr &child : fastEnumerator()) {
        const auto titled = std::dynamic_pointer_cast<KSTreeItemWithTitle>(child);
        if (titled && (!groupsOnly || titled->isGroup()) && stringsAreEqual(titled->title(), title, false))
            return child;
    }
    return {};
}

// Adds the first free number to the title: with siblings "Note" and "Note 1", a further "Note"
// becomes "Note 2". Without a clash the title is set to what it already reads as.
void KSTreeItemWithTitle::fixNameIfNeededForParent(const KSTreeItemPtr &parent)
{
    const QString base = title();
    // The titles taken by the other siblings of this very class, gathered once: a folder with
    // many items of one title is not scanned again for every suffix tried.
    QSet<QString> taken;
    if (parent) {
        for (const KSTreeItemPtr &child : parent->fastEnumerator()) {
            // Equal class info makes the static_cast valid, since the sibling is then of this
            // item's own class.
            if (child.get() != this && &child->classInfo() == &classInfo())
                taken.insert(static_cast<const KSTreeItemWithTitle &>(*child).title());
        }
    }
    QString candidate = base;
    for (qint64 suffix = 1; taken.contains(candidate); ++suffix)
        candidate = base + u' ' + QString::number(suffix);
    setTitle(candidate);
}

bool KSTreeItemWithTitle::addChildAtIndex(const KSTreeItemPtr &child, qsizetype index)
{
    const bool added = KSTreeItem::addChildAtIndex(child, index);
    if (shouldFixNamesDuplicationAfterAdd() && !isLoading()) {
        // The title is fixed after the insertion, when the child has its new parent and siblings
        // to be compared with.
        if (const auto titled = std::dynamic_pointer_cast<KSTreeItemWithTitle>(child))
            titled->fixNameIfNeeded();
    }
    return added;
}

bool KSTreeItemWithTitle::containString(const QString &text) const
{
    // An empty search text matches every item.
    return text.isEmpty() || title().contains(text, Qt::CaseInsensitive);
}
